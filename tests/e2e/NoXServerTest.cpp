// The real program started where no X server can be reached: it tells the
// user why in French on standard error. On Qt's X11 platform it then ends at
// once (instead of Qt's own abort); on another Qt platform it runs without
// the capture commands.

#include <gtest/gtest.h>

#include <filesystem>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTimer>

#include "raster/ReducedLevels.h"

namespace {

const QString kNoXServer = QStringLiteral("Aucun serveur X n'est accessible : Tessaly ne peut ni "
                                          "lister, ni capturer, ni déplacer les fenêtres");

// This process's environment without any display or platform choice, then
// with the given variables.
QProcessEnvironment WithoutDisplay(const QStringList& variables)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TESSALY_WINDOW_SYSTEM"}) {
        env.remove(QString::fromLatin1(name));
    }
    for (const QString& variable : variables) {
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    }
    return env;
}

bool LevelsExist()
{
    for (int level = 0; level < 4; ++level) {
        if (!std::filesystem::exists(ReducedLevelPath(level))) {
            return false;
        }
    }
    return true;
}

// Waits until the program has written the reduced levels of the map it
// opened, or has ended, or a minute has passed.
bool WaitForLevels(const QProcess& tessaly)
{
    QFileSystemWatcher watcher({QString::fromStdString(ReducedLevelDirectory().string())});
    QEventLoop loop;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&loop] {
        if (LevelsExist()) {
            loop.quit();
        }
    });
    QObject::connect(&tessaly, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!LevelsExist()) {
        loop.exec();
    }
    return LevelsExist();
}

TEST(NoXServer, OnQtsX11PlatformTheProgramSaysWhyAndEnds)
{
    // No display named, one that does not exist, and the X11 platform asked
    // for by name.
    const QStringList cases[] = {
        {}, {QStringLiteral("DISPLAY=:4242")}, {QStringLiteral("QT_QPA_PLATFORM=xcb")}};
    for (const QStringList& variables : cases) {
        SCOPED_TRACE(variables.join(QLatin1Char(' ')).toStdString());
        QProcess tessaly;
        tessaly.setProcessEnvironment(WithoutDisplay(variables));
        tessaly.start(QStringLiteral(TESSALY_BINARY), {});
        ASSERT_TRUE(tessaly.waitForFinished(60000)) << "the program kept running";
        EXPECT_EQ(tessaly.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tessaly.exitCode(), 1);
        const QString errors = QString::fromUtf8(tessaly.readAllStandardError());
        EXPECT_TRUE(errors.startsWith(kNoXServer)) << errors.toStdString();
    }
}

TEST(NoXServer, OnAnotherQtPlatformTheProgramSaysWhyAndRuns)
{
    const QString map = QDir(QDir::tempPath()).filePath(QStringLiteral("carte.bmp"));
    QProcess mapgen;
    mapgen.setProcessChannelMode(QProcess::ForwardedChannels);
    mapgen.start(QStringLiteral(TESSALY_MAPGEN),
                 {QStringLiteral("--width"), QStringLiteral("300"), QStringLiteral("--height"),
                  QStringLiteral("200"), QStringLiteral("--seed"), QStringLiteral("3"), map});
    ASSERT_TRUE(mapgen.waitForFinished(60000));
    ASSERT_EQ(mapgen.exitCode(), 0);
    {
        // The first-start help would wait for a click nobody can make.
        QSettings settings(QStringLiteral("Quarvel Software"), QStringLiteral("Tessaly"));
        settings.setValue(QStringLiteral("Tips/Tip1"), 1);
    }

    QProcess tessaly;
    tessaly.setProcessEnvironment(WithoutDisplay({QStringLiteral("QT_QPA_PLATFORM=offscreen")}));
    tessaly.start(QStringLiteral(TESSALY_BINARY), {map});
    // Opening the map builds its reduced levels: the program is at work.
    EXPECT_TRUE(WaitForLevels(tessaly)) << "the map was never opened";
    EXPECT_EQ(tessaly.state(), QProcess::Running) << "the program ended";
    const QString errors = QString::fromUtf8(tessaly.readAllStandardError());
    EXPECT_TRUE(errors.startsWith(kNoXServer)) << errors.toStdString();
    tessaly.kill();
    tessaly.waitForFinished();
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
