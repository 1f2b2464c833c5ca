#pragma once

class CTessalyDoc;
class QPrinter;
class QWidget;

// The print commands of the "&Fichier" menu: the view runs Print and Print
// preview, the application the printer set-up. User-interface thread only.

// Enabling of "&Imprimer..." (57607) and "Aperçu a&vant impression" (57609):
// a map is shown and the document is not busy.
bool CanPrint(const CTessalyDoc& doc);

// "&Imprimer..." (57607, Ctrl+P): the print dialog on the application's
// printer (CUPS printers and printing to a PDF file), then the print job.
void OnFilePrint(CTessalyDoc& doc, QWidget* parent);

// "C&onfiguration de l'impression..." (57606): paper, orientation and margins
// of the application's printer. Qt's page set-up works on printers only, not
// on the PDF file a print to a file has left the printer writing: the printer
// goes back to a printer first, keeping its page layout. With no printer
// installed at all, a message says where the page of a PDF file is set up.
void OnFilePrintSetup(QWidget* parent);

// "Aperçu a&vant impression" (57609): help message 53, then the print
// preview as a window over parent's window (which it blocks while it is
// open). Writes "WindowState/PrintPreviewView" 1 once it is shown and 0 when
// it ends.
void OnFilePrintPreview(CTessalyDoc& doc, QWidget* parent);

// Ends an open print preview (before the main frame closes); nothing when none is open.
void ClosePrintPreview();

// Prints the map on printer without a dialog (the print job of OnFilePrint).
// view gives the screen's character width for the footer's line thickness.
// False, after a message, when nothing could be printed.
bool PrintMap(CTessalyDoc& doc, QPrinter& printer, QWidget* view);
