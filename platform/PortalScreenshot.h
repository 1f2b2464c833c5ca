#pragma once

// Stills of the desktop portal's Screenshot interface (org.freedesktop.portal.
// Screenshot), taken without showing its dialog: the whole desktop as it is
// now, the top-left pixel at the output layout's top-left corner. Where the
// portal offers no screen cast, a still is all there is. Private to
// platform/.
//
// Called on the user-interface thread only: the request waits for its answer
// in a local event loop that leaves user input queued.

#include <QString>

#include "WindowSystem.h"

// Whether the session bus has a portal that offers screenshots.
bool ScreenshotPortalOffered();

// Takes one still into out. False when the portal refused or its picture
// cannot be read, problem then saying why in French for the user (out
// unspecified).
bool TakePortalScreenshot(ScreenPixels& out, QString& problem);
