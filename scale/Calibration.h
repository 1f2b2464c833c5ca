#pragma once

// The arithmetic of calibrating a map from a traced line of known length.
// Lengths in inches are lengths on the printed map (before the scale) when
// they come from pixels, and real lengths when they come from the user.

// The real length the user typed, in inches: entered x unit factor / 0.0254.
double EnteredLengthInches(double entered, int unitIndex);

// The real length of the traced line with the current parameters, in inches.
double TracedLengthInches(double tracedPixels, double dpi, double ratio);

// True when the typed and the measured lengths differ by less than 1 % of the
// measured one, which is worth a confirmation before calibrating.
bool DiffersByLessThanOnePercent(double measuredInches, double enteredInches);

// Scale known: the resolution at which the traced pixels measure
// enteredInches x ratio inches on the printed map.
double CalibratedResolution(double tracedPixels, double enteredInches, double ratio);

// Resolution known: the scale that makes the traced line measure enteredInches
// in reality, as 100:n (or n:100 for a map larger than reality) with n kept to
// four significant digits. Returns false, leaving the outputs untouched, when
// no ratio results (a line of length 0).
bool CalibratedScale(double tracedPixels, double enteredInches, double dpi, int* pNum, int* pDen);
