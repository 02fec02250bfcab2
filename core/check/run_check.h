// What a check found about one run: its files, its numbers and its damaged files, as plain numbers
// and the system's reasons, which the front ends put into words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/file_type.h"
#include "core/data/shaped.h"
#include "core/data/size_range.h"
#include "core/names/names.h"

// A file that is not as its run wrote it.
struct FileProblem {
    // What is wrong with it, first of all.
    enum class Kind : uint8_t {
        damaged,    // read where its run puts it, and not as written: of the wrong size, or
                    // differing
        unreadable, // where its run puts it, but could not be read: `reason` says why
        changed,    // where its run puts it, but changed while it was checked (its size, its
                    // kind) or no regular file: `reason` says how
        partial,    // the file a cancelled run was writing (named ".file.partial")
        // Where its run does not put it, whole or partial: `folders` says where. Such a file is
        // not read, and its number counts as missing where it belongs.
        misplaced,
        misplaced_partial,
    };
    Kind kind = Kind::damaged;
    int64_t number = 0;
    std::u16string name;
    uint64_t size = 0; // as found
    // Of a file where its run puts it (damaged, unreadable, changed): whether it is shorter or
    // longer than it should be, the size it should have (the run's, or its own in a range run),
    // and the first byte that differs, when one does.
    bool wrong_size = false;
    uint64_t intended_size = 0;
    std::optional<uint64_t> first_difference;
    std::string reason; // unreadable, changed: the system's reason, or how the file changed
    // misplaced: the folders from the checked one down, each followed by "/" ("" for the checked
    // folder itself).
    std::u16string folders;

    bool partial() const { return kind == Kind::partial || kind == Kind::misplaced_partial; }
    bool misplaced() const { return kind == Kind::misplaced || kind == Kind::misplaced_partial; }
    bool operator==(const FileProblem&) const = default;
};

// The damaged files a run lists one by one; past them a run only counts its damaged files by kind
// and gives their numbers as ranges, so that a check of a badly damaged folder stays small.
inline constexpr size_t kListedProblems = 1000;

// The damaged files of a run past the first kListedProblems.
struct UnlistedProblems {
    uint64_t files = 0;
    uint64_t wrong_size = 0;
    uint64_t differing = 0; // with a first difference
    uint64_t unreadable = 0;
    uint64_t changed = 0;                             // changed while checked, or no regular file
    uint64_t partial = 0;                             // ".file.partial"
    uint64_t misplaced = 0;                           // in another folder than their run puts them
    std::vector<std::pair<int64_t, int64_t>> numbers; // first-last ranges

    bool operator==(const UnlistedProblems&) const = default;
};

struct RunCheck {
    int32_t files_type = kGeneratorData; // a FileType
    DataShape shape;                     // random data's
    std::u16string tag;
    int32_t width = 0; // digits of the numbers
    // The run filled a disk: its count is where the disk ended, so no file is wanted past the last
    // one found, and that last file may be shorter than the others by whole kilobytes.
    bool fill = false;
    // A folder tree: the entries per folder its name gives, and the levels its files were found at.
    int64_t per_folder = 0;
    int32_t depth = 0;
    uint64_t last_file_bytes = 0; // the size of the file with the highest number
    // The numbers of the files found where the run puts them, as ascending first-last ranges, and
    // how many they are.
    std::vector<std::pair<int64_t, int64_t>> found;
    uint64_t files_found = 0;
    uint64_t file_bytes = 0;     // the size the run's files have (most of them, larger on a tie)
    bool whole_kilobytes = true; // file_bytes is a whole number of kilobytes
    bool seed_known = true;      // random data: the tag carries a seed
    // No file of the run is a regular file whose size could be had (a folder that can be listed
    // but not searched), and no size was given: file_bytes means nothing.
    bool size_known = true;
    // Generator data whose tag records the generator's start (runs made before it did not): every
    // file must lie where that start puts it, so the data of another run does not pass.
    bool start_in_tag = false;
    // Numbers that are not there, as first-last ranges: gaps, and those before the first file.
    std::vector<std::pair<int64_t, int64_t>> missing;
    // When the numbers' width says the run had more files than the last one found: how many at
    // least (a run of 1,000 files or more has 4-digit numbers); 0 otherwise.
    int64_t count_from_width = 0;
    std::vector<FileProblem> problems; // in number order, the first kListedProblems
    UnlistedProblems unlisted;         // the rest
    // Against an intended count (RunIntent): files numbered past it, and whether the numbers have
    // the width a run of that count gives them.
    int64_t expected_count = 0; // 0: not given
    int64_t past_intended_count = 0;
    bool width_fits_count = true;
    bool size_given = false; // file_bytes is the intended size, not the one most files have
    // A run whose sizes spread over a range: each file is judged by its own size, which its number
    // and the tag give; file_bytes means nothing, and an intended size does not apply.
    SizeRange sizes;
    // Of a range run, by each file's own size: the bytes of its files found whole and as written
    // (a fill run's last file as found), and of the files missing (as far as the check can tell).
    uint64_t range_intact_bytes = 0;
    uint64_t range_missing_bytes = 0;

    int64_t first_found() const { return found.empty() ? 0 : found.front().first; }
    int64_t last_found() const { return found.empty() ? 0 : found.back().second; }

    bool intact() const {
        return files_found != 0 && whole_kilobytes && seed_known && missing.empty() &&
               count_from_width == 0 && problems.empty() && unlisted.files == 0 && past_intended_count == 0 &&
               width_fits_count;
    }
    bool operator==(const RunCheck&) const = default;
};

// What a checked run's name head says beyond its type.
RunMarks marks_of(const RunCheck& run);

// The name pattern of a run, with "#" for the digits of the number.
std::u16string run_pattern(const RunCheck& run);
