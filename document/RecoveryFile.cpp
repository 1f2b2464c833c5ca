#include "document/RecoveryFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "document/MapFiles.h"
#include "raster/MapRaster.h"

namespace {

constexpr char kMagic[] = "TESSALY-RECOVERY 1";
constexpr qint64 kMaxHeaderBytes = 64 * 1024;

QByteArray Hash(const unsigned char* bytes, std::size_t size)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // addData takes at most a qsizetype's worth at once; chunks keep it simple.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    for (std::size_t done = 0; done < size; done += kChunk) {
        const std::size_t n = std::min(kChunk, size - done);
        hash.addData(
            QByteArrayView(reinterpret_cast<const char*>(bytes + done), static_cast<qsizetype>(n)));
    }
    return hash.result().toHex();
}

QByteArray Encoded(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

QString Decoded(const QByteArray& text)
{
    return QUrl::fromPercentEncoding(text);
}

} // namespace

int RecoveryData::Width() const
{
    return raster.size() >= kRasterHeaderSize ? RasterWidth(raster.data()) : 0;
}

int RecoveryData::Height() const
{
    return raster.size() >= kRasterHeaderSize ? RasterRows(raster.data()) : 0;
}

QString RecoveryDirectory()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    const QString path = base + QStringLiteral("/Tessaly");
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path)) {
        return {};
    }
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString RecoveryFilePath()
{
    const QString dir = RecoveryDirectory();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/carte-non-enregistree.tessaly");
}

bool WriteRecoveryFile(const QString& path, const RecoveryData& data, const unsigned char* raster,
                       std::size_t rasterSize)
{
    if (path.isEmpty() || raster == nullptr) {
        return false;
    }
    QByteArray header = kMagic;
    header += '\n';
    auto field = [&header](const char* key, const QByteArray& value) {
        header += key;
        header += '=';
        header += value;
        header += '\n';
    };
    field("time", data.time.toUTC().toString(Qt::ISODateWithMs).toLatin1());
    field("scale", QByteArray::number(data.scale.numerator) + ':' +
                       QByteArray::number(data.scale.denominator));
    field("printScale", QByteArray::number(data.printScale.numerator) + ':' +
                            QByteArray::number(data.printScale.denominator));
    field("dpi", QByteArray::number(data.dpi, 'g', 17));
    field("lastPos",
          QByteArray::number(data.lastPos.x()) + ',' + QByteArray::number(data.lastPos.y()));
    field("title", Encoded(data.title));
    field("path", Encoded(data.path));
    field("rasterBytes", QByteArray::number(static_cast<qulonglong>(rasterSize)));
    field("sha1", Hash(raster, rasterSize));
    header += '\n';

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto size = static_cast<qint64>(rasterSize);
    if (file.write(header) != header.size() ||
        file.write(reinterpret_cast<const char*>(raster), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

RecoveryRead ReadRecoveryFile(const QString& path, RecoveryData& data)
{
    QFile file(path);
    if (path.isEmpty() || !file.exists()) {
        return RecoveryRead::Missing;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return RecoveryRead::Damaged;
    }
    if (file.readLine(kMaxHeaderBytes).trimmed() != kMagic) {
        return RecoveryRead::Damaged;
    }
    QMap<QByteArray, QByteArray> fields;
    for (;;) {
        if (file.pos() > kMaxHeaderBytes || file.atEnd()) {
            return RecoveryRead::Damaged;
        }
        const QByteArray line = file.readLine(kMaxHeaderBytes);
        if (!line.endsWith('\n')) {
            return RecoveryRead::Damaged;
        }
        if (line == "\n") {
            break;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) {
            return RecoveryRead::Damaged;
        }
        fields.insert(line.left(equals), line.mid(equals + 1).chopped(1));
    }
    auto ratio = [](const QByteArray& text, ScaleRatio& out) {
        const QList<QByteArray> parts = text.split(':');
        bool a = false;
        bool b = false;
        if (parts.size() == 2) {
            out = {parts[0].toInt(&a), parts[1].toInt(&b)};
        }
        return a && b && out.numerator > 0 && out.denominator > 0;
    };
    RecoveryData read;
    bool ok = ratio(fields.value("scale"), read.scale) &&
              ratio(fields.value("printScale"), read.printScale);
    bool dpiOk = false;
    read.dpi = fields.value("dpi").toDouble(&dpiOk);
    const QList<QByteArray> pos = fields.value("lastPos").split(',');
    bool xOk = false;
    bool yOk = false;
    if (pos.size() == 2) {
        read.lastPos = QPoint(pos[0].toInt(&xOk), pos[1].toInt(&yOk));
    }
    read.time = QDateTime::fromString(QString::fromLatin1(fields.value("time")), Qt::ISODateWithMs);
    read.title = Decoded(fields.value("title"));
    read.path = Decoded(fields.value("path"));
    bool sizeOk = false;
    const qulonglong rasterBytes = fields.value("rasterBytes").toULongLong(&sizeOk);
    ok = ok && dpiOk && xOk && yOk && sizeOk && read.time.isValid() &&
         rasterBytes == static_cast<qulonglong>(file.size() - file.pos());
    if (!ok) {
        return RecoveryRead::Damaged;
    }
    try {
        read.raster.resize(rasterBytes);
    } catch (const std::bad_alloc&) {
        return RecoveryRead::Damaged;
    }
    const auto size = static_cast<qint64>(rasterBytes);
    if (file.read(reinterpret_cast<char*>(read.raster.data()), size) != size ||
        Hash(read.raster.data(), read.raster.size()) != fields.value("sha1") ||
        !IsUsableRaster(read.raster.data(), read.raster.size())) {
        return RecoveryRead::Damaged;
    }
    data = std::move(read);
    return RecoveryRead::Read;
}

void RemoveUnfinishedRecoveryFiles()
{
    const QString path = RecoveryFilePath();
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo file(path);
    // QSaveFile's temporaries: the name and six characters.
    const QStringList unfinished = file.dir().entryList(
        {file.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    for (const QString& name : unfinished) {
        QFile::remove(file.dir().filePath(name));
    }
}

QString SetRecoveryFileAside(const QString& path)
{
    const QString aside =
        path + QStringLiteral(".endommage-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (QFile::rename(path, aside)) {
        return aside;
    }
    QFile::remove(path);
    return {};
}
