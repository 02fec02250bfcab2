// The Check page's rows and summary line.
#include "win/check_report.h"

#include <algorithm>

#include "core/base/text.h"
#include "core/check/check_totals.h"
#include "core/data/file_type.h"
#include "core/lang/catalogue.h"
#include "core/lang/text_ids.h"
#include "core/names/names.h"
#include "words/progress_words.h"

namespace {

// Generator data and zeros get only their type name; random data also gets the compressible share
// when it is not 100 and the duplicate share when it is not 0. For example, compress 60 and dedupe
// 0 add just one ", " part, filled with 60.
std::u16string type_text(const RunCheck& run) {
    std::u16string type = text(run.files_type == kGeneratorData ? kTextGeneratorDataType
                               : run.files_type == kZeros       ? kTextZerosType
                                                                : kTextRandomDataType);
    if (run.files_type == kRandomData && run.shape.compress != 100)
        type += u", " + fill_placeholders(text(kTextCompressibleShare), {number_text(run.shape.compress)});
    if (run.files_type == kRandomData && run.shape.dedupe != 0)
        type += u", " + fill_placeholders(text(kTextDuplicateShare), {number_text(run.shape.dedupe)});
    return type;
}

// Folders as Explorer writes them, with backslashes.
std::u16string windows_folders(std::u16string folders) {
    // The string is taken by value, so the caller's text keeps its forward slashes.
    std::replace(folders.begin(), folders.end(), u'/', u'\\');
    return folders;
}

// Both misplaced kinds are filled with the problem's folders, or "." when they are empty. Partial,
// unreadable and changed files each have a fixed text.
std::u16string problem_text(const FileProblem& problem) {
    switch (problem.kind) {
    case FileProblem::Kind::misplaced:
    case FileProblem::Kind::misplaced_partial:
        return fill_placeholders(text(kTextWrongFolder),
                                 {problem.folders.empty() ? u"." : windows_folders(problem.folders)});
    case FileProblem::Kind::partial:
        return text(kTextPartialFile);
    case FileProblem::Kind::unreadable:
        return text(kTextUnreadable);
    case FileProblem::Kind::changed:
        return text(kTextChangedWhileRead);
    case FileProblem::Kind::damaged:
        // Only damaged files leave the switch. Their result joins the wrong-size and
        // first-difference parts with "; ", in that order.
        break;
    }
    std::vector<std::u16string> parts;
    if (problem.wrong_size)
        parts.push_back(fill_placeholders(text(kTextWrongSize), {number_text(problem.size)}));
    if (problem.first_difference)
        parts.push_back(fill_placeholders(text(kTextDiffersAt), {number_text(*problem.first_difference)}));
    return join_texts(parts, u"; ");
}

// A file row with its first number, to put the rows of a run in number order.
struct NumberedRow {
    // The sort key. For a range of missing files it is the range's first number.
    int64_t number;
    CheckRow row;
};

// The name of numbers first to last of a run: the file's name, or the range in the number's place.
std::u16string range_name(const RunCheck& run, int64_t first, int64_t last) {
    // For first 7 and last 9, both numbers are padded by append_number to the run's width and
    // joined by "-" between head and tail. When first equals last, only one number is written.
    std::u16string name = file_name_head(run.files_type, marks_of(run));
    append_number(name, first, run.width);
    if (last != first) {
        name += u'-';
        append_number(name, last, run.width);
    }
    return name + file_name_tail(run.tag);
}

void add_range(std::vector<NumberedRow>& rows, const RunCheck& run, int64_t first, int64_t last,
               TextId what) {
    CheckRow row;
    row.name = range_name(run, first, last);
    // The range is inclusive and needs last >= first: 7 to 9 counts 3 files.
    row.files = number_text(static_cast<uint64_t>(last - first + 1));
    row.result = text(what);
    rows.push_back({first, std::move(row)});
}

} // namespace

