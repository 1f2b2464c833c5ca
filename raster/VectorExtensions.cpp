#include "raster/VectorExtensions.h"

bool ProcessorRuns(VectorExtension extension)
{
#ifdef TESSALY_X86_VECTORS
    __builtin_cpu_init();
    switch (extension) {
    case VectorExtension::kAvx2:
        return __builtin_cpu_supports("avx2");
    case VectorExtension::kAvx512:
        return __builtin_cpu_supports("avx512f");
    case VectorExtension::kAvx512Vbmi:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    }
#else
    (void)extension;
#endif
    return false;
}
