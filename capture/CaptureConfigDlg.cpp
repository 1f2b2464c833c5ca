#include "capture/CaptureConfigDlg.h"

#include <algorithm>

#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "capture/CaptureMaskSettings.h"
#include "capture/ImageStatic2.h"
#include "capture/OverlayDetection.h"
#include "document/UserPrompts.h"
#include "raster/MapRaster.h"

namespace {

constexpr int kHelpFirstPreview = 2;
constexpr int kHelpSelection = 3;
// The program leaves the screen this long before the whole screen is read,
// so the windows it uncovers have repainted.
constexpr int kHideBeforeGrabMs = 300;
// A target lower than this cannot be used (a window rolled up to its title).
constexpr int kMinimumTargetHeight = 50;
// The smallest selection kept, in both directions.
constexpr int kMinimumSelection = 5;
// The smallest mask kept, in both directions: a click is not a mask.
constexpr int kMinimumMask = 3;
// The mask panel's distance from the dialog's top or bottom edge.
constexpr int kPanelMargin = 12;

const char* const kAreaPromptText =
    "Tracez la zone de capture à la souris (sans tracé : toute la fenêtre). Puis, pour exclure "
    "les éléments fixes dessinés sur la carte (boutons, échelle, attribution...), cliquez "
    "« Masquer » et tracez-les, ou « Détecter ». Entrée ou Ok pour terminer.";
const char* const kMaskPromptText =
    "Tracez un rectangle sur chaque élément fixe à exclure de la carte (boutons, échelle, "
    "attribution...) ; un clic droit sur un masque l'enlève. Entrée ou Ok pour terminer.";
const QSize kThumbnailSize(320, 240);

// rects as masks in the coordinates of a rectangle whose top-left is origin.
std::vector<MaskRect> ToMaskRects(const QList<QRect>& rects, QPoint origin)
{
    std::vector<MaskRect> masks;
    for (const QRect& rect : rects) {
        const QRect r = rect.translated(-origin);
        masks.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
    return masks;
}

WindowHandle EntryHandle(const QComboBox* list, int index)
{
    return list->itemData(index).value<WindowHandle>();
}

// The selection cursor: a cross-hair with its hot spot at the centre (7, 10)
// and a small dotted rectangle below right of it.
QCursor SelectionCursor()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QPoint hot(7, 10);
    for (int pass = 0; pass < 2; ++pass) {
        // A white halo first so the cursor shows on dark maps too.
        p.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 3 : 1));
        p.drawLine(hot.x(), hot.y() - 7, hot.x(), hot.y() - 2);
        p.drawLine(hot.x(), hot.y() + 2, hot.x(), hot.y() + 7);
        p.drawLine(hot.x() - 7, hot.y(), hot.x() - 2, hot.y());
        p.drawLine(hot.x() + 2, hot.y(), hot.x() + 7, hot.y());
    }
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(12, 15, 11, 8);
    return QCursor(pixmap, hot.x(), hot.y());
}

} // namespace

