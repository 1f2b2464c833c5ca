#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "document/DocMessages.h"
#include "document/ProgramSettings.h"
#include "view/InPlaceEdit.h"
#include "view/TextProgressCtrl.h"

namespace {

QLabel* PaneLabel(CDuriruvuveStatusBar* bar, int id)
{
    return bar->findChild<QLabel*>(QStringLiteral("Pane%1").arg(id));
}

// Double-clicks a pane and returns the edit it opened (null when none).
CInPlaceEdit* OpenEdit(ViewHarness& h, int id)
{
    QTest::mouseDClick(PaneLabel(h.bar, id), Qt::LeftButton);
    CInPlaceEdit* edit = h.bar->InPlaceEdit();
    if (edit != nullptr) {
        EXPECT_TRUE(WaitFor([edit] { return edit->hasFocus(); }, 5000));
    }
    return edit;
}

bool WaitEditGone(ViewHarness& h)
{
    return WaitFor([&] { return h.bar->InPlaceEdit() == nullptr; }, 5000);
}

TEST(StatusBar, PanesStartWithTheirSamplesInOrder)
{
    CDuriruvuveStatusBar bar;
    bar.resize(1200, 24);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    const QFontMetrics metrics(bar.font());
    int left = -1;
    for (int id : {ID_INDICATOR_LOWMEM, ID_INDICATOR_ZOOM, ID_INDICATOR_SIZE,
                   ID_INDICATOR_RESOLUTION, ID_INDICATOR_SCALE}) {
        EXPECT_EQ(bar.PaneText(id), CDuriruvuveStatusBar::PaneSample(id));
        const QRect r = bar.PaneRect(id);
        EXPECT_GE(r.width(), metrics.horizontalAdvance(CDuriruvuveStatusBar::PaneSample(id)));
        EXPECT_GT(r.left(), left) << id;
        left = r.left();
    }
    EXPECT_EQ(bar.PaneText(ID_SEPARATOR), QStringLiteral("Prêt"));
    bar.showMessage(QStringLiteral("Ouvrir une carte"));
    EXPECT_EQ(bar.PaneText(ID_SEPARATOR), QStringLiteral("Ouvrir une carte"));
    bar.clearMessage();
    EXPECT_EQ(bar.PaneText(ID_SEPARATOR), QStringLiteral("Prêt"));
    // The message pane takes the rest.
    EXPECT_EQ(bar.PaneRect(ID_SEPARATOR).left(), 0);
    EXPECT_LT(bar.PaneRect(ID_SEPARATOR).right(), bar.PaneRect(ID_INDICATOR_LOWMEM).left());
    EXPECT_GT(bar.PaneRect(ID_SEPARATOR).width(), 300);
}

TEST(StatusBar, PaneTextsFollowTheDocument)
{
    ViewHarness h;
    h.bar->UpdatePanes();
    for (int id : {ID_INDICATOR_LOWMEM, ID_INDICATOR_ZOOM, ID_INDICATOR_SIZE,
                   ID_INDICATOR_RESOLUTION, ID_INDICATOR_SCALE}) {
        EXPECT_EQ(h.bar->PaneText(id), QString()) << id;
    }

    h.OpenMap(1000, 500);
    h.doc.SetResolution(187.6);
    h.doc.SetScale(2, 100000);
    h.bar->UpdatePanes();
    EXPECT_EQ(h.bar->PaneText(ID_INDICATOR_ZOOM), QStringLiteral("100 %"));
    EXPECT_EQ(h.bar->PaneText(ID_INDICATOR_SIZE), QStringLiteral("1000 x 500"));
    EXPECT_EQ(h.bar->PaneText(ID_INDICATOR_RESOLUTION), QStringLiteral("188 dpi"));
    EXPECT_EQ(h.bar->PaneText(ID_INDICATOR_SCALE), QStringLiteral("1:50000"));
    EXPECT_EQ(h.bar->PaneText(ID_INDICATOR_LOWMEM), QString());

    struct Case
    {
        double zoom;
        const char* text;
    } const cases[] = {{0.07, "7 %"}, {1.5, "150 %"}, {0.01, "1 %"}, {10, "1000 %"}};
    for (const Case& c : cases) {
        h.SetZoom(c.zoom);
        h.bar->UpdatePanes();
        EXPECT_EQ(h.bar->PaneText(ID_INDICATOR_ZOOM), QString::fromUtf8(c.text));
    }
}

TEST(StatusBar, LowMemoryPaneAndItsDoubleClick)
{
    ViewHarness h;
    // A display budget too small for the whole map: the display is reduced.
    h.doc.SetDisplayMemoryBudget(1000 * 500);
    h.OpenMap(1000, 500);
    ASSERT_TRUE(h.doc.IsReducedDisplay());
    h.bar->UpdatePanes();
    EXPECT_EQ(h.bar->PaneText(ID_INDICATOR_LOWMEM), QStringLiteral("Low Memory"));

    QSettings settings = ProgramSettings();
    settings.setValue(QStringLiteral("Tips/Tip52"), 1);
    settings.sync();
    h.prompts.Clear();
    QTest::mouseDClick(PaneLabel(h.bar, ID_INDICATOR_LOWMEM), Qt::LeftButton);
    EXPECT_EQ(h.prompts.HelpMessages(), (std::vector<int>{52}));
    settings.sync();
    EXPECT_EQ(settings.value(QStringLiteral("Tips/Tip52")).toInt(), 0);
    EXPECT_EQ(h.bar->InPlaceEdit(), nullptr);
}

TEST(StatusBar, LowMemoryDoubleClickDoesNothingWhenTheFlagIsClear)
{
    ViewHarness h;
    h.OpenMap(300, 200);
    h.prompts.Clear();
    QTest::mouseDClick(PaneLabel(h.bar, ID_INDICATOR_LOWMEM), Qt::LeftButton);
    EXPECT_TRUE(h.prompts.HelpMessages().empty());
}

TEST(StatusBar, NoMapNoEditNoTooltip)
{
    ViewHarness h;
    EXPECT_EQ(OpenEdit(h, ID_INDICATOR_RESOLUTION), nullptr);
    EXPECT_EQ(OpenEdit(h, ID_INDICATOR_SCALE), nullptr);

    QLabel* pane = PaneLabel(h.bar, ID_INDICATOR_ZOOM);
    QHelpEvent hidden(QEvent::ToolTip, QPoint(5, 5), pane->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(pane, &hidden);
    EXPECT_FALSE(QToolTip::isVisible());

    h.OpenMap(300, 200);
    QHelpEvent shown(QEvent::ToolTip, QPoint(5, 5), pane->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(pane, &shown);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Facteur de zoom pour l'affichage de la carte"));
    QToolTip::hideText();
}

TEST(StatusBar, ScaleToolTipSaysWhereAGeoreferencedMapLies)
{
    ViewHarness h;
    h.OpenMap(300, 200);
    h.bar->UpdatePanes();
    QLabel* pane = PaneLabel(h.bar, ID_INDICATOR_SCALE);
    const QString plain = QStringLiteral("Echelle de la carte. Double cliquez pour modifier.");
    EXPECT_EQ(pane->toolTip(), plain);

    // 2.5 m per pixel, north up, in Lambert-93.
    MapGeoreference g;
    g.nEpsg = 2154;
    g.first = GeoTie{0, 0, 652000, 6862000};
    g.second = GeoTie{100, 0, 652250, 6862000};
    g.strWkt = "PROJCS[\"RGF93 v1 / Lambert-93\"]";
    h.doc.SetGeoreference(g);
    h.bar->UpdatePanes();
    EXPECT_EQ(pane->toolTip(),
              plain + QStringLiteral("\nGéoréférencée en Lambert-93 (EPSG:2154) : 2,5 m par "
                                     "pixel, rotation 0,00°"));
    h.doc.SetGeoreference(MapGeoreference{});
    h.bar->UpdatePanes();
    EXPECT_EQ(pane->toolTip(), plain);
}

TEST(StatusBar, ResolutionEditSetsTheTypedResolution)
{
    ViewHarness h;
    h.OpenMap(300, 200);
    h.doc.SetResolution(187.6);

    CInPlaceEdit* edit = OpenEdit(h, ID_INDICATOR_RESOLUTION);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("188"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("188"));
    EXPECT_EQ(edit->geometry(), h.bar->PaneRect(ID_INDICATOR_RESOLUTION));
    QTest::keyClicks(edit, QStringLiteral("3a0-0"));
    EXPECT_EQ(edit->text(), QStringLiteral("300"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitEditGone(h));
    EXPECT_EQ(h.doc.GetResolution(), 300);
    EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Error).empty());
    EXPECT_TRUE(h.view->hasFocus());
}

TEST(StatusBar, ResolutionEditTakesTheDecimalComma)
{
    // Dropping the comma would make 72,5 a resolution of 725.
    for (const char* typed : {"72,5", "72.5"}) {
        ViewHarness h;
        h.OpenMap(300, 200);
        h.doc.SetResolution(150);
        CInPlaceEdit* edit = OpenEdit(h, ID_INDICATOR_RESOLUTION);
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QString::fromUtf8(typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(typed));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(WaitEditGone(h));
        EXPECT_EQ(h.doc.GetResolution(), 72.5) << typed;
        EXPECT_TRUE(h.prompts.Log().isEmpty());
    }
}

TEST(StatusBar, EmptyResolutionIsRefused)
{
    ViewHarness h;
    h.OpenMap(300, 200);
    h.doc.SetResolution(150);
    CInPlaceEdit* edit = OpenEdit(h, ID_INDICATOR_RESOLUTION);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QString());
    QTest::keyClick(edit, Qt::Key_Enter);
    ASSERT_TRUE(WaitEditGone(h));
    EXPECT_EQ(h.prompts.Texts(RecordingPrompts::Entry::Error),
              (QStringList{QStringLiteral("Merci d'entrer une résolution de carte non nulle")}));
    EXPECT_EQ(h.doc.GetResolution(), 150);
}

TEST(StatusBar, EscapeChangesNothingAndSaysNothing)
{
    ViewHarness h;
    h.OpenMap(300, 200);
    h.doc.SetResolution(150);
    h.doc.SetScale(1, 25000);
    for (int id : {ID_INDICATOR_RESOLUTION, ID_INDICATOR_SCALE}) {
        CInPlaceEdit* edit = OpenEdit(h, id);
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QStringLiteral("4"));
        QTest::keyClick(edit, Qt::Key_Escape);
        ASSERT_TRUE(WaitEditGone(h));
    }
    EXPECT_EQ(h.doc.GetResolution(), 150);
    EXPECT_EQ(h.doc.GetScale(), (ScaleRatio{1, 25000}));
    EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Error).empty());
    EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Warning).empty());
}

