// Tests of sizes over a range: the draw, the marks in names, where the data of files of differing
// sizes lies along the run, and runs of them written by one job, several and shards, checked, and
// damaged.
#include "core/data/size_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "core/check/verify.h"
#include "core/data/file_content.h"
#include "core/data/lcg.h"
#include "core/data/random.h"
#include "core/fs/file_reader.h"
#include "core/names/names.h"
#include "core/run/run.h"
#include "core/write/run_flags.h"
#include "tests/core/check_fixtures.h"
#include "tests/core/run_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Worked out apart from this code, with Python's decimal module at 60 digits:
//   u = Decimal(fraction) / 2**64
//   int(Decimal(low) * ((Decimal(high + 1) / low).ln() * u).exp())
// The comment is the exact value's distance above the integer: none is so close to one that a
// fixed-point rounding could fall on the other side, except the one marked.
TEST(SizeDraw, LogSpreadIsTheInverseWorkedOutApart) {
    // Each row gives a range in kilobytes, the raw 64-bit fraction handed to at(), and the size
    // the exact formula gives. The rows at all zeros and all ones pin the two ends: the first must
    // return low itself, and the second must stay at high even though the formula works with high
    // + 1.
    const struct {
        uint64_t low, high, fraction, size;
    } cases[] = {
        {1, 1048575, 0x0000000000000000ULL, 1},                      // 0: the low end itself
        {1, 1048575, 0xFFFFFFFFFFFFFFFFULL, 1048575},                // 0.999999999999: never past high
        {4, 1024, 0x8000000000000000ULL, 64},                        // 0.031242374328
        {4, 1024, 0x123456789ABCDEF0ULL, 5},                         // 0.933934602901
        {1000, 2000000000, 0xFEDCBA9876543210ULL, 1875104249},       // 0.809942798115
        {1, 2147483647, 0xDEADBEEFCAFEBABEULL, 131000600},           // 0.840417588935
        {3, 5, 0xAAAAAAAAAAAAAAAAULL, 4},                            // 0.762203155905
        {7, 2147483647, 0x5555555555555555ULL, 4721},                // 0.086763067849
        {1, 2, 0xC7859FAEECC3F80CULL, 2},                            // 0.354290474375
        {1, 3, 0x4A37FA2DF2D7D40FULL, 1},                            // 0.494676522492
        {16, 17, 0xD46375DCE47682E6ULL, 17},                         // 0.642425683230
        {100, 1000000, 0x045F21DA156393D8ULL, 117},                  // 0.032482707402
        {1, 2147483647, 0x4E86C4FA978F18A7ULL, 728},                 // 0.639540367976
        {4096, 1048576, 0x611244C06C7AB5C9ULL, 33537},               // 0.338243391386
        {2147483646, 2147483647, 0x5BAB1EEC87B3D90EULL, 2147483646}, // 0.716159692067
        {5, 6000, 0xB9D8249E215B8892ULL, 859},                       // 0.740741953310
    };
    // The trace prints the fraction in decimal, so a failing row is named by its range and
    // fraction together.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + "-" + std::to_string(c.high) + " at " +
                     std::to_string(c.fraction));
        // Each row builds a fresh log draw with tag 0 and asks at() for the raw fraction, so only
        // the mapping from fraction to size is under test and no file number is involved.
        EXPECT_EQ(SizeDraw({c.low, c.high, SizeSpread::log}, 0).at(c.fraction), c.size);
    }
}

// low + (fraction × (high − low + 1) >> 64), by Python's integers.
TEST(SizeDraw, UniformSpreadTakesTheHighBitsOfTheProduct) {
    // Worked through the formula: {0, 1, 2^63} gives 2^63 × 2 >> 64 = 1; {5, 9, all ones} gives 5
    // + (just under 5 × 2^64 >> 64) = 5 + 4 = 9. Because the fraction is always below 2^64, the
    // product shifted right never reaches high − low + 1, so high is the largest result.
    const struct {
        uint64_t low, high, fraction, size;
    } cases[] = {
        {0, 1, 0x447324943126B9C3ULL, 0},     {0, 1, 0x8000000000000000ULL, 1},
        {0, 1023, 0x039A7B8871CF92E3ULL, 14}, {5, 9, 0x9EC2D776389605FEULL, 8},
        {5, 9, 0xFFFFFFFFFFFFFFFFULL, 9},     {0, 2147483647, 0xE6D30F0A747D0A2BULL, 1936295813},
    };
    // As in the log test, the draw's tag is 0 and at() is given the fraction directly.
    for (const auto& c : cases)
        EXPECT_EQ(SizeDraw({c.low, c.high, SizeSpread::uniform}, 0).at(c.fraction), c.size)
            << c.low << "-" << c.high << " at " << c.fraction;
}

// The sizes of a run are part of what its name promises: the same on every platform and with
// every compiler, now and later. These are the first files of the run `pelmora-cli -s 4K-1M
// --seed 5` made (and of the same tag with 0-64K uniform).
TEST(SizeDraw, TheTagAndTheNumberFixEverySize) {
    // tag_number reads a tag's text into a number and yields an empty optional when the text is no
    // tag. The last lines of this test show that a length of 15 is refused, and so is a 9 among
    // the digits.
    const std::optional<uint64_t> tag = tag_number(u"3734336137578042");
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(*tag, 786673248617306u);
    // The log range is 4 KB to 1 MB and the uniform one 0 to 64 KB, both drawn from the same tag.
    // The six sizes of each are fixed constants, so any change to how a draw turns a tag and
    // number into a size fails here.
    const SizeDraw log({4, 1024, SizeSpread::log}, *tag);
    const SizeDraw uniform({0, 64, SizeSpread::uniform}, *tag);
    const std::array<uint64_t, 6> log_sizes = {211, 73, 5, 31, 579, 15};
    const std::array<uint64_t, 6> uniform_sizes = {46, 34, 4, 24, 58, 15};
    // File numbers start at 1, so file n is checked against entry n − 1.
    for (uint64_t n = 1; n <= 6; ++n) {
        EXPECT_EQ(log.kilobytes(n), log_sizes[n - 1]) << "file " << n;
        EXPECT_EQ(uniform.kilobytes(n), uniform_sizes[n - 1]) << "file " << n;
    }
    // Another tag gives other sizes.
    const SizeDraw other({4, 1024, SizeSpread::log}, *tag + 1);
    int same = 0;
    for (uint64_t n = 1; n <= 100; ++n)
        same += other.kilobytes(n) == log.kilobytes(n);
    // Over 1,021 possible log sizes, chance agreement between two independent draws is rare, so
    // ten or more matches in 100 files would mean the tag hardly enters the draw.
    EXPECT_LT(same, 10);
    EXPECT_FALSE(tag_number(u"3734336137578049").has_value()) << "a 9 is no digit of a tag";
    EXPECT_FALSE(tag_number(u"373433613757804").has_value());
}

