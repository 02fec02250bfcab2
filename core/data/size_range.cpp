// Sizes over a range: the draw in fixed point, and the range's mark in names.
#include "core/data/size_range.h"

#include <algorithm>
#include <array>
#include <bit>

#include "core/data/random.h"

namespace {

using u128 = unsigned __int128;

// Mantissas are 62-bit fractions above 1 (one is 2^62), logarithms 56-bit fractions: a log2 of at
// most 42 (sizes below 2^31 KB, plus one) keeps 8 bits for its whole part.
constexpr int kMantissaBits = 62;
constexpr uint64_t kOne = uint64_t{1} << kMantissaBits;
constexpr int kLogBits = 56;
constexpr uint64_t kLogFraction = (uint64_t{1} << kLogBits) - 1;
constexpr int kTableBytes = kLogBits / 8;

uint64_t multiply(uint64_t a, uint64_t b) {
    return static_cast<uint64_t>((static_cast<u128>(a) * b + (kOne >> 1)) >> kMantissaBits);
}

// floor(sqrt(x)), by Newton's steps from above.
uint64_t square_root(u128 x) {
    u128 root = u128{1} << 64;
    for (;;) {
        const u128 next = (root + x / root) / 2;
        if (next >= root)
            return static_cast<uint64_t>(root);
        root = next;
    }
}

// 2^x for x a fraction of kLogBits bits, one table per byte of x: entry v of table b is
// 2^(v / 2^(8 (b + 1))), the product of the constants 2^(2^-k) of v's bits.
struct PowerTables {
    std::array<std::array<uint64_t, 256>, kTableBytes> entries;

    PowerTables() {
        // roots[k] = 2^(2^-k): each the square root of the one before, from 2.
        std::array<uint64_t, kLogBits + 1> roots{};
        roots[0] = 2 * kOne;
        for (int k = 1; k <= kLogBits; ++k)
            roots[static_cast<size_t>(k)] =
                square_root(static_cast<u128>(roots[static_cast<size_t>(k - 1)]) << kMantissaBits);
        for (int b = 0; b < kTableBytes; ++b)
            for (uint32_t v = 0; v < 256; ++v) {
                uint64_t product = kOne;
                for (int bit = 0; bit < 8; ++bit)
                    if ((v >> (7 - bit) & 1) != 0)
                        product = multiply(product, roots[static_cast<size_t>(8 * b + bit + 1)]);
                entries[static_cast<size_t>(b)][v] = product;
            }
    }
};

// 2^x as a mantissa, for x a fraction of kLogBits bits.
uint64_t power_of_two(uint64_t x) {
    static const PowerTables tables;
    uint64_t result = kOne;
    for (int b = 0; b < kTableBytes; ++b)
        result =
            multiply(result, tables.entries[static_cast<size_t>(b)][x >> (kLogBits - 8 * (b + 1)) & 0xFF]);
    return result;
}

// log2(x) for x >= 1, with kLogBits fractional bits (rounded down): the whole part from the highest
// bit, then one bit per squaring of the mantissa.
uint64_t log_two(uint64_t x) {
    const int whole = 63 - std::countl_zero(x);
    uint64_t mantissa = whole <= kMantissaBits ? x << (kMantissaBits - whole) : x >> (whole - kMantissaBits);
    uint64_t fraction = 0;
    for (int bit = 0; bit < kLogBits; ++bit) {
        mantissa = static_cast<uint64_t>((static_cast<u128>(mantissa) * mantissa) >> kMantissaBits);
        fraction <<= 1;
        if (mantissa >= 2 * kOne) {
            mantissa >>= 1;
            fraction |= 1;
        }
    }
    return static_cast<uint64_t>(whole) << kLogBits | fraction;
}

// at()'s log-uniform product before it is rounded down: low × 2^(u × span), times 2^62. The
// exponent's whole part shifts, its fraction is looked up.
u128 log_product(uint64_t low, uint64_t span, uint64_t fraction) {
    const auto exponent = static_cast<uint64_t>((static_cast<u128>(fraction) * span) >> 64);
    const auto whole = static_cast<int>(exponent >> kLogBits);
    return (static_cast<u128>(low) * power_of_two(exponent & kLogFraction)) << whole;
}

// The summer's buckets are a fraction's top 12 bits; the other 52 are exact in a double.
constexpr int kSummerBits = 12;
constexpr int kWithinBits = 64 - kSummerBits;
constexpr uint64_t kWithinMask = (uint64_t{1} << kWithinBits) - 1;
// The estimate's distance from at()'s exact product is below 2^-47 of it: the product lies within
// 2^-54 of the real power (seven table entries within 2^-57 each, seven roundings) and its exponent
// is cut to 56 fractional bits (2^-56.5); the polynomial's remainder t^6 / 720 is below 2^-54 for t
// up to ln(2^31) / 4096; a bucket's base and a dozen operations on doubles round by 2^-53 each.
constexpr double kEstimateMargin = 0x1p-42;
// e^t to the fifth power of t, in Horner's form.
constexpr double kThird = 1.0 / 3;
constexpr double kFifth = 1.0 / 5;

// A log-uniform at(fraction), from the estimate where it fixes the size.
uint64_t estimated_size(const SizeSummer& summer, uint64_t fraction) {
    // Signed conversions, which the processor has: both numbers are far below 2^63.
    const double t = static_cast<double>(static_cast<int64_t>(fraction & kWithinMask)) * summer.slope();
    const double value = summer.bases()[fraction >> kWithinBits] *
                         (1 + t * (1 + t * 0.5 * (1 + t * kThird * (1 + t * 0.25 * (1 + t * kFifth)))));
    // Positive, so converting rounds down.
    const auto below = static_cast<int64_t>(value * (1 - kEstimateMargin));
    const SizeDraw& draw = summer.draw();
    if (below != static_cast<int64_t>(value * (1 + kEstimateMargin)))
        return draw.at(fraction);
    return std::clamp(static_cast<uint64_t>(below), draw.low(), draw.high());
}

// Uniform sizes take one product each: the draw itself is quicker than any estimate.
template <bool kEstimate>
SizeSums sums_of(const SizeSummer& summer, uint64_t first, uint64_t count, SizeMeasure measure) {
    const SizeDraw& draw = summer.draw();
    uint64_t state = draw.state(first);
    SizeSums sums;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t fraction = splitmix64_next(state);
        const uint64_t size = kEstimate ? estimated_size(summer, fraction) : draw.at(fraction);
        sums.kilobytes += size;
        sums.measure += measure.of(size);
    }
    return sums;
}

