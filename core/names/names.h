// Everything about the names of run files: the head of each type, the padded number, the tag,
// and reading a name back into those parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/run_limits.h"
#include "core/data/shaped.h"
#include "core/data/size_range.h"
#include "core/data/tag.h"
// The most files a run has, and so the highest number a file has; the command line keeps the count
// at or below it, the window at or below kWindowCountRange.high.
inline constexpr int64_t kMostFiles = kCountRange.high;

// What the name of a file that a cancel cut short ends in, after its ".file".
inline constexpr std::u16string_view kPartialSuffix = u".partial";

// What a run's name head says beyond its type.
struct RunMarks {
    DataShape shape;        // random data's; plain for the other types
    int64_t per_folder = 0; // a folder tree of this many entries per folder; 0: one folder
    bool fill = false;      // the run filled a disk
    SizeRange sizes;        // each file its own size over this range; not ranged: one size

    // A shape alone stands for the marks of a run in one folder.
    RunMarks(DataShape shape_ = {}, int64_t per_folder_ = 0, bool fill_ = false, SizeRange sizes_ = {})
        : shape(shape_), per_folder(per_folder_), fill(fill_), sizes(sizes_) {}
    bool operator==(const RunMarks&) const = default;
};

// The marks of a run's names: random data's shape (brought into range), the files per folder when
// the count makes a tree of them, the fill mark, and the range of sizes when it is one.
RunMarks run_marks(int32_t files_type, DataShape shape, int64_t files_c, int64_t per_folder, bool fill,
                   const SizeRange& sizes = {});

// The name of file `number` of a run: prefix, "_", the number padded to the run's width, "_",
// the tag, ".file". The shape counts for random data (type 2) alone.
std::u16string file_name(int32_t files_type, int64_t files_c, int64_t number, const std::u16string& tag,
                         const RunMarks& marks = {});
// Appends `number` (0 or more) in decimal, padded with zeros to `width` digits.
void append_number(std::u16string& text, int64_t number, int width);
// A name is its head, the padded number and its tail; a run makes head and tail once.
// What every name of a run starts with: the prefix and its "_". Random data that is shaped names
// its shape in the prefix, "random_c40_d30_" for 40 % and 30 % duplicates, "random_c40_d30_u1m_"
// when the copies are whole units of 1 MiB ("u8k" to "u64m", "ufile"; 4 KiB has no mark). A run
// that filled a disk says so last: "non_compressible_fill__", "random_c40_d30_fill__"; its count is
// where the disk ended, and its last file may be shorter than the others. A run in a folder tree
// says how many entries each folder holds before that: "non_compressible_t1000__". A run whose
// sizes spread over a range marks it after the shape, before both (size_range_mark):
// "non_compressible_s4k-1m__", "random_c40_d30_u1m_su0k-64k_t1000_fill__"; one size has no mark.
std::u16string file_name_head(int32_t files_type, const RunMarks& marks = {});
// What every name of a run ends with: "_", the tag, ".file".
std::u16string file_name_tail(const std::u16string& tag);
// How many digits the numbers of a run of files_c files have (3 up to 999 files, then one more for
// each power of ten, up to 10 for kMostFiles).
int number_width(int64_t files_c);
// The fewest and the most files of a run whose numbers have `width` digits (3 to 10): the counts
// number_width gives that width.
int64_t fewest_files_of_width(int width);
int64_t most_files_of_width(int width);

// A run of more than per_folder files (2 or more) lies in a tree of folders: files only in the
// folders of the last level, at most per_folder entries in every folder, folders numbered from 0
// with the digits per_folder - 1 has, and as few levels as hold the count. File `number` (from 1)
// lies in the folder whose number has the digits (number - 1) / per_folder has in base
// per_folder, one level per digit: 1,000,000 files at 1,000 per folder are in "000" to "999",
// 10,000,000 in "000/000" to "009/999".
// The levels of folders a run has; 0 when its files all lie in its own folder.
int tree_depth(int64_t files_c, int64_t per_folder);
// The digits of the folders' numbers.
int folder_width(int64_t per_folder);
// The folder number at `level` (0 the top) of file `number` in a tree `depth` levels deep.
int64_t tree_folder(int64_t number, int64_t per_folder, int depth, int level);
// Appends the folders that lead to file `number`, each followed by `separator`; nothing for a
// depth of 0.
void append_tree_path(std::u16string& text, int64_t number, int64_t per_folder, int depth,
                      char16_t separator);
// A name a folder of some run's tree may have: 1 to 10 digits. The check walks such folders; clean
// enters one only where a tree run it found leads.
bool tree_folder_name(std::u16string_view name);
// The most levels a tree whose folders have names of `width` digits can have: the fewest files
// per folder that take that width, holding kMostFiles (31 levels for 1 digit, 1 for 10).
int most_tree_levels(int width);
// A folder's name read back as its number: folder_width(per_folder) digits below per_folder.
std::optional<int64_t> parse_tree_folder(std::u16string_view name, int64_t per_folder);

// A name read back: the run it belongs to (type, width of the numbers, tag) and its number.
struct RunFileName {
    int32_t files_type;
    int64_t number;
    int32_t width;
    std::u16string tag;
    RunMarks marks; // what the head says beyond the type

    bool partial = false; // the file a cancelled run was writing: ".file.partial"
};

// The parts of a run file's name; none when the name is not one: head, 3 to 10 digits, "_", 16
// digits 0-8, ".file" (or ".file.partial"), and a number from 1 to kMostFiles. A shaped head's numbers are
// written as the run writes them (no leading zeros), within their ranges, and never the plain
// shape; it marks a unit only with copies (a canonical shape). A size mark is taken only as
// size_range_mark writes a valid range, and only between the shape and the other marks.
std::optional<RunFileName> parse_run_file_name(std::u16string_view name);
