// A judged run packed into bytes and back: numbers of 7 bits a byte, signed ones folded to
// unsigned, the flags in one number, and a tag as the number it stands for.
#include "core/check/held_checks.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/data/tag.h"

namespace {

// Each piece reserves at least this much, and a run packed larger than this gets a piece of its
// own size. The reused buffer is also dropped once it grows past this.
constexpr size_t kPieceBytes = size_t{1} << 20;

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

// RunCheck's flags.
constexpr uint64_t kFill = 1;
// Each flag is one bit of the first packed number, and unpack() reads the same bits back, so
// pack() and unpack() must agree on every bit.
constexpr uint64_t kWholeKilobytes = 2;
constexpr uint64_t kSeedKnown = 4;
constexpr uint64_t kSizeKnown = 8;
constexpr uint64_t kStartInTag = 16;
constexpr uint64_t kWidthFitsCount = 32;
constexpr uint64_t kSizeGiven = 64;
constexpr uint64_t kTagNumber = 128; // the tag is held as its number
constexpr uint64_t kUnlisted = 256;  // damaged files past those listed

// FileProblem's flags.
constexpr uint64_t kWrongSize = 1;
constexpr uint64_t kDiffers = 2; // a first difference follows
// The kind takes the bits above the two flags: kind 3 with a wrong size and a first difference
// packs as 3 << 2 | 1 | 2 = 15, still one byte.
constexpr int kKindShift = 2;    // the kind above these

constexpr uint64_t flag(bool on, uint64_t bit) { return on ? bit : 0; }

class Packer {
public:
    explicit Packer(std::string& out) : out_(out) {}

    // Low 7 bits first, with the high bit set on every byte but the last: 300 packs as 0xAC, 0x02.
    // Values below 128 take one byte, and a full 64-bit value takes ten.
    void number(uint64_t value) {
        for (; value >= 0x80; value >>= 7)
            out_.push_back(static_cast<char>(value | 0x80));
        out_.push_back(static_cast<char>(value));
    }
    // Shifts left and flips every bit of a negative value, so small magnitudes of either sign stay
    // short: 0 packs as 0, -1 as 1, 1 as 2 and -2 as 3.
    void whole(int64_t value) {
        const auto bits = static_cast<uint64_t>(value);
        number((bits << 1) ^ (value < 0 ? ~uint64_t{0} : 0));
    }
    // The length comes first, then each UTF-16 unit as its own number. Units below 0x80 take one
    // byte, units up to 0x3FFF take two, and the rest take three.
    void text(std::u16string_view text) {
        number(text.size());
        for (const char16_t unit : text)
            number(unit);
    }
    // The length comes first, then the bytes as they are, unlike text(), which packs them unit by
    // unit.
    void bytes(std::string_view text) {
        number(text.size());
        out_.append(text);
    }
    // Each range from the end of the one before: small steps for ranges in order (others wrap
    // around).
    void ranges(const Ranges& ranges) {
        number(ranges.size());
        uint64_t previous = 0;
        for (const auto& [first, last] : ranges) {
            // Unsigned arithmetic, so a step back wraps and unpack's matching unsigned sum
            // restores it. Ranges (3,5) and (9,9) pack as 2, then 3 and 2, then 4 and 0.
            number(static_cast<uint64_t>(first) - previous);
            number(static_cast<uint64_t>(last) - static_cast<uint64_t>(first));
            previous = static_cast<uint64_t>(last);
        }
    }

private:
    std::string& out_;
};

class Unpacker {
public:
    // It keeps no end. Each read takes the next bytes as Packer wrote them, so the caller must
    // read fields in the order they were packed and stop at the end of the data.
    explicit Unpacker(const char* at) : at_(reinterpret_cast<const uint8_t*>(at)) {}

