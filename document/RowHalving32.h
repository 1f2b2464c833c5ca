#pragma once

// One row of the next display level for pixels of four byte channels (as
// QImage::Format_RGB32): each output byte is the truncated mean of the same
// byte of a 2 x 2 pixel square taken from two source rows,
// floor((a + b + c + d) / 4). The source rows hold at least 2 x width pixels
// each; the output row receives width x 4 bytes and nothing past them.
//
// HalveRow32 picks the fastest form the processor runs, once, at the first
// call. The other forms are exposed so that each can be checked against the
// others on any machine. Any thread.

void HalveRow32(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                int width);

// The portable form, plain C++ for any processor.
void HalveRow32Portable(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                        int width);

// True when this build has an AVX2 form and the processor runs it.
bool HalveRow32Avx2Available();

// The AVX2 form: only to be called when HalveRow32Avx2Available().
void HalveRow32Avx2(const unsigned char* upper, const unsigned char* lower, unsigned char* out,
                    int width);
