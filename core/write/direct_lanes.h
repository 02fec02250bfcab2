// Direct writes: memory aligned for them, and the lanes that write the blocks of one file at once,
// each from a thread of its own at its own place.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/data/file_content.h"
#include "core/fs/file_status.h"
#include "core/fs/file_system.h"

// Direct writes go out in blocks of 1 MiB, several of a file at once, each from a thread of its
// own at its own place (a lane): the device's queue stays busy without an asynchronous interface
// of the system. Four blocks in flight keep a disk as busy as deeper queues do; with several jobs
// the lanes are shared out, and past 8 jobs the blocks get smaller, so that never more than 8 MiB
// wait in buffers.
inline constexpr size_t kDirectBlockBytes = size_t{1} << 20;
inline constexpr int kDirectLanes = 4;
inline constexpr size_t kDirectBufferBytes = size_t{8} << 20;
inline constexpr size_t kDirectSmallestBlock = size_t{64} << 10;
static_assert(kDirectSmallestBlock % kDirectAlignment == 0 && kDirectAlignment % kChunkBytes == 0,
              "a direct block is whole chunks, and its tail rounds up to whole chunks");

// Memory for direct I/O, aligned to the alignment it needs; zeroed when it will hold zeros.
struct AlignedFree {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(kDirectAlignment)); }
};
using AlignedBuffer = std::unique_ptr<uint8_t[], AlignedFree>;
AlignedBuffer aligned_buffer(size_t size, bool zeroed);

// The lanes of each file and the bytes of a block, when `jobs` jobs write at once.
struct LaneLayout {
    int lanes = 1;
    size_t block = kDirectBlockBytes;
};
LaneLayout lane_layout(int32_t jobs);

// What one job keeps for its direct files: a buffer for each lane, made when first needed.
class DirectLanes {
public:
    enum class End {
        complete,  // every byte is written, and the file cut to its length
        cancelled, // the cancel came: the file holds the blocks before the first one not written
        stopped,   // `stop` said the file must not go on
        failed,    // a write, the reservation of the space or the cut failed: `status` says why
    };
    struct Written {
        End end = End::complete;
        FileStatus status;
        uint64_t length = 0; // the bytes the file holds, for complete and cancelled
    };
    // What the lanes tell as they go, from their own threads.
    struct Hooks {
        // After each block: the lane (0 is the job's own thread) and the file's bytes in it.
        std::function<void(int lane, uint64_t bytes)> wrote;
        // True when the file must not go on (the run stops); asked after each block and at the end.
        std::function<bool()> stop;
        // The run's cancel.
        const std::atomic<bool>* cancel = nullptr;
    };

    // Writes file `number` of `content` into `file`, opened for direct I/O: its space claimed
    // first, its blocks by up to `layout.lanes` threads, the last block whole and the file cut back
    // to its length afterwards. A lane thread the system cannot start leaves its blocks to the others.
    Written write(FileSystem& fs, FileSystem::Handle file, const RunContent& content, uint32_t number,
                  LaneLayout layout, const Hooks& hooks);

private:
    std::vector<AlignedBuffer> buffers_;
};