CCaptureConfigDlg::CCaptureConfigDlg(WindowSystem& windows, QWidget* parent)
    : QDialog(parent), m_windows(windows), m_thumbnailGrabber(windows)
{
    setObjectName(QStringLiteral("dialog130"));
    setWindowTitle(QStringLiteral("Configuration de la capture : Selection de la fenetre"));
    setFocusPolicy(Qt::StrongFocus);

    m_pChooseText = new QLabel(QStringLiteral("Sélectionnez la fenêtre à capturer :"), this);
    m_pChooseText->setObjectName(QStringLiteral("static1003"));
    m_pWindowList = new QComboBox(this);
    m_pWindowList->setObjectName(QStringLiteral("combo1000"));
    m_pWindowList->setMinimumContentsLength(40);
    m_pWindowList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pPreviewText = new QLabel(QStringLiteral("Capture de la fenêtre :"), this);
    m_pPreviewText->setObjectName(QStringLiteral("static1004"));
    m_pThumbnail = new QLabel(this);
    m_pThumbnail->setObjectName(QStringLiteral("static1001"));
    m_pThumbnail->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pThumbnail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pThumbnail->setFixedSize(kThumbnailSize);
    m_pOk = new QPushButton(QStringLiteral("Ok"), this);
    m_pOk->setObjectName(QStringLiteral("button1002"));
    m_pOk->setDefault(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_pChooseText, 0, 0, 1, 2);
    layout->addWidget(m_pWindowList, 1, 0, 1, 2);
    layout->addWidget(m_pPreviewText, 2, 0, 1, 2);
    layout->addWidget(m_pThumbnail, 3, 0, 1, 2, Qt::AlignHCenter);
    layout->addWidget(m_pOk, 4, 1, Qt::AlignRight);

    // Outside the layout: in the second phase it covers the whole client
    // area. The mouse goes through it to the dialog, which draws the area.
    m_pSelection = new CImageStatic2(this);
    m_pSelection->setObjectName(QStringLiteral("static1005"));
    m_pSelection->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pSelection->hide();

    connect(m_pOk, &QPushButton::clicked, this, &CCaptureConfigDlg::OnOk);
    // Only the user's choices: the dialog's own changes of the selection
    // redraw the thumbnail themselves.
    connect(m_pWindowList, &QComboBox::activated, this, &CCaptureConfigDlg::UpdatePreview);

    CreateMaskPanel();

    FillWindowList();
    m_firstPreviewTimer.start(kFirstPreviewMs, this);
}

void CCaptureConfigDlg::CreateMaskPanel()
{
    m_pMaskPanel = new QFrame(this);
    m_pMaskPanel->setObjectName(QStringLiteral("maskPanel"));
    m_pMaskPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_pMaskPanel->setAutoFillBackground(true);
    m_pMaskPrompt = new QLabel(m_pMaskPanel);
    m_pMaskPrompt->setObjectName(QStringLiteral("maskPrompt"));
    m_pMaskPrompt->setWordWrap(true);
    m_pMaskPrompt->setMinimumWidth(420);
    auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(text), m_pMaskPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_pAreaMode = button("&Zone de capture", "buttonAreaMode");
    m_pMaskModeButton = button("&Masquer", "buttonMaskMode");
    for (QPushButton* mode : {m_pAreaMode, m_pMaskModeButton}) {
        mode->setCheckable(true);
    }
    m_pDetect = button("&Détecter", "buttonDetect");
    m_pDetect->setToolTip(QStringLiteral("Déplace un peu la carte et la ramène : ce qui reste en "
                                         "place est proposé comme masque"));
    m_pClearMasks = button("&Effacer les masques", "buttonClearMasks");
    m_pMovePanel = button("&Panneau en bas", "buttonMovePanel");
    m_pPanelOk = button("Ok", "buttonMaskOk");

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
         {m_pAreaMode, m_pMaskModeButton, m_pDetect, m_pClearMasks, m_pMovePanel, m_pPanelOk}) {
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(m_pMaskPanel);
    layout->addWidget(m_pMaskPrompt);
    layout->addLayout(buttons);
    m_pMaskPanel->hide();

    connect(m_pAreaMode, &QPushButton::clicked, this, [this] { SetMaskMode(false); });
    connect(m_pMaskModeButton, &QPushButton::clicked, this, [this] { SetMaskMode(true); });
    connect(m_pDetect, &QPushButton::clicked, this, &CCaptureConfigDlg::DetectMasks);
    connect(m_pClearMasks, &QPushButton::clicked, this, &CCaptureConfigDlg::ClearMasks);
    connect(m_pPanelOk, &QPushButton::clicked, this, &CCaptureConfigDlg::OnOk);
    connect(m_pMovePanel, &QPushButton::clicked, this, [this] {
        m_bPanelAtBottom = !m_bPanelAtBottom;
        PlaceMaskPanel();
    });
}

void CCaptureConfigDlg::PlaceMaskPanel()
{
    m_pMovePanel->setText(m_bPanelAtBottom ? QStringLiteral("&Panneau en haut")
                                           : QStringLiteral("&Panneau en bas"));
    m_pMaskPanel->adjustSize();
    const QSize panel = m_pMaskPanel->size();
    const int x = std::max(0, (width() - panel.width()) / 2);
    const int y = m_bPanelAtBottom ? std::max(0, height() - panel.height() - kPanelMargin)
                                   : std::min(kPanelMargin, std::max(0, height() - panel.height()));
    m_pMaskPanel->move(x, y);
    m_pMaskPanel->raise();
}