// Each run gives, in this order: its head row, one row per run-wide fault, a row for files past
// the intended count, then its file rows sorted by number. Only file rows carry a path in file.
// The Check page joins that path onto the checked folder on a double-click.
std::vector<CheckRow> check_rows(const FolderCheck& check) {
    std::vector<CheckRow> rows;
    for (const RunCheck& run : check.runs) {
        CheckRow head;
        head.run = true;
        head.name = run_pattern(run);
        head.files = number_text(run.files_found);
        // A range run's files each have their own size: the column gives the range.
        head.size = run.sizes.ranged()
                        ? format_size(static_cast<double>(run.sizes.low_kb * 1024)) + u" \u2013 " +
                              format_size(static_cast<double>(run.sizes.high_kb * 1024))
                        : format_size(static_cast<double>(run.file_bytes));
        head.type = type_text(run);
        head.result = text(run.intact() ? kTextIntact : kTextNotIntact);
        rows.push_back(std::move(head));

        // What concerns the whole run first.
        const std::pair<bool, TextId> run_faults[] = {{!run.seed_known, kTextNoSeed},
                                                      {!run.whole_kilobytes, kTextNotWholeKilobytes},
                                                      {!run.width_fits_count, kTextWidthNotCount}};
        // Each flag that is false adds a row with the run's pattern and the fault's text, leaving
        // files and size empty.
        for (const auto& [fault, what] : run_faults)
            if (fault) {
                CheckRow row;
                row.name = run_pattern(run);
                row.result = text(what);
                rows.push_back(std::move(row));
            }
        if (run.past_intended_count > 0) {
            CheckRow row;
            row.name = run_pattern(run);
            row.files = number_text(static_cast<uint64_t>(run.past_intended_count));
            row.result = fill_placeholders(text(kTextPastIntendedCount), {row.files});
            rows.push_back(std::move(row));
        }

        std::vector<NumberedRow> files;
        for (const FileProblem& problem : run.problems) {
            CheckRow row;
            row.name = problem.name;
            // A file of a tree lies in its folders, or where it was found.
            if (problem.misplaced())
                row.file = windows_folders(problem.folders);
            else
                append_tree_path(row.file, problem.number, run.per_folder, run.depth, u'\\');
            row.file += problem.name;
            row.files = number_text(1);
            row.size = format_size(static_cast<double>(problem.size));
            row.result = problem_text(problem);
            files.push_back({problem.number, std::move(row)});
        }
        for (const auto& [first, last] : run.missing)
            add_range(files, run, first, last, kTextMissing);
        // Trailing missing files are counted only when at least one file was found. For example,
        // if the width implies 100 files and the last one found is 97, the range 98–100 adds one
        // missing row for 3 files.
        if (run.count_from_width > 0 && run.files_found != 0 && run.last_found() < run.count_from_width)
            add_range(files, run, run.last_found() + 1, run.count_from_width, kTextMissing);
        // The sort is stable, so a problem file and a missing range that start at the same number
        // keep their insertion order: problems first.
        std::stable_sort(files.begin(), files.end(),
                         [](const NumberedRow& a, const NumberedRow& b) { return a.number < b.number; });
        for (NumberedRow& file : files)
            rows.push_back(std::move(file.row));
    }
    return rows;
}

// With nothing damaged or missing, the summary is a single all-intact line. Otherwise it starts
// with the intact bytes and adds, after ", ", the damaged part (singular or plural) and then the
// missing part, each only when its count is not zero.
std::u16string check_summary(const FolderCheck& check) {
    const CheckTotals totals = check_totals(check);
    const std::u16string intact = format_size(static_cast<double>(totals.intact_bytes));
    if (totals.damaged_files == 0 && totals.missing_files == 0)
        return fill_placeholders(text(kTextAllIntact), {intact});
    std::u16string summary = fill_placeholders(text(kTextSomeIntact), {intact});
    const std::u16string damaged = format_size(static_cast<double>(totals.damaged_bytes));
    if (totals.damaged_files == 1)
        summary += u", " + fill_placeholders(text(kTextDamagedInOne), {damaged});
    else if (totals.damaged_files > 1)
        summary +=
            u", " + fill_placeholders(text(kTextDamagedInMany), {damaged, number_text(totals.damaged_files)});
    if (totals.missing_files == 1)
        summary += u", " + text(kTextOneMissing);
    else if (totals.missing_files > 1)
        summary += u", " + fill_placeholders(text(kTextManyMissing), {number_text(totals.missing_files)});
    return summary;
}
