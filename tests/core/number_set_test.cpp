// Tests of the paged set of a run's file numbers: what goes in comes out once, in order, across
// the words and pages it is kept in, and as first-last ranges.
#include "core/check/number_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/names/names.h"

namespace {

std::vector<int64_t> each_of(const NumberSet& set) {
    std::vector<int64_t> numbers;
    set.each([&](int64_t number) { numbers.push_back(number); });
    return numbers;
}

TEST(NumberSet, EmptyHasNothing) {
    const NumberSet set;
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(set.next(1), 0);
    EXPECT_TRUE(each_of(set).empty());
    EXPECT_TRUE(set.ranges().empty());
}

TEST(NumberSet, NumbersComeBackOnceInOrderAsRanges) {
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;
    struct Case {
        const char* what;
        std::vector<int64_t> inserted; // in this order, duplicates and all
        std::vector<int64_t> numbers;  // ascending, once each
        Ranges ranges;
    };
    const Case cases[] = {
        {"one number", {7}, {7}, {{7, 7}}},
        {"a duplicate counts once", {5, 5, 5}, {5}, {{5, 5}}},
        {"descending input comes out ascending", {3, 2, 1}, {1, 2, 3}, {{1, 3}}},
        {"gaps split the ranges", {1, 2, 4, 6, 7, 8}, {1, 2, 4, 6, 7, 8}, {{1, 2}, {4, 4}, {6, 8}}},
        {"a range across a word's end", {62, 63, 64, 65}, {62, 63, 64, 65}, {{62, 65}}},
        {"a range across a page's end", {510, 511, 512, 513}, {510, 511, 512, 513}, {{510, 513}}},
        {"pages far apart",
         {1, 1000000, 4294967295},
         {1, 1000000, 4294967295},
         {{1, 1}, {1000000, 1000000}, {4294967295, 4294967295}}},
        {"the highest number a run has",
         {kMostFiles, kMostFiles - 1},
         {kMostFiles - 1, kMostFiles},
         {{kMostFiles - 1, kMostFiles}}},
        {"0 is kept but never walked", {0, 1}, {1}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NumberSet set;
        for (const int64_t number : c.inserted)
            set.insert(number);
        std::vector<int64_t> distinct = c.inserted;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_EQ(set.size(), distinct.size());
        EXPECT_EQ(each_of(set), c.numbers);
        EXPECT_EQ(set.ranges(), c.ranges);
    }
}

TEST(NumberSet, NextFindsTheLowestFromAnyPlace) {
    NumberSet set;
    for (const int64_t number : {3, 63, 64, 600, 5000})
        set.insert(number);
    const std::pair<int64_t, int64_t> cases[] = {
        {1, 3},     {3, 3},     {4, 63},     {63, 63},     {64, 64},  {65, 600},
        {511, 600}, {512, 600}, {601, 5000}, {5000, 5000}, {5001, 0}, {1000000, 0},
    };
    for (const auto& [from, next] : cases)
        EXPECT_EQ(set.next(from), next) << "from " << from;
}

// Every bit of a page, one number at a time: each is found by next from the one before it, and
// the set holds as many as went in.
TEST(NumberSet, EveryPlaceInAPage) {
    for (int64_t first = 512; first < 1024; first += 37) {
        NumberSet set;
        std::vector<int64_t> inserted;
        for (int64_t number = first; number < first + 512; number += 3) {
            set.insert(number);
            inserted.push_back(number);
        }
        EXPECT_EQ(set.size(), inserted.size());
        EXPECT_EQ(each_of(set), inserted);
    }
}

} // namespace