SizeSums sums_baseline(const SizeSummer& summer, uint64_t first, uint64_t count, SizeMeasure measure) {
    return summer.draw().log_spread() ? sums_of<true>(summer, first, count, measure)
                                      : sums_of<false>(summer, first, count, measure);
}

#if PELMORA_AVX2_PATHS
#define PELMORA_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The low 64 bits of each lane times a constant, from three 32-bit products.
PELMORA_AVX2 __m256i multiply_avx2(__m256i z, uint64_t factor) {
    const __m256i low = _mm256_set1_epi64x(static_cast<int64_t>(factor & 0xFFFFFFFF));
    const __m256i high = _mm256_set1_epi64x(static_cast<int64_t>(factor >> 32));
    const __m256i cross =
        _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(z, 32), low), _mm256_mul_epu32(z, high));
    return _mm256_add_epi64(_mm256_mul_epu32(z, low), _mm256_slli_epi64(cross, 32));
}

// Inline, and stored unaligned: GCC for Windows x64 keeps the stack 16-byte aligned only, so a
// vector passed by value or kept in an aligned local there would fault.
PELMORA_AVX2 uint64_t lanes_sum(__m256i lanes) {
    uint64_t each[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(each), lanes);
    return each[0] + each[1] + each[2] + each[3];
}

