#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

#include "TilePyramid.h"

class QTcpSocket;

// What the web map's page needs over HTTP on 127.0.0.1: the page, the map
// library's script and style sheet, a description of the map (carte.json) and
// its tiles (tuiles/Z/X/Y.png). One GET a connection, closed after the answer;
// anything else is answered 400, 404 or 405.
class TileServer : public QObject
{
public:
    // files: the fixed documents by path ("/", "/ol.js", ...), each with its
    // content type and bytes. startCentre: where in the full-size map the
    // page centres its view at first.
    struct Document
    {
        QByteArray contentType;
        QByteArray bytes;
    };
    TileServer(TilePyramid& tiles, QHash<QByteArray, Document> files, QPoint startCentre);

    // Listens on 127.0.0.1, on a port the system picks; returns it, or 0.
    quint16 Listen();

private:
    void Accept();
    void Read(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const QByteArray& path);
    static void Reply(QTcpSocket* socket, const char* status, const QByteArray& contentType,
                      const QByteArray& body);

    TilePyramid& m_tiles;
    QHash<QByteArray, Document> m_files;
    QTcpServer m_server;
};
