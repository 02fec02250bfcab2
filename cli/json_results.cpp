// The two JSON objects of --json.
#include "cli/json_results.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cli/json_writer.h"
#include "core/base/text.h"
#include "core/check/check_totals.h"
#include "core/data/file_type.h"
#include "core/names/names.h"

namespace {

// The words --type takes.
const char* type_word(int32_t files_type) {
    // kGeneratorData and kRandomData have their own words; any other type is "compressible".
    return files_type == kGeneratorData ? "noncompressible"
           : files_type == kRandomData  ? "random"
                                        : "compressible";
}

// error leaves the switch and shares the fall-through return, so a value outside the four also
// reads "error".
const char* status_word(RunStatus status) {
    switch (status) {
    case RunStatus::done:
        return "done";
    case RunStatus::cancelled:
        return "cancelled";
    case RunStatus::declined:
        return "declined";
    case RunStatus::error:
        break;
    }
    return "error";
}

// An empty text becomes null rather than "", for the tag, the errors, the file names and the
// reasons.
void text_or_null(JsonWriter& json, const std::u16string& text) {
    if (text.empty())
        json.null();
    else
        json.value(text);
}

// What a document says of how it ended: its status, and the signal that cancelled it (null when
// none did).
void status_keys(JsonWriter& json, const char* status, std::string_view signal) {
    json.key("status").ascii(status);
    json.key("signal");
    if (signal.empty())
        json.null();
    else
        json.ascii(signal);
}

// The opening of a run's and a check's document, which know how they ended when they begin: the
// object, its status and signal, and the folder.
void open_document(JsonWriter& json, const char* status, std::string_view signal,
                   const std::u16string& folder) {
    // Leaves the object open: each caller adds its own keys and closes it.
    json.begin_object();
    status_keys(json, status, signal);
    json.key("folder").value(folder);
}

// A run's spread of sizes: its ends in bytes and the spread's word; for a run of one size, that
// size at both ends (null when it is not known) and no spread.
void size_spread(JsonWriter& json, const SizeRange& sizes, std::optional<uint64_t> one_size) {
    const auto value_or_null = [&](std::optional<uint64_t> value) {
        if (value)
            json.value(*value);
        else
            json.null();
    };
    json.key("size_low");
    // A range's ends are kept in KB and written in bytes: low_kb 4 gives 4096. A run of one size
    // writes `one_size` at both ends, or null when it is not known.
    value_or_null(sizes.ranged() ? std::optional(sizes.low_kb * 1024) : one_size);
    json.key("size_high");
    value_or_null(sizes.ranged() ? std::optional(sizes.high_kb * 1024) : one_size);
    json.key("size_spread");
    if (sizes.ranged())
        json.ascii(size_spread_text(sizes.spread));
    else
        json.null();
}

// What a run is, as verify's and clean's rows both start: its name's prefix, type and shape.
void run_identity(JsonWriter& json, int32_t files_type, const RunMarks& marks) {
    const DataShape& shape = marks.shape;
    std::u16string prefix = file_name_head(files_type, marks);
    prefix.pop_back(); // the head's last "_" separates the prefix from the number
    json.key("prefix").value(prefix);
    json.key("type").ascii(type_word(files_type));
    json.key("compress").value(shape.compress);
    json.key("dedupe").value(shape.dedupe);
    json.key("dedupe_unit").ascii(dedupe_unit_text(shape.unit));
}

} // namespace

void json_rate(JsonWriter& json, const char* key, double count, double seconds) {
    // Rounds the time to whole microseconds before dividing: 0.0000004 s becomes 0 and gives null,
    // and 2.0000004 s becomes 2 s, so the rate agrees with the time as it is printed.
    seconds = std::round(seconds * 1e6) / 1e6;
    json.key(key);
    if (seconds > 0)
        json.value(count / seconds, 0);
    else
        json.null();
}

