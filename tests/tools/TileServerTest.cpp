// tessaly-tileserver: a small map of random pixels served as tiles, the page
// and the library's files served as given, every other request refused, and
// the usage errors of its command line.

#include <gtest/gtest.h>

#include <random>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// The map: 600 x 300, so that the last column and row of tiles are partly
// past it.
constexpr int kWidth = 600;
constexpr int kHeight = 300;
constexpr int kTile = 256;

struct Answer
{
    QByteArray status; // the status line
    QByteArray body;
};

class TileServerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        std::mt19937 random(5);
        m_map = QImage(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                m_map.setPixel(x, y, 0xff000000u | (random() & 0xffffffu));
            }
        }
        ASSERT_TRUE(m_map.save(Path(QStringLiteral("carte.png"))));
        Write(QStringLiteral("page.html"), "<html>la page</html>");
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("ol/dist")));
        Write(QStringLiteral("ol/dist/ol.js"), "var ol = {};");
        Write(QStringLiteral("ol/ol.css"), ".ol-zoom {}");
    }

    void TearDown() override
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    QString Path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    void Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Starts the server; returns the address it prints, "" when it ends first.
    QString Serve(const QStringList& options = {})
    {
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral(TESSALY_TILESERVER),
                       options + QStringList{Path(QStringLiteral("carte.png")),
                                             Path(QStringLiteral("page.html")),
                                             Path(QStringLiteral("ol"))});
        while (!m_server.canReadLine() && m_server.waitForReadyRead(30000)) {
        }
        return QString::fromLatin1(m_server.readLine()).trimmed();
    }

    // Sends request as it is and reads the answer to the server's close.
    static Answer Send(const QUrl& url, const QByteArray& request)
    {
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        EXPECT_TRUE(socket.waitForConnected(10000));
        socket.write(request);
        QByteArray bytes;
        while (socket.state() == QAbstractSocket::ConnectedState &&
               socket.waitForReadyRead(10000)) {
            bytes += socket.readAll();
        }
        bytes += socket.readAll();
        const qsizetype head = bytes.indexOf("\r\n\r\n");
        return {bytes.left(bytes.indexOf("\r\n")), head < 0 ? QByteArray() : bytes.mid(head + 4)};
    }

    static Answer Get(const QUrl& url, const QByteArray& path)
    {
        return Send(url, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }

    QTemporaryDir m_dir;
    QImage m_map;
    QProcess m_server;
};

TEST_F(TileServerTest, ServesThePageTheLibraryAndTheMapsDescription)
{
    const QUrl url(Serve({QStringLiteral("--centre"), QStringLiteral("100,50")}));
    ASSERT_EQ(url.host(), QStringLiteral("127.0.0.1")) << url.toString().toStdString();
    EXPECT_EQ(Get(url, "/").body, "<html>la page</html>");
    EXPECT_EQ(Get(url, "/ol.js?v=1").body, "var ol = {};");
    EXPECT_EQ(Get(url, "/ol.css").body, ".ol-zoom {}");
    const Answer description = Get(url, "/carte.json");
    EXPECT_EQ(description.status, "HTTP/1.1 200 OK");
    const QJsonObject map = QJsonDocument::fromJson(description.body).object();
    EXPECT_EQ(map.value(QStringLiteral("width")).toInt(), kWidth);
    EXPECT_EQ(map.value(QStringLiteral("height")).toInt(), kHeight);
    EXPECT_EQ(map.value(QStringLiteral("levels")).toInt(), 3);
    EXPECT_EQ(map.value(QStringLiteral("tileSize")).toInt(), kTile);
    EXPECT_EQ(map.value(QStringLiteral("centreX")).toInt(), 100);
    EXPECT_EQ(map.value(QStringLiteral("centreY")).toInt(), 50);
}

