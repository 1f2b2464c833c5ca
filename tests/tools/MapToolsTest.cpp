// The web-like map generator and the map comparison, run as the sweeps run
// them: real files in the sandbox, the tools as processes.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct ToolRun
{
    int status = -1;
    QString output;
};

ToolRun Tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(120000)) {
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return run;
}

QString Sandbox(const QString& name)
{
    return QDir(QDir::tempPath()).filePath(name);
}

QString Generate(const QString& name, int seed)
{
    const QString path = Sandbox(name);
    const ToolRun run =
        Tool(QStringLiteral(TESSALY_MAPGEN), {"--kind", "real", "--width", "1600", "--height",
                                              "1200", "--seed", QString::number(seed), path});
    EXPECT_EQ(run.status, 0);
    return path;
}

QString Save(const QImage& image, const QString& name)
{
    const QString path = Sandbox(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

TEST(MapTools, WebLikeMapIsTheSameForTheSameSeed)
{
    const QImage a(Generate("a.png", 4));
    const QImage b(Generate("b.png", 4));
    const QImage c(Generate("c.png", 5));
    ASSERT_EQ(a.size(), QSize(1600, 1200));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(MapTools, CompareLocatesAMapByItsTexturedPart)
{
    const QString sourcePath = Generate("source.png", 6);
    const QImage source = QImage(sourcePath).convertToFormat(QImage::Format_RGB32);
    const QImage cut = source.copy(300, 200, 900, 700);

    QImage canvas = cut; // part of it never captured
    QPainter(&canvas).fillRect(0, 0, 200, 150, Qt::white);
    QImage changed = cut;
    changed.setPixelColor(450, 350, QColor(1, 2, 3));
    QImage sea(300, 200, QImage::Format_RGB32);
    sea.fill(QColor(170, 211, 223));

    struct Case
    {
        const char* name;
        QImage map;
        bool canvasAside;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"exact", cut, false, 0, "= source region (300, 200)-(1200, 900): 630000 of 630000"},
        {"white canvas", canvas, false, 1, "600000 of 630000 pixels identical, 30000 more white"},
        {"white canvas aside", canvas, true, 0, "600000 of 630000"},
        {"one pixel differs", changed, false, 1, "629999 of 630000"},
        {"flat sea", sea, false, 1, "no textured part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments;
        if (c.canvasAside) {
            arguments << "--canvas-aside";
        }
        arguments << sourcePath << Save(c.map, QStringLiteral("map.png"));
        const ToolRun run = Tool(QStringLiteral(TESSALY_MAPCOMPARE), arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.says))) << run.output.toStdString();
    }
}

} // namespace