// Every size a draw gives lies within its range. Both ends are reachable: by the fractions 0 and
// all ones for every range, and also by ordinary file numbers when the range is narrow.
TEST(SizeDraw, EverySizeIsWithinTheRangeAndBothEndsAreReached) {
    // The ranges cover the edges: one-wide uniform from 0, log starting at 1 KB, the widest range
    // up to 2,147,483,647 KB in both spreads, and the top two sizes.
    const SizeRange ranges[] = {
        {0, 1, SizeSpread::uniform},      {1, 2, SizeSpread::log},
        {3, 5, SizeSpread::log},          {3, 5, SizeSpread::uniform},
        {4, 1048576, SizeSpread::log},    {0, 2147483647, SizeSpread::uniform},
        {1, 2147483647, SizeSpread::log}, {2147483646, 2147483647, SizeSpread::log},
    };
    for (const SizeRange& range : ranges) {
        SCOPED_TRACE(to_utf8(size_range_mark(range)));
        const SizeDraw draw(range, 4242);
        bool low_seen = false;
        bool high_seen = false;
        // These are 20,000 file numbers from 1. ASSERT stops at the first file out of range, and
        // the file is named in the message.
        for (uint64_t n = 1; n <= 20000; ++n) {
            const uint64_t size = draw.kilobytes(n);
            ASSERT_GE(size, range.low_kb) << "file " << n;
            ASSERT_LE(size, range.high_kb) << "file " << n;
            low_seen |= size == range.low_kb;
            high_seen |= size == range.high_kb;
        }
        // A narrow range reaches both ends within these files.
        if (range.high_kb - range.low_kb <= 2) {
            EXPECT_TRUE(low_seen);
            EXPECT_TRUE(high_seen);
        }
        // The fraction 0 maps to the low end and the largest fraction to the high end, whatever
        // the spread and width.
        EXPECT_EQ(draw.at(0), range.low_kb);
        EXPECT_EQ(draw.at(~uint64_t{0}), range.high_kb);
    }
}

// Log-uniform: as many files in each doubling of the size. 1 KB to 2^20 − 1 KB is 20 doublings
// exactly, 5,000 of 100,000 files each (a standard deviation of 69); the uniform spread, or a
// power that is off, puts far more in the top doublings. Uniform: as many per kilobyte.
TEST(SizeDraw, FilesSpreadEvenlyOverDoublingsOrKilobytes) {
    constexpr int kFiles = 100000;
    // The high end is 2^20 − 1, so bit_width of any size lies between 1 and 20. The index
    // bit_width − 1 therefore fills all 20 slots. For example, size 1 goes to slot 0, sizes 2 and
    // 3 to slot 1, and 1,048,575 to slot 19.
    const SizeDraw log({1, (uint64_t{1} << 20) - 1, SizeSpread::log}, 77);
    std::array<int, 20> doublings{};
    for (int n = 1; n <= kFiles; ++n)
        ++doublings[static_cast<size_t>(std::bit_width(log.kilobytes(static_cast<uint64_t>(n))) - 1)];
    // The tolerance of 350 is about five of the standard deviations of 69 given above.
    for (size_t d = 0; d < doublings.size(); ++d)
        EXPECT_NEAR(doublings[d], kFiles / 20, 350) << "sizes from 2^" << d << " KB";

    // Sizes 0 to 999 give 1,000 equally likely values, so dividing by 100 gives ten slots of 100
    // sizes each, about 10,000 files per slot. The tolerance of 500 is about five standard
    // deviations of that count, which is close to 95.
    const SizeDraw uniform({0, 999, SizeSpread::uniform}, 77);
    std::array<int, 10> tenths{};
    for (int n = 1; n <= kFiles; ++n)
        ++tenths[static_cast<size_t>(uniform.kilobytes(static_cast<uint64_t>(n)) / 100)];
    for (size_t t = 0; t < tenths.size(); ++t)
        EXPECT_NEAR(tenths[t], kFiles / 10, 500) << "sizes from " << t * 100 << " KB";
}

// These ranges are shared by both summer tests. They hold a narrow log range from 1, a three-size
// one, a wide one, the widest in both spreads, the top pair and a small uniform range from 0.
const SizeRange kSummedRanges[] = {
    {1, 4, SizeSpread::log},
    {3, 5, SizeSpread::log},
    {4, 1048576, SizeSpread::log},
    {1, 2147483647, SizeSpread::log},
    {2147483646, 2147483647, SizeSpread::log},
    {0, 64, SizeSpread::uniform},
    {0, 2147483647, SizeSpread::uniform},
};

