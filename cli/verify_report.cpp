// verify's report: the numbers of a check in English lines, whatever --lang says, written run by
// run as the check hands the runs over.
#include "cli/verify_report.h"

#include <algorithm>

#include "core/base/text.h"
#include "core/check/check_totals.h"
#include "core/names/names.h"

namespace {

// Appends "first-last" (or "first" alone) to a list that ends in ": " or in earlier ranges.
void append_range(std::u16string& list, int64_t first, int64_t last, int32_t width) {
    // The list must not be empty. A list that ends in ": " takes no comma, and one that ends in a
    // range does. For example, "missing: " plus (3, 5) gives "missing: 3-5", and then (9, 9) gives
    // "missing: 3-5, 9".
    if (list.back() != u' ')
        list += u", ";
    append_number(list, first, width);
    if (last != first) {
        list += u'-';
        append_number(list, last, width);
    }
}

// One line per damaged file: what is wrong with it.
std::u16string problem_line(const RunCheck& run, const FileProblem& problem) {
    std::vector<std::u16string> parts;
    // The findings go in a fixed order (place, partial, unreadable, changed, size, difference) and
    // are joined with "; " after the name.
    if (problem.misplaced()) {
        std::u16string where = u"in the wrong folder: found in ";
        where += problem.folders.empty() ? u"the checked folder" : problem.folders;
        parts.push_back(where);
    }
    if (problem.partial())
        parts.push_back(u"left by a cancelled run: " + number_text(problem.size) + u" bytes written");
    if (problem.kind == FileProblem::Kind::unreadable)
        parts.push_back(u"cannot be read: " + from_utf8(problem.reason));
    if (problem.kind == FileProblem::Kind::changed)
        parts.push_back(from_utf8(problem.reason));
    const bool ranged = run.sizes.ranged();
    // A ranged run gives each file its own intended size; otherwise every file is meant to have
    // the run's file_bytes. The wording for a long file follows where that size came from: its
    // own, the one given, or the one the other files share.
    const uint64_t intended = ranged ? problem.intended_size : run.file_bytes;
    if (problem.wrong_size)
        parts.push_back((problem.size < intended ? u"truncated: "
                         : ranged                ? u"longer than its own size: "
                         : run.size_given        ? u"longer than intended: "
                                                 : u"longer than the others: ") +
                        number_text(problem.size) + u" of " + number_text(intended) + u" bytes");
    if (problem.first_difference)
        parts.push_back(u"first difference at byte " + number_text(*problem.first_difference));
    // Eight spaces, the same as kIndent, so the problem lines sit under the run's pattern.
    std::u16string line = u"        " + problem.name + u": ";
    for (size_t i = 0; i < parts.size(); ++i)
        line += (i == 0 ? u"" : u"; ") + parts[i];
    return line;
}

} // namespace

