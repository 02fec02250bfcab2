// Reading a run's options from texts, and the line that names those that are not the defaults.
#include "core/run/run_choice.h"

#include <vector>

#include "core/base/text.h"
#include "core/data/file_type.h"
#include "core/lang/catalogue.h"
#include "core/lang/text_ids.h"

namespace {

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    return text;
}

template <typename T> bool read_into(T& target, std::u16string_view text, NumberRange range) {
    const std::optional<int64_t> number = whole_number(trimmed(text));
    if (!number || !range.holds(*number))
        return false;
    target = static_cast<T>(*number);
    return true;
}

constexpr RunChoiceRow kRows[] = {
    {RunChoiceField::seed, u"seed", &RunChoiceTexts::seed, kSeedRange, kTextSeed, false,
     [](std::u16string_view text, NumberRange range, RunChoice& choice) {
         // Blank: a new seed every run.
         choice.seed.reset();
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
    return kRows[0]; // none has no row: never asked for
}

NumberRange range_of(RunChoiceField field) {
    if (field == RunChoiceField::none)
        return {0, 0};
    return run_choice_row(field).range.value_or(NumberRange{0, 0});
}

std::u16string dedupe_unit_label(int32_t unit) {
    if (unit == kDedupeUnitFile)
        return text(kTextWholeFiles);
    return unit < 20 ? number_text(uint64_t{1} << (unit - 10)) + u" KB"
                     : number_text(uint64_t{1} << (unit - 20)) + u" MB";
}

RunChoiceField read_run_choice(const RunChoiceTexts& texts, RunChoice& choice) {
    for (const RunChoiceRow& row : kRows)
        if (!row.take(texts.*row.text, row.range.value_or(NumberRange{0, 0}), choice))
            return row.field;
    return RunChoiceField::none;
}

std::u16string run_choice_summary(const RunChoice& choice, int32_t files_type) {
    std::vector<std::u16string> parts;
    if (files_type == kRandomData && choice.shape.compress != 100)
        parts.push_back(
            fill_placeholders(text(kTextCompressibleShare), {number_text(choice.shape.compress)}));
    if (files_type == kRandomData && choice.shape.dedupe != 0) {
        const std::u16string share = number_text(choice.shape.dedupe);
        if (choice.shape.unit == kDedupeUnitFile)
            parts.push_back(fill_placeholders(text(kTextDuplicateFiles), {share}));
        else if (choice.shape.unit != kDedupeUnitSmallest)
            parts.push_back(fill_placeholders(text(kTextDuplicateShareUnit),
                                              {share, dedupe_unit_label(choice.shape.unit)}));
        else
            parts.push_back(fill_placeholders(text(kTextDuplicateShare), {share}));
    }
    if (choice.seed)
        parts.push_back(fill_placeholders(text(kTextSeedIs), {number_text(*choice.seed)}));
    if (choice.jobs != 1)
        parts.push_back(fill_placeholders(text(kTextJobCount), {number_text(choice.jobs)}));
    if (choice.direct)
        parts.push_back(text(kTextPastTheCache));
    if (choice.fill)
        parts.push_back(text(kTextUntilFull));
    if (choice.sync)
        parts.push_back(text(kTextFlushEach));
    return join_texts(parts, u", ");
}
