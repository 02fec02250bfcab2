// Where the files of a run of sizes over a range lie along it: the sums of the sizes of all files
// before each one, and of what the run lays out by them (generator steps, shaped units).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/data/size_range.h"

// The sizes follow from a hash of the tag and the number, so no formula adds them up: the sums are
// made when first asked for, by blocks of 65,536 files (SizeSummer's fast sums, the blocks shared
// among threads), and kept: one entry per block, at most 65,536 of them (1 MiB) for the highest
// number. Within a block, sums every 64 files are kept for the last few blocks asked about, so
// files asked for in order (as a run writes them and a check reads them) each take at most 63
// draws. Safe to ask from several threads; never changes what a file's sums are.
class SizeLayout {
public:
    SizeLayout(const SizeRange& range, uint64_t tag_value, SizeMeasure measure);

    const SizeDraw& draw() const { return draw_; }
    SizeMeasure measure() const { return measure_; }
    // The sums of files 1 to number - 1, for numbers from 1 to 2^32.
    SizeSums before(uint64_t number) const;
    // Makes the sums of the blocks below file `number` ahead, so that before() of any number up to
    // it is quick. Looks at `cancel` (which may be null) before each block it has to make, and
    // stops once it is set: false then, and nothing of the unfinished part is kept. True at once
    // when there is no block to make.
    bool prepare(uint64_t number, const std::atomic<bool>* cancel) const;

private:
    // A block's sums every 64 files, as far as they were asked for: entry j holds files 64 j of the
    // block before the one asked about.
    struct Steps {
        uint64_t block = UINT64_MAX;
        uint64_t used = 0; // when last asked, for giving the least recently used one up
        std::vector<SizeSums> sums;
    };
    static constexpr size_t kKeptSteps = 4;

    // Made on the first ask past the first 64 files, so that the many small runs a check may find
    // cost no more than their draw.
    struct Cache {
        explicit Cache(const SizeDraw& draw) : summer(draw) {}
        SizeSummer summer;
        std::vector<SizeSums> starts{SizeSums{}}; // entry b: the files before block b
        std::array<Steps, kKeptSteps> steps;
        uint64_t asks = 0;
    };

    // With mutex_ held.
    Cache& cache() const;
    bool extend(Cache& cache, uint64_t blocks, const std::atomic<bool>* cancel) const;
    SizeSums step_sums(Cache& cache, uint64_t block, uint64_t step) const;

    SizeDraw draw_;
    SizeMeasure measure_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<Cache> cache_;
};