// The summer's sizes are the draw's: at the ends of its buckets, around the fractions where the size
// steps up (where its estimate is least sure, at distances from one to 2^40), and anywhere.
TEST(SizeSummer, EverySizeIsTheDraws) {
    for (const SizeRange& range : kSummedRanges) {
        SCOPED_TRACE(to_utf8(size_range_mark(range)));
        const SizeDraw draw(range, 4242);
        // The summer is built from the draw and must give the very same size for every fraction;
        // the draw's at() is the reference here.
        const SizeSummer summer(draw);
        std::vector<uint64_t> fractions;
        // The top 12 bits name one of 4,096 buckets (12 + 52 = 64) and the low 52 bits run from
        // all zeros to all ones, so the first and last fraction of every bucket is asked.
        for (uint64_t bucket = 0; bucket < 4096; ++bucket)
            fractions.insert(fractions.end(), {bucket << 52, bucket << 52 | ((uint64_t{1} << 52) - 1)});
        // Up to 300 sizes, spread as the sizes are: the first fraction of each.
        const uint64_t sizes = range.high_kb - range.low_kb;
        for (uint64_t k = 1; k <= std::min<uint64_t>(sizes, 300); ++k) {
            // The targets are low + width × (k / 300)^3, at least low + 1. Cubing crowds them near
            // the low end, where the steps lie densest. Example: for 4 KB to 1 GB, k = 1 gives
            // 1,048,572 / 27,000,000, which rounds to 0, so the target becomes 5 KB; k = 300 gives
            // the high end itself.
            const uint64_t size =
                range.low_kb +
                std::max<uint64_t>(1, static_cast<uint64_t>(static_cast<double>(sizes) *
                                                            std::pow(static_cast<double>(k) / 300, 3)));
            // The search keeps at(below) < size <= at(above). It starts there because at(0) is the
            // low end, below any target, and at(all ones) is the high end. It halves until the two
            // are adjacent, so above is the first fraction whose size reaches the target.
            uint64_t below = 0;
            uint64_t above = ~uint64_t{0};
            while (above - below > 1) {
                const uint64_t middle = below + (above - below) / 2;
                (draw.at(middle) >= size ? above : below) = middle;
            }
            // The fractions asked lie at distances 0 to 2^40 − 1 at or above the step and 1 to
            // 2^40 below it. The closest of these are where the summer's estimate is least sure.
            for (int bits = 0; bits <= 40; ++bits)
                fractions.insert(fractions.end(),
                                 {above + (uint64_t{1} << bits) - 1, above - (uint64_t{1} << bits)});
        }
        // SplitMix64 from state 99 adds 200,000 fractions with no relation to buckets or steps.
        uint64_t state = 99;
        for (int i = 0; i < 200000; ++i)
            fractions.push_back(splitmix64_next(state));
        // A mismatch is counted every time. The ++wrong runs only on a mismatch, through
        // short-circuiting, and only the first five mismatches are reported one by one, which
        // bounds the output when a whole range is wrong.
        int wrong = 0;
        for (const uint64_t fraction : fractions)
            if (summer.size_at(fraction) != draw.at(fraction) && ++wrong <= 5)
                ADD_FAILURE() << "fraction " << fraction << ": " << summer.size_at(fraction)
                              << " KB, the draw " << draw.at(fraction) << " KB";
        EXPECT_EQ(wrong, 0) << "of " << fractions.size();
    }
}

// Every code path adds up what the draw gives file by file, and the same for every measure: runs of
// files that are no whole number of lanes, from the first number and up to the highest.
TEST(SizeSummer, EveryPathAddsUpTheDrawsSizes) {
    // The variants listed by size_sum_paths are joined by the entry that calls the summer's own
    // sums(), so the path a build picks is held to the same reference.
    auto paths = size_sum_paths();
    paths.push_back({"chosen", [](const SizeSummer& summer, uint64_t first, uint64_t count,
                                  SizeMeasure measure) { return summer.sums(first, count, measure); }});
    // The spans run from none at all, to one and seven files, to 4,099 (3 past 4,096). The last
    // two end exactly at file 4,294,967,295: 4,294,967,295 − 4,098 + 4,099 − 1, and 4,294,967,296
    // − 100 + 100 − 1.
    const struct {
        uint64_t first, count;
    } spans[] = {{1, 0}, {1, 1}, {1, 7}, {5, 4099}, {4294967295 - 4098, 4099}, {4294967296 - 100, 100}};
    // The measures are read as {round, shift}, as the message below prints them. {0, 0} is plain
    // kilobytes, {3, 2} is (kb + 3) >> 2, which counts 4 KB chunks rounding up, {0, 2} rounds down
    // instead, and {0, 16} counts 64 MB units.
    const SizeMeasure measures[] = {{0, 0}, {3, 2}, {0, 2}, {0, 16}};
    for (const SizeRange& range : kSummedRanges) {
        const SizeDraw draw(range, 786673248617306);
        const SizeSummer summer(draw);
        for (const auto& span : spans)
            for (const SizeMeasure measure : measures) {
                // The reference adds file by file from the draw alone, so every path is checked
                // against one slow sum for the same span and measure.
                const SizeSums expected = size_sums_reference(draw, span.first, span.count, measure);
                for (const auto& path : paths) {
                    const SizeSums sums = path.run(summer, span.first, span.count, measure);
                    EXPECT_TRUE(sums.kilobytes == expected.kilobytes && sums.measure == expected.measure)
                        << path.name << " " << to_utf8(size_range_mark(range)) << ", " << span.count
                        << " files from " << span.first << ", (kilobytes + " << measure.round << ") >> "
                        << measure.shift << ": " << sums.kilobytes << " KB, " << sums.measure << " against "
                        << expected.kilobytes << " KB, " << expected.measure;
                }
            }
    }
}

