#pragma once

#include "document/ScaleRatio.h"

class QPrinter;

// What printing keeps for the whole run of the program: the print scale mode
// and the user scale (section "WindowState/PrintPreview" of the settings),
// the application's printer settings (printer, paper, orientation), and the
// "WindowState/PrintPreviewView" flag. User-interface thread only.

// Reads "ScaleAdjust" (default 0) into the application's print scale mode;
// called once at start-up.
void LoadPrintScaleMode();
// 0 the map scale, 1 fit to page, 2 the user scale.
int GetPrintScaleMode();
// Stores the mode and writes "ScaleAdjust" at once.
void SetPrintScaleMode(int mode);

// "LastUserScaleNumerator" / "LastUserScaleDenominator" as stored, -1 when
// not set.
ScaleRatio GetStoredUserScale();
void SetStoredUserScale(int numerator, int denominator);
// The user scale, the map scale standing in while it is not set.
ScaleRatio GetUserScale(const ScaleRatio& mapScale);

// The application's printer: created on first use for the default printer
// (or PDF output when there is none) at the printer's full resolution, and
// deleted when the application object goes.
QPrinter& DefaultPrinter();
// The printer's orientation: 1 portrait, 2 landscape.
int GetDefaultPrinterOrientation();
void SetDefaultPrinterOrientation(int orientation);

// "WindowState/PrintPreviewView": 1 while a print preview is open.
void WritePrintPreviewView(int value);
