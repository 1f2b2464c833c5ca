#pragma once

#include <QString>

// Registers the program's compiled-in pictures. A static library's resources
// are not registered by themselves (nothing refers to them), so the program
// and the tests call this once, after the application object exists.
void InitTessalyResources();

// Resource path of IMAGE resource number id: ":/images/<id>.gif" for the help
// pictures, ":/images/<id>.png" for the splash (138).
QString ImageResourcePath(int id);

// Resource path of a toolbar image, e.g. ToolbarImagePath("open").
QString ToolbarImagePath(const char* name);
