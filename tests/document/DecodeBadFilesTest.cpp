// The decoding step alone on the generated corpus of bad files, small and
// quick enough for valgrind's memcheck: a picture that decodes holds exactly
// the file's pixels (comparing them reads every byte, so an undefined one
// is reported), and a refused file allocates nothing for its picture.

#include <gtest/gtest.h>

#include "BadFiles.h"
#include "document/MapFiles.h"
#include "document/OpenBudget.h"

TEST(DecodeBadFiles, PicturesComeFromTheirFilesOrAreRefused)
{
    for (const BadFile& file : BadFiles()) {
        SCOPED_TRACE(file.name);
        const auto* bytes = reinterpret_cast<const unsigned char*>(file.bytes.constData());
        const auto size = static_cast<std::size_t>(file.bytes.size());
        const QImage image = DecodeImageBytes(bytes, size, kBadFilesMemoryLimit);
        EXPECT_EQ(OpenFitsBudget(bytes, size, kBadFilesMemoryLimit),
                  file.outcome != BadFileOutcome::kOutOfMemory);
        if (file.outcome == BadFileOutcome::kOpens) {
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.format(), QImage::Format_BGR888);
            EXPECT_EQ(image.convertToFormat(QImage::Format_RGB888), file.picture);
            // The resolution as Qt's own reader gives it, where that reads the file.
            const QImage peer = QImage::fromData(file.bytes);
            if (!peer.isNull()) {
                EXPECT_EQ(image.dotsPerMeterX(), peer.dotsPerMeterX());
                EXPECT_EQ(image.dotsPerMeterY(), peer.dotsPerMeterY());
            }
        } else {
            EXPECT_TRUE(image.isNull());
        }
    }
}