TEST(StatusBar, ScaleEditTakesDigitsAndTheColonOnly)
{
    ViewHarness h;
    h.OpenMap(300, 200);
    h.doc.SetScale(1, 25000);
    struct Case
    {
        const char* typed;
        const char* text;
        ScaleRatio result;
    } const cases[] = {
        {"1x:5/0000", "1:50000", {1, 50000}},
        {"2:100000", "2:100000", {1, 50000}},
        {"1:10 000", "1:10000", {1, 10000}},
    };
    for (const Case& c : cases) {
        CInPlaceEdit* edit = OpenEdit(h, ID_INDICATOR_SCALE);
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(WaitEditGone(h));
        EXPECT_EQ(h.doc.GetScale(), c.result) << c.typed;
    }
    EXPECT_TRUE(h.prompts.Texts(RecordingPrompts::Entry::Error).empty());

    // A scale that does not parse: the scale functions say why, nothing changes.
    CInPlaceEdit* edit = OpenEdit(h, ID_INDICATOR_SCALE);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("1:10000"));
    QTest::keyClicks(edit, QStringLiteral("1:"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(WaitEditGone(h));
    EXPECT_EQ(h.prompts.Texts(RecordingPrompts::Entry::Error).size() +
                  h.prompts.Texts(RecordingPrompts::Entry::Warning).size(),
              1);
    EXPECT_EQ(h.doc.GetScale(), (ScaleRatio{1, 10000}));
}

TEST(StatusBar, ClickingElsewhereEndsTheEditWithItsText)
{
    ViewHarness h;
    h.OpenMap(300, 200);
    h.doc.SetResolution(150);
    CInPlaceEdit* edit = OpenEdit(h, ID_INDICATOR_RESOLUTION);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("72"));
    h.view->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitEditGone(h));
    EXPECT_EQ(h.doc.GetResolution(), 72);
}

