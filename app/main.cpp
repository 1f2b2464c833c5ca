#include <cstring>

#include "InstanceCommands.h"
#include "SingleInstance.h"
#include "TessalyApp.h"
#include "assemble/AssembleCommand.h"
#include "raster/ReducedLevels.h"

int main(int argc, char** argv)
{
    // The assembly mode needs no display and may run beside the program.
    if (argc > 1 && std::strcmp(argv[1], "--assemble") == 0) {
        return RunAssembleCommand(argc, argv);
    }
    // Capture and Stop for the copy that runs, from the desktop's keyboard
    // shortcuts; no display needed either.
    if (argc > 1 && IsInstanceCommandOption(argv[1])) {
        return RunInstanceCommand(argc, argv);
    }
    // Before anything else: a second copy ends at once, silently, without
    // opening a window or touching the first copy's files.
    const SingleInstance instance;
    if (!instance.IsFirst()) {
        return 0;
    }
    // No other copy runs, so level files still there were left by one that
    // died: none is in use.
    RemoveReducedLevels();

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
