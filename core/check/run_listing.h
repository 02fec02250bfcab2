// Listing the runs of a folder: a walk of the folder and of its runs' trees that gathers every run
// file's number under its run, a window of runs at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/check/check_scope.h"
#include "core/check/checked_run.h"
#include "core/check/number_set.h"
#include "core/fs/file_reader.h"
#include "core/names/names.h"
#include "core/names/run_id.h"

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
// `scope`. Folders are walked one at a time, and only folders themselves, never a link to one; a
// numbered folder only as deep as a tree of its width goes (most_tree_levels).
Listing list_runs(FileReader& reader, const std::u16string& folder, const std::u16string& base,
                  const CheckScope& scope, const std::optional<RunId>& after, size_t listed_runs);
