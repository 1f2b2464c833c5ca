#include "document/MapFileSave.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include "document/MapFiles.h"
#include "document/PngWriter.h"
#include "raster/MapRaster.h"

namespace {

// Free space below which a failed write is put down to a full disk. Qt does
// not tell why a write failed, but the unfinished file still holds its share
// of the disk when this is asked.
constexpr qint64 kRoomLeftWhenFull = qint64{1} << 20;

MapSaveResult Failure(const QString& path)
{
    QStorageInfo storage(QFileInfo(path).absolutePath());
    return storage.isValid() && storage.bytesAvailable() < kRoomLeftWhenFull
               ? MapSaveResult::DiskFull
               : MapSaveResult::Failed;
}

template <typename Write> MapSaveResult SaveWhole(const QString& path, Write write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Failure(path);
    }
    if (!write(&file) || !file.flush()) {
        const MapSaveResult failure = Failure(path);
        file.cancelWriting();
        return failure;
    }
    return file.commit() ? MapSaveResult::Saved : Failure(path);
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
