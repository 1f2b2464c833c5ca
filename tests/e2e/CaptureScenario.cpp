#include "CaptureScenario.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSettings>

void CaptureScenario::StartingSettings()
{
    QSettings settings(QStringLiteral("Quarvel Software"), QStringLiteral("Tessaly"));
    for (int n : {1, 2, 3, 4, 51}) {
        settings.setValue(QStringLiteral("Tips/Tip%1").arg(n), 1);
    }
    settings.sync();
}

void CaptureScenario::SetUp()
{
    StartingSettings();
    // The window manager's own binding of Print Screen would keep the key
    // from Tessaly.
    ASSERT_EQ(QProcess::execute(QStringLiteral(TESSALY_FREE_PRINT), {}), 0);
}

void CaptureScenario::TearDown()
{
    for (auto& process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
}

QString CaptureScenario::TempPath(const QString& name)
{
    const QString folder = QDir(QDir::tempPath())
                               .filePath(QString::fromLatin1(
                                   testing::UnitTest::GetInstance()->current_test_info()->name()));
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

QString CaptureScenario::MakeMap(const QString& name, int seed, QSize size, const QString& kind)
{
    const QString path = TempPath(name);
    QProcess mapgen;
    mapgen.setProcessChannelMode(QProcess::ForwardedChannels);
    mapgen.start(QStringLiteral(TESSALY_MAPGEN),
                 {QStringLiteral("--kind"), kind, QStringLiteral("--width"),
                  QString::number(size.width()), QStringLiteral("--height"),
                  QString::number(size.height()), QStringLiteral("--seed"), QString::number(seed),
                  path});
    EXPECT_TRUE(mapgen.waitForFinished(120000));
    EXPECT_EQ(mapgen.exitCode(), 0);
    return path;
}

QProcess& CaptureScenario::Start(const QString& program, const QStringList& args,
                                 QProcess::ProcessChannelMode channels)
{
    m_processes.push_back(std::make_unique<QProcess>());
    QProcess& process = *m_processes.back();
    process.setProcessChannelMode(channels);
    process.start(program, args);
    return process;
}

QString CaptureScenario::StartViewer(const QStringList& maps)
{
    Start(QStringLiteral("feh"), QStringList{QStringLiteral("--geometry"), kViewerGeometry} + maps);
    return WaitForWindow(QStringLiteral("^feh "));
}

QString CaptureScenario::StartTessaly()
{
    Start(QStringLiteral(TESSALY_BINARY), {});
    return WaitForWindow(kMainWindow);
}

QString CaptureScenario::OpenAreaSelection(const QString& main, const QString& targetKey)
{
    PressKeys(main, {QStringLiteral("F9")});
    const QString dialog = WaitForWindow(kConfigDialog);
    if (dialog.isEmpty()) {
        ADD_FAILURE() << "the capture dialog did not open";
        return dialog;
    }
    const QRect choice = WindowGeometry(dialog);
    if (!targetKey.isEmpty()) {
        // The list is sorted front to back after "Ecran visible"; typing the
        // start of a title picks it.
        PressKeys(dialog, {targetKey});
    }
    TargetChosen();
    if (testing::Test::HasFatalFailure()) {
        return QString();
    }
    PressKeys(dialog, {QStringLiteral("Return")});
    // The dialog lays itself over the target with its frozen image.
    if (!WaitFor([&] { return WindowGeometry(dialog).width() > choice.width() + 200; }, 30000,
                 kLookAgainMs)) {
        ADD_FAILURE() << "the dialog did not show the frozen image";
        return QString();
    }
    return dialog;
}

void CaptureScenario::FinishConfiguration(const QString& dialog)
{
    PressKeys(dialog, {QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return FindWindows(kConfigDialog).isEmpty(); }, 30000, kLookAgainMs));
}

void CaptureScenario::DragPointer(QPoint from, QPoint to)
{
    DragMouse(from, to);
}

void CaptureScenario::DetectMasks(const QString& dialog)
{
    PressKeys(dialog, {QStringLiteral("alt+d")});
    ASSERT_TRUE(
        WaitFor([&] { return FindWindows(kConfigDialog).isEmpty(); }, 30000, kLookAgainMs / 2));
    ASSERT_FALSE(WaitForWindow(kConfigDialog, 60000).isEmpty());
}

void CaptureScenario::Configure(const QString& main, bool wholeScreen, QPoint corner,
                                QPoint dragEnd, bool detect)
{
    const QString dialog = OpenAreaSelection(main, wholeScreen ? QString() : m_strTargetKey);
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_NO_FATAL_FAILURE(DragPointer(corner, dragEnd));
    if (detect) {
        ASSERT_NO_FATAL_FAILURE(DetectMasks(dialog));
    }
    FinishConfiguration(dialog);
}

void CaptureScenario::StartAutoMove(const QString& main, int up, int left, int right, int down,
                                    int delay)
{
    PressKeys(main, {QStringLiteral("F10")});
    const QString dialog = WaitForWindow(kAutoMoveDialog);
    ASSERT_FALSE(dialog.isEmpty());
    // Key names: one per digit.
    QStringList keys;
    for (int value : {up, left, right, down, delay}) {
        if (!keys.isEmpty()) {
            keys << QStringLiteral("Tab");
        }
        for (QChar digit : QString::number(value)) {
            keys << QString(digit);
        }
    }
    keys << QStringLiteral("Return");
    PressKeys(dialog, keys);
}

void CaptureScenario::SavePng(const QString& main, const QString& path)
{
    PressKeys(main, {QStringLiteral("alt+f"), QStringLiteral("p")});
    const QString dialog = WaitForWindow(kSaveDialog);
    ASSERT_FALSE(dialog.isEmpty());
    // The name field has the focus; replace what it proposes.
    PressKeys(dialog, {QStringLiteral("ctrl+a")});
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), path});
    PressKeys(dialog, {QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(path); }, 60000, kLookAgainMs))
        << path.toStdString();
}

