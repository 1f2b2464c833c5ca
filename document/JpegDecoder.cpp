#include "document/JpegDecoder.h"

#include <vector>

#include "document/JpegErrors.h"
#include "document/MapFiles.h"

namespace {

// A warning (level -1) ends the decode the way an error does; trace
// messages (level >= 0) are ignored.
void JpegWarningIsFatal(j_common_ptr cinfo, int level)
{
    if (level < 0) {
        JpegErrorExit(cinfo);
    }
}

struct JpegSource
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
};

bool ReadHeader(JpegSource& source, const unsigned char* bytes, std::size_t size)
{
    source.cinfo.err = jpeg_std_error(&source.err.pub);
    source.err.pub.error_exit = JpegErrorExit;
    source.err.pub.output_message = JpegSilentMessage;
    source.err.pub.emit_message = JpegWarningIsFatal;
    if (setjmp(source.err.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&source.cinfo);
    jpeg_mem_src(&source.cinfo, bytes, static_cast<unsigned long>(size));
    return jpeg_read_header(&source.cinfo, TRUE) == JPEG_HEADER_OK;
}

// Decodes into image (allocated to the frame's size); cmykRow holds one row
// of four-byte samples when the file is CMYK. Only plain data in this frame.
bool ReadRows(JpegSource& source, QImage* image, unsigned char* cmykRow)
{
    if (setjmp(source.err.jump) != 0) {
        return false;
    }
    jpeg_decompress_struct& cinfo = source.cinfo;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW row = cmykRow != nullptr ? cmykRow : image->scanLine(y);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            return false;
        }
        if (cmykRow != nullptr) {
            // Adobe files store CMYK inverted: each colour times black.
            unsigned char* out = image->scanLine(y);
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x, out += 3) {
                const unsigned char* in = cmykRow + 4 * static_cast<std::size_t>(x);
                out[0] = static_cast<unsigned char>(in[2] * in[3] / 255);
                out[1] = static_cast<unsigned char>(in[1] * in[3] / 255);
                out[2] = static_cast<unsigned char>(in[0] * in[3] / 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

void SetDensity(const jpeg_decompress_struct& cinfo, QImage& image)
{
    // Truncated to whole dots per metre, as Qt's reader does: a file of
    // 96 dpi then reads as Qt's default resolution, which means none given.
    double perMetre = 0;
    if (cinfo.density_unit == 1) {
        perMetre = 100.0 / 2.54;
    } else if (cinfo.density_unit == 2) {
        perMetre = 100.0;
    }
    if (perMetre > 0 && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        image.setDotsPerMeterX(static_cast<int>(cinfo.X_density * perMetre));
        image.setDotsPerMeterY(static_cast<int>(cinfo.Y_density * perMetre));
    }
}

} // namespace

bool LooksLikeJpeg(const unsigned char* bytes, std::size_t size)
{
    return bytes != nullptr && size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 &&
           bytes[2] == 0xff;
}

std::optional<QSize> JpegDeclaredSize(const unsigned char* bytes, std::size_t size)
{
    if (!LooksLikeJpeg(bytes, size)) {
        return std::nullopt;
    }
    JpegSource source{};
    const bool read = ReadHeader(source, bytes, size);
    const QSize declared(static_cast<int>(source.cinfo.image_width),
                         static_cast<int>(source.cinfo.image_height));
    jpeg_destroy_decompress(&source.cinfo);
    if (!read || declared.isEmpty()) {
        return std::nullopt;
    }
    return declared;
}

QImage DecodeJpeg(const unsigned char* bytes, std::size_t size, std::int64_t workLimitBytes)
{
    if (!LooksLikeJpeg(bytes, size)) {
        return {};
    }
    JpegSource source{};
    QImage image;
    if (ReadHeader(source, bytes, size)) {
        jpeg_decompress_struct& cinfo = source.cinfo;
        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
        cinfo.mem->max_memory_to_use = static_cast<long>(workLimitBytes);
        image = AllocateImage(static_cast<int>(cinfo.image_width),
                              static_cast<int>(cinfo.image_height), QImage::Format_BGR888);
        std::vector<unsigned char> cmykRow(cmyk ? 4 * static_cast<std::size_t>(cinfo.image_width)
                                                : 0);
        if (!image.isNull() && ReadRows(source, &image, cmyk ? cmykRow.data() : nullptr)) {
            SetDensity(cinfo, image);
        } else {
            image = QImage();
        }
    }
    jpeg_destroy_decompress(&source.cinfo);
    return image;
}
