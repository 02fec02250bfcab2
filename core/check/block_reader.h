// The parallel reader of a batch's files: its blocks handed out in file order to the workers, each
// compared with what its run writes as it comes in.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/check/check_scope.h"
#include "core/check/checked_run.h"
#include "core/data/random.h"
#include "core/fs/file_reader.h"
#include "core/fs/file_system.h"

// One read: large enough that the system's work per call drops out, small enough to stay in the
// processor's cache while it is checked; a whole number of random data's segments, so a block's
// expected data starts with fresh generators.
inline constexpr size_t kBlockBytes = size_t{1} << 20;
static_assert(kBlockBytes % kRandomSegmentBytes == 0, "a block starts a segment");
// Data lands in the buffer at the place within a page that it has in the file: the system copies
// from its cache several times faster when both sides line up (4 times, on some processors).
inline constexpr size_t kPageBytes = 4096;
static_assert(kPageBytes == kDirectAlignment, "direct reads fill whole pages");

// The reads of all files, handed out in file order to the workers.
class BlockQueue {
public:
    BlockQueue(std::vector<RunData>& runs, FileRecord* files, FileReader& reader, VerifyProgress& progress,
               bool direct, const std::atomic<bool>* cancel)
        : runs_(runs), files_(files), reader_(reader), progress_(progress), direct_(direct), cancel_(cancel) {
    }

    // The reads a file of `run` takes: none when it was not examined as a regular file or its data
    // cannot be compared. An empty file takes one as well, which must find its end at once: a
    // system's file (one of /proc bound over a run file's name) says it has 0 bytes and holds more.
    static uint64_t blocks_of(const RunData& run, const FileRecord& file) {
        if (!run.check.seed_known || (file.flags.load(std::memory_order_relaxed) & kSkipped) != 0)
            return 0;
        return std::max<uint64_t>(1, (file.size + kBlockBytes - 1) / kBlockBytes);
    }

    // Takes blocks until the first `blocks` are all taken; run by every reader thread.
    void work(uint64_t blocks);

    bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

    // Before a batch's reads, and after its files were judged: the records are the next batch's.
    void start() { next_ = 0; }
    void forget_reasons() {
        std::lock_guard lock(mutex_);
        reasons_.clear();
    }

    // What was found wrong with a file first (kUnreadable or kChanged) and why; 0 when nothing was.
    std::pair<uint8_t, std::string> reason(const FileRecord& file) {
        std::lock_guard lock(mutex_);
        const auto found = reasons_.find(&file);
        return found == reasons_.end() ? std::pair<uint8_t, std::string>{} : found->second;
    }

    void note(FileRecord& file, uint8_t flag, const std::string& reason) {
        std::lock_guard lock(mutex_);
        if ((file.flags.fetch_or(flag, std::memory_order_relaxed) & (kUnreadable | kChanged)) == 0)
            reasons_[&file] = {flag, reason.empty() ? "unknown error" : reason};
    }

private:
    // The reads of the first file (of the first run that has one).
    uint64_t first_blocks(size_t& run, size_t cursor) const {
        while (run < runs_.size() && cursor >= runs_[run].first_file + runs_[run].file_count)
            ++run;
        return run < runs_.size() ? blocks_of(runs_[run], files_[cursor]) : 0;
    }

    // Opens a file and checks it still is what was examined: a regular file of the same size.
    FileReader::Handle open(const RunData& run, FileRecord& file);

    // After the last read of a file, which looked past its end: data there is a file still being
    // written, which is not a finished one, when its size grew; else a file that holds more than
    // its size says.
    void check_end(FileRecord& file, FileReader::Handle handle);

    // `page` is page-aligned, with room for a block and two pages more. The `last` read of a file
    // asks for a byte (a page, reading directly) past its end as well, which must not be there.
    void check_block(const RunData& run, FileRecord& file, uint64_t index, bool last,
                     FileReader::Handle handle, uint8_t* page, uint8_t* scratch);

    std::vector<RunData>& runs_;
    FileRecord* const files_;
    FileReader& reader_;
    VerifyProgress& progress_;
    const bool direct_;
    const std::atomic<bool>* const cancel_;
    std::atomic<uint64_t> next_{0};
    std::mutex mutex_;
    // Only files with a problem have a reason; most have none.
    std::unordered_map<const FileRecord*, std::pair<uint8_t, std::string>> reasons_;
};

// Reads the first `blocks` blocks of the queue's batch with up to `threads` readers (fewer when
// the system starts no more threads, or there are fewer blocks); false when a cancel stopped them.
bool read_blocks(BlockQueue& queue, uint64_t blocks, int threads);
