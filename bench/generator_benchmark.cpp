// Bytes per second of generator data and of random data into a buffer that stays in the
// processor's cache, and files per second of a range run's sizes added up.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/data/lcg.h"
#include "core/data/random.h"
#include "core/data/size_range.h"

// Times lcg_fill over a buffer of state.range(0) chunks of kChunkBytes each, with x seeded at
// 12345 before the loop and handed to every call, so the buffer is sized once and only the fill is
// timed.
static void generator_fill(benchmark::State& state) {
    const auto chunks = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> buffer(chunks * kChunkBytes);
    uint32_t x = 12345;
    for (auto _ : state) {
        lcg_fill(x, buffer.data(), chunks);
        // DoNotOptimize and ClobberMemory make the filled buffer count as read, so the compiler
        // cannot drop the fill as a write nobody uses.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // The throughput is iterations times the buffer's bytes: with Arg(64), each iteration counts
    // 64 * kChunkBytes bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(generator_fill)->Arg(1)->Arg(64)->Arg(256);

// The reference fill at a fixed 64 chunks, the same size as generator_fill's Arg(64), so the two
// rates compare directly.
static void generator_reference(benchmark::State& state) {
    std::vector<uint8_t> buffer(64 * kChunkBytes);
    uint32_t x = 12345;
    for (auto _ : state) {
        lcg_fill_reference(x, buffer.data(), 64);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(generator_reference);

// The same measure as generator_fill, for random_fill with lanes made once from
// random_lanes(12345, 1, 0) and reused by every iteration.
static void random_fill(benchmark::State& state) {
    const auto chunks = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> buffer(chunks * kChunkBytes);
    RandomLanes lanes = random_lanes(12345, 1, 0);
    for (auto _ : state) {
        random_fill(lanes, buffer.data(), chunks);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(random_fill)->Arg(1)->Arg(64)->Arg(256);

static void random_fill_paths(benchmark::State& state) {
    // at() throws for an index past the end; the DenseRange below registers only indices 0 to
    // size() - 1.
    const auto path = random_fill_paths().at(static_cast<size_t>(state.range(0)));
    // The label carries the path's name, since the benchmark's own name shows only its index.
    state.SetLabel(path.name);
    std::vector<uint8_t> buffer(64 * kChunkBytes);
    RandomLanes lanes = random_lanes(12345, 1, 0);
    for (auto _ : state) {
        path.run(lanes, buffer.data(), 64);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(random_fill_paths)->DenseRange(0, static_cast<int64_t>(random_fill_paths().size()) - 1);

// A block of 65,536 files' sizes, as a range run's layout adds them up: the draw one file at a
// time, then each code path of the summer. Argument 0 for -s 4K-1M, 1 for --size-spread uniform.
static void size_sums(benchmark::State& state) {
    const bool uniform = state.range(1) != 0;
    const SizeDraw draw({4, 1024 * 1024, uniform ? SizeSpread::uniform : SizeSpread::log}, 786673248617306);
    const SizeSummer summer(draw);
    // The summer's paths get a "draw" entry put in front, which sums by drawing each file's size
    // through size_sums_reference, so range(0) 0 is the draw and 1 to n are the summer's paths.
    auto paths = size_sum_paths();
    paths.insert(paths.begin(),
                 {"draw", [](const SizeSummer& of, uint64_t from, uint64_t count, SizeMeasure measure) {
                      return size_sums_reference(of.draw(), from, count, measure);
                  }});
    const auto path = paths.at(static_cast<size_t>(state.range(0)));
    state.SetLabel(std::string(path.name) + (uniform ? ", uniform" : ", log-uniform"));
    constexpr uint64_t kFiles = 65536;
    // first moves on by kFiles each iteration, so the blocks cover files 1, 65537, 131073 and on,
    // and no block is summed twice.
    uint64_t first = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path.run(summer, first, kFiles, {3, 2}));
        first += kFiles;
    }
    // The rate is in files: each iteration counts 65,536 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFiles));
}
// The dense range runs from 0 to size() inclusive, one index more than size_sum_paths() has, which
// is the "draw" entry added in front; each index is crossed with both spreads, 0 and 1.
BENCHMARK(size_sums)->ArgsProduct(
    {benchmark::CreateDenseRange(0, static_cast<int64_t>(size_sum_paths().size()), 1), {0, 1}});

BENCHMARK_MAIN();
