#include "document/GeoTiffFile.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QImage>
#include <QSaveFile>

#include <geotiffio.h>
#include <tiffio.h>
#include <xtiffio.h>

namespace {

// libtiff's client procedures on a QIODevice (the save file, seekable).
QIODevice* Device(thandle_t handle)
{
    return static_cast<QIODevice*>(handle);
}

tsize_t ReadProc(thandle_t handle, tdata_t data, tsize_t size)
{
    return static_cast<tsize_t>(Device(handle)->read(static_cast<char*>(data), size));
}

tsize_t WriteProc(thandle_t handle, tdata_t data, tsize_t size)
{
    return static_cast<tsize_t>(Device(handle)->write(static_cast<const char*>(data), size));
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    QIODevice* device = Device(handle);
    qint64 target = static_cast<qint64>(offset);
    if (whence == SEEK_CUR) {
        target += device->pos();
    } else if (whence == SEEK_END) {
        target += device->size();
    }
    if (target < 0 || !device->seek(target)) {
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(target);
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return static_cast<toff_t>(Device(handle)->size());
}

int MapProc(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, tdata_t, toff_t) {}

struct TiffCloser
{
    void operator()(TIFF* tif) const { XTIFFClose(tif); }
};

struct GtifFreer
{
    void operator()(GTIF* gtif) const { GTIFFree(gtif); }
};

// libtiff reports through handlers that print by default; the caller's
// result says what went wrong.
void SilentHandler(const char*, const char*, va_list) {}

bool WriteTiff(TIFF* tif, const QImage& image, const GeoAffine& affine, int epsg)
{
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "Quarvel Tessaly");
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(image.dotsPerMeterX() * 0.0254));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(image.dotsPerMeterY() * 0.0254));
    }

    // Raster space as areas: (0, 0) is the top-left corner of the first pixel,
    // as in the affine.
    double matrix[16] = {affine.a, affine.b, 0, affine.c, affine.d, affine.e, 0, affine.f,
                         0,        0,        0, 0,        0,        0,        0, 1};
    TIFFSetField(tif, TIFFTAG_GEOTRANSMATRIX, 16, matrix);
    const std::unique_ptr<GTIF, GtifFreer> gtif(GTIFNew(tif));
    if (!gtif) {
        return false;
    }
    GTIFKeySet(gtif.get(), GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    GTIFKeySet(gtif.get(), GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    GTIFKeySet(gtif.get(), ProjectedCSTypeGeoKey, TYPE_SHORT, 1, epsg);
    if (!GTIFWriteKeys(gtif.get())) {
        return false;
    }

    // Rows go out one at a time, in the RGB order of TIFF.
    QImage converted;
    const QImage* source = &image;
    const bool bSwap = image.format() == QImage::Format_BGR888;
    if (!bSwap && image.format() != QImage::Format_RGB888) {
        converted = image.convertToFormat(QImage::Format_RGB888);
        if (converted.isNull()) {
            return false;
        }
        source = &converted;
    }
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* pixels = source->constScanLine(static_cast<int>(y));
        std::copy_n(pixels, row.size(), row.data());
        if (bSwap) {
            for (std::size_t i = 0; i < row.size(); i += 3) {
                std::swap(row[i], row[i + 2]);
            }
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
            return false;
        }
    }
    return TIFFWriteDirectory(tif) != 0;
}

} // namespace

bool WriteGeoTiff(const QImage& image, const MapGeoreference& georeference, const QString& path)
{
    const std::optional<GeoAffine> affine = georeference.Affine();
    if (image.isNull() || !affine || georeference.nEpsg > 65535) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    TIFFSetErrorHandler(SilentHandler);
    TIFFSetWarningHandler(SilentHandler);
    bool bWritten = false;
    {
        const std::unique_ptr<TIFF, TiffCloser> tif(
            XTIFFClientOpen(path.toLocal8Bit().constData(), "w", &file, ReadProc, WriteProc,
                            SeekProc, CloseProc, SizeProc, MapProc, UnmapProc));
        bWritten = tif && WriteTiff(tif.get(), image, *affine, georeference.nEpsg);
    }
    if (!bWritten) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
