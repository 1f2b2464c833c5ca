#include "PdfTestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "tests/support/Programs.h"

namespace {

// Rasterising a large page takes a while under the sanitizers.
constexpr int kToolMs = 120000;

} // namespace

int PdfPageCount(const QString& pdf)
{
    QByteArray info;
    if (RunProgram(QStringLiteral("pdfinfo"), {pdf}, &info, kToolMs) != 0) {
        return -1;
    }
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

std::vector<QImage> Rasterise(const QString& pdf, int dpi, const QRect& crop, bool bAntialiased)
{
    const QString prefix = pdf + QStringLiteral("-r%1-%2-%3").arg(dpi).arg(crop.x()).arg(crop.y());
    QStringList args = {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png")};
    if (!crop.isNull()) {
        args << QStringLiteral("-x") << QString::number(crop.x()) << QStringLiteral("-y")
             << QString::number(crop.y()) << QStringLiteral("-W") << QString::number(crop.width())
             << QStringLiteral("-H") << QString::number(crop.height());
    }
    if (!bAntialiased) {
        args << QStringLiteral("-aa") << QStringLiteral("no") << QStringLiteral("-aaVector")
             << QStringLiteral("no");
    }
    args << pdf << prefix;
    std::vector<QImage> pages;
    if (RunProgram(QStringLiteral("pdftoppm"), args, nullptr, kToolMs) != 0) {
        return pages;
    }
    QDir dir(QFileInfo(prefix).absolutePath());
    const QStringList files = dir.entryList(
        {QFileInfo(prefix).fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        pages.push_back(QImage(dir.filePath(file)).convertToFormat(QImage::Format_RGB888));
        QFile::remove(dir.filePath(file));
    }
    return pages;
}

QString PdfText(const QString& pdf)
{
    QByteArray text;
    RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")},
               &text, kToolMs);
    return QString::fromUtf8(text);
}

std::vector<PdfWord> PdfWords(const QString& pdf)
{
    std::vector<PdfWord> words;
    QByteArray html;
    if (RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")},
                   &html, kToolMs) != 0) {
        return words;
    }
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    int pageNumber = 0;
    for (const QString& line : QString::fromUtf8(html).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("<page "))) {
            ++pageNumber;
        }
        const QRegularExpressionMatch m = word.match(line);
        if (m.hasMatch()) {
            const double x0 = m.captured(1).toDouble();
            const double y0 = m.captured(2).toDouble();
            words.push_back(
                {pageNumber, m.captured(5),
                 QRectF(x0, y0, m.captured(3).toDouble() - x0, m.captured(4).toDouble() - y0)});
        }
    }
    return words;
}
