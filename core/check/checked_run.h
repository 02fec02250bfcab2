// What a check keeps of a run while its files are examined, read and judged, and of each file of
// the batch being read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/check/number_set.h"
#include "core/check/run_check.h"
#include "core/data/file_content.h"
#include "core/names/names.h"

// Lowers `value` to `candidate` when that is lower, whoever else lowers it meanwhile.
inline void lower_to(std::atomic<uint64_t>& value, uint64_t candidate) {
    uint64_t now = value.load(std::memory_order_relaxed);
    while (candidate < now && !value.compare_exchange_weak(now, candidate, std::memory_order_relaxed)) {
    }
}

// FileRecord::first_difference when no byte differs.
inline constexpr uint64_t kNoDifference = UINT64_MAX;

// What the check keeps of one file, kept small: a folder may hold millions. Its name and path are
// made again from its run and number when they are needed.
struct FileRecord {
    uint64_t size = 0; // as examined before reading
    std::atomic<uint64_t> first_difference{kNoDifference};
    uint8_t head[8] = {}; // the first bytes, kept by whoever reads block 0
    int64_t number = 0;
    uint8_t head_bytes = 0;
    std::atomic<uint8_t> flags{0};
};

// FileRecord::flags
constexpr uint8_t kUnreadable = 1; // with a reason
constexpr uint8_t kChanged = 2;    // with a reason: another size or kind than examined
constexpr uint8_t kGrew = 4;       // longer after reading than before
constexpr uint8_t kSkipped = 8;    // not read: it could not be examined, or it is no regular file.
                                   // Set before the reading starts, so every worker counts the same
                                   // blocks for every file.
constexpr uint8_t kPastEnd = 16;   // its data went on past the size it was examined at

// FileRecord holds atomics: a batch's records are set afresh rather than assigned.
inline void reset(FileRecord& file, int64_t number) {
    file.size = 0;
    file.first_difference.store(kNoDifference, std::memory_order_relaxed);
    file.head_bytes = 0;
    file.number = number;
    file.flags.store(0, std::memory_order_relaxed);
}

// The file was read to its end as it was examined.
inline bool read_whole(const FileRecord& file) {
    return (file.flags.load(std::memory_order_relaxed) & (kSkipped | kUnreadable | kChanged)) == 0;
}

// A run's file found where no file of the run should be (a misplaced one), or a partial file.
struct ExtraFile {
    int64_t number = 0;
    bool partial = false;
    std::optional<std::u16string> misplaced; // the folders it lies in, when it is misplaced
    uint64_t size = 0;
};

struct RunData {
    RunCheck check;
    const std::u16string* base = nullptr; // the checked folder and a separator
    std::u16string head;                  // the run's name head
    std::u16string name_tail;             // "_" tag ".file"
    char16_t separator = u'/';
    NumberSet numbers;             // the files where the run puts them
    std::vector<ExtraFile> extras; // by number
    size_t next_extra = 0;         // the first one not judged yet
    int64_t next_number = 0;       // the first file no batch has taken yet; 0 when all have been
    uint64_t files_taken = 0;      // by the batches so far
    int64_t last_number = 0;       // the highest number found
    bool sized = false;            // the run's size is decided
    bool settle = false;           // a tie of sizes is still to be settled by what the reads found
    size_t first_file = 0;         // the run's files in the batch, in number order, from here
    size_t file_count = 0;
    RunContent content; // once the run's size is known

    std::u16string path(int64_t number) const {
        std::u16string text = *base;
        append_tree_path(text, number, check.per_folder, check.depth, separator);
        text += head;
        append_number(text, number, check.width);
        return text + name_tail;
    }
};
