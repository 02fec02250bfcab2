// Tests of reading a run's options from texts (core/run/run_choice.h), and of the line that names those
// not the defaults (words/run_choice_words.h).
#include "core/run/run_choice.h"

#include <gtest/gtest.h>

#include "core/base/text.h"
#include "core/data/file_type.h"
#include "core/lang/catalogue.h"
#include "tests/core/shared_state.h"
#include "words/run_choice_words.h"

namespace {

// Every test here starts with the text catalogue unpacked and language_index at 1, the language
// whose texts the expected English strings use. A test may still change language_index, as the
// summary test does for each case.
class RunChoiceTest : public SharedState {
protected:
    void SetUp() override {
        SharedState::SetUp();
        ASSERT_TRUE(unpack_catalogue());
        language_index = 1;
    }
};

// Each case gives the seed, compress, dedupe and jobs texts, and sometimes a dedupe unit text,
// with the field read_run_choice must name as the first bad one; none means every text was read.
// The bounds are tried on both sides: seed 1125899906842623 passes and 1125899906842624 fails,
// compress 1..100, dedupe 0..99, jobs 1..64. A blank seed is accepted but a blank compress or unit
// text is not. The last case has both jobs 0 and a bad unit, and expects the unit, so the unit is
// checked before jobs.
TEST_F(RunChoiceTest, EveryNumberIsReadWithinItsRangeAndTheFirstBadOneIsNamed) {
    const struct {
        RunChoiceTexts texts;
        RunChoiceField bad;
    } cases[] = {
        {{u"", u"100", u"0", u"1"}, RunChoiceField::none},
        {{u" 7 ", u"40", u"30", u"4"}, RunChoiceField::none},
        {{u"0", u"1", u"99", u"64"}, RunChoiceField::none},
        {{u"1125899906842623", u"100", u"0", u"1"}, RunChoiceField::none},
        {{u"1125899906842624", u"100", u"0", u"1"}, RunChoiceField::seed},
        {{u"-1", u"100", u"0", u"1"}, RunChoiceField::seed},
        {{u"7x", u"100", u"0", u"1"}, RunChoiceField::seed},
        {{u"", u"0", u"0", u"1"}, RunChoiceField::compress},
        {{u"", u"101", u"0", u"1"}, RunChoiceField::compress},
        {{u"", u"", u"0", u"1"}, RunChoiceField::compress},
        {{u"", u"50", u"100", u"1"}, RunChoiceField::dedupe},
        {{u"", u"50", u"-1", u"1"}, RunChoiceField::dedupe},
        {{u"", u"50", u"10", u"0"}, RunChoiceField::jobs},
        {{u"", u"50", u"10", u"65"}, RunChoiceField::jobs},
        {{u"x", u"0", u"100", u"0"}, RunChoiceField::seed}, // the first of several
        {{u"", u"50", u"10", u"1", u" 1m "}, RunChoiceField::none},
        {{u"", u"50", u"10", u"1", u"file"}, RunChoiceField::none},
        {{u"", u"50", u"10", u"1", u"3K"}, RunChoiceField::dedupe_unit},
        {{u"", u"50", u"10", u"1", u"128M"}, RunChoiceField::dedupe_unit},
        {{u"", u"50", u"10", u"1", u""}, RunChoiceField::dedupe_unit},
        {{u"", u"50", u"10", u"0", u"x"}, RunChoiceField::dedupe_unit}, // before jobs, as in the dialog
    };
    // The five texts are joined with bars, so a failure shows which case it came from.
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.texts.seed + u"|" + c.texts.compress + u"|" + c.texts.dedupe + u"|" +
                             c.texts.jobs + u"|" + c.texts.dedupe_unit));
        RunChoice choice;
        EXPECT_EQ(read_run_choice(c.texts, choice), c.bad);
    }
    // One RunChoice is reused across the reads below, so each read must set what it reads rather
    // than rely on a fresh object.
    RunChoice choice;
    ASSERT_EQ(read_run_choice({u" 7 ", u"40", u"30", u"4"}, choice), RunChoiceField::none);
    EXPECT_EQ(choice.seed, 7u);
    EXPECT_EQ(choice.shape, (DataShape{40, 30}));
    // With the unit text 16M the shape gains a third value of 24, and the read above without a
    // unit text compares equal to the two-value shape {40, 30}.
    ASSERT_EQ(read_run_choice({u"", u"40", u"30", u"4", u"16M"}, choice), RunChoiceField::none);
    EXPECT_EQ(choice.shape, (DataShape{40, 30, 24}));
    ASSERT_EQ(read_run_choice({u"", u"40", u"30", u"4", u"file"}, choice), RunChoiceField::none);
    EXPECT_EQ(choice.shape.unit, kDedupeUnitFile);
    EXPECT_EQ(choice.jobs, 4);
    // The blank seed must clear the 7 read earlier into the same choice, so a blank text resets
    // the field rather than leaving its old value.
    ASSERT_EQ(read_run_choice({u"", u"100", u"0", u"1"}, choice), RunChoiceField::none);
    EXPECT_FALSE(choice.seed) << "a blank seed is none, also after a number was read";
}