void CCaptureConfigDlg::SetMaskMode(bool masks)
{
    m_bMaskMode = masks;
    m_pAreaMode->setChecked(!masks);
    m_pMaskModeButton->setChecked(masks);
    m_pMaskPrompt->setText(QString::fromUtf8(masks ? kMaskPromptText : kAreaPromptText));
    PlaceMaskPanel();
}

void CCaptureConfigDlg::ShowMasks()
{
    QList<QRect> shown = m_masks;
    if (!m_rcPendingMask.isEmpty()) {
        shown.push_back(m_rcPendingMask);
    }
    m_pSelection->SetMasks(shown);
}

void CCaptureConfigDlg::RemoveMaskAt(const QPoint& point)
{
    // The last drawn first: it lies on top.
    for (qsizetype i = m_masks.size() - 1; i >= 0; --i) {
        if (m_masks[i].contains(point)) {
            m_masks.removeAt(i);
            ShowMasks();
            return;
        }
    }
}

void CCaptureConfigDlg::ClearMasks()
{
    m_masks.clear();
    ShowMasks();
}

QRect CCaptureConfigDlg::AreaInDialog() const
{
    DocRect area;
    GetCaptureTarget(nullptr, &area);
    return QRect(area.left, area.top, area.Width(), area.Height());
}

std::vector<MaskRect> CCaptureConfigDlg::GetCaptureMasks() const
{
    const QRect area = AreaInDialog();
    QList<QRect> parts;
    for (const QRect& mask : m_masks) {
        if (const QRect part = mask & area; !part.isEmpty()) {
            parts.push_back(part);
        }
    }
    return ToMaskRects(parts, area.topLeft());
}

void CCaptureConfigDlg::DetectMasks()
{
    const QRect area = AreaInDialog();
    OverlayDetection detection;
    WhileOffScreen(m_hTarget == 0, [&] {
        detection =
            DetectOverlays(m_windows, m_hTarget, QPoint(m_rcTarget.left, m_rcTarget.top), area);
    });
    if (detection.frozen) {
        m_pSelection->LoadImageBytes(
            QByteArray(reinterpret_cast<const char*>(detection.frozen.get()),
                       qsizetype(RasterFileSize(detection.frozen.get()))));
    }
    switch (detection.outcome) {
    case OverlayDetection::Outcome::Found: {
        int added = 0;
        for (const MaskRect& m : detection.masks) {
            const QRect mask =
                QRect(m.left, m.top, m.right - m.left, m.bottom - m.top).translated(area.topLeft());
            const bool known = std::any_of(m_masks.begin(), m_masks.end(),
                                           [&](const QRect& r) { return r.contains(mask); });
            if (!known) {
                m_masks.push_back(mask);
                ++added;
            }
        }
        ShowMasks();
        SetMaskMode(true);
        m_pMaskPrompt->setText(
            added == 0 ? QStringLiteral("Aucun nouvel élément fixe n'a été trouvé dans la zone de "
                                        "capture. Vous pouvez en tracer à la souris.")
                       : QStringLiteral("%1 masque(s) proposé(s), hachuré(s) : vérifiez-les, "
                                        "enlevez d'un clic droit ceux qui couvrent la carte, "
                                        "tracez ceux qui manquent. Entrée ou Ok pour terminer.")
                             .arg(added));
        break;
    }
    case OverlayDetection::Outcome::MapDidNotMove:
        m_pMaskPrompt->setText(QStringLiteral(
            "La carte n'a pas suivi la souris : la détection a besoin d'une carte que l'on fait "
            "glisser en la tirant. Tracez les masques à la souris."));
        break;
    case OverlayDetection::Outcome::GrabFailed:
        m_pMaskPrompt->setText(QStringLiteral(
            "La fenêtre n'a pas pu être capturée pendant la détection. Tracez les masques à la "
            "souris."));
        break;
    case OverlayDetection::Outcome::AreaTooSmall:
        m_pMaskPrompt->setText(
            QStringLiteral("La zone de capture est trop petite pour la détection (%1 pixels au "
                           "moins dans chaque sens). Tracez les masques à la souris.")
                .arg(3 * kDetectionShift));
        break;
    }
    PlaceMaskPanel();
}

