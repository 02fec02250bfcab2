// Reading a batch's blocks on several threads and comparing each with its run's data.
#include "core/check/block_reader.h"

#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

void BlockQueue::work(uint64_t blocks) {
    const std::unique_ptr<uint8_t[]> storage(new uint8_t[kBlockBytes + 3 * kPageBytes]);
    const auto address = reinterpret_cast<uintptr_t>(storage.get());
    // Rounds the start up to the next page boundary. An address ending in 0x010 moves up 0xFF0
    // bytes. The three spare pages cover this loss plus the lead page and the rounded-up tail of a
    // direct read.
    uint8_t* const page = storage.get() + (kPageBytes - address % kPageBytes) % kPageBytes;
    const std::unique_ptr<uint8_t[]> scratch(new uint8_t[kContentScratchBytes]);
    // Blocks come in rising order, so the run and the file they belong to only move on.
    size_t run = 0;
    size_t cursor = 0;
    uint64_t cursor_first_block = 0;
    uint64_t cursor_blocks = first_blocks(run, cursor);
    size_t open_file = SIZE_MAX;
    FileReader::Handle handle = FileReader::kNoHandle;
    // Each thread takes the next block number from the shared counter, so every block is taken
    // exactly once and blocks are spread one at a time across readers.
    for (uint64_t block = next_.fetch_add(1); block < blocks; block = next_.fetch_add(1)) {
        if (cancelled())
            break;
        // Skips files whose block ranges lie wholly below the block taken. Files with 0 blocks are
        // passed over here, and the inner loop moves past runs that have no files left ahead of
        // the cursor.
        while (cursor_first_block + cursor_blocks <= block) {
            cursor_first_block += cursor_blocks;
            ++cursor;
            while (cursor >= runs_[run].first_file + runs_[run].file_count)
                ++run;
            cursor_blocks = blocks_of(runs_[run], files_[cursor]);
        }
        FileRecord& file = files_[cursor];
        const RunData& data = runs_[run];
        // A file stays open while this thread keeps drawing its blocks. It is closed only when the
        // thread moves to another file or stops.
        if (cursor != open_file) {
            if (handle != FileReader::kNoHandle)
                reader_.close(handle);
            open_file = cursor;
            handle = open(data, file);
        }
        const uint64_t index = block - cursor_first_block;
        // Bytes are counted before the handle is tested, so progress still moves for files that
        // failed to open. The last block of a 2.5 MiB file adds 0.5 MiB.
        progress_.bytes_checked.fetch_add(std::min<uint64_t>(kBlockBytes, file.size - index * kBlockBytes),
                                          std::memory_order_relaxed);
        // The file counts as checked when its last block is taken, even while other threads still
        // read its earlier blocks.
        if (index + 1 == cursor_blocks)
            progress_.files_checked.fetch_add(1, std::memory_order_relaxed);
        if (handle == FileReader::kNoHandle)
            continue;
        const bool last = index + 1 == cursor_blocks;
        check_block(data, file, index, last, handle, page, scratch.get());
        if (last)
            check_end(file, handle);
    }
    if (handle != FileReader::kNoHandle)
        reader_.close(handle);
}

FileReader::Handle BlockQueue::open(const RunData& run, FileRecord& file) {
    FileReader::Handle handle = FileReader::kNoHandle;
    if (const FileStatus opened = reader_.open(run.path(file.number), handle); !opened.ok()) {
        note(file, kUnreadable, opened.message);
        return FileReader::kNoHandle;
    }
    uint64_t size = 0;
    if (const FileStatus sized = reader_.size(handle, size); !sized.ok()) {
        note(file, kUnreadable, sized.message);
    } else if (size != file.size) {
        note(file, kChanged,
             "its size changed from " + std::to_string(file.size) + " to " + std::to_string(size) +
                 " bytes while it was checked");
    } else {
        return handle;
    }
    reader_.close(handle);
    return FileReader::kNoHandle;
}