// Builds the whole document at once, after the run has ended, and returns its text without a
// newline.
std::string run_json(const CliOptions& options, uint64_t seed, const RunOutcome& outcome, RunStatus status,
                     const std::u16string& error, std::string_view signal) {
    // The rate divides by the time as it is printed, to the microsecond; a time that prints as
    // zero has no rate.
    const double seconds = std::round(outcome.seconds * 1e6) / 1e6;
    JsonWriter json;
    open_document(json, status_word(status), signal, options.folder);
    json.key("type").ascii(type_word(options.type));
    // Random data's shape: the compressed size in percent, the share of duplicate units and the unit.
    json.key("compress").value(options.type == kRandomData ? options.shape.compress : 100);
    json.key("dedupe").value(options.type == kRandomData ? options.shape.dedupe : 0);
    json.key("dedupe_unit")
        .ascii(dedupe_unit_text(options.type == kRandomData ? options.shape.unit : kDedupeUnitSmallest));
    json.key("count").value(options.count);
    // A range run has no one size: each file's is its own.
    const uint64_t one_size = static_cast<uint64_t>(options.size_kb) * 1024;
    json.key("size");
    if (options.sizes.ranged())
        json.null();
    else
        json.value(one_size);
    size_spread(json, options.sizes, one_size);
    json.key("files_written").value(outcome.files_written);
    json.key("bytes_written").value(outcome.bytes_written);
    json.key("seconds").value(seconds, 6);
    json_rate(json, "bytes_per_second", static_cast<double>(outcome.bytes_written), seconds);
    json_rate(json, "files_per_second", static_cast<double>(outcome.files_written), seconds);
    json.key("tag");
    text_or_null(json, outcome.tag);
    json.key("seed").value(seed);
    json.key("first_file");
    // The marks and the tree depth come from the same options the run was given, and the first and
    // last file paths are built from them.
    const RunMarks marks = run_marks(options.type, options.shape, options.count, options.per_folder,
                                     options.fill, options.sizes);
    const int depth = tree_depth(options.count, marks.per_folder);
    // A file of a tree is named with the folders it lies in, from the run's folder down.
    const auto file_path = [&](int64_t number) {
        std::u16string path;
        append_tree_path(path, number, marks.per_folder, depth, u'/');
        return path + file_name(options.type, options.count, number, outcome.tag, marks);
    };
    // A file number of 0 means no file was written; its empty path becomes null.
    text_or_null(json, outcome.first > 0 ? file_path(outcome.first) : u"");
    json.key("last_file");
    text_or_null(json, outcome.last > 0 ? file_path(outcome.last) : u"");
    json.key("disk_full").value(outcome.disk_full);
    json.key("last_file_size");
    // null when no file was written, so a 0 here is an empty last file.
    if (outcome.last > 0)
        json.value(outcome.last_file_bytes);
    else
        json.null();
    json.key("direct_refused").value(outcome.direct_refused);
    json.key("error");
    text_or_null(json, error);
    json.end_object();
    return json.text();
}

// Only the status and the error, with none of a run's keys, since the arguments never became
// options.
std::string bad_arguments_json(const std::u16string& error) {
    JsonWriter json;
    json.begin_object();
    json.key("status").ascii("bad_arguments");
    json.key("error").value(error);
    json.end_object();
    return json.text();
}

void VerifyJson::head(const FolderFacts& facts, std::string_view signal) {
    // Cancelled is tested first, so a check that was cancelled and also hit an error reads
    // "cancelled", and an error goes before intactness.
    const char* status = facts.cancelled        ? "cancelled"
                         : !facts.error.empty() ? "bad_arguments"
                         : facts.intact()       ? "intact"
                                                : "not_intact";
    // Writes the head and opens the "runs" array, leaving both the array and the object open for
    // run() and finish() to continue.
    open_document(json_, status, signal, options_.folder);
    json_.key("intact").value(facts.intact());
    json_.key("error");
    text_or_null(json_, from_utf8(facts.error));
    json_.key("count");
    if (options_.expected_count)
        json_.value(*options_.expected_count);
    else
        json_.null();
    json_.key("size");
    if (options_.expected_size_kb)
        json_.value(static_cast<uint64_t>(*options_.expected_size_kb) * 1024);
    else
        json_.null();
    json_.key("direct_refused").value(facts.direct_refused);
    json_.key("cache_kept");
    text_or_null(json_, from_utf8(facts.cache_kept));
    json_.key("runs").begin_array();
    // Marks the head as written, so that finish() does not write it a second time.
    started_ = true;
}