    uint64_t number() {
        uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t byte = *at_++;
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            // A byte below 0x80 is the last of its number.
            if (byte < 0x80)
                return value;
        }
    }
    int64_t whole() {
        const uint64_t bits = number();
        // The expression 0 - (bits & 1) is all ones for odd values, which undoes the fold: 3
        // becomes 1 ^ ~0 = -2.
        return static_cast<int64_t>((bits >> 1) ^ (0 - (bits & 1)));
    }
    // For fields kept as 32-bit values and packed through whole().
    int32_t small() { return static_cast<int32_t>(whole()); }
    std::u16string text() {
        std::u16string text(static_cast<size_t>(number()), u'\0');
        for (char16_t& unit : text)
            unit = static_cast<char16_t>(number());
        return text;
    }
    std::string bytes() {
        const auto size = static_cast<size_t>(number());
        std::string text(reinterpret_cast<const char*>(at_), size);
        at_ += size;
        return text;
    }
    Ranges ranges() {
        Ranges ranges(static_cast<size_t>(number()));
        uint64_t previous = 0;
        for (auto& [first, last] : ranges) {
            // Each step is added onto the previous range's end with unsigned wraparound, mirroring
            // Packer::ranges().
            const uint64_t from = previous + number();
            previous = from + number();
            first = static_cast<int64_t>(from);
            last = static_cast<int64_t>(previous);
        }
        return ranges;
    }
    const char* at() const { return reinterpret_cast<const char*>(at_); }

private:
    const uint8_t* at_;
};

// Fields are packed with no names, so every field must come in the same place and with the same
// width here and in unpack().
void pack(const RunCheck& run, std::string& out) {
    Packer packer(out);
    const std::optional<uint64_t> tag = tag_number(run.tag);
    // The tag is held as a number only when turning that number back into text gives exactly the
    // same tag, so unpack() restores it unchanged. Any other tag is held as text.
    const bool tag_as_number = tag && tag_text(*tag) == run.tag;
    const UnlistedProblems& rest = run.unlisted;
    // The unlisted counts and ranges are packed only when one of them is nonzero, so a run with
    // few problems skips all eight fields.
    const bool unlisted = rest.files != 0 || rest.wrong_size != 0 || rest.differing != 0 ||
                          rest.unreadable != 0 || rest.changed != 0 || rest.partial != 0 ||
                          rest.misplaced != 0 || !rest.numbers.empty();
    packer.number(flag(run.fill, kFill) | flag(run.whole_kilobytes, kWholeKilobytes) |
                  flag(run.seed_known, kSeedKnown) | flag(run.size_known, kSizeKnown) |
                  flag(run.start_in_tag, kStartInTag) | flag(run.width_fits_count, kWidthFitsCount) |
                  flag(run.size_given, kSizeGiven) | flag(tag_as_number, kTagNumber) |
                  flag(unlisted, kUnlisted));
    packer.whole(run.files_type);
    packer.whole(run.shape.compress);
    packer.whole(run.shape.dedupe);
    packer.whole(run.shape.unit);
    if (tag_as_number)
        packer.number(*tag);
    else
        packer.text(run.tag);
    packer.whole(run.width);
    packer.whole(run.per_folder);
    packer.whole(run.depth);
    packer.number(run.last_file_bytes);
    packer.ranges(run.found);
    packer.number(run.files_found);
    packer.number(run.file_bytes);
    packer.ranges(run.missing);
    packer.whole(run.count_from_width);
    packer.number(run.problems.size());
    for (const FileProblem& problem : run.problems) {
        // One number holds the problem's kind and both flags. The kDiffers bit tells unpack()
        // whether a first difference follows.
        packer.number(static_cast<uint64_t>(problem.kind) << kKindShift |
                      flag(problem.wrong_size, kWrongSize) |
                      flag(problem.first_difference.has_value(), kDiffers));
        packer.whole(problem.number);
        packer.text(problem.name);
        packer.number(problem.size);
        packer.number(problem.intended_size);
        if (problem.first_difference)
            packer.number(*problem.first_difference);
        packer.bytes(problem.reason);
        packer.text(problem.folders);
    }
    if (unlisted) {
        for (const uint64_t count : {rest.files, rest.wrong_size, rest.differing, rest.unreadable,
                                     rest.changed, rest.partial, rest.misplaced})
            packer.number(count);
        packer.ranges(rest.numbers);
    }
    packer.whole(run.expected_count);
    packer.whole(run.past_intended_count);
    packer.number(run.sizes.low_kb);
    packer.number(run.sizes.high_kb);
    // The spread is packed through its 32-bit value and read back with small().
    packer.whole(static_cast<int32_t>(run.sizes.spread));
    packer.number(run.range_intact_bytes);
    packer.number(run.range_missing_bytes);
}

