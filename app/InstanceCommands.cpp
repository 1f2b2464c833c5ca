#include "InstanceCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "SingleInstance.h"
#include "document/CommandIds.h"
#include "document/DocMessages.h"

namespace {

// Each command is one line on the socket, its word; the running copy answers
// "ok" once the command is posted.
struct InstanceCommand
{
    const char* option;
    const char* word;
    int id;
};

constexpr InstanceCommand kCommands[] = {
    {"--capture", "capture", ID_CAPTURE},
    {"--stop", "stop", ID_CAPTURE_STOP},
};

constexpr char kTaken[] = "ok\n";
// Longer than any command line: a client that sends more is dropped.
constexpr qint64 kMaxLine = 32;
// The user-interface thread answers between two events; a dialog's local
// event loop answers too.
constexpr int kAnswerTimeoutMs = 5000;
// A client that connects and says nothing is dropped after this.
constexpr int kClientTimeoutMs = 2000;

const InstanceCommand* CommandOfOption(const char* option)
{
    for (const InstanceCommand& command : kCommands) {
        if (std::strcmp(option, command.option) == 0) {
            return &command;
        }
    }
    return nullptr;
}

const InstanceCommand* CommandOfWord(const QByteArray& word)
{
    for (const InstanceCommand& command : kCommands) {
        if (word == command.word) {
            return &command;
        }
    }
    return nullptr;
}

// The process at the other end of a connected local socket runs as this
// process's user.
bool PeerIsThisUser(int socket)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == geteuid();
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

InstanceCommandResult Failed(int status, const QString& message)
{
    return InstanceCommandResult{status, message};
}

// Reads the running copy's answer: true on "ok".
bool ReadAnswer(int socket)
{
    char answer[sizeof(kTaken)] = {};
    std::size_t received = 0;
    while (received < sizeof(kTaken) - 1) {
        pollfd wait{socket, POLLIN, 0};
        const int ready = poll(&wait, 1, kAnswerTimeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        const ssize_t n = read(socket, answer + received, sizeof(kTaken) - 1 - received);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        received += std::size_t(n);
    }
    return std::memcmp(answer, kTaken, sizeof(kTaken) - 1) == 0;
}

} // namespace

bool IsInstanceCommandOption(const char* argument)
{
    return CommandOfOption(argument) != nullptr;
}

InstanceCommandResult SendInstanceCommand(int argc, char** argv, const QString& directory)
{
    const InstanceCommand* command = argc > 1 ? CommandOfOption(argv[1]) : nullptr;
    if (command == nullptr || argc != 2) {
        return Failed(2, QStringLiteral("« tessaly --capture » et « tessaly --stop » ne prennent "
                                        "aucun autre argument"));
    }
    const QString option = QString::fromLatin1(command->option);
    const QString path = InstanceCommandServer::SocketPath(directory);
    const QByteArray file = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(file.size()) >= sizeof(address.sun_path)) {
        return Failed(1, QStringLiteral("« tessaly %1 » ne peut pas joindre Tessaly : pas de "
                                        "dossier d'exécution utilisable (XDG_RUNTIME_DIR)")
                             .arg(option));
    }
    std::memcpy(address.sun_path, file.constData(), std::size_t(file.size()));
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0 ||
        connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return Failed(1, QStringLiteral("Tessaly n'est pas ouvert pour cet utilisateur : « tessaly "
                                        "%1 » n'a rien fait.\nOuvrez Tessaly et configurez la "
                                        "capture, puis recommencez.")
                             .arg(option));
    }
    if (!PeerIsThisUser(socket.Get())) {
        return Failed(1, QStringLiteral("%1 n'appartient pas à cet utilisateur : « tessaly %2 » "
                                        "n'y est pas envoyé")
                             .arg(path, option));
    }
    const QByteArray line = QByteArray(command->word) + '\n';
    if (send(socket.Get(), line.constData(), std::size_t(line.size()), MSG_NOSIGNAL) !=
            ssize_t(line.size()) ||
        !ReadAnswer(socket.Get())) {
        return Failed(1, QStringLiteral("Tessaly n'a pas répondu à « tessaly %1 » : réessayez dans "
                                        "un instant.")
                             .arg(option));
    }
    return {};
}

int RunInstanceCommand(int argc, char** argv)
{
    const InstanceCommandResult result = SendInstanceCommand(argc, argv);
    if (!result.message.isEmpty()) {
        std::fprintf(stderr, "tessaly : %s\n", qPrintable(result.message));
    }
    return result.exitStatus;
}

InstanceCommandServer::InstanceCommandServer(QObject* mainWindow, const QString& directory,
                                             QObject* parent)
    : QObject(parent), m_pMainWindow(mainWindow), m_pServer(new QLocalServer(this))
{
    const QString path = SocketPath(directory);
    if (path.isEmpty()) {
        return;
    }
    // Qt binds in a private directory first, then gives the socket its
    // owner-only mode and moves it into place.
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!m_pServer->listen(path)) {
        return;
    }
    connect(m_pServer, &QLocalServer::newConnection, this, &InstanceCommandServer::Accept);
}

InstanceCommandServer::~InstanceCommandServer()
{
    // The socket goes with the copy that answers on it.
    m_pServer->close();
}

bool InstanceCommandServer::IsListening() const
{
    return m_pServer->isListening();
}

QString InstanceCommandServer::SocketPath(const QString& directory)
{
    return SingleInstance::InstanceFilePath(directory, "sock");
}

void InstanceCommandServer::Accept()
{
    while (QLocalSocket* client = m_pServer->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        if (!PeerIsThisUser(int(client->socketDescriptor()))) {
            client->abort();
            client->deleteLater();
            continue;
        }
        connect(client, &QLocalSocket::readyRead, this, [this, client] { Read(client); });
        QTimer::singleShot(kClientTimeoutMs, client, [client] { client->disconnectFromServer(); });
        Read(client);
    }
}

void InstanceCommandServer::Read(QLocalSocket* client)
{
    if (!client->canReadLine()) {
        if (client->bytesAvailable() > kMaxLine) {
            client->disconnectFromServer();
        }
        return;
    }
    const InstanceCommand* command = CommandOfWord(client->readLine(kMaxLine).trimmed());
    if (command != nullptr) {
        PostDocMessage(m_pMainWindow, WM_COMMAND_MESSAGE, command->id, 0);
        client->write(kTaken, qint64(sizeof(kTaken) - 1));
    }
    client->disconnectFromServer();
}
