#pragma once

class CommandRouter;
class CTessalyDoc;
class QWidget;

// Registers 32829 in router (the document target), its dialogs over parent.
void RegisterPrintKitCommands(CommandRouter& router, CTessalyDoc& doc, QWidget* parent);

// "Exporter en planches (PDF)..." (32829) of the "&Fichier" menu, enabled as
// printing is (CanPrint): the kit's dialog, then the PDF file's name, then
// the print kit on the print set-up's paper. A file that cannot be written
// is reported and any previous file of that name is left as it was.
// User-interface thread only.
void OnFileExportPrintKit(CTessalyDoc& doc, QWidget* parent);
