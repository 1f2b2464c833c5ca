#include "TileServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

// A request's head larger than this is refused: the page's requests are a few
// hundred bytes.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;

} // namespace

TileServer::TileServer(TilePyramid& tiles, QHash<QByteArray, Document> files, QPoint startCentre)
    : m_tiles(tiles), m_files(std::move(files))
{
    const QJsonObject description{
        {QStringLiteral("width"), m_tiles.MapSize().width()},
        {QStringLiteral("height"), m_tiles.MapSize().height()},
        {QStringLiteral("levels"), m_tiles.Levels()},
        {QStringLiteral("tileSize"), m_tiles.TileSize()},
        {QStringLiteral("centreX"), startCentre.x()},
        {QStringLiteral("centreY"), startCentre.y()},
    };
    m_files.insert("/carte.json",
                   {"application/json", QJsonDocument(description).toJson(QJsonDocument::Compact)});
    connect(&m_server, &QTcpServer::newConnection, this, &TileServer::Accept);
}

quint16 TileServer::Listen()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return m_server.serverPort();
}

void TileServer::Accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TileServer::Read(QTcpSocket* socket)
{
    // The head so far is kept on the socket until its empty line arrives.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > kMaxHeadBytes) {
            socket->disconnect(this);
            Reply(socket, "431 Request Header Fields Too Large", "text/plain", "");
        } else {
            socket->setProperty("head", head);
        }
        return;
    }
    socket->disconnect(this);
    const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) {
        Reply(socket, "400 Bad Request", "text/plain", "");
    } else if (request[0] != "GET") {
        Reply(socket, "405 Method Not Allowed", "text/plain", "");
    } else {
        const QByteArray target = request[1];
        const qsizetype query = target.indexOf('?');
        Answer(socket, query < 0 ? target : target.left(query));
    }
}

void TileServer::Answer(QTcpSocket* socket, const QByteArray& path)
{
    const auto file = m_files.constFind(path);
    if (file != m_files.cend()) {
        Reply(socket, "200 OK", file->contentType, file->bytes);
        return;
    }
    static const QRegularExpression tilePath(
        QStringLiteral("^/tuiles/(\\d{1,2})/(\\d{1,6})/(\\d{1,6})\\.png$"));
    const QRegularExpressionMatch match = tilePath.match(QString::fromLatin1(path));
    const QByteArray tile = match.hasMatch()
                                ? m_tiles.Tile(match.captured(1).toInt(), match.captured(2).toInt(),
                                               match.captured(3).toInt())
                                : QByteArray();
    if (tile.isEmpty()) {
        Reply(socket, "404 Not Found", "text/plain", "");
    } else {
        Reply(socket, "200 OK", "image/png", tile);
    }
}

void TileServer::Reply(QTcpSocket* socket, const char* status, const QByteArray& contentType,
                       const QByteArray& body)
{
    QByteArray head = QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + contentType +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n";
    socket->write(head);
    socket->write(body);
    socket->disconnectFromHost();
}
