#include "SingleInstance.h"
#include "TessalyApp.h"

int main(int argc, char** argv)
{
    // Before anything else: a second copy ends at once, silently, without
    // opening a window or touching the first copy's files.
    const SingleInstance instance;
    if (!instance.IsFirst()) {
        return 0;
    }

    if (!CTessalyApp::SelectPlatform()) {
        return 1;
    }
    CTessalyApp app(argc, argv);
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    const int result = app.exec();
    app.ExitInstance();
    return result;
}
