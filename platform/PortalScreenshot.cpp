#include "PortalScreenshot.h"

#include <algorithm>
#include <cstring>

#include <QImage>
#include <QImageReader>
#include <QUrl>

#include "PortalRequest.h"

namespace {

const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");

QString Refused(const QString& detail)
{
    QString text =
        QStringLiteral("Le portail de capture d'écran du bureau n'a pas donné d'image de l'écran.");
    if (!detail.isEmpty()) {
        text += QStringLiteral("\n(%1)").arg(detail);
    }
    return text + QStringLiteral("\nRéessayez, ou lancez le navigateur sous XWayland, où Tessaly "
                                 "le capture directement.");
}

} // namespace

bool ScreenshotPortalOffered()
{
    return portal::Property(kScreenshot, QStringLiteral("version")).toUInt() != 0;
}

bool TakePortalScreenshot(ScreenPixels& out, QString& problem)
{
    // The portal may still ask once whether this program may take
    // screenshots: that answer waits for the user.
    const portal::Answer answer =
        portal::Request(kScreenshot, QStringLiteral("Screenshot"), {QString()},
                        {{QStringLiteral("interactive"), false}}, portal::kChooserTimeoutMs);
    if (answer.code == 1) {
        problem = QStringLiteral(
            "La capture de l'écran a été refusée dans la fenêtre du bureau qui la demandait.\n"
            "Recommencez la capture et acceptez-la, ou lancez le navigateur sous XWayland, où "
            "Tessaly le capture directement.");
        return false;
    }
    if (answer.code != 0) {
        problem = Refused(answer.error);
        return false;
    }
    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    QImageReader reader(uri.toLocalFile());
    QImage still;
    if (!uri.isLocalFile() || !reader.read(&still)) {
        problem = Refused(QStringLiteral("image illisible : %1").arg(uri.toDisplayString()));
        return false;
    }
    still.convertTo(QImage::Format_RGB32);
    out.width = still.width();
    out.height = still.height();
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.pixels.data() + std::size_t(y) * std::size_t(out.width),
                    still.constScanLine(y), std::size_t(out.width) * sizeof(std::uint32_t));
    }
    problem.clear();
    return true;
}