// Each range has one spelling, and that spelling parses back to an equal range. A high end that is
// a whole number of 1,024 takes the next letter, as with 1m, 3g and 1t, while 1025k and 1536k stay
// in kilobytes. A uniform spread adds the u after the s.
TEST(SizeRangeMark, OneMarkPerRangeThatReadsBack) {
    const struct {
        SizeRange range;
        const char16_t* mark;
    } cases[] = {
        {{4, 1024, SizeSpread::log}, u"_s4k-1m"},
        {{0, 64, SizeSpread::uniform}, u"_su0k-64k"},
        {{1, 1025, SizeSpread::log}, u"_s1k-1025k"},
        {{1536, 3 << 20, SizeSpread::log}, u"_s1536k-3g"},
        {{1024, 1073741824, SizeSpread::uniform}, u"_su1m-1t"},
        {{1, 2147483647, SizeSpread::log}, u"_s1k-2147483647k"},
        {{1048576, 2097152, SizeSpread::log}, u"_s1g-2g"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.mark));
        // Both directions are checked, and the range is written before it is read back, so a round
        // trip through an unequal pair cannot pass.
        EXPECT_EQ(size_range_mark(c.range), c.mark);
        const std::optional<SizeRange> back = parse_size_range_mark(c.mark);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.range);
    }
    // Only the mark as written for a range a run may have.
    for (const char16_t* refused : {u"_s4k-4k",
                                    u"_s1m-4k",
                                    u"_s0k-1m",
                                    u"_s4096k-1m",
                                    u"_s04k-1m",
                                    u"_s4k-1024k",
                                    u"_s4K-1M",
                                    u"_s4k-1mb",
                                    u"_s4k1m",
                                    u"_s-1m",
                                    u"_s4k-",
                                    u"_s4-1m",
                                    u"_sx4k-1m",
                                    u"_sl4k-1m",
                                    u"_su4k-4k",
                                    u"_s1k-2t",
                                    u"_s1k-2147483648k",
                                    u"_s1k-99999999999999999999k",
                                    u"s4k-1m",
                                    u"_s4k-1m_"})
        EXPECT_FALSE(parse_size_range_mark(refused).has_value()) << to_utf8(refused);
}

// File names carry the marks in a fixed order: the shape's c, d and u, then the size range, then
// the tree's t, then fill. Every name built here must parse back to the type, marks, number and
// tag it was made from.
TEST(SizeRangeMark, NamesCarryTheRangeBeforeTheFillMarkAndReadBack) {
    const std::u16string tag = u"0123456780123456";
    // A unit of 20 bits is 1 MiB and shows as u1m in the names below; unit 0 shows as ufile.
    const DataShape shaped{40, 30, 20};
    const struct {
        int32_t type;
        DataShape shape;
        int64_t per_folder;
        bool fill;
        SizeRange sizes;
        const char16_t* name; // of file 1 of 1,000
    } cases[] = {
        {kGeneratorData, {}, 0, false, {4, 1024, SizeSpread::log}, u"non_compressible_s4k-1m__0001_"},
        {kZeros, {}, 0, true, {0, 64, SizeSpread::uniform}, u"maximal_compressible_su0k-64k_fill__0001_"},
        {kRandomData, {}, 0, false, {1, 2, SizeSpread::log}, u"random_s1k-2k__0001_"},
        {kRandomData, shaped, 0, true, {4, 1024, SizeSpread::log}, u"random_c40_d30_u1m_s4k-1m_fill__0001_"},
        {kRandomData,
         shaped,
         100,
         true,
         {4, 1024, SizeSpread::log},
         u"random_c40_d30_u1m_s4k-1m_t100_fill__0001_"},
        {kGeneratorData,
         {},
         10,
         false,
         {1, 2147483647, SizeSpread::log},
         u"non_compressible_s1k-2147483647k_t10__0001_"},
        {kRandomData,
         {40, 30, 0},
         0,
         false,
         {4, 1024, SizeSpread::uniform},
         u"random_c40_d30_ufile_su4k-1m__0001_"},
        // Without a range the names are those runs of one size always had.
        {kGeneratorData, {}, 0, false, {7, 7, SizeSpread::uniform}, u"non_compressible__0001_"},
        {kRandomData, shaped, 100, true, {}, u"random_c40_d30_u1m_t100_fill__0001_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.name));
        // The run holds 1,000 files and this is its file 1. RunMarks gathers the shape, files per
        // folder, the fill flag and the sizes that file_name spells.
        const std::u16string name =
            file_name(c.type, 1000, 1, tag, RunMarks(c.shape, c.per_folder, c.fill, c.sizes));
        // The cases give only what comes before the tag, and file_name must end with the tag and
        // ".file".
        EXPECT_EQ(name, c.name + tag + u".file");
        const std::optional<RunFileName> parsed = parse_run_file_name(name);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->files_type, c.type);
        EXPECT_EQ(parsed->marks.shape, c.shape);
        EXPECT_EQ(parsed->marks.fill, c.fill);
        EXPECT_EQ(parsed->marks.per_folder, c.per_folder);
        // A range of one size, such as 7 KB to 7 KB, writes no mark, so it parses back as an empty
        // SizeRange and not as the range it was built with.
        EXPECT_EQ(parsed->marks.sizes, c.sizes.ranged() ? c.sizes : SizeRange{});
        EXPECT_EQ(parsed->number, 1);
        EXPECT_EQ(parsed->tag, tag);
    }
    // A name with any mark out of order, doubled, empty, or for a range a run cannot have parses
    // to nothing, so such a file is not taken for part of a run.
    for (const char16_t* refused : {
             u"non_compressible_fill_s4k-1m__001_0123456780123456.file", // the fill mark comes last
             u"non_compressible_t100_s4k-1m__001_0123456780123456.file", // so does the tree's
             u"random_s4k-1m_c40_d30__001_0123456780123456.file",        // the shape comes first
             u"non_compressible_s4k-1m_s4k-1m__001_0123456780123456.file",
             u"non_compressible_s4k-4k__001_0123456780123456.file", // one size has no mark
             u"non_compressible_s0k-1m__001_0123456780123456.file", // log-uniform from 0
             u"non_compressible_s4096k-8m__001_0123456780123456.file",
             u"non_compressible_sfill__001_0123456780123456.file",
             u"non_compressible_s__001_0123456780123456.file",
             u"random_c40_d30_s4k-1m_u1m__001_0123456780123456.file",
         })
        EXPECT_FALSE(parse_run_file_name(refused).has_value()) << to_utf8(refused);
}

