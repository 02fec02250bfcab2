// The lanes of a direct write: each takes the next block, makes its bytes and writes them at their
// place; the first failure halts them all.
#include "core/write/direct_lanes.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

AlignedBuffer aligned_buffer(size_t size, bool zeroed) {
    AlignedBuffer buffer(static_cast<uint8_t*>(::operator new[](size, std::align_val_t(kDirectAlignment))));
    if (zeroed)
        std::memset(buffer.get(), 0, size);
    return buffer;
}

LaneLayout lane_layout(int32_t jobs) {
    LaneLayout layout;
    layout.lanes = std::max(1, kDirectLanes / jobs);
    const size_t share = kDirectBufferBytes / static_cast<size_t>(jobs * layout.lanes);
    layout.block = std::max(kDirectSmallestBlock,
                            std::min(kDirectBlockBytes, share / kDirectSmallestBlock * kDirectSmallestBlock));
    return layout;
}

DirectLanes::Written DirectLanes::write(FileSystem& fs, FileSystem::Handle file, const RunContent& content,
                                        uint32_t number, LaneLayout layout, const Hooks& hooks) {
    Written written;
    const uint64_t bytes = content.file_size(number);
    const size_t block_bytes = layout.block;
    // The last block is written whole, up to the alignment, and the file cut back afterwards.
    const uint64_t padded = (bytes + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
    // An empty file has nothing to write (and, as without direct I/O, no cancel to look at).
    if (padded == 0)
        return written;
    written.status = fs.set_length(file, padded, true);
    if (!written.status.ok()) {
        written.end = End::failed;
        return written;
    }
    const uint64_t blocks = (padded + block_bytes - 1) / block_bytes;
    const int lanes = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(layout.lanes), blocks));
    while (buffers_.size() < static_cast<size_t>(lanes))
        buffers_.push_back(aligned_buffer(block_bytes, content.zeros()));

    std::atomic<uint64_t> next{0};
    std::atomic<bool> halt{false};
    std::atomic<bool> cancelled{false};
    std::mutex error_mutex;
    FileStatus error;
    const auto lane = [&](int index) {
        FileContent data(content, number);
        uint8_t* const buffer = buffers_[static_cast<size_t>(index)].get();
        for (uint64_t block = next.fetch_add(1); block < blocks; block = next.fetch_add(1)) {
            const uint64_t offset = block * block_bytes;
            const size_t size = static_cast<size_t>(std::min<uint64_t>(block_bytes, padded - offset));
            data.fill(offset / kChunkBytes, buffer, size / kChunkBytes);
            FileStatus wrote = fs.write_at(file, offset, buffer, size);
            if (!wrote.ok()) {
                std::lock_guard lock(error_mutex);
                if (error.ok())
                    error = std::move(wrote);
                halt = true;
                break;
            }
            hooks.wrote(index, std::min<uint64_t>(size, bytes - offset));
            if (hooks.cancel != nullptr && *hooks.cancel)
                cancelled = true;
            if (cancelled || halt || hooks.stop()) {
                halt = true;
                break;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < lanes; ++i) {
        try {
            helpers.emplace_back(lane, i);
        } catch (const std::system_error&) {
            break; // fewer lanes write the same blocks
        }
    }
    lane(0);
    for (std::thread& helper : helpers)
        helper.join();

    if (!error.ok()) {
        written.status = std::move(error);
        written.end = End::failed;
        return written;
    }
    if (hooks.stop()) {
        written.end = End::stopped;
        return written;
    }
    // Every block taken has been written: the file holds all blocks before `next`.
    const uint64_t length = std::min(bytes, std::min(next.load(), blocks) * block_bytes);
    if (length != padded) {
        written.status = fs.set_length(file, length, false);
        if (!written.status.ok()) {
            written.end = End::failed;
            return written;
        }
    }
    written.length = length;
    written.end = cancelled && length < bytes ? End::cancelled : End::complete;
    return written;
}
