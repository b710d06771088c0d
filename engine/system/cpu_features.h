// What the processor offers beyond the build's baseline, asked once per process.
// On processors other than x86-64 every answer is false and the portable forms run.
#pragma once

inline bool CpuHasSsse3()
{
#if defined(__x86_64__)
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
#else
    return false;
#endif
}

inline bool CpuHasAvx2()
{
#if defined(__x86_64__)
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}