// Four files at a time: splitmix64 in each lane, then each lane's size. Uniform: low plus the
// high half of fraction × width, from two 32-bit products (the width is below 2^32). Log-uniform,
// as estimated_size does it: the bases gathered, a lane whose estimate does not fix its size drawn
// apart. A whole number below 2^52 in a double is its bits less those of 2^52 once 2^52 is added;
// so is the rest of a fraction, once its bits are put under 2^52's.
template <bool kLog>
__attribute__((target("avx2"))) SizeSums sums_avx2_of(const SizeSummer& summer, uint64_t first,
                                                      uint64_t count, SizeMeasure measure) {
    const SizeDraw& draw = summer.draw();
    const uint64_t whole = count / 4 * 4;
    __m256i state =
        _mm256_add_epi64(_mm256_set1_epi64x(static_cast<int64_t>(draw.state(first) + kSplitmix64Gamma)),
                         _mm256_setr_epi64x(0, static_cast<int64_t>(kSplitmix64Gamma),
                                            static_cast<int64_t>(2 * kSplitmix64Gamma),
                                            static_cast<int64_t>(3 * kSplitmix64Gamma)));
    const __m256i step = _mm256_set1_epi64x(static_cast<int64_t>(4 * kSplitmix64Gamma));
    const __m256i width = _mm256_set1_epi64x(static_cast<int64_t>(draw.high() - draw.low() + 1));
    const __m256i low_whole = _mm256_set1_epi64x(static_cast<int64_t>(draw.low()));
    const __m256i within_mask = _mm256_set1_epi64x(static_cast<int64_t>(kWithinMask));
    const __m256d two_52 = _mm256_set1_pd(0x1p52);
    const __m256i two_52_bits = _mm256_castpd_si256(two_52);
    const __m256d slope = _mm256_set1_pd(summer.slope());
    const __m256d one = _mm256_set1_pd(1);
    const __m256d below = _mm256_set1_pd(1 - kEstimateMargin);
    const __m256d above = _mm256_set1_pd(1 + kEstimateMargin);
    const __m256d low = _mm256_set1_pd(static_cast<double>(draw.low()));
    const __m256d high = _mm256_set1_pd(static_cast<double>(draw.high()));
    const __m256i round = _mm256_set1_epi64x(static_cast<int64_t>(measure.round));
    const __m128i shift = _mm_cvtsi32_si128(measure.shift);
    __m256i kilobytes = _mm256_setzero_si256();
    __m256i measured = _mm256_setzero_si256();
    SizeSums drawn;
    for (uint64_t i = 0; i < whole; i += 4) {
        __m256i z = state;
        state = _mm256_add_epi64(state, step);
        z = multiply_avx2(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), kSplitmix64Mix1);
        z = multiply_avx2(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), kSplitmix64Mix2);
        z = _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
        __m256i sizes;
        if constexpr (kLog) {
            const __m256d within = _mm256_sub_pd(
                _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(z, within_mask), two_52_bits)), two_52);
            const __m256d base = _mm256_i64gather_pd(summer.bases(), _mm256_srli_epi64(z, kWithinBits), 8);
            const __m256d t = _mm256_mul_pd(within, slope);
            __m256d e = _mm256_add_pd(one, _mm256_mul_pd(t, _mm256_set1_pd(kFifth)));
            e = _mm256_add_pd(one, _mm256_mul_pd(_mm256_mul_pd(t, _mm256_set1_pd(0.25)), e));
            e = _mm256_add_pd(one, _mm256_mul_pd(_mm256_mul_pd(t, _mm256_set1_pd(kThird)), e));
            e = _mm256_add_pd(one, _mm256_mul_pd(_mm256_mul_pd(t, _mm256_set1_pd(0.5)), e));
            e = _mm256_add_pd(one, _mm256_mul_pd(t, e));
            const __m256d value = _mm256_mul_pd(base, e);
            const __m256d floor_below = _mm256_floor_pd(_mm256_mul_pd(value, below));
            const __m256d floor_above = _mm256_floor_pd(_mm256_mul_pd(value, above));
            const __m256d fixed = _mm256_cmp_pd(floor_below, floor_above, _CMP_EQ_OQ);
            const int lanes = _mm256_movemask_pd(fixed);
            __m256d size = _mm256_min_pd(_mm256_max_pd(floor_below, low), high);
            if (lanes != 0xF) {
                uint64_t fractions[4];
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(fractions), z);
                for (int l = 0; l < 4; ++l)
                    if ((lanes >> l & 1) == 0) {
                        const uint64_t exact = draw.at(fractions[l]);
                        drawn.kilobytes += exact;
                        drawn.measure += measure.of(exact);
                    }
                // Those lanes add nothing here: (0 + round) >> shift is 0.
                size = _mm256_and_pd(size, fixed);
            }
            sizes = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(size, two_52)), two_52_bits);
        } else {
            const __m256i lower = _mm256_srli_epi64(_mm256_mul_epu32(z, width), 32);
            const __m256i upper = _mm256_mul_epu32(_mm256_srli_epi64(z, 32), width);
            sizes = _mm256_add_epi64(low_whole, _mm256_srli_epi64(_mm256_add_epi64(upper, lower), 32));
        }
        kilobytes = _mm256_add_epi64(kilobytes, sizes);
        measured = _mm256_add_epi64(measured, _mm256_srl_epi64(_mm256_add_epi64(sizes, round), shift));
    }
    return drawn + SizeSums{lanes_sum(kilobytes), lanes_sum(measured)} +
           sums_of<kLog>(summer, first + whole, count - whole, measure);
}

