#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QColor>

// Writes small GIF files for the picture-control tests: a four-colour global
// palette, one full-size frame per entry, each frame filled with one palette
// index. The LZW stream restarts with a clear code every two pixels so every
// code stays three bits wide, which any decoder reads.
struct TestGifFrame
{
    int nColourIndex = 0;                // 0..3
    std::optional<int> nDelayHundredths; // no graphic control extension when empty
};

inline QByteArray MakeTestGif(int width, int height, const std::vector<TestGifFrame>& frames,
                              std::optional<int> loopCount,
                              const std::array<QColor, 4>& palette = {Qt::red, Qt::green, Qt::blue,
                                                                      Qt::yellow})
{
    QByteArray out("GIF89a");
    auto put16 = [&out](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    put16(width);
    put16(height);
    out.append(char(0xF1)); // global table of 4 entries
    out.append(char(0));
    out.append(char(0));
    for (const QColor& c : palette) {
        out.append(char(c.red()));
        out.append(char(c.green()));
        out.append(char(c.blue()));
    }
    if (loopCount) {
        out.append("\x21\xFF\x0B", 3);
        out.append("NETSCAPE2.0");
        out.append("\x03\x01", 2);
        put16(*loopCount);
        out.append(char(0));
    }
    for (const TestGifFrame& frame : frames) {
        if (frame.nDelayHundredths) {
            out.append("\x21\xF9\x04", 3);
            out.append(char(0x04)); // disposal: leave in place
            put16(*frame.nDelayHundredths);
            out.append(char(0));
            out.append(char(0));
        }
        out.append(char(0x2C));
        put16(0);
        put16(0);
        put16(width);
        put16(height);
        out.append(char(0));
        out.append(char(2)); // minimum code size

        std::vector<std::uint8_t> bytes;
        std::uint32_t acc = 0;
        int bits = 0;
        auto code = [&](int c) {
            acc |= std::uint32_t(c) << bits;
            bits += 3;
            while (bits >= 8) {
                bytes.push_back(std::uint8_t(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        const long pixels = long(width) * height;
        for (long i = 0; i < pixels; ++i) {
            if (i % 2 == 0) {
                code(4); // clear
            }
            code(frame.nColourIndex);
        }
        code(5); // end of information
        if (bits > 0) {
            bytes.push_back(std::uint8_t(acc & 0xff));
        }
        for (std::size_t pos = 0; pos < bytes.size(); pos += 255) {
            const std::size_t n = std::min<std::size_t>(255, bytes.size() - pos);
            out.append(char(n));
            out.append(reinterpret_cast<const char*>(bytes.data() + pos), qsizetype(n));
        }
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}