void BlockQueue::check_end(FileRecord& file, FileReader::Handle handle) {
    // Only a last read that found bytes past the size sets kPastEnd; without it there is nothing
    // to judge.
    if ((file.flags.load(std::memory_order_relaxed) & kPastEnd) == 0)
        return;
    uint64_t size = 0;
    if (reader_.size(handle, size).ok() && size > file.size)
        file.flags.fetch_or(kGrew, std::memory_order_relaxed);
    else
        note(file, kChanged, "it holds more than the " + std::to_string(file.size) + " bytes its size says");
}

void BlockQueue::check_block(const RunData& run, FileRecord& file, uint64_t index, bool last,
                             FileReader::Handle handle, uint8_t* page, uint8_t* scratch) {
    const uint64_t offset = index * kBlockBytes;
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, file.size - offset));
    if (length == 0) {
        // An empty file: nothing to compare, only its end to find.
        size_t got = 0;
        // An empty file asks for one byte, or a whole page when reading directly. Getting any
        // bytes means it holds data that its size of 0 does not show.
        if (const FileStatus read = reader_.read_at(handle, 0, page, direct_ ? kPageBytes : 1, got);
            !read.ok())
            note(file, kUnreadable, read.message);
        else if (got != 0)
            file.flags.fetch_or(kPastEnd, std::memory_order_relaxed);
        return;
    }
    FileContent content(run.content, static_cast<uint32_t>(file.number));
    // Data that is checked against the bytes before it takes them along.
    const size_t before = content.context_bytes(offset);
    // Direct reads start and end on the alignment: the bytes before come with the whole page
    // they end, and the read goes on to the end of the page that holds the block's last byte.
    const size_t lead = direct_ && before != 0 ? kPageBytes : before;
    // Buffered, the data keeps its place within a page. With offset 1 MiB and 16 bytes before it,
    // start is page + 4080, so the block lands at page + 4096. Direct, the read starts a whole
    // page early, which stays aligned because blocks are 1 MiB apart.
    uint8_t* const start = direct_ ? page : page + (offset - before) % kPageBytes;
    const size_t want = lead + length + (last ? 1 : 0);
    // A direct read is rounded up to whole pages. A lead of 4096 plus length 1048576 plus 1 is
    // 1052673 bytes, so 258 pages (1056768 bytes) are asked for.
    const size_t ask = direct_ ? (want + kPageBytes - 1) / kPageBytes * kPageBytes : want;
    size_t got = 0;
    if (const FileStatus read = reader_.read_at(handle, offset - lead, start, ask, got); !read.ok()) {
        note(file, kUnreadable, read.message);
        return;
    }
    // Fewer bytes than the lead and the block together means the file ended early.
    if (got < lead + length) {
        note(file, kChanged, "it got shorter while it was read");
        return;
    }
    if (last && got > lead + length)
        file.flags.fetch_or(kPastEnd, std::memory_order_relaxed);
    uint8_t* const buffer = start + lead;
    if (offset == 0) {
        file.head_bytes = static_cast<uint8_t>(std::min<size_t>(8, length));
        std::memcpy(file.head, buffer, file.head_bytes);
    }
    const size_t at = content.check(offset, buffer, length, scratch);
    // The difference's place in the file is offset + at. A mismatch 10 bytes into block 3 gives
    // 3145738.
    if (at < length)
        lower_to(file.first_difference, offset + at);
}

bool read_blocks(BlockQueue& queue, uint64_t blocks, int threads) {
    // Starts at least one reader and no more than one per block. Eight threads on 3 blocks start 3
    // readers, and 0 blocks still run one.
    const int batch_threads =
        static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(threads), std::max<uint64_t>(blocks, 1)));
    queue.start();
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(batch_threads - 1));
    // The calling thread is itself one of the readers, so only batch_threads - 1 more are started.
    for (int t = 1; t < batch_threads; ++t) {
        try {
            workers.emplace_back([&queue, blocks] { queue.work(blocks); });
        } catch (const std::system_error&) {
            break; // fewer readers take the same blocks
        }
    }
    queue.work(blocks);
    // Every worker is joined before cancelled() is read, so no reader still touches the queue when
    // the result is returned.
    for (std::thread& worker : workers)
        worker.join();
    return !queue.cancelled();
}
