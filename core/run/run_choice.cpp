// Reading a run's options from texts.
#include "core/run/run_choice.h"

#include "core/base/text.h"
#include "core/data/file_type.h"
#include "core/lang/text_ids.h"

namespace {

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    return text;
}

// Parses the trimmed text and writes `target` only when it is a whole number inside `range`, so a
// refused text leaves the earlier value in place.
template <typename T> bool read_into(T& target, std::u16string_view text, NumberRange range) {
    const std::optional<int64_t> number = whole_number(trimmed(text));
    if (!number || !range.holds(*number))
        return false;
    target = static_cast<T>(*number);
    return true;
}

// The rows are read in this order, so with both seed and jobs bad, seed is the field reported.
constexpr RunChoiceRow kRows[] = {
    {RunChoiceField::seed, u"seed", &RunChoiceTexts::seed, kSeedRange, kTextSeed, false,
     [](std::u16string_view text, NumberRange range, RunChoice& choice) {
         // Blank: a new seed every run.
         choice.seed.reset();
         // The seed is reset before the blank check, so a blank text clears any seed `choice`
         // already held.
         if (trimmed(text).empty())
             return true;
         uint64_t seed = 0;
         if (!read_into(seed, text, range))
             return false;
         choice.seed = seed;
         return true;
     }},
    {RunChoiceField::compress, u"compress", &RunChoiceTexts::compress, kCompressRange, kTextCompressibleTo,
     true,
     [](std::u16string_view text, NumberRange range, RunChoice& choice) {
         return read_into(choice.shape.compress, text, range);
     }},
    {RunChoiceField::dedupe, u"dedupe", &RunChoiceTexts::dedupe, kDedupeRange, kTextDuplicateBlocks, true,
     [](std::u16string_view text, NumberRange range, RunChoice& choice) {
         return read_into(choice.shape.dedupe, text, range);
     }},
    {RunChoiceField::dedupe_unit, u"dedupe_unit", &RunChoiceTexts::dedupe_unit, std::nullopt,
     kTextDuplicateUnit, true,
     [](std::u16string_view text, NumberRange, RunChoice& choice) {
         // The unit has no range and is parsed by name, so its lambda ignores the range it is
         // given.
         const std::optional<int32_t> unit = parse_dedupe_unit(to_utf8(trimmed(text)));
         if (unit)
             choice.shape.unit = *unit;
         return unit.has_value();
     }},
    {RunChoiceField::jobs, u"jobs", &RunChoiceTexts::jobs, kJobsRange, kTextJobs, false,
     [](std::u16string_view text, NumberRange range, RunChoice& choice) {
         return read_into(choice.jobs, text, range);
     }},
};

} // namespace

std::span<const RunChoiceRow> run_choice_rows() { return kRows; }

const RunChoiceRow& run_choice_row(RunChoiceField field) {
    for (const RunChoiceRow& row : kRows)
        if (row.field == field)
            return row;
    // Any field without a row, none included, gets the seed row.
    return kRows[0]; // none has no row: never asked for
}

NumberRange range_of(RunChoiceField field) {
    if (field == RunChoiceField::none)
        return {0, 0};
    // The unit's missing range also gives {0, 0}, as none does.
    return run_choice_row(field).range.value_or(NumberRange{0, 0});
}

RunChoiceField read_run_choice(const RunChoiceTexts& texts, RunChoice& choice) {
    // Stops at the first row whose text is refused. Rows before it have already written into
    // `choice`, and later rows are not read. For example, seed "7" with compress "x" sets the
    // seed, returns compress, and leaves dedupe, the unit and jobs as they were.
    for (const RunChoiceRow& row : kRows)
        if (!row.take(texts.*row.text, row.range.value_or(NumberRange{0, 0}), choice))
            return row.field;
    return RunChoiceField::none;
}
