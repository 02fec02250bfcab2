// The options of a run beyond folder, count, size and type, as a front end keeps them in fields
// and settings (texts), read with the command line's ranges. The line that tells a user which of
// them are not the defaults is words/run_choice_words.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/run_limits.h"
#include "core/data/shaped.h"
#include "core/lang/text_ids.h"

struct RunChoice {
    std::optional<uint64_t> seed; // none: a new one every run
    DataShape shape;              // counts for random data only
    int32_t jobs = 1;
    bool direct = false; // past the system's cache
    bool fill = false;   // until the disk is full
    bool sync = false;   // each file flushed to the disk before it is closed
};

// The numbers as typed or stored; the switches need no reading.
struct RunChoiceTexts {
    std::u16string seed; // blank: none
    std::u16string compress = u"100";
    std::u16string dedupe = u"0";
    std::u16string jobs = u"1";
    std::u16string dedupe_unit = u"4K"; // as the command line spells it: "4K" to "64M", "file"
};

enum class RunChoiceField { none, seed, compress, dedupe, dedupe_unit, jobs };

// Everything a front end does with a field, in one row: the order of the rows is the order the
// fields are read in, and the first bad one is named.
struct RunChoiceRow {
    RunChoiceField field;
    const char16_t* key;                  // in the settings file
    std::u16string RunChoiceTexts::*text; // where its text is kept
    std::optional<NumberRange> range;     // none: the unit, which is read by its name
    TextId label;                         // its name, as a label and in messages
    bool shape;                           // part of random data's shape, and counts for it only
    // Takes the text, read within `range` where the field has one, into `choice`; false when
    // the text cannot be taken.
    bool (*take)(std::u16string_view text, NumberRange range, RunChoice& choice);
};

// A row per field but none.
std::span<const RunChoiceRow> run_choice_rows();
const RunChoiceRow& run_choice_row(RunChoiceField field);

// Reads the numbers of `texts` into `choice` (blanks around them allowed) and returns the first
// field that is no whole number in its range, or none. The shape is read whatever the type: a bad
// value is refused even while it does not count.
RunChoiceField read_run_choice(const RunChoiceTexts& texts, RunChoice& choice);
// The range of a numeric field; the unit, which is no number, has none ({0, 0}).
NumberRange range_of(RunChoiceField field);