RunCheck unpack(Unpacker& in) {
    RunCheck run;
    // The flags come first, because kTagNumber and kUnlisted decide which fields follow.
    const uint64_t flags = in.number();
    run.fill = (flags & kFill) != 0;
    run.whole_kilobytes = (flags & kWholeKilobytes) != 0;
    run.seed_known = (flags & kSeedKnown) != 0;
    run.size_known = (flags & kSizeKnown) != 0;
    run.start_in_tag = (flags & kStartInTag) != 0;
    run.width_fits_count = (flags & kWidthFitsCount) != 0;
    run.size_given = (flags & kSizeGiven) != 0;
    run.files_type = in.small();
    run.shape.compress = in.small();
    run.shape.dedupe = in.small();
    run.shape.unit = in.small();
    run.tag = (flags & kTagNumber) != 0 ? tag_text(in.number()) : in.text();
    run.width = in.small();
    run.per_folder = in.whole();
    run.depth = in.small();
    run.last_file_bytes = in.number();
    run.found = in.ranges();
    run.files_found = in.number();
    run.file_bytes = in.number();
    run.missing = in.ranges();
    run.count_from_width = in.whole();
    // The count is read first, then each problem is filled in the order pack() wrote them.
    run.problems.resize(static_cast<size_t>(in.number()));
    for (FileProblem& problem : run.problems) {
        const uint64_t problem_flags = in.number();
        problem.kind = static_cast<FileProblem::Kind>(problem_flags >> kKindShift);
        problem.wrong_size = (problem_flags & kWrongSize) != 0;
        problem.number = in.whole();
        problem.name = in.text();
        problem.size = in.number();
        problem.intended_size = in.number();
        if ((problem_flags & kDiffers) != 0)
            problem.first_difference = in.number();
        problem.reason = in.bytes();
        problem.folders = in.text();
    }
    if ((flags & kUnlisted) != 0) {
        UnlistedProblems& rest = run.unlisted;
        for (uint64_t* count : {&rest.files, &rest.wrong_size, &rest.differing, &rest.unreadable,
                                &rest.changed, &rest.partial, &rest.misplaced})
            *count = in.number();
        rest.numbers = in.ranges();
    }
    run.expected_count = in.whole();
    run.past_intended_count = in.whole();
    run.sizes.low_kb = in.number();
    run.sizes.high_kb = in.number();
    run.sizes.spread = static_cast<SizeSpread>(in.small());
    run.range_intact_bytes = in.number();
    run.range_missing_bytes = in.number();
    return run;
}

} // namespace

bool HeldChecks::hold(const RunCheck& run) {
    packed_.clear();
    pack(run, packed_);
    // bytes_ only grows when a run fits, so it never exceeds most_bytes_. This subtraction
    // therefore cannot wrap.
    if (packed_.size() > most_bytes_ - bytes_) {
        // On a refusal the buffer's memory is released, not only its contents.
        packed_ = {};
        return false;
    }
    // A new piece starts whenever the run would outgrow the current piece's capacity, so appending
    // never reallocates and never copies what is held. For example, 700 bytes after 1,048,000 in a
    // 1 MiB piece go to a new piece.
    if (pieces_.empty() || pieces_.back().size() + packed_.size() > pieces_.back().capacity()) {
        pieces_.emplace_back();
        pieces_.back().reserve(std::max(kPieceBytes, packed_.size()));
    }
    pieces_.back() += packed_;
    bytes_ += packed_.size();
    // A run packed past a piece's size leaves the reused buffer large; dropping it keeps one big
    // run from holding that memory.
    if (packed_.capacity() > kPieceBytes)
        packed_ = {};
    return true;
}

void HeldChecks::hand_over(const std::function<void(RunCheck&& run)>& each) {
    // The pieces are moved out first and the holder is emptied, so a run held from within `each`
    // goes into fresh pieces and does not disturb this loop.
    std::vector<std::string> pieces = std::move(pieces_);
    pieces_.clear();
    bytes_ = 0;
    for (std::string& piece : pieces) {
        Unpacker in(piece.data());
        // hold() appends each run whole to one piece, so a piece ends exactly where its last run
        // ends.
        while (in.at() != piece.data() + piece.size())
            each(unpack(in));
        // Each piece is freed as soon as it has been read, so memory drops while the runs are
        // handed over.
        piece = {};
    }
}
