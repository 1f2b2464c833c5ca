#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "TestSupport.h"
#include "app/AppPrompts.h"
#include "app/HelpMessages.h"
#include "app/SplashWnd.h"
#include "app/TipDlg.h"
#include "capture/ImageStatic.h"
#include "tests/support/WhenModal.h"

namespace {

enum class Close
{
    Fermer,        // the "Fermer" button, box left as it is
    TickAndFermer, // tick "Ne plus afficher", then "Fermer"
    CloseBox,      // the window's close box
    TickAndCloseBox,
};

struct Shown
{
    int nMessage;
    bool bBoxVisible;
    bool bPicture;
};

// Answers every help dialog that opens while it lives, the way a user would,
// and records what was shown.
class TipDialogDriver
{
public:
    explicit TipDialogDriver(Close how) : m_how(how)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    const std::vector<Shown>& shown() const { return m_shown; }

private:
    void Poll()
    {
        auto* dialog = qobject_cast<CTipDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        m_shown.push_back({dialog->MessageNumber(), dialog->DontShowAgainBox()->isVisible(),
                           dialog->Picture()->HasPicture()});
        if (m_how == Close::TickAndFermer || m_how == Close::TickAndCloseBox) {
            dialog->DontShowAgainBox()->click();
        }
        if (m_how == Close::Fermer || m_how == Close::TickAndFermer) {
            dialog->CloseButton()->click();
        } else {
            dialog->close();
        }
    }

    Close m_how;
    QTimer m_timer;
    std::vector<Shown> m_shown;
};

QVariant Switch(int n)
{
    return SettingValue(QStringLiteral("Tips/Tip%1").arg(n));
}

void SetSwitch(int n, int value)
{
    SetSetting(QStringLiteral("Tips/Tip%1").arg(n), value);
}

} // namespace

TEST(HelpMessages, EveryNumberHasItsPictureAndOthersNone)
{
    const std::pair<int, int> known[] = {{1, 142},   {2, 143},   {3, 144},  {4, 145},  {20, 165},
                                         {30, 170},  {50, 150},  {51, 162}, {52, 163}, {53, 169},
                                         {100, 146}, {101, 147}, {102, 164}};
    for (const auto& [n, picture] : known) {
        EXPECT_EQ(HelpPictureNumber(n), picture) << n;
    }
    for (int n : {-1, 0, 5, 7, 21, 54, 99, 103, 142}) {
        EXPECT_EQ(HelpPictureNumber(n), 0) << n;
    }
}

struct SwitchCase
{
    int nMessage;
    QVariant initial; // invalid: no value stored
    Close how;
    bool bShown;
    int nAfter; // switch after the call
};

class HelpSwitches : public testing::TestWithParam<SwitchCase>
{
};

