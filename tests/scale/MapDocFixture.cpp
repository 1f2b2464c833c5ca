#include "MapDocFixture.h"

#include <random>

#include "tests/support/Sandbox.h"
#include "tests/support/Wait.h"

QImage NoiseMap(int width, int height, unsigned seed)
{
    QImage map(width, height, QImage::Format_RGB888);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(0, 199);
    for (int y = 0; y < height; ++y) {
        uchar* row = map.scanLine(y);
        for (int x = 0; x < width * 3; ++x) {
            row[x] = static_cast<uchar>(channel(random));
        }
    }
    return map;
}

std::unique_ptr<CTessalyDoc> OpenMapDocument(const QImage& map, const QString& fileName, int dpi)
{
    QImage file = map;
    const int dotsPerMetre = static_cast<int>(dpi * 100 / 2.54 + 0.5);
    file.setDotsPerMeterX(dotsPerMetre);
    file.setDotsPerMeterY(dotsPerMetre);
    const QString path = SandboxPath(fileName);
    if (!file.save(path, "BMP")) {
        return nullptr;
    }
    auto doc = std::make_unique<CTessalyDoc>();
    doc->ReplaceDisplayFormat(CreateScreenFormatBitmap());
    doc->OnOpenDocument(path);
    doc->SetPathName(path);
    doc->UpdateTitle();
    const bool bShown =
        WaitFor([&]() { return doc->IsMapShown() && !doc->IsWorkerBusy(); }, 120000);
    if (!bShown) {
        return nullptr;
    }
    return doc;
}
