// Capturing a web map in a browser: Chromium shows an OpenLayers page whose
// tiles come from tessaly-tileserver on 127.0.0.1, with the map's own zoom
// buttons, attribution line and scale line over it, and its animations as
// OpenLayers makes them (tiles fade in, drags may glide on). Tessaly sweeps it
// by automatic moving, all driven through XTEST as a person would, and the
// map it saves must be the swept region of the source, with no pixel of a
// control in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QSettings>

#include "CaptureScenario.h"
#include "capture/CaptureMaskSettings.h"
#include "capture/DragMouse.h"

namespace {

// The generated map the page shows, its middle at first.
const QSize kWebMapSize(4000, 3000);
constexpr int kWebMapSeed = 114;
// The browser's window; the map view fills its client area. With the
// window manager's border of a pixel each side, the window is 1004 pixels
// wide: a multiple of 4, so that its grab keeps every column of the view.
const QString kBrowserPosition = QStringLiteral("--window-position=100,100");
const QString kBrowserSize = QStringLiteral("--window-size=1002,800");
// The page's title once its first view is drawn whole.
const QString kReadyPage = QStringLiteral("^Carte web pr");
// The pause between the steps of a sweep, as a person sets it for a web map:
// the tiles a drag uncovers are fetched, then fade in over a quarter second.
constexpr int kSweepDelaySeconds = 1;
// Pixels kept between a control and the area that avoids it, and around a
// control under its mask: its outline is drawn smoothed.
constexpr int kControlMargin = 2;
// Control pixels closer than this are one control (the two zoom buttons, the
// scale line's bar and its text).
constexpr int kControlCell = 8;

// A rectangle as "X,Y,LxH", for the test's output.
QString RectText(const QRect& r)
{
    return QStringLiteral("%1,%2,%3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect MaskArea(const MaskRect& m)
{
    return QRect(m.left, m.top, m.right - m.left, m.bottom - m.top);
}

// How far OpenLayers moves its map for one drag of automatic moving over
// distance pixels along an axis of screenSize: each stroke of the drag 2
// pixels less than the pointer, the pixels before the pointer's first move
// (all of a stroke that short).
int PannedBy(int distance, int screenSize)
{
    const int limit = DragStrokeLimit(screenSize);
    int panned = 0;
    for (int left = distance; left > 0; left -= limit) {
        const int stroke = std::min(left, limit);
        panned += stroke - std::min(stroke, 2);
    }
    return panned;
}

class WebMapE2E : public CaptureScenario
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CaptureScenario::SetUp());
        // OpenLayers moves its map a little less than each drag (see
        // PannedBy): every capture of a sweep is found a few pixels from its
        // expected place, which help message 30 says once; this person has
        // already switched it off.
        QSettings(QStringLiteral("Quarvel Software"), QStringLiteral("Tessaly"))
            .setValue(QStringLiteral("Tips/Tip30"), 1);
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(TESSALY_OPENLAYERS "/dist/ol.js")))
            << "OpenLayers (npm package ol) is missing from " TESSALY_OPENLAYERS
               "; scripts/setup installs it";
        m_strSource = MakeMap(QStringLiteral("carte-web.png"), kWebMapSeed, kWebMapSize,
                              QStringLiteral("real"));
        m_source = QImage(m_strSource).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(m_source.isNull());
        ASSERT_NO_FATAL_FAILURE(StartBrowser(StartServer()));
        ASSERT_NO_FATAL_FAILURE(LocateView());
    }

    // The tile server on the source; returns the page's address.
    QString StartServer()
    {
        QProcess& server = Start(
            QStringLiteral(TESSALY_TILESERVER),
            {m_strSource, QStringLiteral(TESSALY_WEBMAP_PAGE), QStringLiteral(TESSALY_OPENLAYERS)},
            QProcess::ForwardedErrorChannel);
        EXPECT_TRUE(WaitFor([&] { return server.canReadLine(); }, 60000))
            << "the tile server did not start";
        return QString::fromLatin1(server.readLine()).trimmed();
    }

    // Debian's chromium on the page, as an application window without the
    // browser's bars. Running as root needs --no-sandbox, and --test-type
    // keeps the bar that warns of it off the page; a fresh profile of this
    // test that does not offer to translate the page (a bubble over the map),
    // no first-run pages, one pixel a CSS pixel and the page's colours left
    // as they are.
    void StartBrowser(const QString& url)
    {
        ASSERT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:"))) << url.toStdString();
        const QString profile = TempPath(QStringLiteral("chromium"));
        ASSERT_TRUE(QDir().mkpath(profile + QStringLiteral("/Default")));
        QFile preferences(profile + QStringLiteral("/Default/Preferences"));
        ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
        preferences.write(R"({"translate": {"enabled": false}})");
        preferences.close();
        Start(QStringLiteral("chromium"),
              {QStringLiteral("--no-sandbox"), QStringLiteral("--test-type"),
               QStringLiteral("--user-data-dir=") + profile, QStringLiteral("--log-level=3"),
               QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
               QStringLiteral("--password-store=basic"), QStringLiteral("--disable-gpu"),
               QStringLiteral("--lang=fr-FR"), QStringLiteral("--force-device-scale-factor=1"),
               QStringLiteral("--force-color-profile=srgb"), kBrowserPosition, kBrowserSize,
               QStringLiteral("--app=") + url},
              QProcess::ForwardedErrorChannel);
        ASSERT_FALSE(WaitForWindow(kReadyPage, 120000).isEmpty())
            << "the page did not show its map";
    }

    // Where the page shows the source on the screen, its view and the
    // controls over it, from a screenshot: the middle of the view shows the
    // middle of the source; the view reaches as far as a band of rows (of
    // columns) through the middle shows the source, the controls lying in its
    // corners; every other pixel of the view that differs from the source
    // belongs to a control.
    void LocateView()
    {
        const QImage screen = Screenshot();
        ASSERT_FALSE(screen.isNull());
        const QPoint middle(kWebMapSize.width() / 2, kWebMapSize.height() / 2);
        const std::optional<QPoint> origin =
            FindPicture(screen, m_source, QRect(middle - QPoint(32, 32), QSize(64, 64)),
                        QRect(middle - QPoint(150, 150), QSize(300, 300)));
        ASSERT_TRUE(origin.has_value()) << "the middle of the map is not on the screen";
        m_sourceOrigin = *origin;
        const QPoint centre = *origin + middle;
        constexpr int kBand = 50;
        const auto showsSource = [&](const QRect& onScreen) {
            return ShowsRegion(screen, m_source, m_sourceOrigin,
                               onScreen.translated(-m_sourceOrigin));
        };
        int left = centre.x();
        while (showsSource(QRect(left - 1, centre.y() - kBand, 1, 2 * kBand))) {
            --left;
        }
        int right = centre.x();
        while (showsSource(QRect(right + 1, centre.y() - kBand, 1, 2 * kBand))) {
            ++right;
        }
        int top = centre.y();
        while (showsSource(QRect(centre.x() - kBand, top - 1, 2 * kBand, 1))) {
            --top;
        }
        int bottom = centre.y();
        while (showsSource(QRect(centre.x() - kBand, bottom + 1, 2 * kBand, 1))) {
            ++bottom;
        }
        m_view = QRect(QPoint(left, top), QPoint(right, bottom));
        m_controls = ControlsOver(screen);
    }

    // The controls: boxes around the view's pixels that differ from the
    // source, neighbouring cells of them gathered into one.
    std::vector<QRect> ControlsOver(const QImage& screen) const
    {
        const int columns = (m_view.width() + kControlCell - 1) / kControlCell;
        const int rows = (m_view.height() + kControlCell - 1) / kControlCell;
        std::vector<QRect> cells(std::size_t(columns) * rows);
        for (int y = 0; y < m_view.height(); ++y) {
            const auto* shown =
                reinterpret_cast<const QRgb*>(screen.constScanLine(m_view.top() + y)) +
                m_view.left();
            const QPoint at = m_view.topLeft() + QPoint(0, y) - m_sourceOrigin;
            const auto* map =
                reinterpret_cast<const QRgb*>(m_source.constScanLine(at.y())) + at.x();
            for (int x = 0; x < m_view.width(); ++x) {
                if ((shown[x] & 0xffffff) != (map[x] & 0xffffff)) {
                    QRect& cell = cells[std::size_t(y / kControlCell) * columns + x / kControlCell];
                    cell |= QRect(x, y, 1, 1);
                }
            }
        }
        // Connected cells (eight neighbours) make one control.
        std::vector<QRect> controls;
        std::vector<bool> seen(cells.size(), false);
        for (std::size_t first = 0; first < cells.size(); ++first) {
            if (seen[first] || cells[first].isNull()) {
                continue;
            }
            QRect control;
            std::vector<std::size_t> pending{first};
            seen[first] = true;
            while (!pending.empty()) {
                const std::size_t cell = pending.back();
                pending.pop_back();
                control |= cells[cell];
                const int cx = int(cell % columns);
                const int cy = int(cell / columns);
                for (int ny = std::max(0, cy - 1); ny <= std::min(rows - 1, cy + 1); ++ny) {
                    for (int nx = std::max(0, cx - 1); nx <= std::min(columns - 1, cx + 1); ++nx) {
                        const std::size_t next = std::size_t(ny) * columns + nx;
                        if (!seen[next] && !cells[next].isNull()) {
                            seen[next] = true;
                            pending.push_back(next);
                        }
                    }
                }
            }
            controls.push_back(
                control.adjusted(-kControlMargin, -kControlMargin, kControlMargin, kControlMargin) &
                QRect(QPoint(0, 0), m_view.size()));
        }
        return controls;
    }

    // The view and its controls, for a failure's message.
    std::string Describe() const
    {
        QString out = QStringLiteral("view ") + RectText(m_view) + QStringLiteral(", controls");
        for (const QRect& control : m_controls) {
            out += QLatin1Char(' ') + RectText(control);
        }
        return out.toStdString();
    }

    // The largest area of the view that no control touches, in view
    // coordinates, its sides made even as the dialog makes them: for each
    // row, the runs of free pixels above every column, and the widest
    // rectangle those heights hold (a stack of rising heights).
    QRect AreaAvoidingControls() const
    {
        const int width = m_view.width();
        std::vector<int> free(width, 0);
        QRect best;
        for (int y = 0; y < m_view.height(); ++y) {
            for (int x = 0; x < width; ++x) {
                const bool blocked = std::any_of(m_controls.begin(), m_controls.end(),
                                                 [&](const QRect& c) { return c.contains(x, y); });
                free[x] = blocked ? 0 : free[x] + 1;
            }
            std::vector<int> rising;
            for (int x = 0; x <= width; ++x) {
                const int height = x < width ? free[x] : 0;
                while (!rising.empty() && free[rising.back()] >= height) {
                    const int top = free[rising.back()];
                    rising.pop_back();
                    const int left = rising.empty() ? 0 : rising.back() + 1;
                    const QRect candidate(left, y - top + 1, x - left, top);
                    if (qint64(candidate.width()) * candidate.height() >
                        qint64(best.width()) * best.height()) {
                        best = candidate;
                    }
                }
                rising.push_back(x);
            }
        }
        return QRect(best.topLeft(), QSize(best.width() & ~1, best.height() & ~1));
    }

    // Whether some control's box lies in the corner of the view at
    // (right, bottom) (0 or 1 each), within a quarter of the view.
    bool ControlInCorner(int right, int bottom) const
    {
        const QSize quarter = m_view.size() / 4;
        const QRect corner(right * (m_view.width() - quarter.width()),
                           bottom * (m_view.height() - quarter.height()), quarter.width(),
                           quarter.height());
        return std::any_of(m_controls.begin(), m_controls.end(),
                           [&](const QRect& control) { return corner.contains(control); });
    }

    // Tessaly configured on the browser's window, the area (view
    // coordinates) dragged on its frozen image.
    void ConfigureOnView(const QString& main, const QRect& areaInView)
    {
        // The page's title starts the list's entry of the browser.
        const QString dialog = OpenAreaSelection(main, QStringLiteral("c"));
        ASSERT_FALSE(dialog.isEmpty());
        const QRect area = areaInView.translated(m_view.topLeft());
        // The dialog lies over the window's grab, whose width is a multiple
        // of 4.
        const QRect grab(WindowOrigin(dialog), QSize(WindowGeometry(dialog).width() & ~3,
                                                     WindowGeometry(dialog).height()));
        ASSERT_TRUE(grab.contains(area)) << "the window's grab does not hold the whole view";
        // The dialog keeps the even part of the drag: one pixel past the area.
        DragMouse(area.topLeft(), area.bottomRight() + QPoint(2, 2));
        FinishConfiguration(dialog);
    }

    // "Configuration" with the whole view as the area; returns the dialog,
    // still open on the frozen image.
    QString SelectWholeView(const QString& main)
    {
        const QString dialog = OpenAreaSelection(main, QStringLiteral("c"));
        if (dialog.isEmpty()) {
            return dialog;
        }
        DragMouse(m_view.topLeft(), m_view.bottomRight() + QPoint(2, 2));
        return dialog;
    }

    // Masks as "X,Y,LxH ...", for the test's output.
    static QString MaskText(const std::vector<MaskRect>& masks)
    {
        QStringList text;
        for (const MaskRect& m : masks) {
            text << RectText(MaskArea(m));
        }
        return text.join(QLatin1Char(' '));
    }

    // The second "Ok" of a dialog whose area is the whole view; returns the
    // masks the configuration kept, in the area's coordinates.
    std::vector<MaskRect> FinishWithMasks(const QString& dialog)
    {
        // The dialog's client area lies over the window's grab, in whose
        // pixels the settings keep the masks.
        const QPoint area = m_view.topLeft() - WindowOrigin(dialog);
        FinishConfiguration(dialog);
        if (HasFatalFailure()) {
            return {};
        }
        std::vector<MaskRect> masks = LoadConfiguredMasks().masks;
        for (MaskRect& mask : masks) {
            mask = MaskRect{mask.left - area.x(), mask.top - area.y(), mask.right - area.x(),
                            mask.bottom - area.y()};
        }
        return masks;
    }

    // The map a 3 x 3 sweep of the whole view under masks (the area's
    // coordinates) assembles, each step moving the map by step: the swept
    // region of the source, white where every capture that saw a pixel had
    // it under a mask (the controls' places at the region's outer corners).
    struct MaskedSweep
    {
        QImage map;
        qint64 unseen = 0; // pixels of the region no capture saw unmasked
    };
    MaskedSweep ExpectedMaskedSweep(const std::vector<MaskRect>& masks, QSize step) const
    {
        const QSize area = m_view.size();
        const QSize size = area + 2 * step;
        const QPoint start = m_view.topLeft() - m_sourceOrigin;
        QImage expected = m_source.copy(QRect(start - QPoint(step.width(), step.height()), size));
        std::vector<bool> seen(std::size_t(size.width()) * size.height(), false);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QPoint at(column * step.width(), row * step.height());
                for (int y = 0; y < area.height(); ++y) {
                    for (int x = 0; x < area.width(); ++x) {
                        const bool masked =
                            std::any_of(masks.begin(), masks.end(), [&](const MaskRect& m) {
                                return x >= m.left && x < m.right && y >= m.top && y < m.bottom;
                            });
                        if (!masked) {
                            seen[std::size_t(at.y() + y) * size.width() + at.x() + x] = true;
                        }
                    }
                }
            }
        }
        qint64 unseen = 0;
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(expected.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                if (!seen[std::size_t(y) * size.width() + x]) {
                    line[x] = 0xffffffff;
                    ++unseen;
                }
            }
        }
        return {expected, unseen};
    }

    // Saves the map until it is expected, pixel for pixel; returns a
    // summary.
    QString ExpectSavedMap(const QString& main, const MaskedSweep& sweep)
    {
        const QImage& expected = sweep.map;
        return SaveUntil(main, [&](const QString& path, QString* summary) {
            const QImage saved = QImage(path).convertToFormat(QImage::Format_RGB32);
            qint64 differing = 0;
            if (saved.size() == expected.size()) {
                for (int y = 0; y < saved.height(); ++y) {
                    const auto* got = reinterpret_cast<const QRgb*>(saved.constScanLine(y));
                    const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                    for (int x = 0; x < saved.width(); ++x) {
                        differing += got[x] != want[x] ? 1 : 0;
                    }
                }
            }
            *summary = QStringLiteral("map %1 x %2, expected %3 x %4: %5 pixels differ; %6 "
                                      "pixels white canvas where every capture masked the map")
                           .arg(saved.width())
                           .arg(saved.height())
                           .arg(expected.width())
                           .arg(expected.height())
                           .arg(saved.size() == expected.size() ? differing : -1)
                           .arg(sweep.unseen);
            return saved.size() == expected.size() && differing == 0;
        });
    }

    // What OpenLayers moves its map by for each step of a sweep of an area.
    static QSize SweepStep(QSize area)
    {
        const QSize screen = Screenshot().size();
        return QSize(PannedBy(area.width() - 200, screen.width()),
                     PannedBy(area.height() - 200, screen.height()));
    }

    // The share of the map view a sweep of the area under masks (the area's
    // coordinates, apart) captures: per capture, the pixels that reach the
    // map; per step, the map it moves by, against a sweep of the whole view
    // without masks.
    void PrintCapturedShare(QSize area, const std::vector<MaskRect>& masks) const
    {
        qint64 masked = 0;
        for (const MaskRect& m : masks) {
            masked += qint64(m.right - m.left) * (m.bottom - m.top);
        }
        const double view = double(m_view.width()) * m_view.height();
        const QSize step = SweepStep(area);
        const QSize wholeStep = SweepStep(m_view.size());
        std::printf("map view %d x %d, capture area %d x %d with %lld pixels masked: %.1f %% of "
                    "the view reaches the map per capture; each step moves the map %d x %d, "
                    "%.1f %% of a step of the whole view\n",
                    m_view.width(), m_view.height(), area.width(), area.height(),
                    static_cast<long long>(masked),
                    100 * (double(area.width()) * area.height() - masked) / view, step.width(),
                    step.height(),
                    100 * double(step.width()) * step.height() /
                        (double(wholeStep.width()) * wholeStep.height()));
    }

    // Counts of the sweeps: a unit each way around the start, 3 x 3
    // positions.
    void Sweep(const QString& main)
    {
        ASSERT_NO_FATAL_FAILURE(StartAutoMove(main, 1, 1, 1, 1, kSweepDelaySeconds));
        ASSERT_NO_FATAL_FAILURE(ExpectRunEndsWell());
    }

    QImage m_source;
    QPoint m_sourceOrigin;         // where the source's (0, 0) lies on the screen
    QRect m_view;                  // the page's map view on the screen
    std::vector<QRect> m_controls; // in view coordinates, with their margin
};