TEST_P(HelpSwitches, ShowAndCloseFollowTheSwitchRules)
{
    const SwitchCase& c = GetParam();
    ClearSettings();
    if (c.initial.isValid()) {
        SetSwitch(c.nMessage, c.initial.toInt());
    }
    TipDialogDriver driver(c.how);
    ShowHelpMessage(c.nMessage, nullptr);
    ASSERT_EQ(driver.shown().size(), c.bShown ? 1U : 0U);
    if (c.bShown) {
        EXPECT_EQ(driver.shown()[0].nMessage, c.nMessage);
        EXPECT_EQ(driver.shown()[0].bBoxVisible, c.nMessage < 100);
        EXPECT_TRUE(driver.shown()[0].bPicture) << "no picture for message " << c.nMessage;
    }
    EXPECT_EQ(Switch(c.nMessage).toInt(), c.nAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpSwitches,
    testing::Values(
        // Ordinary messages: only "Fermer" with the box ticked switches off.
        SwitchCase{1, QVariant(), Close::Fermer, true, 0},
        SwitchCase{1, QVariant(), Close::TickAndFermer, true, 1},
        SwitchCase{1, 1, Close::Fermer, false, 1},
        SwitchCase{20, 0, Close::TickAndCloseBox, true, 0},
        SwitchCase{52, 1, Close::Fermer, false, 1},
        // Message 30 is off once seen, unless closed by "Fermer" with the box clear.
        SwitchCase{30, QVariant(), Close::Fermer, true, 0},
        SwitchCase{30, QVariant(), Close::CloseBox, true, 1},
        SwitchCase{30, QVariant(), Close::TickAndFermer, true, 1},
        SwitchCase{30, 1, Close::Fermer, false, 1},
        // 100 and above have no box: nothing can switch them off.
        SwitchCase{100, QVariant(), Close::TickAndFermer, true, 0},
        SwitchCase{101, QVariant(), Close::TickAndCloseBox, true, 0},
        SwitchCase{102, QVariant(), Close::TickAndFermer, true, 0},
        // Numbers that are not messages show nothing.
        SwitchCase{7, QVariant(), Close::Fermer, false, 0},
        SwitchCase{0, QVariant(), Close::Fermer, false, 0}));

TEST(HelpMessages, ToolsHelpIsShownOnEveryRequest)
{
    ClearSettings();
    TipDialogDriver driver(Close::TickAndFermer);
    OnHelpTools(nullptr);
    OnHelpTools(nullptr);
    OnHelpPrinciple(nullptr);
    ASSERT_EQ(driver.shown().size(), 3U);
    EXPECT_EQ(driver.shown()[0].nMessage, 100);
    EXPECT_EQ(driver.shown()[1].nMessage, 100);
    EXPECT_EQ(driver.shown()[2].nMessage, 101);
}

TEST(HelpMessages, HelpCommandsSwitchTheirMessagesOnAgain)
{
    const int all[] = {1, 2, 3, 4, 20, 30, 50, 51, 52, 53};

    ClearSettings();
    for (int n : all) {
        SetSwitch(n, 1);
    }
    {
        TipDialogDriver driver(Close::Fermer);
        OnHelpStart(nullptr);
        ASSERT_EQ(driver.shown().size(), 1U);
        EXPECT_EQ(driver.shown()[0].nMessage, 1);
    }
    for (int n : all) {
        EXPECT_EQ(Switch(n).toInt(), n <= 4 ? 0 : 1) << n;
    }
    {
        // A failed merge stays silent until the messages are shown again.
        TipDialogDriver driver(Close::Fermer);
        ShowHelpMessage(20, nullptr);
        EXPECT_TRUE(driver.shown().empty());
    }
    {
        TipDialogDriver driver(Close::Fermer);
        OnHelpResetMessages(nullptr);
        ShowHelpMessage(20, nullptr);
        ASSERT_EQ(driver.shown().size(), 2U);
        EXPECT_EQ(driver.shown()[0].nMessage, 1);
        EXPECT_EQ(driver.shown()[1].nMessage, 20);
    }
    for (int n : all) {
        EXPECT_EQ(Switch(n).toInt(), 0) << n;
    }
}

TEST(HelpMessages, DialogShowsThePictureCentredUnderTheTop)
{
    CTipDlg dialog(1, HelpPictureNumber(1));
    const QRect picture = dialog.Picture()->geometry();
    EXPECT_EQ(picture.size(), QSize(CTipDlg::kPictureWidth, CTipDlg::kPictureHeight));
    EXPECT_EQ(picture.top(), 10);
    EXPECT_EQ(picture.left(), dialog.width() - picture.right() - 1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bien démarrer avec Tessaly"));
}

TEST(HelpMessages, PlacedOutsideTheCaptureArea)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(400, 420);
    struct Case
    {
        const char* name;
        QRect avoid;
        QPoint wanted;
        QPoint placed;
    } const cases[] = {
        {"away from the area: where it was", {1200, 100, 600, 500}, {760, 330}, {760, 330}},
        {"over it: to its right", {300, 200, 800, 600}, {760, 330}, {1100, 330}},
        {"no room right: to its left", {900, 200, 800, 600}, {760, 330}, {500, 330}},
        {"kept on the screen beside it", {300, 400, 800, 600}, {760, 900}, {1100, 660}},
        {"wide area: below it", {100, 100, 1700, 400}, {760, 330}, {760, 500}},
        {"wide and low: above it", {100, 600, 1700, 400}, {760, 330}, {760, 180}},
        {"the whole screen: least overlap", {0, 0, 1920, 1080}, {760, 330}, {1520, 330}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceOutside(QRect(c.wanted, size), c.avoid, screen), c.placed) << c.name;
    }
}

TEST(HelpMessages, InTheBackgroundAMessageStaysOnTopWithoutTakingTheKeyboard)
{
    ClearSettings();
    // The area in the top-left corner of the screen, the owner over it: the
    // dialog has room on the right of it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect area(screen.topLeft() + QPoint(10, 10), QSize(250, 250));
    QWidget owner;
    owner.setGeometry(area);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    struct Seen
    {
        bool bOwned;
        bool bOnTop;
        bool bNoFocus;
        bool bNoActivation;
        QRect frame;
    };
    std::vector<Seen> seen;
    const auto show = [&](bool background) {
        WhenModal<CTipDlg>([&](CTipDlg* dialog) {
            seen.push_back({dialog->parentWidget() != nullptr,
                            dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                            dialog->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus),
                            dialog->testAttribute(Qt::WA_ShowWithoutActivating),
                            dialog->frameGeometry()});
            dialog->CloseButton()->click();
        });
        ShowHelpMessage(30, &owner, HelpPlacement{area, background});
        SetSwitch(30, 0);
    };
    show(true);
    show(false);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_FALSE(seen[0].bOwned);
    EXPECT_TRUE(seen[0].bOnTop);
    EXPECT_TRUE(seen[0].bNoFocus);
    EXPECT_TRUE(seen[0].bNoActivation);
    // In front the message belongs to its window, as any dialog.
    EXPECT_TRUE(seen[1].bOwned);
    EXPECT_FALSE(seen[1].bOnTop);
    EXPECT_FALSE(seen[1].bNoFocus);
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.frame.intersects(area)) << s.frame.x() << "," << s.frame.y() << " "
                                               << s.frame.width() << "x" << s.frame.height();
    }
}

TEST(HelpMessages, TheSplashGoesBeforeAMessageOrABoxOpens)
{
    ClearSettings();
    AppPrompts prompts;
    for (const bool help : {true, false}) {
        QPointer<CSplashWnd> splash = new CSplashWnd(QImage(200, 100, QImage::Format_RGB32));
        splash->show();
        prompts.SetSplash(splash);
        bool splashUp = true;
        WhenModal<QDialog>([&](QDialog* dialog) {
            splashUp = splash != nullptr && splash->isVisible();
            dialog->close();
        });
        if (help) {
            prompts.ShowHelpMessage(1);
        } else {
            prompts.Information(QStringLiteral("Fin du déplacement automatique !"));
        }
        EXPECT_FALSE(splashUp) << help;
        EXPECT_TRUE(WaitFor([&] { return splash == nullptr; })) << help;
    }
}
