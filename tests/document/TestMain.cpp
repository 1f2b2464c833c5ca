#include <QGuiApplication>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
// The tests run helper programs (ImageMagick, exiftool) while the worker
// thread exists; the child only execs, so forking is safe here.
extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0";
}
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
