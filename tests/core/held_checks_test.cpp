// Tests of judged runs held packed: every field comes back as it went in, in order, and the bytes
// held stay within their most.
#include "core/check/held_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A run with every field away from its default, and numbers at the ends of their ranges.
RunCheck every_field_set() {
    RunCheck run;
    run.files_type = kRandomData;
    run.shape = DataShape{40, 30, 9};
    run.tag = u"8888888888888888";
    run.width = 10;
    run.fill = true;
    run.per_folder = 1000;
    run.depth = 3;
    run.last_file_bytes = UINT64_MAX - 1;
    // The last range ends at 4294967295, the largest unsigned 32-bit number, as plain's number and
    // expected_count do below.
    run.found = {{1, 3}, {7, 7}, {4294967290, 4294967295}};
    run.files_found = 10;
    // 2147483647 KiB is a byte count well past 32 bits.
    run.file_bytes = uint64_t{2147483647} * 1024;
    run.whole_kilobytes = false;
    run.seed_known = false;
    run.size_known = false;
    run.start_in_tag = true;
    run.missing = {{4, 6}, {8, 4294967289}};
    run.count_from_width = 1000000000;
    FileProblem cut;
    cut.number = 4;
    // cut sets every field of a problem, while plain keeps only number and name. The copies made
    // of plain below then differ from it in one field each, so each field is tested on its own.
    cut.name = u"random_c40_d30_u1m_t1000_fill__0000000004_8888888888888888.file.partial";
    cut.size = 12345;
    cut.kind = FileProblem::Kind::misplaced_partial;
    cut.wrong_size = true;
    cut.intended_size = 65536;
    cut.first_difference = 0;
    cut.reason = "its size changed from 1 to 2 bytes while it was checked";
    cut.folders = u"000/001/";
    FileProblem plain;
    plain.number = 4294967295;
    plain.name = u"r\u00e9sum\u00e9";
    FileProblem at_top = plain;
    at_top.kind = FileProblem::Kind::misplaced;
    // The highest offset a file can differ at, and every kind.
    FileProblem farthest = plain;
    farthest.first_difference = UINT64_MAX;
    run.problems = {cut, plain, at_top, farthest};
    // One problem of each of the six kinds, each with a reason, is added after the four problems
    // above.
    for (const FileProblem::Kind kind :
         {FileProblem::Kind::damaged, FileProblem::Kind::unreadable, FileProblem::Kind::changed,
          FileProblem::Kind::partial, FileProblem::Kind::misplaced, FileProblem::Kind::misplaced_partial}) {
        FileProblem of_kind = plain;
        of_kind.kind = kind;
        of_kind.reason = "Input/output error";
        run.problems.push_back(of_kind);
    }
    run.unlisted = {1, 2, 3, 4, 5, 6, 7, {{1001, 1002}, {3000, 3000}}};
    run.expected_count = 4294967295;
    run.past_intended_count = 12;
    run.width_fits_count = false;
    run.size_given = true;
    run.sizes = SizeRange{0, 1048576, SizeSpread::uniform};
    run.range_intact_bytes = 1;
    run.range_missing_bytes = UINT64_MAX;
    return run;
}

std::vector<RunCheck> handed_over(HeldChecks& held) {
    std::vector<RunCheck> runs;
    // The lambda moves each run it is given into the vector, so the test can compare order and
    // content with what was held.
    held.hand_over([&](RunCheck&& run) { runs.push_back(std::move(run)); });
    return runs;
}

TEST(HeldChecks, EveryFieldComesBackInOrder) {
    RunCheck other_tag = every_field_set();
    other_tag.tag = u"not a tag \u00fc"; // held as text
    RunCheck negative;                   // numbers a run never has still come back
    negative.count_from_width = -1;
    negative.per_folder = INT64_MIN;
    negative.found = {{INT64_MAX, INT64_MAX}, {-5, 3}};
    // The default run sits between full ones, so a run with nothing set is also held and handed
    // back in its place.
    const std::vector<RunCheck> runs = {every_field_set(), RunCheck{}, other_tag, negative};
    HeldChecks held(size_t{1} << 20);
    for (const RunCheck& run : runs)
        ASSERT_TRUE(held.hold(run));
    EXPECT_GT(held.bytes(), 0u);
    const std::vector<RunCheck> back = handed_over(held);
    ASSERT_EQ(back.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(back[i] == runs[i]);
    }
    // After hand_over nothing is left: bytes drop to zero and a second hand_over gives no runs.
    EXPECT_EQ(held.bytes(), 0u);
    EXPECT_TRUE(handed_over(held).empty()) << "a run is handed over once";
}

TEST(HeldChecks, AWholeRunTakesAFewDozenBytesAndNoMoreThanTheMostAreHeld) {
    RunCheck whole;
    whole.files_type = kZeros;
    whole.tag = u"0123456780123456";
    whole.width = 3;
    whole.found = {{1, 1}};
    whole.files_found = 1;
    HeldChecks one(1024);
    ASSERT_TRUE(one.hold(whole));
    EXPECT_LE(one.bytes(), 40u);

    const size_t each = one.bytes();
    // For example, if one run takes each = 30 bytes, the most is 90 + 15 = 105. Three runs take
    // 90, and a fourth would make 120, so hold refuses it and 90 stay held.
    HeldChecks held(each * 3 + each / 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(held.hold(whole)) << i;
    EXPECT_FALSE(held.hold(whole)) << "a fourth would take the bytes past the most";
    EXPECT_EQ(held.bytes(), each * 3);
    EXPECT_EQ(handed_over(held).size(), 3u);
    // Pieces of about 1 MiB: runs held across their borders come back whole.
    HeldChecks many(size_t{8} << 20);
    RunCheck large = every_field_set();
    // Appending 999 copies of cut makes the large run many times the size of whole, so runs cross
    // the borders between pieces.
    large.problems.resize(1000, large.problems[0]);
    size_t count = 0;
    // Stopping at 5 MiB stays under the most of 8 MiB, so every hold here is expected to succeed.
    while (many.bytes() < (size_t{5} << 20)) {
        ASSERT_TRUE(many.hold(count % 2 == 0 ? large : whole));
        ++count;
    }
    const std::vector<RunCheck> back = handed_over(many);
    ASSERT_EQ(back.size(), count);
    for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE(back[i] == (i % 2 == 0 ? large : whole)) << i;
}

} // namespace
