#include "document/GeoreferenceSettings.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include "document/ProgramSettings.h"

namespace {

QString GroupOf(const QString& absolutePath)
{
    const QByteArray hash =
        QCryptographicHash::hash(absolutePath.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("MapSettings/Georeferences/") + QString::fromLatin1(hash);
}

} // namespace

void StoreGeoreference(const QString& path, const MapGeoreference& georeference)
{
    if (path.isEmpty()) {
        return;
    }
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    QSettings settings = ProgramSettings();
    settings.remove(GroupOf(absolutePath));
    if (georeference.IsSet()) {
        settings.beginGroup(GroupOf(absolutePath));
        settings.setValue(QStringLiteral("Path"), absolutePath);
        settings.setValue(QStringLiteral("Epsg"), georeference.nEpsg);
        const GeoTie* ties[] = {&georeference.first, &georeference.second};
        for (int i = 0; i < 2; ++i) {
            const QString prefix = QStringLiteral("Point%1").arg(i + 1);
            settings.setValue(prefix + QStringLiteral("PixelX"), ties[i]->dPixelX);
            settings.setValue(prefix + QStringLiteral("PixelY"), ties[i]->dPixelY);
            settings.setValue(prefix + QStringLiteral("Easting"), ties[i]->dEasting);
            settings.setValue(prefix + QStringLiteral("Northing"), ties[i]->dNorthing);
        }
        settings.setValue(QStringLiteral("Wkt"), QString::fromStdString(georeference.strWkt));
        settings.setValue(QStringLiteral("EsriWkt"),
                          QString::fromStdString(georeference.strEsriWkt));
        settings.endGroup();
    }
    settings.sync();
}

MapGeoreference LoadGeoreference(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    QSettings settings = ProgramSettings();
    settings.beginGroup(GroupOf(absolutePath));
    if (settings.value(QStringLiteral("Path")).toString() != absolutePath) {
        return {};
    }
    MapGeoreference g;
    g.nEpsg = settings.value(QStringLiteral("Epsg"), 0).toInt();
    GeoTie* ties[] = {&g.first, &g.second};
    bool bAllNumbers = true;
    for (int i = 0; i < 2; ++i) {
        const QString prefix = QStringLiteral("Point%1").arg(i + 1);
        double* fields[] = {&ties[i]->dPixelX, &ties[i]->dPixelY, &ties[i]->dEasting,
                            &ties[i]->dNorthing};
        const char* names[] = {"PixelX", "PixelY", "Easting", "Northing"};
        for (int f = 0; f < 4; ++f) {
            bool bNumber = false;
            *fields[f] = settings.value(prefix + QLatin1String(names[f])).toDouble(&bNumber);
            bAllNumbers = bAllNumbers && bNumber;
        }
    }
    g.strWkt = settings.value(QStringLiteral("Wkt")).toString().toStdString();
    g.strEsriWkt = settings.value(QStringLiteral("EsriWkt")).toString().toStdString();
    if (!bAllNumbers || g.strWkt.empty() || !g.Affine()) {
        return {};
    }
    return g;
}