// The harness itself: the page shows the source exactly, with its controls in
// the view's corners (zoom buttons top left, scale line bottom left,
// attribution bottom right); a sweep whose area avoids them all assembles the
// swept region pixel for pixel. Prints the share of the view such an area
// leaves to each step.
TEST_F(WebMapE2E, AnAreaAvoidingTheControlsAssemblesTheSweptRegion)
{
    ASSERT_EQ(m_controls.size(), 3u) << "the page's controls are not as expected: " << Describe();
    EXPECT_TRUE(ControlInCorner(0, 0)) << "no zoom buttons";
    EXPECT_TRUE(ControlInCorner(0, 1)) << "no scale line";
    EXPECT_TRUE(ControlInCorner(1, 1)) << "no attribution";
    const QRect area = AreaAvoidingControls();
    ASSERT_GT(area.width(), 350);
    ASSERT_GT(area.height(), 350);

    PrintCapturedShare(area.size(), {});

    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_NO_FATAL_FAILURE(ConfigureOnView(main, area));
    ASSERT_NO_FATAL_FAILURE(Sweep(main));
    const QString summary =
        ExpectSavedMapIsSourceRegion(main, area.size() + 2 * SweepStep(area.size()));
    std::printf("%s\n", qPrintable(summary));
}

// Masks drawn by hand over the three controls in the capture dialog, the
// area the whole view: the masks are kept in the settings, and the sweep
// assembles the swept region with no pixel of a control, the controls'
// places filled by the neighbouring captures.
TEST_F(WebMapE2E, MasksDrawnByHandOverTheWholeView)
{
    ASSERT_EQ(m_controls.size(), 3u) << Describe();
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    const QString dialog = SelectWholeView(main);
    ASSERT_FALSE(dialog.isEmpty());
    PressKeys(dialog, {QStringLiteral("alt+m")});
    for (const QRect& control : m_controls) {
        const QRect onScreen = control.translated(m_view.topLeft());
        DragMouse(onScreen.topLeft(), onScreen.bottomRight() + QPoint(1, 1));
    }
    const std::vector<MaskRect> masks = FinishWithMasks(dialog);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(masks.size(), m_controls.size()) << "the masks were not kept";
    std::printf("masks kept: %s\n", qPrintable(MaskText(masks)));
    PrintCapturedShare(m_view.size(), masks);

    ASSERT_NO_FATAL_FAILURE(Sweep(main));
    const QString summary =
        ExpectSavedMap(main, ExpectedMaskedSweep(masks, SweepStep(m_view.size())));
    std::printf("%s\n", qPrintable(summary));
}