TEST(StatusBar, LongTextWidensTheEditWithinTheBar)
{
    ViewHarness h;
    h.OpenMap(300, 200);
    CInPlaceEdit* edit = OpenEdit(h, ID_INDICATOR_RESOLUTION);
    ASSERT_NE(edit, nullptr);
    const int before = edit->width();
    QTest::keyClicks(edit, QStringLiteral("12345678901234"));
    EXPECT_GT(edit->width(), before);
    EXPECT_GE(edit->width(), std::min(edit->fontMetrics().horizontalAdvance(edit->text()) + 5,
                                      h.bar->width() - edit->x()));
    EXPECT_LE(edit->geometry().right(), h.bar->width() - 1);
    QTest::keyClicks(edit, QString(40, QLatin1Char('9')));
    EXPECT_LE(edit->geometry().right(), h.bar->width() - 1);
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_TRUE(WaitEditGone(h));
}

TEST(StatusBar, ProgressBarShowsThePhaseWhileAJobRuns)
{
    ViewHarness h;
    CTextProgressCtrl* progress = h.bar->ProgressCtrl();
    const QPointer<QObject> bar(h.bar);
    EXPECT_FALSE(progress->isVisible());

    PostDocMessage(bar, WM_PHASE, PHASE_SEARCH);
    PostDocMessage(bar, WM_PROGRESS, 200, 20);
    ASSERT_TRUE(WaitFor([&] { return progress->isVisible(); }, 5000));
    EXPECT_EQ(progress->GetText(), QStringLiteral("Recherche des zones communes"));
    EXPECT_EQ(progress->GetUpper(), 200);
    EXPECT_EQ(progress->GetPos(), 20);
    EXPECT_EQ(progress->geometry(), h.bar->PaneRect(ID_SEPARATOR));
    EXPECT_EQ(progress->FilledWidth(), progress->width() / 10);

    PostDocMessage(bar, WM_PROGRESS, 200, 100);
    ASSERT_TRUE(WaitFor([&] { return progress->GetPos() == 100; }, 5000));
    EXPECT_TRUE(progress->isVisible());

    PostDocMessage(bar, WM_PROGRESS, 200, 200);
    ASSERT_TRUE(WaitFor([&] { return !progress->isVisible(); }, 5000));
    EXPECT_EQ(progress->GetText(), QString());
    EXPECT_EQ(progress->GetPos(), 0);

    PostDocMessage(bar, WM_PROGRESS, 0, 0);
    PostDocMessage(bar, WM_PHASE, 3);
    PostDocMessage(bar, WM_PROGRESS, 10, 1);
    ASSERT_TRUE(WaitFor([&] { return progress->isVisible(); }, 5000));
    EXPECT_EQ(progress->GetText(), QString());

    struct Case
    {
        int phase;
        const char* text;
    } const phases[] = {
        {1, "Ouverture du fichier"},
        {2, "Ouverture de la carte"},
        {4, "Zoom"},
        {6, "Recalcul de la carte"},
        {7, "Fusion des cartes"},
        {8, "Recherche des zones communes"},
        {9, "Conversion de l'image"},
        {10, "Mise à jour de la carte"},
        {11, "Reduction de la carte pour l'affichage"},
        {12, "Enregistrement de la carte"},
        {13, ""},
    };
    for (const Case& c : phases) {
        DocMessageEvent phase(WM_PHASE, c.phase, 0);
        QCoreApplication::sendEvent(h.bar, &phase);
        EXPECT_EQ(progress->GetText(), QString::fromUtf8(c.text)) << c.phase;
    }
}

