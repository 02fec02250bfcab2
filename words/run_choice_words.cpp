// A run's options in words.
#include "words/run_choice_words.h"

#include <vector>

#include "core/base/text.h"
#include "core/data/file_type.h"
#include "core/lang/catalogue.h"
#include "core/lang/text_ids.h"

// Reads unit as a power of two of bytes: below 20 as KB with 1 << (unit - 10), else as MB with 1
// << (unit - 20); 12 gives "4 KB", 26 gives "64 MB".
std::u16string dedupe_unit_label(int32_t unit) {
    if (unit == kDedupeUnitFile)
        return text(kTextWholeFiles);
    return unit < 20 ? number_text(uint64_t{1} << (unit - 10)) + u" KB"
                     : number_text(uint64_t{1} << (unit - 20)) + u" MB";
}

std::u16string run_choice_summary(const RunChoice& choice, int32_t files_type) {
    std::vector<std::u16string> parts;
    // Each part is pushed only when it differs from its default (100 % compressible, no
    // duplicates, one job, flags off), in the order the line shows them, and the shape counts only
    // for random data.
    if (files_type == kRandomData && choice.shape.compress != 100)
        parts.push_back(
            fill_placeholders(text(kTextCompressibleShare), {number_text(choice.shape.compress)}));
    if (files_type == kRandomData && choice.shape.dedupe != 0) {
        const std::u16string share = number_text(choice.shape.dedupe);
        // A whole-file unit reads as duplicate files, the smallest unit as a bare share with no
        // unit, and any other unit with its label.
        if (choice.shape.unit == kDedupeUnitFile)
            parts.push_back(fill_placeholders(text(kTextDuplicateFiles), {share}));
        else if (choice.shape.unit != kDedupeUnitSmallest)
            parts.push_back(fill_placeholders(text(kTextDuplicateShareUnit),
                                              {share, dedupe_unit_label(choice.shape.unit)}));
        else
            parts.push_back(fill_placeholders(text(kTextDuplicateShare), {share}));
    }
    // Whether a seed is present decides this, not its value, so a seed of 0 is still named.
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