SizeSums sums_avx2(const SizeSummer& summer, uint64_t first, uint64_t count, SizeMeasure measure) {
    return summer.draw().log_spread() ? sums_avx2_of<true>(summer, first, count, measure)
                                      : sums_avx2_of<false>(summer, first, count, measure);
}

// Eight files at a time, the same way; AVX-512 has the 64-bit products, the conversions and the
// masks that AVX2 builds from pieces. GCC 12's AVX-512 header warns of its own placeholder
// operands (GCC bug 105593).
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
template <bool kLog>
__attribute__((target("avx512f,avx512dq"))) SizeSums sums_avx512_of(const SizeSummer& summer, uint64_t first,
                                                                    uint64_t count, SizeMeasure measure) {
    const SizeDraw& draw = summer.draw();
    const uint64_t whole = count / 8 * 8;
    __m512i state =
        _mm512_add_epi64(_mm512_set1_epi64(static_cast<int64_t>(draw.state(first) + kSplitmix64Gamma)),
                         _mm512_mullo_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7),
                                            _mm512_set1_epi64(static_cast<int64_t>(kSplitmix64Gamma))));
    const __m512i step = _mm512_set1_epi64(static_cast<int64_t>(8 * kSplitmix64Gamma));
    const __m512i mix1 = _mm512_set1_epi64(static_cast<int64_t>(kSplitmix64Mix1));
    const __m512i mix2 = _mm512_set1_epi64(static_cast<int64_t>(kSplitmix64Mix2));
    const __m512i width = _mm512_set1_epi64(static_cast<int64_t>(draw.high() - draw.low() + 1));
    const __m512i low_whole = _mm512_set1_epi64(static_cast<int64_t>(draw.low()));
    const __m512i within_mask = _mm512_set1_epi64(static_cast<int64_t>(kWithinMask));
    const __m512d slope = _mm512_set1_pd(summer.slope());
    const __m512d one = _mm512_set1_pd(1);
    const __m512d below = _mm512_set1_pd(1 - kEstimateMargin);
    const __m512d above = _mm512_set1_pd(1 + kEstimateMargin);
    const __m512d low = _mm512_set1_pd(static_cast<double>(draw.low()));
    const __m512d high = _mm512_set1_pd(static_cast<double>(draw.high()));
    const __m512i round = _mm512_set1_epi64(static_cast<int64_t>(measure.round));
    const __m128i shift = _mm_cvtsi32_si128(measure.shift);
    constexpr int kDown = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    __m512i kilobytes = _mm512_setzero_si512();
    __m512i measured = _mm512_setzero_si512();
    SizeSums drawn;
    for (uint64_t i = 0; i < whole; i += 8) {
        __m512i z = state;
        state = _mm512_add_epi64(state, step);
        z = _mm512_mullo_epi64(_mm512_xor_si512(z, _mm512_srli_epi64(z, 30)), mix1);
        z = _mm512_mullo_epi64(_mm512_xor_si512(z, _mm512_srli_epi64(z, 27)), mix2);
        z = _mm512_xor_si512(z, _mm512_srli_epi64(z, 31));
        __m512i size;
        if constexpr (kLog) {
            const __m512d t = _mm512_mul_pd(_mm512_cvtepu64_pd(_mm512_and_si512(z, within_mask)), slope);
            const __m512d base = _mm512_i64gather_pd(_mm512_srli_epi64(z, kWithinBits), summer.bases(), 8);
            __m512d e = _mm512_add_pd(one, _mm512_mul_pd(t, _mm512_set1_pd(kFifth)));
            e = _mm512_add_pd(one, _mm512_mul_pd(_mm512_mul_pd(t, _mm512_set1_pd(0.25)), e));
            e = _mm512_add_pd(one, _mm512_mul_pd(_mm512_mul_pd(t, _mm512_set1_pd(kThird)), e));
            e = _mm512_add_pd(one, _mm512_mul_pd(_mm512_mul_pd(t, _mm512_set1_pd(0.5)), e));
            e = _mm512_add_pd(one, _mm512_mul_pd(t, e));
            const __m512d value = _mm512_mul_pd(base, e);
            const __m512d floor_below = _mm512_roundscale_pd(_mm512_mul_pd(value, below), kDown);
            const __m512d floor_above = _mm512_roundscale_pd(_mm512_mul_pd(value, above), kDown);
            const __mmask8 fixed = _mm512_cmp_pd_mask(floor_below, floor_above, _CMP_EQ_OQ);
            // Lanes not fixed are 0 here and add nothing: (0 + round) >> shift is 0.
            size = _mm512_maskz_cvtpd_epu64(fixed, _mm512_min_pd(_mm512_max_pd(floor_below, low), high));
            if (fixed != 0xFF) {
                uint64_t fractions[8];
                _mm512_storeu_si512(fractions, z);
                for (int l = 0; l < 8; ++l)
                    if ((fixed >> l & 1) == 0) {
                        const uint64_t exact = draw.at(fractions[l]);
                        drawn.kilobytes += exact;
                        drawn.measure += measure.of(exact);
                    }
            }
        } else {
            const __m512i lower = _mm512_srli_epi64(_mm512_mul_epu32(z, width), 32);
            const __m512i upper = _mm512_mul_epu32(_mm512_srli_epi64(z, 32), width);
            size = _mm512_add_epi64(low_whole, _mm512_srli_epi64(_mm512_add_epi64(upper, lower), 32));
        }
        kilobytes = _mm512_add_epi64(kilobytes, size);
        measured = _mm512_add_epi64(measured, _mm512_srl_epi64(_mm512_add_epi64(size, round), shift));
    }
    return drawn +
           SizeSums{static_cast<uint64_t>(_mm512_reduce_add_epi64(kilobytes)),
                    static_cast<uint64_t>(_mm512_reduce_add_epi64(measured))} +
           sums_of<kLog>(summer, first + whole, count - whole, measure);
}
#pragma GCC diagnostic pop