CCaptureConfigDlg::~CCaptureConfigDlg() = default;

int CCaptureConfigDlg::exec()
{
    // QDialog::exec ends when the dialog is hidden; this one hides itself
    // while it reads the screen, so it runs its own loop until it is done.
    setWindowModality(Qt::ApplicationModal);
    setResult(Rejected);
    QEventLoop loop;
    const QMetaObject::Connection finished =
        connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    disconnect(finished);
    return result();
}

void CCaptureConfigDlg::FillWindowList()
{
    m_pWindowList->clear();
    m_windowList = EnumerateCaptureWindows(m_windows, winId());
    m_pWindowList->addItem(QStringLiteral("Ecran visible"), QVariant::fromValue(WindowHandle(0)));
    for (const WindowStruct& window : m_windowList) {
        m_pWindowList->addItem(window.title, QVariant::fromValue(window.hWnd));
    }
    int selected = 0;
    for (int i = 0; i < m_pWindowList->count(); ++i) {
        if (m_pWindowList->itemText(i).contains(QStringLiteral("Géoportail"))) {
            selected = i;
            break;
        }
    }
    m_pWindowList->setCurrentIndex(selected);
}

bool CCaptureConfigDlg::IsListed(WindowHandle window) const
{
    for (int i = 0; i < m_pWindowList->count(); ++i) {
        if (EntryHandle(m_pWindowList, i) == window) {
            return true;
        }
    }
    return false;
}

void CCaptureConfigDlg::RefreshWindowList()
{
    // Only appends: entries never move under the user's eyes, and a window
    // closed meanwhile is caught when it is chosen or confirmed.
    m_windowList = EnumerateCaptureWindows(m_windows, winId());
    for (const WindowStruct& window : m_windowList) {
        if (!IsListed(window.hWnd)) {
            m_pWindowList->addItem(window.title, QVariant::fromValue(window.hWnd));
        }
    }
}

void CCaptureConfigDlg::DropSelectedEntry()
{
    m_pWindowList->removeItem(m_pWindowList->currentIndex());
    m_pWindowList->setCurrentIndex(0);
}

void CCaptureConfigDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_firstPreviewTimer.timerId()) {
        m_firstPreviewTimer.stop();
        UpdatePreview();
        Prompts().ShowHelpMessage(kHelpFirstPreview);
        // Not when the user has already left the first phase meanwhile.
        if (!m_bSelecting && isVisible()) {
            m_refreshTimer.start(kRefreshMs, this);
        }
    } else if (event->timerId() == m_refreshTimer.timerId()) {
        RefreshWindowList();
    } else {
        QDialog::timerEvent(event);
    }
}

void CCaptureConfigDlg::UpdatePreview()
{
    for (;;) {
        const int index = m_pWindowList->currentIndex();
        if (index < 0) {
            return;
        }
        const WindowHandle window = EntryHandle(m_pWindowList, index);
        QRect source = m_windows.ScreenRect();
        if (window != 0) {
            const std::optional<WindowInfo> info = m_windows.QueryWindow(window);
            if (!info || !info->visible) {
                if (const QString problem = m_windows.WindowProblem(window); !problem.isEmpty()) {
                    Prompts().Error(problem);
                }
                DropSelectedEntry();
                continue;
            }
            source = info->rect;
        }

        const QSize control = m_pThumbnail->contentsRect().size();
        const double sx = source.width() != 0 ? double(control.width()) / source.width() : 1.0;
        const double sy = source.height() != 0 ? double(control.height()) / source.height() : 1.0;
        const double scale = std::min({sx, sy, 1.0});

        // A failed grab (a minimised window) shows an empty thumbnail rather
        // than the previous window's.
        m_pThumbnail->clear();
        if (window != 0) {
            m_thumbnailGrabber.CaptureWindow(window, nullptr, false);
        } else {
            m_thumbnailGrabber.CaptureScreen(nullptr, false);
        }
        m_thumbnailGrabber.DrawPreview(m_pThumbnail, scale);
        return;
    }
}

