// What a check is told to expect and how to read, and how far it has come.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

// What the user says a run was meant to be. Without it, a run's size is the one most of its files
// have, and files missing at its end show only where the numbers' width says so.
struct RunIntent {
    std::optional<int64_t> count;       // every number from 1 to count is due
    std::optional<uint64_t> file_bytes; // every file has this size (of runs of one size)
};

// How far a check has come, updated by the readers as they go; another thread may read it at any
// time. The totals are set once the folder has been listed.
struct VerifyProgress {
    std::atomic<uint64_t> files_total{0};
    std::atomic<uint64_t> bytes_total{0};
    std::atomic<uint64_t> files_checked{0};
    std::atomic<uint64_t> bytes_checked{0};
};

// What a check expects and how it reads.
struct CheckScope {
    // Only the files first to last of each run: a shard, or what a run that filled a disk kept.
    // Files outside are left alone, and the numbers past the last one found are not wanted. last 0:
    // every run whole.
    int64_t first = 1;
    int64_t last = 0;
    // Read from the device, past the system's cache (the reader's direct I/O).
    bool direct = false;
    // Before reading, have the system write out and drop what its cache holds of every file.
    bool drop_cache = false;
};