std::vector<std::u16string> run_report(const RunCheck& run) {
    std::vector<std::u16string> lines;
    constexpr std::u16string_view kIndent = u"        ";
    // Both status words are padded to eight columns, the width of the indent used on the lines
    // below.
    std::u16string line = run.intact() ? u"OK      " : u"FAILED  ";
    line += run_pattern(run) + u": ";
    // With no whole file there is neither a size nor a number range to report.
    if (run.files_found == 0) {
        line += u"no whole file";
    } else {
        line += number_text(run.files_found) + (run.files_found == 1 ? u" file" : u" files");
        // The size part has four cases: a range of sizes, a size that could not be found, a whole
        // number of kilobytes (1048576 bytes shows as "1024 KB"), or raw bytes.
        line += run.sizes.ranged()
                    ? u" of " + number_text(run.sizes.low_kb) + u" to " + number_text(run.sizes.high_kb) +
                          u" KB (" + (run.sizes.spread == SizeSpread::log ? u"log-uniform" : u"uniform") +
                          u", each file its own size)"
                : !run.size_known ? u" of unknown size (no regular file's size could be had)"
                : run.whole_kilobytes
                    ? u" of " + number_text(run.file_bytes / 1024) + u" KB"
                    : u" of " + number_text(run.file_bytes) + u" bytes, not a whole number of kilobytes";
        line += u", numbers ";
        append_number(line, run.first_found(), run.width);
        line += u'-';
        append_number(line, run.last_found(), run.width);
        if (run.depth > 0)
            line += u", in a tree of " + format_ascii("%d", run.depth) +
                    (run.depth == 1 ? u" level" : u" levels") + u", " +
                    number_text(static_cast<uint64_t>(run.per_folder)) + u" a folder";
    }
    if (!run.seed_known)
        line += u"; the tag carries no seed, so the data cannot be checked";
    lines.push_back(line);
    // A capacity test is read by these figures; what a fill run lost past its last file leaves no
    // name behind.
    if (run.fill && run.files_found != 0) {
        const CheckTotals totals = run_totals(run);
        lines.push_back(std::u16string(kIndent) + u"filled a disk: " + number_text(totals.intact_bytes) +
                        u" bytes intact, " + number_text(totals.lost_bytes) + u" lost; the last file has " +
                        number_text(run.last_file_bytes / 1024) + u" KB (files lost past it cannot be told)");
    }

    // The line appears for gaps inside the found numbers and also when the digit width points past
    // the last file found.
    if (!run.missing.empty() || run.count_from_width != 0) {
        std::u16string missing = std::u16string(kIndent) + u"missing: ";
        for (const auto& [first, last] : run.missing)
            append_range(missing, first, last, run.width);
        if (run.count_from_width != 0) {
            // The tail range runs from the number after the last found file up to
            // count_from_width; with a last found file of 120 and a count_from_width of 150 it
            // adds "121-150".
            append_range(missing, run.last_found() + 1, run.count_from_width, run.width);
            missing += u" and maybe more (" + format_ascii("%d", run.width) + u"-digit numbers: " +
                       number_text(static_cast<uint64_t>(run.count_from_width)) + u" files or more)";
        }
        lines.push_back(missing);
    }
    if (run.past_intended_count != 0)
        lines.push_back(
            std::u16string(kIndent) + number_text(static_cast<uint64_t>(run.past_intended_count)) +
            (run.past_intended_count == 1 ? u" file numbered" : u" files numbered") +
            u" past the intended count of " + number_text(static_cast<uint64_t>(run.expected_count)));
    if (!run.width_fits_count)
        lines.push_back(std::u16string(kIndent) + u"the numbers have " + format_ascii("%d", run.width) +
                        u" digits, but a run of " + number_text(static_cast<uint64_t>(run.expected_count)) +
                        u" files has " + format_ascii("%d", number_width(run.expected_count)));
    for (const FileProblem& problem : run.problems)
        lines.push_back(problem_line(run, problem));
    const UnlistedProblems& rest = run.unlisted;
    // The files not given a line of their own are summed up: only the kinds with a nonzero count
    // are named, separated by ", ", and then their numbers follow as ranges.
    if (rest.files != 0) {
        std::u16string more = std::u16string(kIndent) + number_text(rest.files) + u" more damaged " +
                              (rest.files == 1 ? u"file" : u"files") + u" (";
        const std::pair<uint64_t, const char16_t*> kinds[] = {
            {rest.wrong_size, u"of the wrong size"}, {rest.differing, u"with a difference"},
            {rest.unreadable, u"unreadable"},        {rest.changed, u"changed or no regular file"},
            {rest.partial, u"left by a cancel"},     {rest.misplaced, u"in the wrong folder"}};
        bool first = true;
        for (const auto& [count, what] : kinds)
            if (count != 0) {
                more += (first ? u"" : u", ") + number_text(count) + u" " + what;
                first = false;
            }
        more += u"): ";
        for (const auto& [first_number, last_number] : rest.numbers)
            append_range(more, first_number, last_number, run.width);
        lines.push_back(more);
    }
    return lines;
}

// The notes about how the files were read come before the tally; the runs that were not intact are
// the total minus the intact ones.
std::vector<std::u16string> report_end(const FolderFacts& facts) {
    std::vector<std::u16string> lines;
    if (facts.direct_refused)
        lines.push_back(u"Note: the file system refused direct reads; files were read through the cache.");
    if (!facts.cache_kept.empty())
        lines.push_back(u"Note: the cache could not be dropped (" + from_utf8(facts.cache_kept) +
                        u"); files may have been read from it.");
    if (facts.runs == 0)
        lines.push_back(u"No runs found: no file here has a name that a run gives its files.");
    else
        lines.push_back(number_text(facts.runs) + (facts.runs == 1 ? u" run: " : u" runs: ") +
                        number_text(facts.intact_runs) + u" intact, " +
                        number_text(facts.runs - facts.intact_runs) + u" not intact.");
    return lines;
}
