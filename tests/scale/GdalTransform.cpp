#include "tests/scale/GdalTransform.h"

#include <cmath>

#include <QProcess>
#include <QRegularExpression>

QPointF GdalTransform(const QStringList& options, double x, double y)
{
    QProcess gdal;
    gdal.start(QStringLiteral("gdaltransform"), options);
    gdal.write(QStringLiteral("%1 %2\n").arg(x, 0, 'f', 10).arg(y, 0, 'f', 10).toLatin1());
    gdal.closeWriteChannel();
    if (!gdal.waitForFinished(60000) || gdal.exitStatus() != QProcess::NormalExit ||
        gdal.exitCode() != 0) {
        return QPointF(NAN, NAN);
    }
    const QStringList parts =
        QString::fromUtf8(gdal.readAllStandardOutput())
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return parts.size() >= 2 ? QPointF(parts[0].toDouble(), parts[1].toDouble())
                             : QPointF(NAN, NAN);
}
