#include "document/GeoreferenceFiles.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

bool WriteWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray EscapedXml(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped().toUtf8();
}

} // namespace

QString WorldFilePath(const QString& imagePath)
{
    const QFileInfo info(imagePath);
    const QString suffix = info.suffix();
    const QString base = imagePath.left(imagePath.size() - suffix.size());
    if (suffix.size() < 2) {
        return (suffix.isEmpty() ? imagePath + QLatin1Char('.') : base) + QStringLiteral("wld");
    }
    const QChar w = suffix.back().isUpper() ? QLatin1Char('W') : QLatin1Char('w');
    return base + suffix.front() + suffix.back() + w;
}

bool WriteGeoreferenceFiles(const QString& imagePath, const MapGeoreference& georeference)
{
    const std::optional<GeoAffine> affine = georeference.Affine();
    if (!affine) {
        return false;
    }
    const QFileInfo info(imagePath);
    const QString prj =
        info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".prj");
    // The first two axes of the data are easting and northing, whatever the
    // system's own axis order.
    const QByteArray aux = "<PAMDataset>\n  <SRS dataAxisToSRSAxisMapping=\"1,2\">" +
                           EscapedXml(georeference.strWkt) + "</SRS>\n</PAMDataset>\n";
    return WriteWhole(WorldFilePath(imagePath),
                      QByteArray::fromStdString(WorldFileText(*affine))) &&
           WriteWhole(prj, QByteArray::fromStdString(georeference.strEsriWkt) + '\n') &&
           WriteWhole(imagePath + QStringLiteral(".aux.xml"), aux);
}
