#pragma once

#include <QString>

// Decimal numbers as a French-speaking user reads and types them: with the
// decimal comma. Any thread.

// Reads a decimal number typed with the decimal comma or the point ("2,5",
// "2.5", "-0,75", "1e3"), blanks allowed around it and between groups of
// digits ("1 000,5", no-break spaces included, as the French form writes
// them). False for an empty text, for anything else and for what is no
// finite number; *pValue is then untouched.
bool ReadDecimal(const QString& text, double* pValue);

// value as std::snprintf writes it with format (one floating-point
// conversion), with the decimal comma for the point: ("%4.3g", 6.35) gives
// "6,35", ("%4.3g", 0.1) gives " 0,1".
QString FormatDecimal(const char* format, double value);
