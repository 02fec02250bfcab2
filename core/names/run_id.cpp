// Runs' ids made from their files' names, and read back.
#include "core/names/run_id.h"

#include "core/data/tag.h"

namespace {

// The tag's number sits in bits 4 to 54: above the width's 4 bits, below the type at bit 55.
constexpr uint64_t kTagBits = 51; // 9^16 < 2^51

} // namespace

// Shifts past the width's 4 bits and masks off the type and fill bits, leaving the tag's number to
// turn back into its text.
std::u16string RunId::tag() const { return tag_text(key >> 4 & ((uint64_t{1} << kTagBits) - 1)); }

DataShape RunId::data_shape() const {
    // Reads back run_id's packing: compress from bit 16 up, dedupe from bits 8 to 15, the unit
    // from the low 8 bits.
    return DataShape{static_cast<int32_t>(shape >> 16), static_cast<int32_t>(shape >> 8 & 255),
                     static_cast<int32_t>(shape & 255)};
}

RunId run_id(const RunFileName& name) {
    static_assert(kTagNumbers <= uint64_t{1} << kTagBits, "a tag's number fits its bits");
    const RunMarks& marks = name.marks;
    RunId id;
    // A tag that tag_number cannot read goes in as the number 0.
    id.key = static_cast<uint64_t>(marks.fill) << 57 | static_cast<uint64_t>(name.files_type) << 55 |
             tag_number(name.tag).value_or(0) << 4 | static_cast<uint64_t>(name.width);
    id.shape = static_cast<uint32_t>(marks.shape.compress) << 16 |
               static_cast<uint32_t>(marks.shape.dedupe) << 8 | static_cast<uint32_t>(marks.shape.unit);
    id.per_folder = marks.per_folder;
    id.low_kb = marks.sizes.low_kb;
    id.high_kb = marks.sizes.high_kb;
    id.spread = marks.sizes.spread;
    return id;
}