void VerifyJson::folder(const FolderFacts& facts) {
    // The head goes out with no signal, as it is written while the check goes on, and is handed to
    // out_ at once, before any run's object.
    head(facts, {});
    out_(json_.take());
}

void VerifyJson::run(const RunCheck& run) {
    JsonWriter& json = json_;
    json.begin_object();
    run_identity(json, run.files_type, marks_of(run));
    json.key("tag").value(run.tag);
    json.key("start_in_tag").value(run.start_in_tag);
    json.key("width").value(run.width);
    json.key("per_folder").value(run.per_folder);
    json.key("depth").value(run.depth);
    json.key("files").value(run.files_found);
    json.key("first").value(run.first_found());
    json.key("last").value(run.last_found());
    const bool ranged = run.sizes.ranged();
    json.key("size");
    // A size only for a run of one known size; a range run or an unknown size gives null.
    if (run.size_known && !ranged)
        json.value(run.file_bytes);
    else
        json.null();
    size_spread(json, run.sizes, run.size_known ? std::optional(run.file_bytes) : std::nullopt);
    json.key("intact").value(run.intact());
    // A fill run ends where the disk did; its last file may be shorter.
    json.key("fill").value(run.fill);
    // A fill or range run reports its last file's own bytes; otherwise the common size when it is
    // known, and 0, not null, when it is not.
    json.key("last_size")
        .value(run.fill || ranged ? run.last_file_bytes
               : run.size_known   ? run.file_bytes
                                  : 0);
    const CheckTotals totals = run_totals(run);
    json.key("bytes_intact").value(totals.intact_bytes);
    json.key("bytes_lost").value(totals.lost_bytes);
    json.key("whole_kilobytes").value(run.whole_kilobytes);
    json.key("seed_known").value(run.seed_known);
    json.key("missing").begin_array();
    // Each missing stretch is a two-number array [first, last].
    for (const auto& [first, last] : run.missing)
        json.begin_array().value(first).value(last).end_array();
    json.end_array();
    json.key("at_least");
    // A count_from_width of 0 is written as null.
    if (run.count_from_width != 0)
        json.value(run.count_from_width);
    else
        json.null();
    json.key("beyond_count").value(run.past_intended_count);
    json.key("width_fits_count").value(run.width_fits_count);
    json.key("damaged").begin_array();
    for (const FileProblem& problem : run.problems) {
        json.begin_object();
        json.key("number").value(problem.number);
        json.key("name").value(problem.name);
        json.key("size").value(problem.size);
        json.key("wrong_size").value(problem.wrong_size);
        json.key("first_difference");
        if (problem.first_difference)
            json.value(*problem.first_difference);
        else
            json.null();
        json.key("unreadable");
        // The reason goes under the key of its kind only; the other of the two is null.
        text_or_null(json, problem.kind == FileProblem::Kind::unreadable ? from_utf8(problem.reason) : u"");
        json.key("changed");
        text_or_null(json, problem.kind == FileProblem::Kind::changed ? from_utf8(problem.reason) : u"");
        json.key("partial").value(problem.partial());
        // The folders it lies in ("" for the checked folder), when they are not its run's.
        json.key("misplaced");
        if (problem.misplaced())
            json.value(problem.folders);
        else
            json.null();
        json.end_object();
    }
    json.end_array();
    // Past the damaged files listed: how many more, of each kind, and their numbers.
    const UnlistedProblems& rest = run.unlisted;
    json.key("more_damaged").begin_object();
    json.key("files").value(rest.files);
    json.key("wrong_size").value(rest.wrong_size);
    json.key("first_difference").value(rest.differing);
    json.key("unreadable").value(rest.unreadable);
    json.key("changed").value(rest.changed);
    json.key("partial").value(rest.partial);
    json.key("misplaced").value(rest.misplaced);
    json.key("numbers").begin_array();
    for (const auto& [first, last] : rest.numbers)
        json.begin_array().value(first).value(last).end_array();
    json.end_array();
    json.end_object();
    json.end_object();
    // Each run's object goes out as soon as it is built, so the output grows one run at a time.
    out_(json.take());
}