SizeSums sums_avx512(const SizeSummer& summer, uint64_t first, uint64_t count, SizeMeasure measure) {
    return summer.draw().log_spread() ? sums_avx512_of<true>(summer, first, count, measure)
                                      : sums_avx512_of<false>(summer, first, count, measure);
}
#endif

constexpr std::array<char16_t, 4> kMarkUnits = {u'k', u'm', u'g', u't'};

} // namespace

std::string size_spread_text(SizeSpread spread) { return spread == SizeSpread::uniform ? "uniform" : "log"; }

std::optional<SizeSpread> parse_size_spread(std::string_view text) {
    if (text == "log")
        return SizeSpread::log;
    if (text == "uniform")
        return SizeSpread::uniform;
    return std::nullopt;
}

SizeDraw::SizeDraw(const SizeRange& range, uint64_t tag_value)
    : low_(range.low_kb), high_(std::max(range.high_kb, range.low_kb)),
      log_(range.spread == SizeSpread::log && range.low_kb > 0), tag_value_(tag_value),
      span_(log_ ? log_two(high_ + 1) - log_two(low_) : 0) {}

uint64_t SizeDraw::at(uint64_t fraction) const {
    if (!log_)
        return low_ + static_cast<uint64_t>((static_cast<u128>(fraction) * (high_ - low_ + 1)) >> 64);
    // low × 2^(u × log2((high + 1) / low)).
    const u128 size = log_product(low_, span_, fraction) >> kMantissaBits;
    return static_cast<uint64_t>(std::clamp<u128>(size, low_, high_));
}

uint64_t SizeDraw::state(uint64_t number) const {
    // The tag and the number each spread through their own odd multiplier, so that neighbouring
    // tags do not give neighbouring files' sizes.
    return tag_value_ * 0xD1B54A32D192ED03u + number * kSplitmix64Gamma;
}

