#pragma once

// One row of the next reduced level: each output byte is the truncated mean
// of the same byte (blue, green or red) of a 2 x 2 pixel square taken from two
// source rows, floor((a + b + c + d) / 4). The source rows hold at least
// 2 x width pixels each; the output row receives width x 3 bytes and nothing
// past them.
//
// HalveRow picks the fastest form the processor runs, once, at the first call.
// The other forms are exposed so that each can be checked against the others
// on any machine.

void HalveRow(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
              int width);

// The portable form, plain C++ for any processor.
void HalveRowPortable(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                      int width);

// True when this build has an SSSE3 form and the processor runs it.
bool HalveRowSsse3Available();

// The SSSE3 form: only to be called when HalveRowSsse3Available().
void HalveRowSsse3(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                   int width);

// True when this build has an AVX2 form and the processor runs it.
bool HalveRowAvx2Available();

// The AVX2 form: only to be called when HalveRowAvx2Available().
void HalveRowAvx2(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                  int width);

// True when this build has an AVX-512 form (with byte permutes) and the
// processor runs it.
bool HalveRowAvx512Available();

// The AVX-512 form: only to be called when HalveRowAvx512Available().
void HalveRowAvx512(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                    int width);