// The data of a run of differing sizes lies along the run as with one size: generator data's
// sequence runs on from file to file, and shaped data's units are its files' whole units in
// order. Worked out here file by file from the sizes alone, at numbers around the layout's steps.
TEST(SizeLayout, EachFilesPlaceIsTheSumOfTheFilesBeforeIt) {
    // Sizes run from 1 to 300 KB, log-uniform. The numbers sit on both sides of the steps of 64
    // and the boundary at 1,000.
    const SizeRange range{1, 300, SizeSpread::log};
    const std::u16string tag = u"8765432108765432";
    const SizeDraw draw(range, *tag_number(tag));
    const uint32_t numbers[] = {1, 2, 63, 64, 65, 128, 129, 700, 999, 1000, 1001, 1300};

    RunContent generator;
    generator.files_type = kGeneratorData;
    // set_sizes takes the range and the tag's text. A range of more than one size makes the
    // content ranged, so each file's size comes from the draw.
    generator.set_sizes(range, tag);
    ASSERT_TRUE(generator.ranged());
    for (const uint32_t number : numbers) {
        uint64_t steps = 0;
        // The generator steps before file n are the sum of lcg_file_steps over the byte sizes of
        // files 1 to n − 1. This is the slow sum the layout must match.
        for (uint32_t k = 1; k < number; ++k)
            steps += lcg_file_steps(draw.kilobytes(k) * 1024);
        EXPECT_EQ(generator.generator_steps_before(number), steps) << "file " << number;
        EXPECT_EQ(generator.file_size(number), draw.kilobytes(number) * 1024) << "file " << number;
    }

    const struct {
        const char* what;
        DataShape shape;
        int unit_bits;
    } shapes[] = {{"4 KB units", {40, 30}, 12}, {"64 KB units", {40, 30, 16}, 16}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.what);
        RunContent shaped;
        shaped.files_type = kRandomData;
        shaped.shape = s.shape;
        shaped.random_seed = 31337;
        shaped.set_sizes(range, tag);
        for (const uint32_t number : numbers) {
            uint64_t units = 0;
            // Only whole units count toward the place of the next file: a file's bytes are shifted
            // right by the unit bits and the part unit is dropped. For example, a 300 KB file with
            // 64 KB units adds 307,200 >> 16 = 4 units.
            for (uint32_t k = 1; k < number; ++k)
                units += draw.kilobytes(k) * 1024 >> s.unit_bits;
            const uint64_t bytes = draw.kilobytes(number) * 1024;
            const size_t chunks = static_cast<size_t>((bytes + kChunkBytes - 1) / kChunkBytes);
            std::vector<uint8_t> expected(chunks * kChunkBytes);
            std::vector<uint8_t> made(chunks * kChunkBytes);
            // This constructor takes the file number, its bytes, and the units of all files before
            // it, so the expected data rests only on the sums worked out above.
            ShapedFileData(31337, s.shape, static_cast<int32_t>(number), bytes, units)
                .fill(0, expected.data(), chunks);
            // RunContent must reach the same data from its own table of sizes.
            shaped.shaped_file(number).fill(0, made.data(), chunks);
            EXPECT_TRUE(made == expected) << "file " << number;
        }
    }

    // Whole files copied: a copy has its source's size and bytes, a unique file its own.
    RunContent copies;
    copies.files_type = kRandomData;
    copies.shape = {40, 50, kDedupeUnitFile};
    copies.random_seed = 99;
    copies.set_sizes(range, tag);
    int copied = 0;
    for (uint32_t number = 1; number <= 200; ++number) {
        // With whole files as the unit, a copy takes its source file's size as well as its bytes.
        const int32_t source = shaped_source_file(99, copies.shape, static_cast<int32_t>(number));
        copied += source != static_cast<int32_t>(number);
        EXPECT_EQ(copies.file_size(number), draw.kilobytes(static_cast<uint32_t>(source)) * 1024);
    }
    // Half of 200 files is exactly 100 copies, in line with round(50 % × 200).
    EXPECT_EQ(copied, 100);
    // bytes_of_files counts both ends, so files 3 to 5 are three files.
    EXPECT_EQ(copies.bytes_of_files(3, 5), copies.file_size(3) + copies.file_size(4) + copies.file_size(5));

    // A copy of the content shares its table, and a run of one size has none.
    const RunContent copy = generator;
    // Copying the content shares its size table: the two layout pointers are equal, so the table
    // is not rebuilt.
    EXPECT_EQ(copy.layout.get(), generator.layout.get());
    RunContent one_size;
    // When low and high are equal there is only one size, so there is no range and no table. Every
    // file then has that size in bytes.
    one_size.set_sizes({9, 9, SizeSpread::log}, tag);
    EXPECT_FALSE(one_size.ranged());
    EXPECT_EQ(one_size.file_size(5), 9u * 1024);
}

// This reads the whole file as bytes. A file that cannot be opened reads as empty.
std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of a folder, by name.
std::map<std::string, std::vector<uint8_t>> folder_bytes(const fs::path& folder) {
    // Only the folder's own entries are read, not subfolders. The map is keyed by name, so two
    // folders compare equal however their entries are listed.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = read_bytes(entry.path());
    return files;
}

// One pair of seeds is used for every run here. The data seed starts the generator sequence and,
// taken modulo kRandomSeedLimit, seeds the shaped data, as the tests below rebuild it.
constexpr RunSeeds kSeeds{77, 0x5EED5};

class RangeRun : public ::testing::Test {
protected:
    // run_cancel and run_busy are shared by all runs, so each test starts with them cleared.
    void SetUp() override {
        run_cancel = false;
        run_busy = false;
    }

    // 70 files: past the table's first step of 64.
    static constexpr int32_t kCount = 70;

    // files_size stays 1 while sizes carries the range; the names and the checks below take each
    // file's size from the range. Every run must end done, and its written bytes add up in
    // written_ across calls.
    void write(const fs::path& folder, int32_t type, DataShape shape, SizeRange sizes,
               RunOptions options = {}) {
        GenerationSettings s;
        s.files_c = kCount;
        s.files_size = 1;
        s.files_type = type;
        s.shape = shape;
        s.sizes = sizes;
        s.Folder = from_utf8(folder.string());
        RunOutcome outcome;
        ASSERT_EQ(generation_run(s, fs_, kSeeds, options, &outcome), Ended::done);
        written_ += outcome.bytes_written;
    }

    // The intent passed in is an expected count and size. The test below gives one to show that a
    // ranged run ignores it.
    FolderCheck check(const fs::path& folder, RunIntent intent = {}) {
        VerifyOptions options;
        options.intent = intent;
        return verify_folder(from_utf8(folder.string()), *reader_, options);
    }

