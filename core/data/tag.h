// A run's tag: 16 digits of base 9 that every name of the run carries, read as one number below
// 9^16 (> 2^50). Random data's tag is its seed, generator data's its start with a check, zeros'
// digits drawn at random; sizes over a range are drawn from it, and the check tells runs apart by it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/run_limits.h"

// 9^16: every tag's number is below it.
inline constexpr uint64_t kTagNumbers = 1853020188851841ull;
// Random data's seeds are below 2^50: its tag holds any of them.
inline constexpr uint64_t kRandomSeedLimit = static_cast<uint64_t>(kSeedRange.high) + 1;
static_assert(kRandomSeedLimit <= kTagNumbers, "a tag holds every seed");

// The tag of a number below kTagNumbers, with leading zeros.
std::u16string tag_text(uint64_t number);
// The number a tag stands for; none for a text that is not 16 digits 0-8.
std::optional<uint64_t> tag_number(std::u16string_view tag);

// The tag of zeros (and of generator data of runs made before its tag recorded its start): 16
// digits 0-8 drawn with seed.
std::u16string make_tag(uint32_t seed);

// The tag of generator data: the generator's start (its state before the run's first step) and a
// check that a tag made here carries, as one number below 9^16 in 16 digits of base 9. Runs made
// before drew their tags apart from the data; one of their tags in 431,439 passes the check by
// chance.
std::u16string generator_tag(uint32_t start);
// The start a generator tag records; none for a tag that does not pass the check.
std::optional<uint32_t> generator_tag_start(std::u16string_view tag);

// The tag of a random run: its seed (below kRandomSeedLimit) in 16 digits of base 9.
std::u16string random_tag(uint64_t seed);
// The seed a random run's tag carries; none when the text is no such tag.
std::optional<uint64_t> random_tag_seed(std::u16string_view tag);

// Where a run's randomness comes from: fixed seeds make it repeatable; without them the run seeds
// itself from the calendar time, the clock and the system's entropy.
struct RunSeeds {
    uint32_t tag = 0;  // makes the tag of zeros
    uint64_t data = 0; // the generator's first state (low 32 bits), which its tag records, or
                       // random data's seed (below kRandomSeedLimit), which is its tag
};

// The seeds of a run that one number fixes (pelmora-cli --seed): random data takes the number as
// its seed, so its tag shows it; the other types draw both seeds from it through splitmix64 (the
// same number gives generator data the same bytes as before its tag recorded the start).
RunSeeds run_seeds(uint64_t number, int32_t files_type);
// The tag of a run of `files_type` with `seeds`: random data's seed, generator data's start (with
// its check), or digits drawn with the tag seed (zeros).
std::u16string run_tag(int32_t files_type, const RunSeeds& seeds);
