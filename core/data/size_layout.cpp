// Sums of a range run's sizes below each file: blocks made once and kept, steps within a block.
#include "core/data/size_layout.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace {

constexpr int kBlockBits = 16;
constexpr uint64_t kBlockFiles = uint64_t{1} << kBlockBits;
constexpr int kStepBits = 6;
constexpr uint64_t kStepFiles = uint64_t{1} << kStepBits;
// Threads that share a long run of blocks; a few blocks are done quicker by one.
constexpr unsigned kMostThreads = 16;
constexpr uint64_t kBlocksPerThread = 8;

// The first file of block b.
uint64_t block_start(uint64_t block) { return (block << kBlockBits) + 1; }

} // namespace

SizeLayout::SizeLayout(const SizeRange& range, uint64_t tag_value, SizeMeasure measure)
    : draw_(range, tag_value), measure_(measure) {}

SizeLayout::Cache& SizeLayout::cache() const {
    if (!cache_)
        cache_ = std::make_unique<Cache>(draw_);
    return *cache_;
}

bool SizeLayout::extend(Cache& cache, uint64_t blocks, const std::atomic<bool>* cancel) const {
    // starts[0] is the zero sum before block 0, so starts holds one entry more than the blocks
    // already made.
    const uint64_t known = cache.starts.size() - 1;
    if (blocks <= known)
        return true;
    const uint64_t missing = blocks - known;
    // Each missing block's sums go to its own slot by index, so the order in which threads finish
    // does not matter; the running totals are added only after all threads join.
    std::vector<SizeSums> sums(static_cast<size_t>(missing));
    std::atomic<uint64_t> next{0};
    std::atomic<bool> stopped{false};
    const auto work = [&] {
        // fetch_add gives each block index to exactly one thread.
        for (uint64_t i = next.fetch_add(1); i < missing; i = next.fetch_add(1)) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                stopped = true;
                return;
            }
            sums[static_cast<size_t>(i)] = cache.summer.sums(block_start(known + i), kBlockFiles, measure_);
        }
    };
    // One thread per eight missing blocks, counting the caller, up to the clamped hardware count.
    // A hardware count of 0 is clamped to 1, which means no helpers. Example: 12 missing blocks on
    // 8 threads gives min(7, 1) = 1 helper.
    const auto helpers_wanted = static_cast<unsigned>(std::min<uint64_t>(
        std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads) - 1, missing / kBlocksPerThread));
    std::vector<std::thread> helpers;
    for (unsigned t = 0; t < helpers_wanted; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads make the same sums
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    // Returning before the append leaves starts exactly as it was, so a cancelled call keeps
    // nothing.
    if (stopped)
        return false;
    cache.starts.reserve(static_cast<size_t>(blocks + 1));
    for (const SizeSums& block : sums)
        cache.starts.push_back(cache.starts.back() + block);
    return true;
}

SizeSums SizeLayout::step_sums(Cache& cache, uint64_t block, uint64_t step) const {
    Steps* steps = nullptr;
    for (Steps& kept : cache.steps)
        if (kept.block == block)
            steps = &kept;
    // The slot with the lowest used is taken over. Slots never used have used 0, so they are taken
    // first.
    if (steps == nullptr) {
        steps = &*std::min_element(cache.steps.begin(), cache.steps.end(),
                                   [](const Steps& a, const Steps& b) { return a.used < b.used; });
        steps->block = block;
        steps->sums.assign(1, SizeSums{});
    }
    // asks only grows, so used orders the slots by their last ask.
    steps->used = ++cache.asks;
    while (steps->sums.size() <= step) {
        // Entry j covers the block's first 64 j files, so the next step starts 64 (size - 1) files
        // into the block.
        const uint64_t first = block_start(block) + (steps->sums.size() - 1) * kStepFiles;
        steps->sums.push_back(steps->sums.back() + cache.summer.sums(first, kStepFiles, measure_));
    }
    return steps->sums[static_cast<size_t>(step)];
}

SizeSums SizeLayout::before(uint64_t number) const {
    const uint64_t files = number - 1;
    // The first files of a run: their draws are quicker than anything kept.
    if (files < kStepFiles)
        return size_sums_reference(draw_, 1, files, measure_);
    // Example: number 70000 gives files 69999, so block 1, within 4463, step 69. The rest is the
    // 47 files from 65537 + 4416 = 69953 to 69999.
    const uint64_t block = files >> kBlockBits;
    const uint64_t within = files & (kBlockFiles - 1);
    const uint64_t step = within >> kStepBits;
    std::lock_guard lock(mutex_);
    Cache& kept = cache();
    // With no cancel, extend always finishes, so starts[block] exists afterwards.
    extend(kept, block, nullptr);
    SizeSums sums = kept.starts[static_cast<size_t>(block)];
    if (step > 0)
        sums += step_sums(kept, block, step);
    return sums +
           kept.summer.sums(block_start(block) + step * kStepFiles, within & (kStepFiles - 1), measure_);
}

bool SizeLayout::prepare(uint64_t number, const std::atomic<bool>* cancel) const {
    const uint64_t files = number - 1;
    // Files below the first block end need only starts[0], which is always there.
    if (files < kBlockFiles)
        return true;
    std::lock_guard lock(mutex_);
    return extend(cache(), files >> kBlockBits, cancel);
}