TEST(StatusBar, AutomaticMovingShowsItsCaptureCountOverTheJobs)
{
    ViewHarness h;
    CTextProgressCtrl* progress = h.bar->ProgressCtrl();
    const auto send = [&](int message, int wParam, int lParam = 0) {
        DocMessageEvent event(message, wParam, lParam);
        QCoreApplication::sendEvent(h.bar, &event);
    };

    h.bar->ShowSweepStep(3, 16);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->GetText(), QStringLiteral("Capture 3 sur 16"));
    EXPECT_EQ(progress->GetUpper(), 16);
    EXPECT_EQ(progress->GetPos(), 3);
    EXPECT_EQ(progress->geometry(), h.bar->PaneRect(ID_SEPARATOR));

    // The search and fusion of each capture leave the run's count in place,
    // their end included.
    send(WM_PHASE, PHASE_SEARCH);
    send(WM_PROGRESS, 200, 50);
    send(WM_PROGRESS, 200, 200);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->GetText(), QStringLiteral("Capture 3 sur 16"));
    EXPECT_EQ(progress->GetPos(), 3);

    h.bar->ShowSweepStep(4, 16);
    EXPECT_EQ(progress->GetText(), QStringLiteral("Capture 4 sur 16"));
    h.bar->EndSweep(QStringLiteral("Déplacement automatique arrêté à la capture 4 sur 16"));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(h.bar->PaneText(ID_SEPARATOR),
              QStringLiteral("Déplacement automatique arrêté à la capture 4 sur 16"));

    // After the run the jobs have the bar again.
    send(WM_PHASE, PHASE_FUSION);
    send(WM_PROGRESS, 10, 2);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->GetText(), QStringLiteral("Fusion des cartes"));
    EXPECT_EQ(progress->GetPos(), 2);
}

TEST(StatusBar, OpeningAMapShowsProgressUntilItEnds)
{
    // Counts the bar's appearances, however quickly the job runs.
    struct ShowCounter : QObject
    {
        int shows = 0;
        int hides = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            shows += event->type() == QEvent::Show;
            hides += event->type() == QEvent::Hide;
            return false;
        }
    } counter;
    ViewHarness h;
    CTextProgressCtrl* progress = h.bar->ProgressCtrl();
    progress->installEventFilter(&counter);
    h.OpenMap(2000, 1500);
    EXPECT_TRUE(WaitFor([&] { return !progress->isVisible(); }, 5000));
    EXPECT_GE(counter.shows, 1);
    EXPECT_EQ(counter.hides, counter.shows);
    progress->removeEventFilter(&counter);
}

} // namespace