void CCaptureConfigDlg::ShowChoiceControls(bool shown)
{
    for (QWidget* control :
         {static_cast<QWidget*>(m_pChooseText), static_cast<QWidget*>(m_pPreviewText),
          static_cast<QWidget*>(m_pThumbnail), static_cast<QWidget*>(m_pOk),
          static_cast<QWidget*>(m_pWindowList)}) {
        control->setVisible(shown);
    }
}

void CCaptureConfigDlg::OnOk()
{
    if (m_bSelecting) {
        StoreConfiguredMasks(
            [this] {
                std::vector<MaskRect> masks;
                for (const QRect& m : m_masks) {
                    masks.push_back(
                        {m.left(), m.top(), m.left() + m.width(), m.top() + m.height()});
                }
                return masks;
            }(),
            size());
        done(Accepted);
        return;
    }

    const int index = m_pWindowList->currentIndex();
    if (index < 0) {
        return;
    }
    const WindowHandle window = EntryHandle(m_pWindowList, index);
    QRect target = m_windows.ScreenRect();
    if (window != 0) {
        const std::optional<WindowInfo> info = m_windows.QueryWindow(window);
        if (!info || !info->visible) {
            const QString problem = m_windows.WindowProblem(window);
            Prompts().Error(
                !problem.isEmpty()
                    ? problem
                    : QStringLiteral("La fenêtre sélectionnée n'existe plus ou n'est "
                                     "plus visible !\nMerci de faire un nouveau choix"));
            DropSelectedEntry();
            UpdatePreview();
            return;
        }
        target = info->rect;
    }

    m_firstPreviewTimer.stop();
    m_refreshTimer.stop();
    ShowChoiceControls(false);

    unsigned char* grab = nullptr;
    if (window == 0) {
        WhileOffScreen(true, [&] { m_thumbnailGrabber.CaptureScreen(&grab, true); });
    } else {
        m_thumbnailGrabber.CaptureWindow(window, &grab, true);
    }
    const RasterPtr image(grab);

    // A minimised window lies wholly at negative coordinates.
    const int right = target.x() + target.width();
    const int bottom = target.y() + target.height();
    const bool onScreen = target.x() >= 0 || target.y() >= 0 || right >= 0 || bottom >= 0;
    if (image && onScreen && target.height() >= kMinimumTargetHeight) {
        const QByteArray bytes(reinterpret_cast<const char*>(image.get()),
                               qsizetype(RasterFileSize(image.get())));
        StartSelection(window, target, bytes);
        return;
    }
    ShowChoiceControls(true);
    Prompts().Error(QStringLiteral(
        "Une erreur est survenue lors de la capture de l'image ; Avez vous réduit la fenêtre ?"));
}

void CCaptureConfigDlg::WhileOffScreen(bool mainWindowToo, const std::function<void()>& work)
{
    QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    const bool hideMain =
        mainWindowToo && mainWindow && mainWindow->isVisible() && !mainWindow->isMinimized();
    const QRect geometry = this->geometry();
    hide();
    if (hideMain) {
        mainWindow->hide();
    }
    m_windows.WaitForInput(kHideBeforeGrabMs);
    work();
    if (hideMain) {
        mainWindow->show();
    }
    show();
    if (m_bSelecting) {
        // Back exactly over the target, wherever the window manager put it.
        setGeometry(geometry);
        raise();
        activateWindow();
    }
}