QString CaptureScenario::SaveUntil(const QString& main,
                                   const std::function<bool(const QString&, QString*)>& check)
{
    QString summary;
    int attempt = 0;
    // Each attempt saves through the dialogs: look again once a second.
    const bool saved = WaitFor(
        [&] {
            const QString path = TempPath(QStringLiteral("assemblee-%1.png").arg(attempt++));
            SavePng(main, path);
            return HasFatalFailure() || check(path, &summary);
        },
        180000, 1000);
    if (!saved) {
        ADD_FAILURE() << "saved map: " << summary.toStdString();
    }
    return summary;
}

QString CaptureScenario::ExpectSavedMapIsSourceRegion(const QString& main, QSize expected,
                                                      bool canvasAside)
{
    return SaveUntil(main, [&](const QString& path, QString* summary) {
        const QSize size = QImageReader(path).size();
        QProcess compare;
        compare.start(QStringLiteral(TESSALY_MAPCOMPARE),
                      canvasAside ? QStringList{QStringLiteral("--canvas-aside"), m_strSource, path}
                                  : QStringList{m_strSource, path});
        EXPECT_TRUE(compare.waitForFinished(120000));
        *summary = QStringLiteral("%1 x %2, expected %3 x %4: %5")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(expected.width())
                       .arg(expected.height())
                       .arg(QString::fromLocal8Bit(compare.readAllStandardOutput()).trimmed());
        return size == expected && compare.exitCode() == 0;
    });
}

void CaptureScenario::ExpectBroughtToFront(const QString& main)
{
    EXPECT_TRUE(WaitFor(
        [&] {
            return RunTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                       .trimmed() == main;
        },
        30000, kLookAgainMs))
        << "Tessaly did not come back to the front";
}

void CaptureScenario::CloseInformation()
{
    const QString box = WaitForWindow(kInformation, 600000);
    ASSERT_FALSE(box.isEmpty()) << "the end message did not come";
    PressKeys(box, {QStringLiteral("Return")});
}

bool CaptureScenario::WaitForRunEnd()
{
    return WaitFor(
        [] {
            return !FindWindows(kInformation).isEmpty() || !FindWindows(kTipDialog).isEmpty() ||
                   !FindWindows(kWarning).isEmpty();
        },
        600000, kLookAgainMs);
}

void CaptureScenario::ExpectRunEndsWell()
{
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_TRUE(FindWindows(kTipDialog).isEmpty()) << "a capture had no common zone";
    ASSERT_TRUE(FindWindows(kWarning).isEmpty()) << "a capture was refused";
    ASSERT_NO_FATAL_FAILURE(CloseInformation());
}