uint64_t SizeDraw::kilobytes(uint64_t number) const {
    uint64_t next = state(number);
    return at(splitmix64_next(next));
}

SizeSums size_sums_reference(const SizeDraw& draw, uint64_t first, uint64_t count, SizeMeasure measure) {
    SizeSums sums;
    for (uint64_t number = first; number < first + count; ++number) {
        const uint64_t size = draw.kilobytes(number);
        sums.kilobytes += size;
        sums.measure += measure.of(size);
    }
    return sums;
}

SizeSummer::SizeSummer(const SizeDraw& draw) : draw_(draw), slope_(0) {
    if (!draw_.log_)
        return;
    bases_.resize(size_t{1} << kSummerBits);
    // Exact but for one rounding: the product scaled by a power of two.
    for (uint64_t bucket = 0; bucket < bases_.size(); ++bucket)
        bases_[bucket] =
            static_cast<double>(log_product(draw_.low_, draw_.span_, bucket << kWithinBits)) * 0x1p-62;
    // d(ln size) per unit of the fraction: span / 2^56 doublings over 2^64, each ln 2.
    slope_ = static_cast<double>(draw_.span_) * 0x1.62e42fefa39efp-1 * 0x1p-120;
}

uint64_t SizeSummer::size_at(uint64_t fraction) const {
    return draw_.log_ ? estimated_size(*this, fraction) : draw_.at(fraction);
}

SizeSums SizeSummer::sums(uint64_t first, uint64_t count, SizeMeasure measure) const {
    static const SizeSumPath chosen = size_sum_paths().back().run;
    return chosen(*this, first, count, measure);
}

std::vector<CodePath<SizeSumPath>> size_sum_paths() {
    return runnable_paths<SizeSumPath>(sums_baseline, PELMORA_AVX2_PATH(sums_avx2),
                                       PELMORA_AVX512_PATH(sums_avx512));
}

std::u16string size_mark_text(uint64_t kilobytes) {
    size_t unit = 0;
    while (unit + 1 < kMarkUnits.size() && kilobytes != 0 && kilobytes % 1024 == 0) {
        kilobytes /= 1024;
        ++unit;
    }
    std::u16string text;
    for (const char c : std::to_string(kilobytes))
        text += static_cast<char16_t>(c);
    return text + kMarkUnits[unit];
}

std::u16string size_range_mark(const SizeRange& range) {
    return (range.spread == SizeSpread::uniform ? u"_su" : u"_s") + size_mark_text(range.low_kb) + u"-" +
           size_mark_text(range.high_kb);
}

std::optional<SizeRange> parse_size_range_mark(std::u16string_view mark) {
    SizeRange range;
    if (mark.starts_with(u"_su")) {
        range.spread = SizeSpread::uniform;
        mark.remove_prefix(3);
    } else if (mark.starts_with(u"_s")) {
        mark.remove_prefix(2);
    } else {
        return std::nullopt;
    }
    const size_t dash = mark.find(u'-');
    if (dash == std::u16string_view::npos)
        return std::nullopt;
    // Each end: digits and a unit, read as far as they fit, then compared with how the mark writes
    // the value, which refuses leading zeros, other units and anything after.
    const auto end_of = [](std::u16string_view text) -> std::optional<uint64_t> {
        if (text.size() < 2 || text.size() > 12)
            return std::nullopt;
        uint64_t value = 0;
        for (const char16_t digit : text.substr(0, text.size() - 1)) {
            if (digit < u'0' || digit > u'9')
                return std::nullopt;
            value = value * 10 + static_cast<uint64_t>(digit - u'0');
        }
        const auto unit = std::find(kMarkUnits.begin(), kMarkUnits.end(), text.back());
        if (unit == kMarkUnits.end())
            return std::nullopt;
        for (auto u = kMarkUnits.begin(); u != unit; ++u)
            value *= 1024;
        if (value > kLargestSizeKb || size_mark_text(value) != text)
            return std::nullopt;
        return value;
    };
    const std::optional<uint64_t> low = end_of(mark.substr(0, dash));
    const std::optional<uint64_t> high = end_of(mark.substr(dash + 1));
    if (!low || !high)
        return std::nullopt;
    range.low_kb = *low;
    range.high_kb = *high;
    if (!range.valid())
        return std::nullopt;
    return range;
}
