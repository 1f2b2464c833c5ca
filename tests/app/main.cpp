#include <gtest/gtest.h>

#include <QApplication>

#include "resources/Resources.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InitTessalyResources();
    return RUN_ALL_TESTS();
}
