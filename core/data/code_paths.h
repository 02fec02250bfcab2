// Vector code chosen at run time. Each fast routine lists the code paths this processor can run,
// the baseline first and the fastest last; the routine itself takes the last one.
#pragma once

#include <type_traits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#define PELMORA_AVX2_PATHS 1
#include <immintrin.h>
#else
#define PELMORA_AVX2_PATHS 0
#endif

// True when the processor runs AVX2 code; asked once.
inline bool cpu_has_avx2() {
#if PELMORA_AVX2_PATHS
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// True when the processor runs AVX-512 code with 64-bit products and conversions (F and DQ), and
// the system keeps its registers; asked once.
inline bool cpu_has_avx512() {
#if PELMORA_AVX2_PATHS
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// One way to run a routine, by name, so that tests and the benchmark can check and time each.
template <typename Function> struct CodePath {
    const char* name;
    Function run;
};

// The paths this processor can run: the baseline, then the AVX2 path (null in a build without
// one) when the processor has AVX2.
template <typename Function>
std::vector<CodePath<Function>> runnable_paths(Function baseline, std::type_identity_t<Function> avx2) {
    std::vector<CodePath<Function>> paths{{"baseline", baseline}};
    if (avx2 != nullptr && cpu_has_avx2())
        paths.push_back({"avx2", avx2});
    return paths;
}

// The same with an AVX-512 path after the AVX2 one, for a routine whose lanes gain from twice as
// many and from 64-bit products.
template <typename Function>
std::vector<CodePath<Function>> runnable_paths(Function baseline, std::type_identity_t<Function> avx2,
                                               std::type_identity_t<Function> avx512) {
    std::vector<CodePath<Function>> paths = runnable_paths(baseline, avx2);
    if (avx512 != nullptr && cpu_has_avx512())
        paths.push_back({"avx512", avx512});
    return paths;
}

#if PELMORA_AVX2_PATHS
#define PELMORA_AVX2_PATH(function) function
#define PELMORA_AVX512_PATH(function) function
#else
#define PELMORA_AVX2_PATH(function) nullptr
#define PELMORA_AVX512_PATH(function) nullptr
#endif
