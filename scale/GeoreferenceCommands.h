#pragma once

class CommandRouter;
class CTessalyDoc;
class QWidget;

// The georeferencing commands. User-interface thread only.

// Registers both in router (the document target), their dialogs over parent.
void RegisterGeoreferenceCommands(CommandRouter& router, CTessalyDoc& doc, QWidget* parent);

// "Géoréférencer..." (32832, menu Carte): enabled when a map is shown and the
// document is not busy. Runs GeoreferenceDlg over parent; OK stores the
// georeference in the document (or removes it) and, when asked, sets the
// map's scale from it.
bool CanGeoreference(const CTessalyDoc& doc);
void OnMapGeoreference(CTessalyDoc& doc, QWidget* parent);

// "Enregistrer au format GeoTIFF..." (32833, menu Fichier): enabled when a
// georeferenced map is shown. Asks for a file name, then writes the map with
// its georeference inside; a failure is reported and leaves any previous
// file untouched.
bool CanSaveGeoTiff(const CTessalyDoc& doc);
void OnFileSaveGeoTiff(CTessalyDoc& doc);
