#pragma once

// The scan at the heart of the full search: along one map row, the first
// position whose pixel has one colour and, optionally, whose pixel at a fixed
// shift in another row has a second colour.
//
// FindPixelPair uses the fastest form the processor runs unless a form has
// been chosen with UseRowScanForm. Every form gives the same answers.

enum class RowScanForm
{
    kPortable, // plain C++ with vector types, for any processor
    kAvx2,     // 32 pixels a step, only where the processor has AVX2
};

// True when this build has the form and the processor runs it.
bool RowScanFormAvailable(RowScanForm form);

// Makes every later scan of this process use form, which must be available
// (so that tests and benchmarks can run each form on any machine).
void UseRowScanForm(RowScanForm form);

// The best form available: the one used until UseRowScanForm is called.
RowScanForm BestRowScanForm();

// The first k in [k, end) where pixel k of row has colour a (3 bytes) and,
// when b is not null, pixel k + shift of other has colour b; end when there is
// none. Reads no byte outside the pixels [k, end) of row and [k + shift,
// end + shift) of other.
int FindPixelPair(const unsigned char* a, const unsigned char* row, const unsigned char* b,
                  const unsigned char* other, int shift, int k, int end);
