#include "document/MapFileSave.h"

#include <QImageWriter>
#include <QSaveFile>

#include "document/MapFiles.h"
#include "raster/MapRaster.h"

namespace {

template <typename Write> bool SaveWhole(const QString& path, Write write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (!write(&file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

MapFileFormat MapFileFormatOf(const QString& path)
{
    const QString lower = path.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? lower.mid(dot) : QString();
    if (extension.startsWith(QLatin1String(".png"))) {
        return MapFileFormat::Png;
    }
    if (extension.startsWith(QLatin1String(".jpg")) ||
        extension.startsWith(QLatin1String(".jpeg"))) {
        return MapFileFormat::Jpeg;
    }
    return MapFileFormat::Bmp;
}

bool SaveMapImage(const QString& path, const QImage& image, MapFileFormat format)
{
    if (image.isNull() || format == MapFileFormat::Bmp) {
        return false;
    }
    return SaveWhole(path, [&](QIODevice* device) {
        if (format == MapFileFormat::Jpeg) {
            return WriteJpeg(image, device, 75, "Quarvel Tessaly");
        }
        QImageWriter writer(device, "png");
        return writer.write(image);
    });
}

bool SaveMapRaster(const QString& path, const unsigned char* raster)
{
    if (!IsRaster24(raster)) {
        return false;
    }
    return SaveWhole(path, [raster](QIODevice* device) { return WriteRasterBmp(raster, device); });
}
