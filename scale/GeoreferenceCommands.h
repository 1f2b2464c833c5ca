#pragma once

class CommandRouter;
class CTessalyDoc;
class QWidget;

// The georeferencing command. User-interface thread only.

// Registers it in router (the document target), its dialog over parent.
void RegisterGeoreferenceCommands(CommandRouter& router, CTessalyDoc& doc, QWidget* parent);

// "Géoréférencer..." (32830, menu Carte): enabled when a map is shown and the
// document is not busy. Runs GeoreferenceDlg over parent; OK stores the
// georeference in the document (or removes it) and, when asked, sets the
// map's scale from it.
bool CanGeoreference(const CTessalyDoc& doc);
void OnMapGeoreference(CTessalyDoc& doc, QWidget* parent);
