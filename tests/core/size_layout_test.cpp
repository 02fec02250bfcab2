// Tests of where the files of a range run lie: the sums below each file against the plain sums,
// file by file, around the blocks and steps the layout keeps, near the highest number a run has,
// from several threads at once, and a cancel while they are made.
#include "core/data/size_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kBlock = 65536;
// A run's highest number, and one past it: the sums of all its files are those below it.
constexpr uint64_t kHighest = 4294967295;
constexpr uint64_t kPastHighest = kHighest + 1;

struct LayoutCase {
    const char* what;
    uint64_t tag;
    SizeRange range;
    SizeMeasure measure;
};

const LayoutCase kCases[] = {
    {"generator chunks, log-uniform 1 KB to 300 KB", 786673248617306, {1, 300, SizeSpread::log}, {3, 2}},
    {"kilobytes, log-uniform 4 KB to 1 GB", 1, {4, 1048576, SizeSpread::log}, {0, 0}},
    {"4 KiB units, uniform 0 to 64 KB", 1853020188851840, {0, 64, SizeSpread::uniform}, {0, 2}},
    {"1 MiB units, log-uniform 1 KB to 2 TB", 424242, {1, 2147483647, SizeSpread::log}, {0, 10}},
};

bool same(const SizeSums& a, const SizeSums& b) {
    return a.kilobytes == b.kilobytes && a.measure == b.measure;
}

// The plain sums below each of `numbers` (ascending), one draw per file.
std::map<uint64_t, SizeSums> plain_sums(const LayoutCase& c, const std::vector<uint64_t>& numbers) {
    const SizeDraw draw(c.range, c.tag);
    std::map<uint64_t, SizeSums> sums;
    SizeSums below;
    uint64_t next = 1;
    for (const uint64_t number : numbers) {
        below += size_sums_reference(draw, next, number - next, c.measure);
        next = number;
        sums[number] = below;
    }
    return sums;
}

// Numbers on both sides of the steps of 64 files and of the blocks, in five blocks (more than the
// layout keeps steps of), asked in rising order, falling, and back and forth.
TEST(SizeLayout, TheSumsBelowEachFileAreThePlainSums) {
    std::vector<uint64_t> numbers = {1, 2, 64, 65, 66, 129, 1000};
    for (uint64_t block = 1; block <= 5; ++block)
        for (const uint64_t at :
             {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{65}, uint64_t{129}, kBlock / 2})
            numbers.push_back(block * kBlock + at);
    std::sort(numbers.begin(), numbers.end());
    std::vector<uint64_t> falling(numbers.rbegin(), numbers.rend());
    std::vector<uint64_t> mixed;
    for (size_t i = 0; i < numbers.size(); ++i)
        mixed.push_back(i % 2 == 0 ? numbers[i / 2] : falling[i / 2]);
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::map<uint64_t, SizeSums> expected = plain_sums(c, numbers);
        const SizeLayout layout(c.range, c.tag, c.measure);
        for (const auto* order : {&numbers, &falling, &mixed})
            for (const uint64_t number : *order) {
                const SizeSums sums = layout.before(number);
                EXPECT_TRUE(same(sums, expected.at(number)))
                    << "file " << number << ": " << sums.kilobytes << " KB, " << sums.measure << "; plain "
                    << expected.at(number).kilobytes << " KB, " << expected.at(number).measure;
            }
    }
}

// Near the highest number a run has, the sums between files are the plain sums of the files between
// them, across the last blocks and steps. Files of 1 to 4 KB each take one chunk of generator data,
// so the sums below any file count exactly the files below it: every block is added once.
TEST(SizeLayout, NearTheHighestNumberEveryFileIsAddedOnce) {
    const SizeRange range{1, 4, SizeSpread::log};
    const uint64_t tag = *tag_number(u"1234567812345678");
    const SizeMeasure chunks{3, 2};
    const SizeDraw draw(range, tag);
    const SizeLayout layout(range, tag, chunks);
    ASSERT_TRUE(layout.prepare(kPastHighest, nullptr));
    const SizeSums all = layout.before(kPastHighest);
    EXPECT_EQ(all.measure, kHighest);
    EXPECT_GT(all.kilobytes, kHighest);
    EXPECT_LT(all.kilobytes, 4 * kHighest);
    for (const uint64_t number :
         {kPastHighest, kHighest, kPastHighest - 63, kPastHighest - 64, kPastHighest - kBlock,
          kPastHighest - kBlock - 1, kPastHighest - kBlock - 100, kPastHighest - 3 * kBlock + 7}) {
        const SizeSums below = layout.before(number);
        EXPECT_EQ(below.measure, number - 1) << "file " << number;
        const SizeSums between = size_sums_reference(draw, number, kPastHighest - number, chunks);
        EXPECT_EQ(all.kilobytes - below.kilobytes, between.kilobytes) << "files " << number << " on";
    }
}

// A cancel stops the sums at the next block, set before they start or while they are made; nothing
// half made is kept, and asked again they are the plain sums. With no block to make, a cancel has
// nothing to stop.
TEST(SizeLayout, ACancelStopsTheSumsAndKeepsNothingHalfMade) {
    const LayoutCase& c = kCases[0];
    const SizeLayout layout(c.range, c.tag, c.measure);
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(layout.prepare(kBlock, &cancel)) << "the first block has nothing to add up ahead";
    EXPECT_FALSE(layout.prepare(kPastHighest, &cancel)) << "set before";

    cancel = false;
    const auto started = std::chrono::steady_clock::now();
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    EXPECT_FALSE(layout.prepare(kPastHighest, &cancel)) << "set while the sums are made";
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "stopped at once";

    cancel = false;
    const std::vector<uint64_t> numbers = {3 * kBlock + 5, 4 * kBlock + 70};
    const std::map<uint64_t, SizeSums> expected = plain_sums(c, numbers);
    EXPECT_TRUE(layout.prepare(numbers.back(), &cancel));
    for (const uint64_t number : numbers)
        EXPECT_TRUE(same(layout.before(number), expected.at(number))) << "file " << number;
}

// Several threads asking at once, as a run's jobs and a check's readers do, each in its own order.
TEST(SizeLayout, ThreadsAskingAtOnceGetThePlainSums) {
    const LayoutCase& c = kCases[1];
    std::vector<uint64_t> numbers;
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i)
        numbers.push_back(1 + random() % (6 * kBlock));
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const std::map<uint64_t, SizeSums> expected = plain_sums(c, numbers);
    const SizeLayout layout(c.range, c.tag, c.measure);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::vector<uint64_t> mine = numbers;
            std::shuffle(mine.begin(), mine.end(), std::mt19937_64(t));
            for (const uint64_t number : mine)
                wrong += same(layout.before(number), expected.at(number)) ? 0 : 1;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
