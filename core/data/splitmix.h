// splitmix64: the mixer every seed of the data and every draw from a tag goes through.
#pragma once

#include <cstdint>

// One output of splitmix64, the usual generator for seeding others. Its state only ever grows by
// the gamma, so the state after n outputs is the first plus n gammas. Inline, for the loops that
// draw one output per file; vector code repeats the mix with the same multipliers.
inline constexpr uint64_t kSplitmix64Gamma = 0x9E3779B97F4A7C15u;
inline constexpr uint64_t kSplitmix64Mix1 = 0xBF58476D1CE4E5B9u;
inline constexpr uint64_t kSplitmix64Mix2 = 0x94D049BB133111EBu;
inline uint64_t splitmix64_next(uint64_t& state) {
    uint64_t z = state += kSplitmix64Gamma;
    z = (z ^ (z >> 30)) * kSplitmix64Mix1;
    z = (z ^ (z >> 27)) * kSplitmix64Mix2;
    return z ^ (z >> 31);
}
