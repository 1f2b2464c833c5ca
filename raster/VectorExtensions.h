#pragma once

// The processor's vector extensions, for the code that picks its fastest form
// at run time. The vector forms are compiled function by function (with
// __attribute__((target(...)))) only where TESSALY_X86_VECTORS is defined.

#if defined(__x86_64__) || defined(__i386__)
#define TESSALY_X86_VECTORS 1
#endif

enum class VectorExtension
{
    kAvx2,
    kAvx512,     // AVX-512 Foundation
    kAvx512Vbmi, // AVX-512 byte and word instructions with the byte permutes (VBMI)
};

// True when this build has vector forms (TESSALY_X86_VECTORS) and the
// processor and the system run extension. Any thread.
bool ProcessorRuns(VectorExtension extension);
