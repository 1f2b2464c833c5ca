// Writes the seed corpus of a fuzz target into a folder:
//   fuzz_seed_corpus open DIR      the generated corpus of bad map files and
//                                  a few usable rasters
//   fuzz_seed_corpus geometry DIR  byte strings that choose small and large
//                                  maps, every operation and both row orders

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <QByteArray>
#include <QFile>

#include "BadFiles.h"
#include "raster/MapRaster.h"

namespace {

bool Write(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray RasterFile(int width, int rows, bool bottomUp, std::uint32_t seed)
{
    unsigned char* block = nullptr;
    if (CreateRaster(width, rows, 3780, 0, &block) != 1) {
        return {};
    }
    const RasterPtr raster(block);
    std::mt19937 random(seed);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 3 * width; ++x) {
            RasterStoredRow(block, y)[x] = static_cast<unsigned char>(random());
        }
    }
    if (bottomUp) {
        FlipRows(block);
    }
    return QByteArray(reinterpret_cast<const char*>(block),
                      static_cast<qsizetype>(RasterFileSize(block)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "open") != 0 && std::strcmp(argv[1], "geometry") != 0)) {
        std::fprintf(stderr, "usage: %s open|geometry DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[2];
    bool written = true;
    if (std::strcmp(argv[1], "open") == 0) {
        for (const BadFile& file : BadFiles()) {
            written = Write(dir + "/" + file.name, file.bytes) && written;
        }
        written = Write(dir + "/raster-top-down.bmp", RasterFile(31, 17, false, 1)) && written;
        written = Write(dir + "/raster-bottom-up.bmp", RasterFile(32, 9, true, 2)) && written;
        return written ? 0 : 1;
    }
    std::mt19937 random(3);
    for (int i = 0; i < 64; ++i) {
        QByteArray bytes(64 + 8 * i, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        written = Write(dir + "/geometry-" + std::to_string(i), bytes) && written;
    }
    return written ? 0 : 1;
}