    PlatformFileSystem fs_;
    std::unique_ptr<FileReader> reader_ = make_file_reader();
    uint64_t written_ = 0;
};

struct RangeCase {
    const char* what;
    int32_t type;
    DataShape shape;
    SizeRange sizes;
};

const RangeCase kRangeCases[] = {
    {"generator data, log-uniform", kGeneratorData, {}, {1, 200, SizeSpread::log}},
    {"generator data, uniform from 0", kGeneratorData, {}, {0, 40, SizeSpread::uniform}},
    {"zeros", kZeros, {}, {1, 100, SizeSpread::uniform}},
    {"random data", kRandomData, {}, {3, 150, SizeSpread::log}},
    {"shaped, 4 KB units", kRandomData, {40, 30}, {1, 200, SizeSpread::log}},
    {"shaped, 16 KB units", kRandomData, {60, 40, 14}, {1, 200, SizeSpread::uniform}},
    {"shaped, whole files", kRandomData, {30, 50, kDedupeUnitFile}, {0, 90, SizeSpread::uniform}},
};

// Each case writes 70 files and then rebuilds every file from its number, tag and seeds alone. The
// rebuilt files must match in size, bytes and the run's total, and the check must find the run
// intact with its range.
TEST_F(RangeRun, FilesHaveTheirOwnSizesTheRunsBytesAndAreIntact) {
    for (const RangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        written_ = 0;
        write(scratch.path(), c.type, c.shape, c.sizes);
        const std::u16string tag = run_tag(c.type, kSeeds);
        const SizeDraw draw(c.sizes, *tag_number(tag));
        // One generator state serves the whole loop, and each file's expected bytes are taken from
        // it in turn, in number order.
        uint32_t generator = static_cast<uint32_t>(kSeeds.data);
        uint64_t bytes = 0;
        std::map<uint64_t, int> sizes_seen;
        std::vector<std::vector<uint8_t>> files;
        for (int32_t n = 1; n <= kCount; ++n) {
            const fs::path path = scratch.path() / fs::path(file_name(c.type, kCount, n, tag,
                                                                      RunMarks(c.shape, 0, false, c.sizes)));
            files.push_back(read_bytes(path));
            const std::vector<uint8_t>& data = files.back();
            // own is the file whose size and bytes this one carries. It is the file itself, except
            // where whole files are copied, in which case it is the source, an earlier or the same
            // number.
            int32_t own = n;
            if (c.shape.unit == kDedupeUnitFile) {
                own = shaped_source_file(kSeeds.data % kRandomSeedLimit, c.shape, n);
                if (own != n) {
                    // A copy must hold the very bytes of the earlier file it names, read back from
                    // the disk.
                    EXPECT_TRUE(data == files[static_cast<size_t>(own - 1)])
                        << "file " << n << " copies " << own;
                }
            }
            // The size written is the draw's size for the source file, times 1,024.
            ASSERT_EQ(data.size(), draw.kilobytes(static_cast<uint64_t>(own)) * 1024) << "file " << n;
            bytes += data.size();
            ++sizes_seen[data.size()];
            if (c.type == kGeneratorData) {
                // One sequence through all files, each taking whole chunks of it.
                const size_t chunks = (data.size() + kChunkBytes - 1) / kChunkBytes;
                std::vector<uint8_t> expected(chunks * kChunkBytes);
                lcg_fill_reference(generator, expected.data(), chunks);
                EXPECT_TRUE(std::equal(data.begin(), data.end(), expected.begin())) << "file " << n;
            } else if (c.type == kZeros) {
                // For zeros every byte must be 0.
                EXPECT_EQ(std::count(data.begin(), data.end(), 0), static_cast<ptrdiff_t>(data.size()));
            }
        }
        // More than 20 distinct sizes among 70 files shows that the sizes really vary.
        EXPECT_GT(sizes_seen.size(), 20u) << "sizes of their own";
        EXPECT_EQ(written_, bytes);

        const FolderCheck found = check(scratch.path());
        ASSERT_EQ(found.runs.size(), 1u);
        const RunCheck& run = found.runs[0];
        EXPECT_TRUE(run.intact()) << to_utf8(run_pattern(run));
        EXPECT_EQ(run.sizes, c.sizes);
        EXPECT_EQ(run.files_found, static_cast<uint64_t>(kCount));
        // range_intact_bytes must equal the sum of the sizes read, so it counts each file at its
        // own size.
        EXPECT_EQ(run.range_intact_bytes, bytes);
        // An intended size does not apply to a run whose sizes come from its name.
        EXPECT_TRUE(check(scratch.path(), RunIntent{kCount, 4096}).runs.at(0).intact());
    }
}

// One test per case (zeros have nothing to place), so each stays short under the sanitizers.
class RangeRunOfCase : public RangeRun, public ::testing::WithParamInterface<size_t> {};

// The same run written by one job, by three jobs, and as two shards of two jobs each must give
// byte-for-byte the same folder.
TEST_P(RangeRunOfCase, JobsAndShardsWriteTheBytesOfOneJob) {
    const RangeCase& c = kRangeCases[GetParam()];
    SCOPED_TRACE(c.what);
    ScratchFolder one;
    write(one.path(), c.type, c.shape, c.sizes);
    const auto expected = folder_bytes(one.path());
    ASSERT_EQ(expected.size(), static_cast<size_t>(kCount));

    ScratchFolder jobs;
    RunOptions several;
    several.jobs = 3;
    write(jobs.path(), c.type, c.shape, c.sizes, several);
    EXPECT_TRUE(folder_bytes(jobs.path()) == expected) << "3 jobs";

    ScratchFolder shards;
    // The upper shard is written first, so files 41 to 70 must find their place in the run without
    // files 1 to 40 on disk.
    for (const auto& [first, last] : {std::pair{41, 70}, std::pair{1, 40}}) {
        RunOptions shard;
        shard.first = first;
        shard.last = last;
        shard.jobs = 2;
        write(shards.path(), c.type, c.shape, c.sizes, shard);
    }
    EXPECT_TRUE(folder_bytes(shards.path()) == expected) << "two shards";
    // A shard is checked as a shard.
    VerifyOptions scope;
    scope.scope.first = 41;
    scope.scope.last = 70;
    ScratchFolder half;
    RunOptions upper;
    upper.first = 41;
    write(half.path(), c.type, c.shape, c.sizes, upper);
    const FolderCheck found = verify_folder(from_utf8(half.path().string()), *reader_, scope);
    ASSERT_EQ(found.runs.size(), 1u);
    EXPECT_TRUE(found.runs[0].intact());
}

