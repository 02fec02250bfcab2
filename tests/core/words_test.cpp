// Tests of the product's words (words/): the lines both front ends make of a progress report's
// figures and of a run's ending, from reports built here so that no clock is read.
#include <gtest/gtest.h>

#include <optional>

#include "core/base/text.h"
#include "core/lang/catalogue.h"
#include "core/lang/text_ids.h"
#include "tests/core/shared_state.h"
#include "words/progress_words.h"
#include "words/run_words.h"

namespace {

// Every test of this fixture first does SharedState's own setup and then unpacks the text
// catalogue. Because the unpacking is asserted inside SetUp, a failed unpack stops the test before
// any words are compared against a catalogue that is not there.
class Words : public SharedState {
protected:
    void SetUp() override {
        SharedState::SetUp();
        ASSERT_TRUE(unpack_catalogue());
    }
};

// The parameters follow the order of the fields they fill: figures, finished, percent, done,
// total, speed, elapsed, remaining. This lets each case below state a whole report in one row; for
// example, "running" reads as 42.5 %, 1.25 GiB done of 2.5 GiB at 32 MiB a second, 40 s elapsed
// and 54 s left.
ProgressReport report(bool figures, bool finished, double percent, double done, double total, double speed,
                      double elapsed, double remaining) {
    ProgressReport r;
    r.figures = figures;
    r.finished = finished;
    r.percent = percent;
    r.done = done;
    r.total = total;
    r.speed = speed;
    r.elapsed = elapsed;
    r.remaining = remaining;
    return r;
}

// Sizes are counted in units of 1024, so 1.25 * 1073741824 bytes shows as "1.25 GB" and 32 *
// 1048576 shows as "32.00 MB". Below 1024 bytes a size stays whole, as "512 Byte" and "100 Byte".
// Times keep minutes without carrying into hours: 7200 s shows as "120 min., 0 sec." and 1000 s as
// "16 min., 40 sec.". A percent of 0.03 shows as "0.0 %".
TEST_F(Words, ProgressLinesFromTheFigures) {
    const double gib = 1073741824.0;
    const struct {
        const char* name;
        ProgressReport report;
        std::optional<ProgressLines> expected;
    } cases[] = {
        {"running", report(true, false, 42.5, 1.25 * gib, 2.5 * gib, 32.0 * 1048576.0, 40, 54),
         ProgressLines{u"Status :[42.5 %]  ||  \u00D8 32.00 MB / sec.  || 1.25 GB at 2.50 GB ",
                       u"Remaining: 54 sec.  ||  Elapsed: 40 sec."}},
        {"running, over a minute", report(true, false, 0.03, 512, 2 * 1048576.0, 100, 125, 7200),
         ProgressLines{u"Status :[0.0 %]  ||  \u00D8 100 Byte / sec.  || 512 Byte at 2.00 MB ",
                       u"Remaining: 120 min., 0 sec..  ||  Elapsed: 2 min., 5 sec.."}},
        {"no figures yet", report(false, false, 0.01, 1, 10000, 1, 3, 0), std::nullopt},
        {"finished", report(true, true, 100, 3 * gib, 3 * gib, 3.07 * 1048576.0, 1000, 0),
         ProgressLines{u"Finished   :||  \u00D8 3.07 MB / sec.  || Total time: 16 min., 40 sec..", u""}},
        {"finished without figures", report(false, true, 0, 0, 0, 0, 125, 0),
         ProgressLines{u"Finished   :||  \u00D8 0 Byte / sec.  || Total time: 2 min., 5 sec..", u""}},
    };
    for (const auto& c : cases) {
        const std::optional<ProgressLines> lines = progress_lines(c.report);
        // Presence is asserted rather than expected, so a case whose lines differ in presence ends
        // the test here, before c.expected is dereferenced.
        ASSERT_EQ(lines.has_value(), c.expected.has_value()) << c.name;
        if (!lines)
            continue;
        EXPECT_EQ(lines->upper, c.expected->upper) << c.name << ": " << to_utf8(lines->upper);
        EXPECT_EQ(lines->lower, c.expected->lower) << c.name << ": " << to_utf8(lines->lower);
    }
}

// The rate stays empty, even with files_per_second set, until the report says its run counts
// files. It is then shown without decimals: 812.4 becomes "812", followed by the column's word for
// files.
TEST_F(Words, FileRateOnlyForARunThatCountsFiles) {
    ProgressReport r = report(true, false, 50, 1, 2, 1, 1, 1);
    r.files_per_second = 812.4;
    EXPECT_EQ(file_rate_text(r), u"");
    r.counts_files = true;
    EXPECT_EQ(file_rate_text(r), u"812 " + text(kTextColumnFiles) + u" / sec.");
}

// The first field of the brace list selects a cancelled ending. A cancelled ending gives
// "Canceled" above and nothing below, whatever count and size it carries.
TEST_F(Words, RunEndingsAndTheRunsButton) {
    const EndedLines cancelled = ended_lines({true, 5, 4096});
    ASSERT_TRUE(cancelled.upper.has_value());
    EXPECT_EQ(*cancelled.upper, u"Canceled");
    EXPECT_EQ(cancelled.lower, u"");
    EXPECT_EQ(cancelled_line(), u"Canceled");

    // A full disk keeps the final summary above and tells below how much fit.
    const EndedLines full = ended_lines({false, 7, 1536});
    // An empty upper line leaves the shown summary in place. The lower line fills the count and
    // size into the text: 1536 bytes is 1.5 * 1024, hence "1.50 KB".
    EXPECT_FALSE(full.upper.has_value());
    EXPECT_EQ(full.lower, fill_placeholders(text(kTextDiskFullFit), {u"7", u"1.50 KB"}));
    EXPECT_NE(full.lower.find(u"7"), std::u16string::npos) << to_utf8(full.lower);
    EXPECT_NE(full.lower.find(u"1.50 KB"), std::u16string::npos) << to_utf8(full.lower);

    // The caption flips with the argument, which is true when idle: "Start" when idle, the Cancel
    // text while busy. The check that the two differ guards a language whose two words might
    // coincide.
    EXPECT_EQ(start_button_text(true), u"Start");
    EXPECT_EQ(start_button_text(false), text(kTextCancel));
    EXPECT_NE(start_button_text(false), start_button_text(true));
    EXPECT_EQ(cancel_question(), u"Do you want to cancel the current operation? ");
}

} // namespace
