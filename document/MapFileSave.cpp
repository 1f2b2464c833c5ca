#include "document/MapFileSave.h"

#include <QSaveFile>

#include "document/MapFiles.h"
#include "document/PngWriter.h"
#include "raster/MapRaster.h"

namespace {

MapSaveResult Failure(const QSaveFile& file)
{
    // Qt reports a write refused for want of space (ENOSPC) as a resource error.
    return file.error() == QFileDevice::ResourceError ? MapSaveResult::DiskFull
                                                      : MapSaveResult::Failed;
}

template <typename Write> MapSaveResult SaveWhole(const QString& path, Write write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Failure(file);
    }
    if (!write(&file)) {
        const MapSaveResult failure = Failure(file);
        file.cancelWriting();
        return failure;
    }
    return file.commit() ? MapSaveResult::Saved : Failure(file);
}

bool WriteImagePng(const QImage& image, QIODevice* device, const WriteProgress& progress)
{
    QImage converted;
    const QImage* source = &image;
    if (image.format() != QImage::Format_BGR888) {
        converted = image.convertToFormat(QImage::Format_BGR888);
        if (converted.isNull()) {
            return false;
        }
        source = &converted;
    }
    const BgrRows rows{source->constBits(), source->bytesPerLine(), source->width(),
                       source->height()};
    return WritePng(rows, source->dotsPerMeterX(), source->dotsPerMeterY(), device, progress);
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

MapSaveResult SaveMapImage(const QString& path, const QImage& image, MapFileFormat format,
                           const WriteProgress& progress)
{
    if (image.isNull() || format == MapFileFormat::Bmp) {
        return MapSaveResult::Failed;
    }
    return SaveWhole(path, [&](QIODevice* device) {
        if (format == MapFileFormat::Jpeg) {
            return WriteJpeg(image, device, 75, "Quarvel Tessaly", progress);
        }
        return WriteImagePng(image, device, progress);
    });
}

MapSaveResult SaveMapRaster(const QString& path, const unsigned char* raster,
                            const WriteProgress& progress)
{
    if (!IsRaster24(raster)) {
        return MapSaveResult::Failed;
    }
    return SaveWhole(path,
                     [&](QIODevice* device) { return WriteRasterBmp(raster, device, progress); });
}
