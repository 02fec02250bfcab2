// What tells a run's files from another run's beside their numbers, in a few bytes and in the order
// the check reports runs and clean lists them: the fill mark, the type, the tag and the width of
// the numbers, then random data's shape, the files per folder and the range of sizes.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "core/data/shaped.h"
#include "core/data/size_range.h"
#include "core/names/names.h"

struct RunId {
    // One number for fill, type, tag and width, ordered as they are: a tag's 16 digits 0-8 are a
    // number in base 9 (below 2^51), the width takes 4 bits, the type 2 and the fill mark 1.
    uint64_t key = 0;
    // Random data's shape in one number, ordered as the shapes are: compress, dedupe, the unit.
    uint32_t shape = 0;
    int64_t per_folder = 0;
    uint64_t low_kb = 0;
    uint64_t high_kb = 0;
    SizeSpread spread = SizeSpread::log;

    // Most runs differ in their key, which is compared first.
    auto operator<=>(const RunId&) const = default;

    bool fill() const { return (key >> 57 & 1) != 0; }
    int32_t files_type() const { return static_cast<int32_t>(key >> 55 & 3); }
    std::u16string tag() const;
    int32_t width() const { return static_cast<int32_t>(key & 15); }
    DataShape data_shape() const;
    SizeRange sizes() const { return SizeRange{low_kb, high_kb, spread}; }
    // What the run's name head says beyond its type.
    RunMarks marks() const { return RunMarks(data_shape(), per_folder, fill(), sizes()); }
};

// The run a file's name puts it in.
RunId run_id(const RunFileName& name);
