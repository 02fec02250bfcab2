// Taking runs away again: the files of every run found in a folder (by their names, as the check
// finds them) and the ".partial" files that cancelled runs left, and nothing else. Other files,
// links (whatever their name, and whatever they point to), devices and folders stay; a numbered
// folder is entered only where a tree run found in the folder leads, on the same file system, and
// goes only when it held a file of a run and is empty once its files are gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/names/names.h"

class FileSystem;

// One run's files that went (or with a dry run would go).
struct CleanedRun {
    int32_t files_type = 0;
    RunMarks marks; // what its names' head says beyond the type
    std::u16string tag;
    int32_t width = 0;
    uint64_t files = 0;   // ".partial" ones included
    uint64_t partial = 0; // of files: cut short by a cancel
    uint64_t bytes = 0;
    int64_t first = 0; // the lowest and the highest number among them
    int64_t last = 0;
    uint64_t failed = 0; // files of the run that could not be removed (not in `files`)
};

// What stayed because it is not a run's: by kind. `run_names` counts those among them that have
// a run file's name (a link or a folder under it, say).
struct LeftAlone {
    uint64_t files = 0;
    uint64_t links = 0;
    uint64_t folders = 0;
    uint64_t other = 0; // pipes, sockets, devices, names that are no valid text
    uint64_t run_names = 0;

    uint64_t total() const { return files + links + folders + other; }
};

struct CleanFacts {
    // Why the folder could not be opened (nothing went), or listed to its end (what the listing
    // reached went).
    std::string error;
    // The first thing below it that could not be done, as "path: the system's reason": a run file
    // that would not go, a folder of a run that could not be opened, listed or removed.
    std::string failure;
    bool cancelled = false; // CleanOptions::cancel stopped it part way
    uint64_t files = 0;     // removed (dry run: to be removed), ".partial" ones included
    uint64_t partial = 0;
    uint64_t bytes = 0;
    uint64_t failed = 0; // run files that could not be removed
    // Folders of a run that could not be opened, listed or removed.
    uint64_t failed_folders = 0;
    uint64_t folders = 0; // folders a run made that went
    LeftAlone left;
    uint64_t run_count = 0; // runs that a file went from, or would not go from
    // The runs, ordered by fill mark, type, tag, width and shape (as the check reports them), when
    // CleanOptions::each_run does not take them.
    std::vector<CleanedRun> runs;

    bool complete() const { return error.empty() && !cancelled && failed == 0 && failed_folders == 0; }
    // The folder could not be read at all: nothing was found, nothing went.
    bool unreadable() const { return !error.empty() && files == 0 && failed == 0 && failed_folders == 0; }
};

// The most runs clean keeps count of at a time, some 150 bytes each: a folder of more runs is
// cleaned in batches of runs, in their order, each batch finding its runs and then taking them.
inline constexpr size_t kCleanBatchRuns = 65536;

struct CleanOptions {
    bool dry_run = false; // find and count, remove nothing
    // Set from another thread (or a signal handler) to stop between two entries.
    const std::atomic<bool>* cancel = nullptr;
    // Each run file that goes (or would go), as it goes: its path relative to the folder and size.
    std::function<void(const std::u16string& path, uint64_t size)> each_file;
    // Each run once its files went (or were counted), in order, batch by batch; unset: the runs
    // are kept in CleanFacts::runs.
    std::function<void(const CleanedRun& run)> each_run;
    // The most runs taken in one batch (at least 1).
    size_t batch_runs = kCleanBatchRuns;
};

// Removes the runs' files from `folder` through `fs`, which names every entry relative to the
// folder's handle: no link is followed, at the top or below. A run file lies in the folder itself,
// or (a tree run's, marked "_tN") in the numbered folders where its number puts it: names of the
// digits N - 1 has, at the level the count its numbers' width allows puts its files, at most
// most_tree_levels deep. A folder on another file system, or mounted again, is never entered.
CleanFacts clean_folder(FileSystem& fs, const std::u16string& folder, const CleanOptions& options);
