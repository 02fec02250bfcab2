// Listing the runs of a folder: a walk of the folder and of its runs' trees that gathers every run
// file's number under its run, a window of runs at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/check/check_scope.h"
#include "core/check/checked_run.h"
#include "core/check/number_set.h"
#include "core/fs/file_reader.h"
#include "core/names/names.h"

// One number for fill, type, tag and width, ordered as they are: a tag's 16 digits 0-8 are a number
// in base 9 (below 2^51), the width takes 4 bits, the type 2 and the fill mark 1.
uint64_t run_key(const RunFileName& name);
// The shape of random data in one number, ordered as the shapes are: compress, then dedupe, then
// the unit.
uint32_t shape_code(DataShape shape);
DataShape shape_of_code(uint32_t code);
std::u16string tag_of_key(uint64_t key);

// What tells a run's files from other runs' beside the number, in the order the runs are judged
// and reported.
struct RunId {
    uint64_t key = 0;   // run_key()
    uint32_t shape = 0; // shape_code()
    int64_t per_folder = 0;
    uint64_t low_kb = 0;
    uint64_t high_kb = 0;
    SizeSpread spread = SizeSpread::log;

    // Most runs differ in their key: it is compared first, and alone when it differs.
    bool operator<(const RunId& other) const {
        if (key != other.key)
            return key < other.key;
        return std::tie(shape, per_folder, low_kb, high_kb, spread) <
               std::tie(other.shape, other.per_folder, other.low_kb, other.high_kb, other.spread);
    }
};

RunId run_id(const RunFileName& name);

// The deepest tree a check walks: 2 files a folder take 31 levels for the most files a run has.
constexpr int kMostLevels = 32;

// A run while the folders are listed: the numbers found at each depth where a run of that depth
// puts them.
struct ListedRun {
    std::map<int, NumberSet> placed;
    // Partial files where a run of their depth puts them: number and depth.
    std::vector<std::pair<int64_t, int>> partial;
    std::vector<ExtraFile> misplaced;
};

// The depth a run lies at: the one most of its files were found at (the lowest on a tie).
int run_depth(const ListedRun& run);

// The files of a run at the depth it lies at.
uint64_t placed_files(const ListedRun& run);

// The runs of one walk of the folder and its runs' trees.
struct Listing {
    std::map<RunId, ListedRun> runs;
    // Runs were left out past the last one listed, for a later walk.
    bool more = false;
    // Every run file in scope that lies where a run of its depth puts it, whatever its run.
    uint64_t placed_files = 0;
    std::string error; // why a folder could not be listed
};

// One walk of `folder` (`base`: the folder and a separator) through `reader`: the runs after
// `after` (every run, when none), at most `listed_runs` of them, the lowest; their files within
// `scope`. Folders are walked one at a time, and only folders themselves, never a link to one.
Listing list_runs(FileReader& reader, const std::u16string& folder, const std::u16string& base,
                  const CheckScope& scope, const std::optional<RunId>& after, size_t listed_runs);