// Zeros have nothing to place, so their case gets no instance of this test.
INSTANTIATE_TEST_SUITE_P(RangeRun, RangeRunOfCase, ::testing::ValuesIn([] {
                             std::vector<size_t> cases;
                             for (size_t i = 0; i < std::size(kRangeCases); ++i)
                                 if (kRangeCases[i].type != kZeros)
                                     cases.push_back(i);
                             return cases;
                         }()));

// In a folder tree each file lies in its folder at its own size; the check walks the tree.
TEST_F(RangeRun, ATreeOfFilesOfTheirOwnSizesChecksIntact) {
    const SizeRange sizes{1, 64, SizeSpread::log};
    ScratchFolder flat;
    write(flat.path(), kGeneratorData, {}, sizes);
    ScratchFolder tree;
    RunOptions options;
    options.per_folder = 16;
    options.jobs = 3;
    write(tree.path(), kGeneratorData, {}, sizes, options);
    const std::u16string tag = run_tag(kGeneratorData, kSeeds);
    for (int32_t n = 1; n <= kCount; ++n) {
        std::u16string folder;
        // append_tree_path adds the folders of file n for 16 files per folder. The name inside
        // them carries the t16 mark.
        append_tree_path(folder, n, 16, 1, u'/');
        const fs::path in_tree = tree.path() / fs::path(folder + file_name(kGeneratorData, kCount, n, tag,
                                                                           RunMarks({}, 16, false, sizes)));
        const fs::path in_flat =
            flat.path() / fs::path(file_name(kGeneratorData, kCount, n, tag, RunMarks({}, 0, false, sizes)));
        ASSERT_TRUE(read_bytes(in_tree) == read_bytes(in_flat)) << "file " << n;
    }
    const FolderCheck found = check(tree.path());
    ASSERT_EQ(found.runs.size(), 1u);
    EXPECT_TRUE(found.runs[0].intact());
    // The check reads the files per folder and the size range back from the names it finds.
    EXPECT_EQ(found.runs[0].per_folder, 16);
    EXPECT_EQ(found.runs[0].sizes, sizes);
}

// A shard past the first blocks of 65,536 files, across the end of one: each file holds the data a
// run of all of them gives it there (worked out from the plain sums of the sizes below it), and the
// shard checks intact.
TEST_F(RangeRun, AShardHighUpHoldsTheDataOfItsPlaceInTheRun) {
    // Blocks hold 65,536 files, so 131,072 is the end of the second block. Files 131,070 to
    // 131,075 lie on both sides of it, in a run of 200,000 files.
    constexpr int64_t kRunFiles = 200000;
    constexpr int64_t kFirst = 131070;
    constexpr int64_t kLast = 131075;
    const RangeCase cases[] = {
        {"generator data", kGeneratorData, {}, {1, 8, SizeSpread::log}},
        {"shaped, 4 KB units", kRandomData, {40, 30}, {1, 64, SizeSpread::log}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        GenerationSettings s;
        s.files_c = kRunFiles;
        s.files_size = 1;
        s.files_type = c.type;
        s.shape = c.shape;
        s.sizes = c.sizes;
        s.Folder = from_utf8(scratch.path().string());
        RunOptions shard;
        shard.first = kFirst;
        shard.last = kLast;
        ASSERT_EQ(generation_run(s, fs_, kSeeds, shard), Ended::done);

        const std::u16string tag = run_tag(c.type, kSeeds);
        const SizeDraw draw(c.sizes, *tag_number(tag));
        const uint64_t random_seed = kSeeds.data % kRandomSeedLimit;
        uint64_t steps = 0;
        uint64_t units = 0;
        // The loop runs over every file from 1, so that steps and units hold the plain sums below
        // each file. Only files in the shard are read and compared.
        for (int64_t n = 1; n <= kLast; ++n) {
            const uint64_t bytes = draw.kilobytes(static_cast<uint64_t>(n)) * 1024;
            if (n >= kFirst) {
                const std::vector<uint8_t> data =
                    read_bytes(scratch.path() / fs::path(file_name(c.type, kRunFiles, n, tag,
                                                                   RunMarks(c.shape, 0, false, c.sizes))));
                ASSERT_EQ(data.size(), bytes) << "file " << n;
                const size_t chunks = static_cast<size_t>((bytes + kChunkBytes - 1) / kChunkBytes);
                std::vector<uint8_t> expected(chunks * kChunkBytes);
                if (c.type == kGeneratorData) {
                    // The generator state for file n is the data seed jumped by all steps of files
                    // 1 to n − 1.
                    uint32_t state = lcg_jump(steps)(static_cast<uint32_t>(kSeeds.data));
                    lcg_fill_reference(state, expected.data(), chunks);
                } else {
                    ShapedFileData(random_seed, c.shape, static_cast<int32_t>(n), bytes, units)
                        .fill(0, expected.data(), chunks);
                }
                EXPECT_TRUE(std::equal(data.begin(), data.end(), expected.begin())) << "file " << n;
            }
            steps += lcg_file_steps(bytes);
            // The shaped case has 4 KB units, so each file adds bytes >> 12 whole units for those
            // after it.
            units += bytes >> 12;
        }
        VerifyOptions scope;
        scope.scope.first = kFirst;
        scope.scope.last = kLast;
        const FolderCheck found = verify_folder(from_utf8(scratch.path().string()), *reader_, scope);
        ASSERT_EQ(found.runs.size(), 1u);
        EXPECT_TRUE(found.runs[0].intact());
        EXPECT_EQ(found.runs[0].files_found, static_cast<uint64_t>(kLast - kFirst + 1));
    }
}

// A shard at the top of the largest run adds up the sizes of the 4,294,967,294 files below it
// first, seconds of work: a cancel then, or one set before, ends the run at once with nothing made,
// not even its folder.
TEST_F(RangeRun, ACancelWhileAShardsPlaceIsWorkedOutMakesNothing) {
    // The run is the largest there is, with only its top file asked. That needs the sizes of all
    // files below it, so the cancel lands during that work or before it starts.
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "cancel set before the run" : "cancel while the sizes are added up");
        ScratchFolder scratch;
        GenerationSettings s;
        s.files_c = 4294967295;
        s.files_type = kGeneratorData;
        s.sizes = {1, 4, SizeSpread::log};
        // The folder is two levels down. That no run folder exists afterwards shows that no level
        // was made.
        s.Folder = from_utf8((scratch.path() / "run" / "below").string());
        RunOptions top;
        top.first = top.last = s.files_c;
        run_cancel = before;
        const auto started = std::chrono::steady_clock::now();
        std::thread canceller([before] {
            if (!before) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                run_cancel = true;
            }
        });
        RunOutcome outcome;
        // A cancelled run still ends done, with no files written.
        EXPECT_EQ(generation_run(s, fs_, kSeeds, top, &outcome), Ended::done);
        const auto took = std::chrono::steady_clock::now() - started;
        canceller.join();
        // In both orders the flag is set by the end; the join makes sure the canceller has run.
        EXPECT_TRUE(run_cancel);
        EXPECT_FALSE(fs::exists(scratch.path() / "run"));
        EXPECT_EQ(outcome.files_written, 0);
        EXPECT_LT(took, std::chrono::seconds(3)) << "ended at once";
        // The flag is shared by all runs, so it is cleared for the next pass and the next test.
        run_cancel = false;
    }
}

