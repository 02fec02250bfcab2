// Tags to numbers and back, and the tags of each type of data.
#include "core/data/tag.h"

#include "core/data/file_type.h"
#include "core/data/splitmix.h"

namespace {

// The 32-bit mix of murmur3's finalizer: what draws zeros' tag digits (after a splitmix32 step,
// so the same seed gives the same tag on every platform, which the C library's rand would not) and
// generator tags' checks.
uint32_t mix32(uint32_t z) {
    z = (z ^ z >> 16) * 0x85EBCA6Bu;
    z = (z ^ z >> 13) * 0xC2B2AE35u;
    return z ^ z >> 16;
}

// Digits 0 to n - 1 for the tag of zeros: splitmix32 steps.
class TagDigits {
public:
    explicit TagDigits(uint32_t seed) : state_(seed) {}
    int below(int n) {
        if (n == 0)
            return 0;
        return static_cast<int>(mix32(state_ += 0x9E3779B9u) % static_cast<uint32_t>(n));
    }

private:
    uint32_t state_;
};

// The check of a generator tag: the number above its start, below 9^16 / 2^32.
constexpr uint64_t kTagChecks = 431439;
static_assert(kTagChecks << 32 <= kTagNumbers && (kTagChecks + 1) << 32 > kTagNumbers,
              "the largest check that keeps the tag within 16 digits of base 9");

uint64_t tag_check(uint32_t start) { return mix32(start ^ 0x5BD1E995u) % kTagChecks; }

} // namespace

std::u16string tag_text(uint64_t number) {
    std::u16string tag(16, u'0');
    for (size_t i = 16; i-- > 0; number /= 9)
        tag[i] = static_cast<char16_t>(u'0' + number % 9);
    return tag;
}

std::optional<uint64_t> tag_number(std::u16string_view tag) {
    if (tag.size() != 16)
        return std::nullopt;
    uint64_t value = 0;
    for (const char16_t digit : tag) {
        if (digit < u'0' || digit > u'8')
            return std::nullopt;
        value = value * 9 + static_cast<uint64_t>(digit - u'0');
    }
    return value;
}

std::u16string make_tag(uint32_t seed) {
    TagDigits digits(seed);
    std::u16string tag;
    for (int i = 0; i < 16; ++i)
        tag += static_cast<char16_t>(u'0' + digits.below(9));
    return tag;
}

std::u16string generator_tag(uint32_t start) { return tag_text(tag_check(start) << 32 | start); }

std::optional<uint32_t> generator_tag_start(std::u16string_view tag) {
    const std::optional<uint64_t> value = tag_number(tag);
    if (!value)
        return std::nullopt;
    const auto start = static_cast<uint32_t>(*value);
    if (*value >> 32 != tag_check(start))
        return std::nullopt;
    return start;
}

std::u16string random_tag(uint64_t seed) { return tag_text(seed); }

std::optional<uint64_t> random_tag_seed(std::u16string_view tag) {
    const std::optional<uint64_t> seed = tag_number(tag);
    if (!seed || *seed >= kRandomSeedLimit)
        return std::nullopt;
    return seed;
}

RunSeeds run_seeds(uint64_t number, int32_t files_type) {
    if (files_type == kRandomData)
        return {0, number % kRandomSeedLimit};
    uint64_t state = number;
    const uint64_t drawn = splitmix64_next(state);
    return {static_cast<uint32_t>(drawn >> 32), static_cast<uint32_t>(drawn)};
}

std::u16string run_tag(int32_t files_type, const RunSeeds& seeds) {
    // Generator data records its start in the tag, so that the data of another run under this
    // tag does not pass the check; zeros have nothing to record.
    if (files_type == kRandomData)
        return random_tag(seeds.data % kRandomSeedLimit);
    if (files_type == kGeneratorData)
        return generator_tag(static_cast<uint32_t>(seeds.data));
    return make_tag(seeds.tag);
}
