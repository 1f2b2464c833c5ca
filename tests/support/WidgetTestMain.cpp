#include <QApplication>

#include <gtest/gtest.h>

// GoogleTest on a QApplication, so widget tests run on Qt's offscreen platform.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
