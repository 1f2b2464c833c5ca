// The assembly mode as a user runs it, without any display: its exit status
// and its one-line messages for usage and input errors, the order of the
// inputs, the resolution it writes, and its report.

#include <gtest/gtest.h>

#include <cstdint>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>

#include "tests/support/Programs.h"
#include "tests/support/Sandbox.h"

namespace {

ProgramRun Assemble(const QStringList& args)
{
    return RunWithoutDisplay(QStringLiteral(TESSALY_BINARY),
                             QStringList{QStringLiteral("--assemble")} + args, 120000);
}

// A picture of noise, so that any block of it is found at one place only.
QImage Textured(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t h = static_cast<std::uint32_t>(y * width + x) * 2654435761u;
            h ^= h >> 16;
            h *= 0x45d9f3bu;
            h ^= h >> 16;
            image.setPixel(x, y, qRgb(h & 255, (h >> 8) & 255, (h >> 16) & 255));
        }
    }
    return image;
}

QString Save(const QImage& image, const QString& name)
{
    const QString path = SandboxPath(name);
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(image.save(path));
    return path;
}

struct FailureCase
{
    const char* name;
    QStringList args;
    const char* firstLine;
};

class AssembleCommandFailures : public testing::TestWithParam<FailureCase>
{
};

TEST_P(AssembleCommandFailures, EndWithStatus2AndSayWhyInOneLine)
{
    Save(Textured(300, 300), QStringLiteral("vide/lisezmoi.txt.png")); // an image, not a folder
    QDir().mkpath(SandboxPath(QStringLiteral("sans-images")));
    QFile text(SandboxPath(QStringLiteral("sans-images/notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("pas une image");
    text.close();
    QStringList args;
    for (const QString& arg : GetParam().args) {
        args.append(arg.startsWith(QLatin1Char('@')) ? SandboxPath(arg.mid(1)) : arg);
    }
    const ProgramRun run = Assemble(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.startsWith(QString::fromUtf8(GetParam().firstLine)))
        << qPrintable(run.errors);
    EXPECT_FALSE(QFile::exists(SandboxPath(QStringLiteral("carte.png"))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssembleCommandFailures,
    testing::Values(
        FailureCase{"UnknownOption", {"--zoom", "2"}, "tessaly : option inconnue : --zoom\n"},
        FailureCase{"NoOutput", {"@vide"}, "tessaly : aucun fichier de sortie (option -o CARTE)\n"},
        FailureCase{"MissingInput", {"@absente.png", "-o", "@carte.png"}, "tessaly : "},
        FailureCase{"FolderWithoutImages",
                    {"@sans-images", "-o", "@carte.png"},
                    "tessaly : aucune image à assembler dans les dossiers donnés\n"},
        FailureCase{"NothingReadable",
                    {"@sans-images/notes.txt", "-o", "@carte.png"},
                    "notes.txt : refusée, n'est pas une image valide ou est endommagée\n"
                    "tessaly : aucune image lisible : pas de carte écrite\n"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(AssembleCommand, HelpOnStandardOutput)
{
    const ProgramRun run = Assemble({QStringLiteral("--aide")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("--recadrage X,Y,LxH")));
    EXPECT_TRUE(run.errors.isEmpty()) << qPrintable(run.errors);
}

// Three overlapping parts of one picture. As given, the second shares nothing
// with the first and waits for the next pass, once the third has joined them;
// every order gives the whole picture.
TEST(AssembleCommand, AnyOrderGivesTheSamePictureWithTheResolutionAsked)
{
    const QImage whole = Textured(800, 400);
    const QString a = Save(whole.copy(0, 0, 400, 400), QStringLiteral("ordre/c.png"));
    const QString b = Save(whole.copy(400, 0, 400, 400), QStringLiteral("ordre/a.png"));
    const QString c = Save(whole.copy(200, 0, 400, 400), QStringLiteral("ordre/b.png"));
    for (const char* order : {"donne", "nom", "date"}) {
        const QString map = SandboxPath(QStringLiteral("ordre-%1.bmp").arg(order));
        const QString report = SandboxPath(QStringLiteral("ordre-%1.tsv").arg(order));
        const ProgramRun run =
            Assemble({a, b, c, QStringLiteral("--ordre"), QString::fromLatin1(order),
                      QStringLiteral("--resolution"), QStringLiteral("300"),
                      QStringLiteral("--echelle"), QStringLiteral("1:50000"),
                      QStringLiteral("--rapport"), report, QStringLiteral("-o"), map});
        ASSERT_EQ(run.exitCode, 0) << order << qPrintable(run.errors);
        EXPECT_TRUE(
            run.errors.contains(QStringLiteral("Résumé : 3 images placées sur 3, 0 refusées")));
        const QImage assembled(map);
        ASSERT_EQ(assembled.size(), whole.size()) << order;
        EXPECT_EQ(assembled.convertToFormat(QImage::Format_RGB888), whole) << order;
        EXPECT_EQ(assembled.dotsPerMeterY(), 11811) << order; // trunc(300 x 100 / 2.54)
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.startsWith(QStringLiteral("# carte\t%1\t800 x 400 pixels\t300 ppp\t"
                                                   "échelle 1:50000\n")
                                        .arg(map)))
            << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("%1\tplacée\t400\t0\t").arg(b)))
            << qPrintable(text);
    }
}

// On a terminal (script(1) gives the program one), progress is one bar
// rewritten in place; elsewhere one line per image.
TEST(AssembleCommand, ProgressIsABarOnATerminalAndLinesOtherwise)
{
    const QImage whole = Textured(800, 400);
    const QString a = Save(whole.copy(0, 0, 400, 400), QStringLiteral("barre/1.png"));
    const QString b = Save(whole.copy(400, 0, 400, 400), QStringLiteral("barre/2.png"));
    const QString c = Save(whole.copy(200, 0, 400, 400), QStringLiteral("barre/3.png"));
    const QString map = SandboxPath(QStringLiteral("barre.png"));
    const QString command = QStringLiteral("'%1' --assemble '%2' '%3' '%4' -o '%5'")
                                .arg(QStringLiteral(TESSALY_BINARY), a, b, c, map);
    QProcess terminal;
    terminal.start(QStringLiteral("script"),
                   {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    ASSERT_TRUE(terminal.waitForFinished(120000));
    EXPECT_EQ(terminal.exitCode(), 0);
    const QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QStringLiteral("\r[##########--------------------] 1 placées, 2 "
                                              "restantes, passe 1 : 2.png")))
        << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("\r[##############################] 3 placées, 0 "
                                              "restantes, passe 2 : 2.png\x1b[K\r\n"
                                              "Résumé : 3 images placées sur 3, 0 refusées")))
        << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("\r[##########--------------------] lecture 2 sur 3 "
                                              ": 2.png")))
        << qPrintable(shown);
    EXPECT_FALSE(shown.contains(QStringLiteral("placée (passe")));

    const ProgramRun lines = Assemble({a, b, c, QStringLiteral("-o"), map});
    EXPECT_EQ(lines.errors.left(lines.errors.indexOf(QStringLiteral("Résumé"))),
              QStringLiteral("1.png : commence la carte\n"
                             "3.png : placée (passe 1)\n"
                             "Passe 2 : 1 image à placer\n"
                             "2.png : placée (passe 2)\n"));
}

// Points given in the first image keep their ground when the canvas grows
// left of it: the world file beside the map says where its corner lies.
TEST(AssembleCommand, GeoreferenceOfTheFirstImageFollowsItIntoTheMap)
{
    const QImage whole = Textured(800, 400);
    const QString right = Save(whole.copy(400, 0, 400, 400), QStringLiteral("geo/1.png"));
    const QString middle = Save(whole.copy(200, 0, 400, 400), QStringLiteral("geo/2.png"));
    const QString map = SandboxPath(QStringLiteral("geo.png"));
    // Lambert-93, one metre a pixel: the first image's corner at (650000, 6860000).
    const ProgramRun run = Assemble({right, middle, QStringLiteral("--georef"),
                                     QStringLiteral("2154,0,0,650000,6860000,100,0,650100,6860000"),
                                     QStringLiteral("-o"), map});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    QFile world(SandboxPath(QStringLiteral("geo.pgw")));
    ASSERT_TRUE(world.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromLatin1(world.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    const double expected[6] = {1, 0, 0, -1, 650000 - 200 + 0.5, 6860000 - 0.5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(lines[i].toDouble(), expected[i], 1e-6) << i;
    }
    EXPECT_TRUE(QFile::exists(SandboxPath(QStringLiteral("geo.prj"))));

    // Named .tif, the georeferenced map is a GeoTIFF of the same picture.
    const QString tiff = SandboxPath(QStringLiteral("geo.tif"));
    const ProgramRun geotiff =
        Assemble({right, middle, QStringLiteral("--georef"),
                  QStringLiteral("2154,0,0,650000,6860000,100,0,650100,6860000"),
                  QStringLiteral("-o"), tiff});
    ASSERT_EQ(geotiff.exitCode, 0) << qPrintable(geotiff.errors);
    QFile tiffFile(tiff);
    ASSERT_TRUE(tiffFile.open(QIODevice::ReadOnly));
    const QByteArray magic = tiffFile.read(4);
    EXPECT_TRUE(magic == QByteArray("II*\0", 4) || magic == QByteArray("MM\0*", 4));

    const ProgramRun bad = Assemble({right, QStringLiteral("--georef"),
                                     QStringLiteral("2154,0,0,650000,6860000,0,0,650100,6860000"),
                                     QStringLiteral("-o"), map});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.errors, QStringLiteral("tessaly : géoréférencement impossible : Les deux points "
                                         "doivent être à des endroits différents de la carte.\n"));
}

TEST(AssembleCommand, ACropLargerThanAnImageRefusesItAndTheMapIsStillWritten)
{
    const QImage whole = Textured(700, 300);
    const QString big = Save(whole.copy(0, 0, 500, 300), QStringLiteral("recadrage/1.png"));
    const QString small = Save(whole.copy(300, 0, 200, 300), QStringLiteral("recadrage/2.png"));
    const QString map = SandboxPath(QStringLiteral("recadrage.png"));
    const ProgramRun run = Assemble({big, small, QStringLiteral("--recadrage"),
                                     QStringLiteral("0,0,300x300"), QStringLiteral("-o"), map});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral(
        "  2.png : refusée, l'image (200 x 300) ne contient pas la zone de recadrage")))
        << qPrintable(run.errors);
    EXPECT_EQ(QImage(map).convertToFormat(QImage::Format_RGB888), whole.copy(0, 0, 300, 300));
}

} // namespace