// When no head was written (an unreadable folder, a cancel before the files were read), it is
// written here with the signal; otherwise only the runs array and the object are closed.
void VerifyJson::finish(const FolderFacts& facts, std::string_view signal, uint64_t files, double seconds) {
    if (!started_)
        head(facts, signal);
    json_.end_array();
    json_.key("files_checked").value(files);
    // The same microsecond rounding json_rate applies, so "seconds" and the rate agree.
    json_.key("seconds").value(std::round(seconds * 1e6) / 1e6, 6);
    json_rate(json_, "files_per_second", static_cast<double>(files), seconds);
    json_.end_object();
    // Only the document's end gets a newline; the pieces before it make one line together.
    out_(json_.take() + "\n");
}

// Unlike a check's head, this has no status: clean writes it after its runs, once it knows how it
// ended.
void CleanJson::head() {
    json_.begin_object();
    json_.key("folder").value(options_.folder);
    json_.key("dry_run").value(options_.dry_run);
    json_.key("runs").begin_array();
    started_ = true;
}

void CleanJson::run(const CleanedRun& run) {
    // The head is written with the first run, or at finish when there was none.
    if (!started_)
        head();
    JsonWriter& json = json_;
    json.begin_object();
    run_identity(json, run.files_type, run.marks);
    json.key("fill").value(run.marks.fill);
    json.key("tag").value(run.tag);
    json.key("width").value(run.width);
    json.key("per_folder").value(run.marks.per_folder);
    json.key("files").value(run.files);
    json.key("partial").value(run.partial);
    json.key("bytes").value(run.bytes);
    json.key("first");
    // With no files, first and last are null rather than 0.
    if (run.files != 0)
        json.value(run.first);
    else
        json.null();
    json.key("last");
    if (run.files != 0)
        json.value(run.last);
    else
        json.null();
    json.key("failed").value(run.failed);
    json.end_object();
    out_(json.take());
}

void CleanJson::finish(const CleanFacts& facts, double seconds, std::string_view signal) {
    if (!started_)
        head();
    // Cancelled is tested first, then an unreadable folder, then completeness; anything else is
    // "error".
    const char* status = facts.cancelled      ? "cancelled"
                         : facts.unreadable() ? "bad_arguments"
                         : facts.complete()   ? "done"
                                              : "error";
    JsonWriter& json = json_;
    json.end_array();
    status_keys(json, status, signal);
    // Why the folder could not be read, or else the first thing below it that could not be done.
    json.key("error");
    // The folder's own error comes before the first failure below it; with both empty the key is
    // null.
    text_or_null(json, from_utf8(!facts.error.empty() ? facts.error : facts.failure));
    json.key("files").value(facts.files);
    json.key("partial").value(facts.partial);
    json.key("bytes").value(facts.bytes);
    json.key("failed").value(facts.failed);
    json.key("failed_folders").value(facts.failed_folders);
    json.key("folders").value(facts.folders);
    json.key("left_alone").begin_object();
    json.key("files").value(facts.left.files);
    json.key("links").value(facts.left.links);
    json.key("folders").value(facts.left.folders);
    json.key("other").value(facts.left.other);
    json.key("run_names").value(facts.left.run_names);
    json.end_object();
    // Rounded to the microsecond as in json_rate, so the printed time and the rate agree.
    json.key("seconds").value(std::round(seconds * 1e6) / 1e6, 6);
    json_rate(json, "files_per_second", static_cast<double>(facts.files), seconds);
    json.end_object();
    out_(json.take() + "\n");
}
