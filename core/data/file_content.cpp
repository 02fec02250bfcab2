// The bytes of a run's files, made and checked: generator data, random data (plain or shaped), zeros.
#include "core/data/file_content.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/data/size_layout.h"

namespace {

uint64_t load64(const uint8_t* p) {
    uint64_t value;
    std::memcpy(&value, p, 8);
    return value;
}

// The first byte that is not zero, or size. Blocks of 64 bytes or-ed together without a branch, so
// the compiler vectorises them; a block with something in it is looked at byte by byte.
size_t first_nonzero(const uint8_t* data, size_t size) {
    size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        uint64_t any = 0;
        for (size_t k = 0; k < 64; k += 8)
            any |= load64(data + i + k);
        if (any != 0)
            break;
    }
    for (; i < size; ++i)
        if (data[i] != 0)
            return i;
    return size;
}

// The first byte where a and b differ, or size; the same way.
size_t first_difference(const uint8_t* a, const uint8_t* b, size_t size) {
    size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        uint64_t any = 0;
        for (size_t k = 0; k < 64; k += 8)
            any |= load64(a + i + k) ^ load64(b + i + k);
        if (any != 0)
            break;
    }
    for (; i < size; ++i)
        if (a[i] != b[i])
            return i;
    return size;
}

} // namespace

namespace {

// What lays the data out along the run: generator data's 4 KiB chunks, shaped data's units.
SizeMeasure layout_measure(const RunContent& run) {
    if (run.files_type == kGeneratorData)
        return {3, 2};
    if (run.files_type == kRandomData && !run.shape.plain())
        return {0, shaped_unit_bits(run.shape) - 10};
    return {};
}

bool copies_files(const RunContent& run) {
    return run.files_type == kRandomData && !run.shape.plain() &&
           shape_in_range(run.shape).unit == kDedupeUnitFile;
}

} // namespace

void RunContent::set_sizes(const SizeRange& range, std::u16string_view tag) {
    sizes = range;
    layout = nullptr;
    if (!range.ranged()) {
        file_bytes = range.low_kb * 1024;
        return;
    }
    layout = std::make_shared<const SizeLayout>(range, tag_number(tag).value_or(0), layout_measure(*this));
}

bool RunContent::prepare(uint64_t number, const std::atomic<bool>* cancel) const {
    return !layout || layout->prepare(number, cancel);
}

uint64_t RunContent::file_size(uint32_t number) const {
    if (!layout)
        return file_bytes;
    if (copies_files(*this))
        number = static_cast<uint32_t>(shaped_source_file(random_seed, shape, static_cast<int32_t>(number)));
    return layout->draw().kilobytes(number) * 1024;
}

std::optional<uint64_t> RunContent::bytes_of_files(uint64_t first, uint64_t last,
                                                   const std::atomic<bool>* cancel) const {
    if (last < first)
        return 0;
    if (!layout)
        return file_bytes * (last - first + 1);
    if (!copies_files(*this))
        return (layout->before(last + 1).kilobytes - layout->before(first).kilobytes) * 1024;
    uint64_t bytes = 0;
    for (uint64_t number = first; number <= last; ++number) {
        if ((number & 0xFFFF) == 0 && cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return std::nullopt;
        bytes += file_size(static_cast<uint32_t>(number));
    }
    return bytes;
}

uint64_t RunContent::generator_steps_before(uint32_t number) const {
    if (layout)
        return layout->before(number).measure * kChunkWords;
    return lcg_file_steps(file_bytes) * (number - uint64_t{1});
}

ShapedFileData RunContent::shaped_file(uint32_t number) const {
    if (!layout)
        return ShapedFileData(random_seed, shape, file_bytes, static_cast<int32_t>(number));
    const int32_t source = shaped_source_file(random_seed, shape, static_cast<int32_t>(number));
    const auto own = static_cast<uint32_t>(source);
    return ShapedFileData(random_seed, shape, source, layout->draw().kilobytes(own) * 1024,
                          layout->before(own).measure);
}

FileContent::FileContent(const RunContent& run, uint32_t number)
    : type_(run.files_type), shaped_(type_ == kRandomData && !run.shape.plain()),
      seed_known_(type_ != kGeneratorData || run.generator_seed_known), size_(run.file_size(number)),
      random_(run.random_seed, static_cast<int32_t>(number)),
      shaped_data_(shaped_ ? run.shaped_file(number) : ShapedFileData(0, {}, 0, 1)),
      // Without the seed the check follows the chain of words, and needs no place in the run.
      start_(type_ == kGeneratorData && seed_known_
                 ? lcg_jump(run.generator_steps_before(number))(run.generator_seed)
                 : 0),
      state_(start_) {}

void FileContent::fill(uint64_t first, uint8_t* out, size_t chunks) {
    if (shaped_) {
        shaped_data_.fill(first, out, chunks);
    } else if (type_ == kRandomData) {
        random_.fill(first, out, chunks);
    } else if (type_ == kGeneratorData) {
        if (first != next_)
            state_ = lcg_jump(first * kChunkWords)(start_);
        lcg_fill(state_, out, chunks);
        next_ = first + chunks;
    }
}

size_t FileContent::context_bytes(uint64_t offset) const {
    return !seed_known_ && offset > 0 ? kContentContextBytes : 0;
}

size_t FileContent::check(uint64_t offset, const uint8_t* data, size_t size, uint8_t* scratch) {
    if (type_ != kGeneratorData && type_ != kRandomData)
        return first_nonzero(data, size);
    if (!seed_known_) {
        // Every word follows from the one before it: the first one of the file is taken as found,
        // and where it should lie the check of the run's first words tells.
        const size_t before = context_bytes(offset);
        const size_t at = lcg_chain_break(data - before, before + size);
        return at < before + size ? at - before : size;
    }
    for (size_t done = 0; done < size;) {
        const size_t piece = std::min(size - done, kContentScratchBytes);
        fill((offset + done) / kChunkBytes, scratch, (piece + kChunkBytes - 1) / kChunkBytes);
        const size_t at = first_difference(data + done, scratch, piece);
        if (at < piece)
            return done + at;
        done += piece;
    }
    return size;
}
