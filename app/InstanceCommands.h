#pragma once

// The Capture and Stop commands sent to the running copy from the command
// line: "tessaly --capture" and "tessaly --stop". On a Wayland desktop the
// program's keyboard hook (a key grab of the X server) hears nothing while a
// native Wayland window has the focus; the user binds these two commands to
// Print Screen and Escape in the desktop's keyboard settings instead.
//
// They travel over a local socket in the per-user runtime directory, beside
// the single-instance lock: created by the running copy for its owner only,
// and each end checks that the other runs as the same user.

#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Whether argument is one of the options that send a command ("--capture",
// "--stop").
bool IsInstanceCommandOption(const char* argument);

struct InstanceCommandResult
{
    // 0 when the running copy took the command, 1 when none took it, 2 for a
    // usage error.
    int exitStatus = 0;
    // Why not, in French, for standard error; empty when it was taken.
    QString message;
};

// Sends the command of argv[1] (an option IsInstanceCommandOption accepts)
// to the copy that runs for this user, through the socket in directory (the
// per-user runtime directory when empty), and waits for it to take the
// command. Needs no application object; any thread.
InstanceCommandResult SendInstanceCommand(int argc, char** argv,
                                          const QString& directory = QString());

// SendInstanceCommand from main(), its message written to standard error;
// returns the exit status.
int RunInstanceCommand(int argc, char** argv);

// The running copy's end: each command received is posted to mainWindow as
// WM_COMMAND_MESSAGE, as the keyboard hook posts it. User-interface thread.
class InstanceCommandServer final : public QObject
{
    Q_OBJECT

public:
    // Listens in directory (the per-user runtime directory when empty). Only
    // the copy that holds the single-instance lock may create it: a socket
    // left there by a copy that died is replaced.
    explicit InstanceCommandServer(QObject* mainWindow, const QString& directory = QString(),
                                   QObject* parent = nullptr);
    ~InstanceCommandServer() override;

    // False when the socket could not be created (no runtime directory, or
    // a path too long for a local socket): the commands are then refused
    // with a message where they are sent.
    bool IsListening() const;

    // The socket in directory (the per-user runtime directory when empty);
    // empty when there is no runtime directory.
    static QString SocketPath(const QString& directory = QString());

private:
    void Accept();
    void Read(QLocalSocket* client);

    QPointer<QObject> m_pMainWindow;
    QLocalServer* m_pServer = nullptr;
};
