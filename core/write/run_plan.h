// What a run's writer is given and gives back: the options beyond the settings, the plan the files
// follow from, and what the run did, in numbers.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/run_limits.h"
#include "core/data/file_content.h"

// How a run writes, beyond what the settings say; the defaults make the run the window starts.
struct RunOptions {
    // Past the system's cache (where the file system refuses, through it, and the outcome says so).
    bool direct = false;
    // A full disk ends the run as a normal end: the complete files stay, the one that did not fit
    // goes. The file count is then the most there may be.
    bool fill = false;
    // Files written at the same time, each by a thread of its own (1 to kMaxJobs); the files and
    // their bytes are the same for any number.
    int32_t jobs = 1;
    // Only files first to last of the run (a shard of it), each byte for byte as the whole run
    // writes it; last 0 stands for files_c.
    int64_t first = 1;
    int64_t last = 0;
    // A folder tree of at most this many files (and folders) in each folder (names.h); 0: all
    // files in the run's folder.
    int64_t per_folder = 0;
};

inline constexpr int32_t kMaxJobs = static_cast<int32_t>(kJobsRange.high);

// What a run did, in numbers, for front ends that tell more than the summary line.
struct RunOutcome {
    std::u16string tag;         // empty when the run was refused before it began
    int64_t files_written = 0;  // complete files
    uint64_t bytes_written = 0; // in them, and in a file a cancel cut short (kept as ".file.partial")
    int64_t first = 0;          // the numbers of the first and the last complete file (0: none)
    int64_t last = 0;
    double seconds = 0;           // from just before the first file was made to the end
    bool disk_full = false;       // a run with fill that the full disk ended
    uint64_t last_bytes = 0;      // with fill: the last file's bytes, when the room left cut it short
    uint64_t last_file_bytes = 0; // the last complete file's bytes (its own size, or last_bytes)
    bool direct_refused = false;  // direct I/O was asked for, and the file system refused it
};

// Everything the files of a run follow from.
struct RunPlan {
    int64_t files_c = 1;
    RunContent content;
    std::u16string folder;
    std::u16string tag;
    RunOptions options;      // with `last` set (never 0)
    int32_t start_clock = 0; // clock_ms() just before the first file is made
};