TEST_F(TileServerTest, TilesOfTheFullSizeLevelAreTheMapsPixels)
{
    const QUrl url(Serve());
    ASSERT_FALSE(url.isEmpty());
    struct Case
    {
        int x, y;
    };
    // Inside the map, and the last column and row, partly past it (white).
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{0, 1}, Case{2, 1}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const Answer answer =
            Get(url, QStringLiteral("/tuiles/2/%1/%2.png").arg(c.x).arg(c.y).toLatin1());
        ASSERT_EQ(answer.status, "HTTP/1.1 200 OK");
        const QImage tile =
            QImage::fromData(answer.body, "PNG").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(tile.size(), QSize(kTile, kTile));
        qint64 wrong = 0;
        for (int y = 0; y < kTile; ++y) {
            for (int x = 0; x < kTile; ++x) {
                const QPoint at(c.x * kTile + x, c.y * kTile + y);
                const QRgb want = m_map.rect().contains(at) ? m_map.pixel(at) : 0xffffffffu;
                wrong += tile.pixel(x, y) != want ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // The reduced levels: 150 x 75 (one tile) and 300 x 150 (two across).
    struct Level
    {
        int z, across;
    };
    for (const Level level : {Level{0, 1}, Level{1, 2}}) {
        SCOPED_TRACE("level " + std::to_string(level.z));
        const auto tile = [&](int x, int y) {
            return Get(
                url, QStringLiteral("/tuiles/%1/%2/%3.png").arg(level.z).arg(x).arg(y).toLatin1());
        };
        EXPECT_EQ(QImage::fromData(tile(level.across - 1, 0).body, "PNG").size(),
                  QSize(kTile, kTile));
        EXPECT_EQ(tile(level.across, 0).status, "HTTP/1.1 404 Not Found");
        EXPECT_EQ(tile(0, 1).status, "HTTP/1.1 404 Not Found");
    }
}

TEST_F(TileServerTest, RefusesWhatItDoesNotServe)
{
    const QUrl url(Serve());
    ASSERT_FALSE(url.isEmpty());
    struct Case
    {
        const char* request;
        const char* status;
    };
    const Case cases[] = {
        {"GET /tuiles/2/3/0.png HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /tuiles/2/0/2.png HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /tuiles/3/0/0.png HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /tuiles/2/-1/0.png HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /tuiles/2/0/0.jpg HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /../carte.png HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /page.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"GET /\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"bonjour\r\n\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(url, c.request).status, c.status) << c.request;
    }
    // And the server still answers.
    EXPECT_EQ(Get(url, "/").body, "<html>la page</html>");
}

TEST_F(TileServerTest, UsageErrorsEndWithStatus2)
{
    struct Case
    {
        const char* name;
        QStringList options;
    };
    const Case cases[] = {
        {"centre outside the map", {QStringLiteral("--centre"), QStringLiteral("600,10")}},
        {"centre not a point", {QStringLiteral("--centre"), QStringLiteral("10")}},
        {"no levels", {QStringLiteral("--levels"), QStringLiteral("0")}},
        {"tiny tiles", {QStringLiteral("--tile-size"), QStringLiteral("8")}},
    };
    for (const Case& c : cases) {
        QProcess server;
        server.start(QStringLiteral(TESSALY_TILESERVER),
                     c.options + QStringList{Path(QStringLiteral("carte.png")),
                                             Path(QStringLiteral("page.html")),
                                             Path(QStringLiteral("ol"))});
        ASSERT_TRUE(server.waitForFinished(30000)) << c.name;
        EXPECT_EQ(server.exitCode(), 2) << c.name;
    }
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("ol/dist/ol.js"))));
    QProcess server;
    server.start(QStringLiteral(TESSALY_TILESERVER),
                 {Path(QStringLiteral("carte.png")), Path(QStringLiteral("page.html")),
                  Path(QStringLiteral("ol"))});
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 2);
    EXPECT_TRUE(server.readAllStandardError().contains("ol.js"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
