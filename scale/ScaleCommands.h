#pragma once

class CTessalyDoc;
class CommandRouter;
class QWidget;

// Registers 32819 in router (the document target), its dialogs over parent.
void RegisterScaleCommands(CommandRouter& router, CTessalyDoc& doc, QWidget* parent);

// Command 32819 "Echelle et Resolution": enabled when a map is shown.
bool CanMapScaleResolution(const CTessalyDoc& doc);

// Runs CMapProp on the document and, when the resolution or the scale typed
// differs from the document's, applies both and asks the views to update.
// Cancel changes nothing.
void OnMapScaleResolution(CTessalyDoc& doc, QWidget* parent);
