// "tessaly --capture" and "tessaly --stop" sent to a running copy over its
// local socket: the commands reach the main window as the keyboard hook's
// do, the socket is its owner's only, a copy that is not running or a
// stale socket is said in French, and a process of another user is not
// heard.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <vector>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "app/InstanceCommands.h"
#include "document/CommandIds.h"
#include "tests/platform/CommandRecorder.h"
#include "tests/support/Wait.h"

namespace {

// The command line of "tessaly <arguments>".
class CommandLine
{
public:
    explicit CommandLine(std::vector<QByteArray> arguments) : m_arguments(std::move(arguments))
    {
        m_arguments.insert(m_arguments.begin(), QByteArray("tessaly"));
        for (QByteArray& argument : m_arguments) {
            m_argv.push_back(argument.data());
        }
    }
    int Argc() const { return int(m_argv.size()); }
    char** Argv() { return m_argv.data(); }

private:
    std::vector<QByteArray> m_arguments;
    std::vector<char*> m_argv;
};

// Sends the command as the command line would, from a thread of its own,
// while this thread's event loop lets the server answer.
InstanceCommandResult Send(const QByteArray& option, const QString& directory)
{
    std::future<InstanceCommandResult> sent = std::async(std::launch::async, [=] {
        CommandLine line({option});
        return SendInstanceCommand(line.Argc(), line.Argv(), directory);
    });
    EXPECT_TRUE(WaitFor(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return sent.get();
}

TEST(InstanceCommands, CaptureAndStopReachTheMainWindowAsTheHookPostsThem)
{
    QTemporaryDir dir;
    CommandRecorder mainWindow;
    const InstanceCommandServer server(&mainWindow, dir.path());
    ASSERT_TRUE(server.IsListening());
    struct Case
    {
        QByteArray option;
        qintptr command;
    };
    for (const Case& c : {Case{"--capture", ID_CAPTURE}, Case{"--stop", ID_CAPTURE_STOP},
                          Case{"--capture", ID_CAPTURE}}) {
        const std::size_t before = mainWindow.commands.size();
        const InstanceCommandResult result = Send(c.option, dir.path());
        EXPECT_EQ(result.exitStatus, 0) << result.message.toStdString();
        EXPECT_TRUE(result.message.isEmpty());
        ASSERT_TRUE(WaitFor([&] { return mainWindow.commands.size() > before; }));
        EXPECT_EQ(mainWindow.commands.back(), c.command) << c.option.constData();
    }
    EXPECT_EQ(mainWindow.commands.size(), 3u);
}

TEST(InstanceCommands, TheSocketIsItsOwnersOnly)
{
    QTemporaryDir dir;
    CommandRecorder mainWindow;
    const InstanceCommandServer server(&mainWindow, dir.path());
    ASSERT_TRUE(server.IsListening());
    const QString path = InstanceCommandServer::SocketPath(dir.path());
    EXPECT_EQ(path.left(dir.path().size()), dir.path());
    struct stat status = {};
    ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(status.st_mode & (S_IRWXG | S_IRWXO), 0u);
}

TEST(InstanceCommands, WithoutARunningCopyTheCommandSaysSoAndFails)
{
    QTemporaryDir dir;
    InstanceCommandResult result = Send("--capture", dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Tessaly n'est pas ouvert")))
        << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral("--capture")));

    // A socket left by a copy that died: nobody answers on it, and the next
    // copy listens there again.
    const QByteArray path = QFile::encodeName(InstanceCommandServer::SocketPath(dir.path()));
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(stale);
    result = Send("--stop", dir.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Tessaly n'est pas ouvert")));

    CommandRecorder mainWindow;
    const InstanceCommandServer server(&mainWindow, dir.path());
    ASSERT_TRUE(server.IsListening());
    EXPECT_EQ(Send("--stop", dir.path()).exitStatus, 0);
    ASSERT_TRUE(WaitFor([&] { return mainWindow.Count(ID_CAPTURE_STOP) == 1; }));
}

TEST(InstanceCommands, OnlyTheTwoOptionsAloneAreCommands)
{
    for (const char* option : {"--capture", "--stop"}) {
        EXPECT_TRUE(IsInstanceCommandOption(option)) << option;
    }
    for (const char* other : {"--assemble", "--captur", "capture", "-capture", "carte.png", ""}) {
        EXPECT_FALSE(IsInstanceCommandOption(other)) << other;
    }
    QTemporaryDir dir;
    CommandRecorder mainWindow;
    const InstanceCommandServer server(&mainWindow, dir.path());
    CommandLine extra({"--capture", "carte.png"});
    const InstanceCommandResult result =
        SendInstanceCommand(extra.Argc(), extra.Argv(), dir.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_TRUE(mainWindow.commands.empty());
}

// Even where the socket's mode would let another user connect, what that
// user sends is not taken. Needs root, to be that other user.
TEST(InstanceCommands, AnotherUsersCommandIsNotTaken)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can connect as another user";
    }
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Outside the test's private temporary directory, which nobody else may
    // enter.
    QTemporaryDir dir(QStringLiteral("/tmp/tessaly-instance-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    CommandRecorder mainWindow;
    const InstanceCommandServer server(&mainWindow, dir.path());
    ASSERT_TRUE(server.IsListening());
    const QByteArray path = QFile::encodeName(InstanceCommandServer::SocketPath(dir.path()));
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(path.constData(), 0777), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit status: 0 answered "ok", 1 not answered, 2 could not even
        // connect.
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
            _exit(3);
        }
        const int client = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            _exit(2);
        }
        const char line[] = "capture\n";
        if (write(client, line, sizeof(line) - 1) < 0) {
            _exit(1);
        }
        char answer[3] = {};
        _exit(read(client, answer, 2) == 2 && answer[0] == 'o' && answer[1] == 'k' ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // This user's command comes after it, so a command posted for the other
    // user would be there first.
    EXPECT_EQ(Send("--stop", dir.path()).exitStatus, 0);
    ASSERT_TRUE(WaitFor([&] { return !mainWindow.commands.empty(); }));
    EXPECT_EQ(mainWindow.commands, std::vector<qintptr>{ID_CAPTURE_STOP});
}

} // namespace