void CCaptureConfigDlg::StartSelection(WindowHandle target, const QRect& rect,
                                       const QByteArray& image)
{
    m_pSelection->LoadImageBytes(image);

    // The client area covers the target exactly, so a point of the dialog is
    // the same pixel of the frozen image.
    layout()->setEnabled(false);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(rect);
    raise();
    activateWindow();
    setFocus();

    m_pSelection->SetBackgroundColor(palette().color(QPalette::Button), false, true);
    m_pSelection->setGeometry(0, 0, rect.width(), rect.height());
    m_pSelection->show();

    m_bSelecting = true;
    m_bSelectionValid = false;
    m_rcTarget = DocRect{rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
    m_rcSelection = m_rcTarget;
    m_hTarget = target;
    setCursor(SelectionCursor());

    for (const MaskRect& m : MasksForTarget(LoadConfiguredMasks(), rect.size())) {
        m_masks.push_back(QRect(m.left, m.top, m.right - m.left, m.bottom - m.top));
    }
    ShowMasks();
    m_pMaskPanel->setCursor(Qt::ArrowCursor);
    m_pMaskPanel->show();
    SetMaskMode(false);

    Prompts().ShowHelpMessage(kHelpSelection);
}

void CCaptureConfigDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the default button in both phases, even while it is
    // hidden in the second one.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOk();
        return;
    }
    QDialog::keyPressEvent(event);
}

DocRect CCaptureConfigDlg::DragRect(const QPoint& current) const
{
    DocRect r;
    r.left = std::max(0, std::min(m_ptAnchor.x(), current.x()));
    r.top = std::max(0, std::min(m_ptAnchor.y(), current.y()));
    r.right = std::min(width(), std::max(m_ptAnchor.x(), current.x()));
    r.bottom = std::min(height(), std::max(m_ptAnchor.y(), current.y()));
    return r;
}

void CCaptureConfigDlg::mousePressEvent(QMouseEvent* event)
{
    if (m_bSelecting && event->button() == Qt::RightButton) {
        RemoveMaskAt(event->position().toPoint());
        return;
    }
    if (!m_bSelecting || event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    m_bDragging = true;
    m_ptAnchor = event->position().toPoint();
    if (m_bMaskMode) {
        m_rcPendingMask = QRect();
        return;
    }
    m_pSelection->SetSelection(m_ptAnchor.x(), m_ptAnchor.y(), m_ptAnchor.x(), m_ptAnchor.y(),
                               false);
    m_pSelection->SetSelectionDone(false);
    m_bSelectionValid = false;
}

void CCaptureConfigDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    const DocRect r = DragRect(event->position().toPoint());
    if (m_bMaskMode) {
        m_rcPendingMask = QRect(r.left, r.top, r.Width(), r.Height());
        ShowMasks();
        return;
    }
    const bool valid = r.Width() >= kMinimumSelection && r.Height() >= kMinimumSelection;
    m_rcSelection = r;
    m_pSelection->SetSelection(r.left, r.top, r.right, r.bottom, valid);
    m_bSelectionValid = valid;
}

void CCaptureConfigDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDragging || event->button() != Qt::LeftButton) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    m_bDragging = false;
    if (m_bMaskMode) {
        const DocRect r = DragRect(event->position().toPoint());
        m_rcPendingMask = QRect();
        if (r.Width() >= kMinimumMask && r.Height() >= kMinimumMask) {
            m_masks.push_back(QRect(r.left, r.top, r.Width(), r.Height()));
        }
        ShowMasks();
        return;
    }
    if (m_bSelectionValid) {
        m_pSelection->SetSelectionDone(true);
    }
    // Captures of even width and height; the outline keeps what was drawn.
    if (m_rcSelection.Width() % 2 != 0) {
        --m_rcSelection.right;
    }
    if (m_rcSelection.Height() % 2 != 0) {
        --m_rcSelection.bottom;
    }
}

void CCaptureConfigDlg::GetCaptureTarget(WindowHandle* target, DocRect* area) const
{
    if (target) {
        *target = m_hTarget;
    }
    if (!area) {
        return;
    }
    if (m_bSelectionValid) {
        *area = m_rcSelection;
        return;
    }
    const QRect screen = m_windows.ScreenRect();
    DocRect r = m_rcTarget;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, screen.x() + screen.width());
    r.bottom = std::min(r.bottom, screen.y() + screen.height());
    *area = DocRect{0, 0, r.Width(), r.Height()};
}