// Whether a mask holds every pixel of the control that differs from the map
// (the control's box without its margin).
bool Masked(const QRect& control, const std::vector<MaskRect>& masks)
{
    const QRect inner =
        control.adjusted(kControlMargin, kControlMargin, -kControlMargin, -kControlMargin);
    return std::any_of(masks.begin(), masks.end(),
                       [&](const MaskRect& m) { return MaskArea(m).contains(inner); });
}

// "Détecter" proposes the masks (a small drag of the map and back), the area
// the whole view: each control is masked whole by the proposal alone, the
// scale line's see-through box with its bar and label, and no mask reaches
// past a control onto the map. The sweep then assembles the swept region as
// with masks drawn by hand.
TEST_F(WebMapE2E, MasksProposedByDetectionOverTheWholeView)
{
    ASSERT_EQ(m_controls.size(), 3u) << Describe();
    const QString main = StartTessaly();
    ASSERT_FALSE(main.isEmpty());
    const QString dialog = SelectWholeView(main);
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_NO_FATAL_FAILURE(DetectMasks(dialog));
    const std::vector<MaskRect> masks = FinishWithMasks(dialog);
    ASSERT_FALSE(HasFatalFailure());
    std::printf("proposed masks: %s\n", qPrintable(MaskText(masks)));
    for (const QRect& control : m_controls) {
        EXPECT_TRUE(Masked(control, masks)) << "a control is not masked whole: " << Describe()
                                            << "; masks " << MaskText(masks).toStdString();
    }
    for (const MaskRect& mask : masks) {
        EXPECT_TRUE(
            std::any_of(m_controls.begin(), m_controls.end(),
                        [&](const QRect& control) { return control.contains(MaskArea(mask)); }))
            << "a mask reaches past the controls: " << RectText(MaskArea(mask)).toStdString()
            << "; " << Describe();
    }
    PrintCapturedShare(m_view.size(), masks);

    ASSERT_NO_FATAL_FAILURE(Sweep(main));
    const QString summary =
        ExpectSavedMap(main, ExpectedMaskedSweep(masks, SweepStep(m_view.size())));
    std::printf("%s\n", qPrintable(summary));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