// Pins the dialog's limits: seed up to 1125899906842623, compress from 1 to 100, dedupe up to 99
// and jobs up to 64.
TEST_F(RunChoiceTest, TheRangesAreTheCommandLines) {
    EXPECT_EQ(range_of(RunChoiceField::seed).high, 1125899906842623);
    EXPECT_EQ(range_of(RunChoiceField::compress).low, 1);
    EXPECT_EQ(range_of(RunChoiceField::compress).high, 100);
    EXPECT_EQ(range_of(RunChoiceField::dedupe).high, 99);
    EXPECT_EQ(range_of(RunChoiceField::jobs).high, 64);
}

// The rows in the order the fields are read: each field once, with the settings file's key, its
// range and label, and whether it shapes random data.
TEST_F(RunChoiceTest, ARowPerFieldInTheOrderTheyAreRead) {
    const struct {
        RunChoiceField field;
        std::u16string key;
        std::optional<NumberRange> range;
        TextId label;
        bool shape;
    } expected[] = {
        {RunChoiceField::seed, u"seed", kSeedRange, kTextSeed, false},
        {RunChoiceField::compress, u"compress", kCompressRange, kTextCompressibleTo, true},
        {RunChoiceField::dedupe, u"dedupe", kDedupeRange, kTextDuplicateBlocks, true},
        {RunChoiceField::dedupe_unit, u"dedupe_unit", std::nullopt, kTextDuplicateUnit, true},
        {RunChoiceField::jobs, u"jobs", kJobsRange, kTextJobs, false},
    };
    // The table must have exactly one row per expected field, in this order. Comparing addresses
    // at the end of the loop proves that run_choice_row returns a reference into this same table
    // and not a copy.
    const std::span<const RunChoiceRow> rows = run_choice_rows();
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(to_utf8(expected[i].key));
        EXPECT_EQ(rows[i].field, expected[i].field);
        EXPECT_EQ(rows[i].key, expected[i].key);
        EXPECT_EQ(rows[i].range.has_value(), expected[i].range.has_value());
        // Bounds are compared only when both sides have a range. The has_value check above already
        // catches a mismatch, and dedupe_unit, which has no range, skips this block.
        if (rows[i].range && expected[i].range) {
            EXPECT_EQ(rows[i].range->low, expected[i].range->low);
            EXPECT_EQ(rows[i].range->high, expected[i].range->high);
        }
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].shape, expected[i].shape);
        EXPECT_EQ(&run_choice_row(expected[i].field), &rows[i]);
        // Its text is the one the field is read from: a bad one there names this field.
        RunChoiceTexts texts;
        (texts.*rows[i].text).assign(1, u'x');
        RunChoice choice;
        EXPECT_EQ(read_run_choice(texts, choice), expected[i].field);
    }
}

// The line names only what differs from RunChoice{}, so the default choice gives an empty line.
// The percentages appear only for kRandomData; kGeneratorData and kZeros keep only the seed, jobs,
// direct, fill and sync parts. A unit of 20 reads as 1 MB blocks, and kDedupeUnitFile reads as
// duplicate files.
TEST_F(RunChoiceTest, TheLineNamesWhatIsNotTheDefault) {
    RunChoice shaped;
    shaped.shape = {40, 30};
    shaped.seed = 7;
    shaped.jobs = 4;
    shaped.direct = true;
    RunChoice blocks = shaped;
    blocks.shape.unit = 20;
    RunChoice files = shaped;
    files.shape.unit = kDedupeUnitFile;
    RunChoice unit_alone = RunChoice{};
    unit_alone.shape.unit = 20; // without copies the unit changes nothing, and is not named
    RunChoice all = shaped;
    all.fill = true;
    all.sync = true;
    const struct {
        RunChoice choice;
        int32_t type;
        int32_t language;
        std::u16string line;
    } cases[] = {
        {RunChoice{}, kRandomData, 1, u""},
        {shaped, kRandomData, 1, u"40 % compressible, 30 % duplicates, seed 7, 4 jobs, past the cache"},
        {shaped, kGeneratorData, 1, u"seed 7, 4 jobs, past the cache"},
        {blocks, kRandomData, 1,
         u"40 % compressible, 30 % duplicates in 1 MB blocks, seed 7, 4 jobs, past the cache"},
        {files, kRandomData, 1, u"40 % compressible, 30 % duplicate files, seed 7, 4 jobs, past the cache"},
        {files, kZeros, 1, u"seed 7, 4 jobs, past the cache"},
        {unit_alone, kRandomData, 1, u""},
        {blocks, kRandomData, 0,
         u"auf 40 % komprimierbar, 30 % Duplikate in Blöcken von 1 MB, Startwert 7, 4 Jobs, am Cache vorbei"},
        {all, kZeros, 1, u"seed 7, 4 jobs, past the cache, until the disk is full, flush each file"},
        {shaped, kRandomData, 0,
         u"auf 40 % komprimierbar, 30 % Duplikate, Startwert 7, 4 Jobs, am Cache vorbei"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.line));
        // language_index is set for each case, and language 0 gives the German line, so the
        // summary has to look its words up on every call.
        language_index = c.language;
        EXPECT_EQ(run_choice_summary(c.choice, c.type), c.line);
    }
}

} // namespace
