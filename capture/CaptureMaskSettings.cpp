#include "capture/CaptureMaskSettings.h"

#include <algorithm>
#include <optional>

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include "document/PixelRectText.h"
#include "document/ProgramSettings.h"

namespace {

const char* const kMasksKey = "Capture/Masks";
const char* const kTargetKey = "Capture/MasksTarget";

QSize ParseSize(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch()) {
        return {};
    }
    bool okWidth = false;
    bool okHeight = false;
    const QSize size(match.captured(1).toInt(&okWidth), match.captured(2).toInt(&okHeight));
    return okWidth && okHeight && !size.isEmpty() ? size : QSize();
}

} // namespace

ConfiguredMasks LoadConfiguredMasks()
{
    const QSettings settings = ProgramSettings();
    ConfiguredMasks stored;
    // Unquoted, the commas of the value make it a list: joined again, it is
    // the text as written.
    const QString text = settings.value(kMasksKey).toStringList().join(QLatin1Char(','));
    const std::optional<std::vector<MaskRect>> masks = ParsePixelRectList(text);
    if (!masks) {
        return stored;
    }
    stored.masks = *masks;
    stored.target = ParseSize(settings.value(kTargetKey).toString());
    return stored;
}

std::vector<MaskRect> MasksForTarget(const ConfiguredMasks& stored, QSize target)
{
    std::vector<MaskRect> masks;
    if (target.isEmpty() || (stored.target.isValid() && stored.target != target)) {
        return masks;
    }
    for (const MaskRect& mask : stored.masks) {
        const MaskRect clipped{std::max(mask.left, 0), std::max(mask.top, 0),
                               std::min(mask.right, target.width()),
                               std::min(mask.bottom, target.height())};
        if (clipped.left < clipped.right && clipped.top < clipped.bottom) {
            masks.push_back(clipped);
        }
    }
    return masks;
}

void StoreConfiguredMasks(const std::vector<MaskRect>& masks, QSize target)
{
    QSettings settings = ProgramSettings();
    if (masks.empty()) {
        settings.remove(kMasksKey);
        settings.remove(kTargetKey);
        return;
    }
    settings.setValue(kMasksKey, FormatPixelRectList(masks));
    settings.setValue(kTargetKey, QStringLiteral("%1x%2").arg(target.width()).arg(target.height()));
}
