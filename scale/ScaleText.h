#pragma once

#include <QString>
#include <QStringList>

class QComboBox;

// The text forms of a map scale ("x:y") and of a real length, and the list of
// proposed scales. User-interface thread only (ParseScale and BuildScaleList
// may show message boxes or touch widgets).

// Reads "x:y": exactly one colon, not in first place, and two non-zero
// integers read as atoi reads them ("1:25 000" gives 1:25). The pair is not
// reduced. On failure *pNum and *pDen are untouched and, unless bQuiet, the
// matching error message is shown.
bool ParseScale(const QString& text, bool bQuiet, int* pNum, int* pDen);

// "%d:%d".
QString FormatScale(int num, int den);

// A length of `pixels` map pixels at `dpi` and scale `ratio` (numerator /
// denominator) as a real length with a metric unit: "635 m", "6,35 km",
// "265 microns"; "0 km" for 0 pixels.
QString FormatDistance(double pixels, double dpi, double ratio);

// A real length in metres as a number and a unit, chosen by the same ladder as
// FormatDistance. unitIndex is the position in DistanceUnitNames().
struct DistanceInUnit
{
    QString strNumber;
    int nUnitIndex;
};
DistanceInUnit ChooseDistanceUnit(double metres);

// "microns", "mm", "cm", "m", "km" and their factors to metres.
const QStringList& DistanceUnitNames();
double DistanceUnitFactor(int unitIndex);

// The default of "MapSettings/DefaultScales".
QString DefaultScalesText();

// The entries of the proposed-scale list built from a DefaultScales text for
// the current scale text: every "\n"-terminated piece that parses, reduced
// and formatted, then the current scale when none equals it. *pSelected is
// the index of the first entry equal to current.
QStringList ScaleListEntries(const QString& defaultScales, const QString& current, int* pSelected);

// Fills combo with the proposed scales of "MapSettings/DefaultScales" and
// selects the current scale num:den (appended when missing).
void BuildScaleList(QComboBox* combo, int num, int den);