void resize(const fs::path& path, uint64_t size) { fs::resize_file(path, size); }

// Five files are damaged in five ways. The check must report exactly these, each with the kind of
// damage and the intended size, and nothing else.
TEST_F(RangeRun, FilesOfAnotherSizeThanTheirOwnAreFound) {
    for (const RangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        write(scratch.path(), c.type, c.shape, c.sizes);
        const std::u16string tag = run_tag(c.type, kSeeds);
        RunContent content;
        content.files_type = c.type;
        content.shape = c.shape;
        content.random_seed = kSeeds.data % kRandomSeedLimit;
        content.set_sizes(c.sizes, tag);
        const auto path = [&](int32_t n) {
            return scratch.path() /
                   fs::path(file_name(c.type, kCount, n, tag, RunMarks(c.shape, 0, false, c.sizes)));
        };
        // A file cut by a kilobyte, one a kilobyte longer, one emptied, one gone, one with a byte
        // changed: the first with some bytes to lose.
        std::vector<int32_t> sized;
        // Only files of at least 2 KB are picked, so cutting 1 KB still leaves bytes and byte
        // 1,000 exists. With whole-file copies only unique files are picked, so each damaged
        // file's intended size is its own.
        for (int32_t n = 1; n <= kCount; ++n)
            if (content.file_size(static_cast<uint32_t>(n)) >= 2048 &&
                (c.shape.unit != kDedupeUnitFile || shaped_source_file(content.random_seed, c.shape, n) == n))
                sized.push_back(n);
        ASSERT_GE(sized.size(), 6u);
        const int32_t cut = sized[0], longer = sized[1], emptied = sized[2], changed = sized[3];
        // The file removed is never the run's last file.
        const int32_t gone = sized.back() == kCount ? sized[sized.size() - 2] : sized.back();
        const uint64_t cut_size = content.file_size(static_cast<uint32_t>(cut));
        // The cut file keeps its first bytes unchanged; the file after it is made longer by a
        // kilobyte of the filesystem's filling.
        resize(path(cut), cut_size - 1024);
        resize(path(longer), content.file_size(static_cast<uint32_t>(longer)) + 1024);
        resize(path(emptied), 0);
        {
            std::fstream file(path(changed), std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(1000);
            // For zeros the byte becomes 1. For other data it is the read byte XOR 0x5A, which
            // always differs from what was there.
            file.put(static_cast<char>(c.type == kZeros ? 1 : 0x5A ^ read_bytes(path(changed))[1000]));
        }
        fs::remove(path(gone));

        const FolderCheck found = check(scratch.path());
        ASSERT_EQ(found.runs.size(), 1u);
        const RunCheck& run = found.runs[0];
        EXPECT_FALSE(run.intact());
        ASSERT_EQ(run.missing.size(), 1u);
        // A missing stretch is given as its first and last number, so one removed file is the pair
        // of its number with itself.
        EXPECT_EQ(run.missing[0], std::pair(int64_t{gone}, int64_t{gone}));
        EXPECT_EQ(run.range_missing_bytes, content.file_size(static_cast<uint32_t>(gone)));
        std::map<int64_t, FileProblem> problems;
        for (const FileProblem& problem : run.problems)
            problems[problem.number] = problem;
        // The removed file counts as missing, not as a problem, so exactly the four damaged files
        // remain.
        ASSERT_EQ(problems.size(), 4u) << "the damaged files and no other";
        for (const int32_t n : {cut, longer, emptied}) {
            SCOPED_TRACE("file " + std::to_string(n));
            ASSERT_TRUE(problems.count(n));
            EXPECT_TRUE(problems[n].wrong_size);
            EXPECT_EQ(problems[n].intended_size, content.file_size(static_cast<uint32_t>(n)));
        }
        ASSERT_TRUE(problems.count(changed));
        EXPECT_FALSE(problems[changed].wrong_size);
        // The first differing byte is reported as its offset in the file.
        EXPECT_EQ(problems[changed].first_difference, 1000u);
        // The kept bytes of the cut file still match: only its size is wrong.
        EXPECT_EQ(problems[cut].first_difference, std::nullopt);
    }
}

} // namespace
