#include "assemble/AssemblyInputs.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "document/MapFiles.h"
#include "document/OpenBudget.h"
#include "document/TessalyDoc.h"

namespace {

bool IsImageName(const QString& name)
{
    static const QStringList suffixes = {"bmp", "png", "jpg", "jpeg", "gif"};
    return suffixes.contains(QFileInfo(name).suffix().toLower());
}

std::int32_t PelsPerMeterOf(const QImage& image, std::optional<double> dpi)
{
    if (dpi) {
        return DpiToPelsPerMeter(*dpi);
    }
    // What Qt gives a picture whose file said nothing about its resolution.
    const int unset = QImage(1, 1, QImage::Format_RGB32).dotsPerMeterY();
    return image.dotsPerMeterY() == unset ? DpiToPelsPerMeter(96) : image.dotsPerMeterY();
}

} // namespace

ListedInputs ListAssemblyInputs(const QStringList& paths, InputOrder order)
{
    ListedInputs listed;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
            for (const QString& name : names) {
                if (IsImageName(name)) {
                    listed.files.append(QDir(path).filePath(name));
                }
            }
        } else if (info.isFile()) {
            listed.files.append(path);
        } else {
            listed.error = QStringLiteral("%1 : fichier ou dossier introuvable").arg(path);
            return listed;
        }
    }
    QStringList unique;
    QStringList seen;
    for (const QString& file : listed.files) {
        const QString canonical = QFileInfo(file).canonicalFilePath();
        if (!seen.contains(canonical)) {
            seen.append(canonical);
            unique.append(file);
        }
    }
    listed.files = unique;
    auto byName = [](const QString& a, const QString& b) {
        const int names =
            QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive);
        return names != 0 ? names < 0 : a < b;
    };
    if (order == InputOrder::ByName) {
        std::stable_sort(listed.files.begin(), listed.files.end(), byName);
    } else if (order == InputOrder::ByModificationTime) {
        std::stable_sort(listed.files.begin(), listed.files.end(),
                         [&byName](const QString& a, const QString& b) {
                             const QDateTime ta = QFileInfo(a).lastModified();
                             const QDateTime tb = QFileInfo(b).lastModified();
                             return ta != tb ? ta < tb : byName(a, b);
                         });
    }
    return listed;
}

LoadedInput LoadAssemblyInput(const QString& path, const std::optional<InputRect>& crop,
                              std::optional<double> dpi)
{
    LoadedInput loaded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.refusal = QStringLiteral("illisible (%1)").arg(file.errorString());
        return loaded;
    }
    const std::int64_t limit = CTessalyDoc::ImageMemoryLimit();
    if (file.size() > limit) {
        loaded.refusal = QStringLiteral("trop grande pour la mémoire de cet ordinateur");
        return loaded;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) {
        loaded.refusal = QStringLiteral("illisible (%1)").arg(file.errorString());
        return loaded;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    if (!OpenFitsBudget(data, size, limit)) {
        loaded.refusal = QStringLiteral("trop grande pour la mémoire de cet ordinateur");
        return loaded;
    }
    const QImage image = DecodeImageBytes(data, size, limit);
    if (image.isNull()) {
        loaded.refusal = QStringLiteral("n'est pas une image valide ou est endommagée");
        return loaded;
    }
    const InputRect area = crop.value_or(InputRect{0, 0, image.width(), image.height()});
    if (std::int64_t{area.left} + area.width > image.width() ||
        std::int64_t{area.top} + area.height > image.height()) {
        loaded.refusal = QStringLiteral("l'image (%1 x %2) ne contient pas la zone de recadrage")
                             .arg(image.width())
                             .arg(image.height());
        return loaded;
    }
    unsigned char* block = nullptr;
    try {
        if (!CreateRaster(area.width, area.height, PelsPerMeterOf(image, dpi), 0, &block)) {
            loaded.refusal = QStringLiteral("trop grande pour être assemblée");
            return loaded;
        }
    } catch (const std::bad_alloc&) {
        loaded.refusal = QStringLiteral("mémoire insuffisante pour la lire");
        return loaded;
    }
    RasterPtr raster(block);
    RasterSetInt(block, RasterField::kXPelsPerMeter,
                 RasterGetInt(block, RasterField::kYPelsPerMeter));
    const std::size_t rowBytes = static_cast<std::size_t>(area.width) * 3;
    for (int y = 0; y < area.height; ++y) {
        std::memcpy(RasterStoredRow(block, y),
                    image.constScanLine(area.top + y) + 3 * static_cast<std::size_t>(area.left),
                    rowBytes);
    }
    loaded.raster = std::move(raster);
    return loaded;
}
