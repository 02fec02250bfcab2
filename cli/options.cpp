// Parsing pelmora-cli's options: every value whole, in range, with nothing after it. Why the parser
// is our own: docs/architecture.md.
#include "cli/options.h"

#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/base/run_limits.h"
#include "core/base/size_text.h"
#include "core/base/text.h"
#include "core/check/verify.h"
#include "core/data/file_type.h"
#include "core/data/shaped.h"
#include "core/names/names.h"
#include "core/write/writer.h"

namespace {

using Result = std::optional<CliError>;

// Builds the message for a number that is not whole or out of range; callers pass the range
// already spelled out, such as "from 1 to 10", so the message reads "--count takes a whole number
// from 1 to 10, not "x"".
CliError range_error(const std::string& option, const std::u16string& value, const std::string& range) {
    return {option + " takes a whole number " + range + ", not \"" + to_utf8(value) + "\""};
}

// A whole number from `low` to `high` into `target`.
template <typename T>
Result number_into(T& target, const std::u16string& value, const std::string& spelled, NumberRange range) {
    // Text that is no whole number and a number outside the range give the same message, naming
    // the range either way.
    const std::optional<int64_t> number = whole_number(value);
    if (!number || !range.holds(*number))
        return range_error(spelled, value,
                           "from " + std::to_string(range.low) + " to " + std::to_string(range.high));
    // The cast comes only after the range check, so each range passed here must fit the target
    // type T or the stored value would be cut.
    target = static_cast<T>(*number);
    return std::nullopt;
}

Result set_folder(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    // An empty folder name is refused here, for the run's -o, rather than left to fail later.
    if (value.empty())
        return CliError{spelled + " needs a folder name, not an empty text"};
    o.folder = value;
    return std::nullopt;
}

Result set_count(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    // The flag is set before the number is checked; on a bad value the whole parse ends anyway.
    // After the loop it decides whether --fill may put in its own default count.
    o.count_given = true;
    return number_into(o.count, value, spelled, kCountRange);
}

// A size with or without a unit, in kilobytes.
Result size_into(std::optional<int32_t>& target, const std::u16string& value, const std::string& spelled) {
    // The ceiling passed is int32_t's maximum, the most the optional int32_t target can take; a
    // larger size comes back as too_large.
    const SizeText size = parse_size_text(value, std::numeric_limits<int32_t>::max());
    switch (size.status) {
    case SizeText::Status::ok:
        target = static_cast<int32_t>(size.kilobytes);
        return std::nullopt;
    case SizeText::Status::negative:
        return CliError{spelled + " must not be negative (\"" + to_utf8(value) + "\")"};
    case SizeText::Status::not_whole:
        return CliError{spelled + " takes whole kilobytes, not \"" + to_utf8(value) + "\""};
    case SizeText::Status::too_large:
        return CliError{spelled + " takes at most 2147483647 KB (2 TiB less 1 KiB), not \"" + to_utf8(value) +
                        "\""};
    // An invalid size falls out of the switch to the general message below, which may add a hint
    // about decimal units.
    case SizeText::Status::invalid:
        break;
    }
    // "10GB" is the likeliest slip: some read GB as 10^9 bytes, so it is not guessed at.
    const std::string text = to_utf8(value);
    // The hint needs a 'B' or 'b' after one of K, M, G, T in either case: "10GB" and "5mb" get it,
    // "10B" does not, since '0' is not a unit letter.
    const bool decimal_unit =
        text.size() >= 2 && (text.back() == 'B' || text.back() == 'b') &&
        std::string_view("KkMmGgTt").find(text[text.size() - 2]) != std::string_view::npos;
    return CliError{spelled +
                    " takes kilobytes, or a number with K, M, G or T (K = 1024 bytes; also KiB, MiB, "
                    "GiB, TiB), without blanks, not \"" +
                    text + "\"" + (decimal_unit ? " (the units are binary: write G or GiB, not GB)" : "")};
}

// One size, or "A-B": sizes from A to B, each end as one size is written.
Result set_size(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    // The search starts at index 1 so a leading minus stays with the first size: "-5" goes whole
    // to size_into and is reported as negative, not split into an empty text and "5". "4K-1M"
    // splits at index 2 into "4K" and "1M".
    const size_t dash = value.find(u'-', 1);
    std::optional<int32_t> low;
    std::optional<int32_t> high;
    if (Result error = size_into(low, value.substr(0, dash), spelled))
        return error;
    if (dash != std::u16string::npos) {
        if (Result error = size_into(high, value.substr(dash + 1), spelled))
            return error;
        // Equal ends pass, so "1M-1M" is accepted as a range whose two ends are one size.
        if (*high < *low)
            return CliError{spelled + " takes a range A-B from the smaller size to the larger, not \"" +
                            to_utf8(value) + "\""};
    }
    // With a range, size_kb holds its low end.
    o.size_kb = *low;
    // True only for the A-B form; after the loop it is what allows --size-spread.
    o.size_range_given = high.has_value();
    o.sizes.low_kb = static_cast<uint64_t>(*low);
    // A single size gives low_kb == high_kb, so later code can read sizes the same way for both
    // forms.
    o.sizes.high_kb = static_cast<uint64_t>(high.value_or(*low));
    return std::nullopt;
}

Result set_size_spread(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    // The spread is stored now but checked after the loop: --size-spread without -s A-B is refused
    // there, whatever order the two were given in.
    const std::optional<SizeSpread> spread = parse_size_spread(to_utf8(value));
    if (!spread)
        return CliError{spelled + " takes log or uniform, not \"" + to_utf8(value) + "\""};
    o.sizes.spread = *spread;
    o.size_spread_given = true;
    return std::nullopt;
}

// Only the verify group's -s uses this; a single size, no A-B range, and no limit but what
// size_into holds.
Result set_expected_size(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    return size_into(o.expected_size_kb, value, spelled);
}

Result set_per_folder(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    return number_into(o.per_folder, value, spelled, kPerFolderRange);
}

Result set_expected_count(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    // Read into a local first: number_into takes the target's type as its T, and the count's field
    // is assigned only once the value has passed kCountRange.
    int64_t count = 0;
    if (Result error = number_into(count, value, spelled, kCountRange))
        return error;
    o.expected_count = count;
    return std::nullopt;
}

Result set_type(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    // The index of each pair is the type number, so "2" and "random" both give type 2.
    static constexpr std::array<std::pair<const char16_t*, const char16_t*>, 3> kNames = {
        {{u"0", u"noncompressible"}, {u"1", u"compressible"}, {u"2", u"random"}}};
    for (size_t type = 0; type < kNames.size(); ++type)
        if (value == kNames[type].first || value == kNames[type].second) {
            o.type = static_cast<int32_t>(type);
            o.type_given = true;
            return std::nullopt;
        }
    return CliError{spelled + " takes 0 or noncompressible, 1 or compressible, 2 or random, not \"" +
                    to_utf8(value) + "\""};
}

Result set_compress(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    // Each of the three shape options marks the shape as given, even when its value then fails;
    // after the loop that flag forces random data and refuses another --type.
    o.shape_given = true;
    return number_into(o.shape.compress, value, spelled, kCompressRange);
}

Result set_dedupe(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    o.shape_given = true;
    return number_into(o.shape.dedupe, value, spelled, kDedupeRange);
}

Result set_dedupe_unit(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    o.shape_given = true;
    // The unit is read from the UTF-8 text; parse_dedupe_unit decides which spellings pass, and an
    // empty result gives the message listing the forms.
    const std::optional<int32_t> unit = parse_dedupe_unit(to_utf8(value));
    if (!unit)
        return CliError{spelled +
                        " takes a power of two from 4K to 64M (4K, 8K, ..., 1M, ..., 64M) or file, not \"" +
                        to_utf8(value) + "\""};
    o.shape.unit = *unit;
    return std::nullopt;
}

Result set_seed(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    // Like the count, parsed into a local and stored only once it is in kSeedRange.
    uint64_t seed = 0;
    if (Result error = number_into(seed, value, spelled, kSeedRange))
        return error;
    o.seed = seed;
    return std::nullopt;
}

Result set_overwrite(CliOptions& o, Overwrite chosen) {
    // Overwrite starts as ask. The same choice twice passes (-y -y), since flags are not checked
    // for repeats; -y followed by --no-clobber, in either order, is refused.
    if (o.overwrite != Overwrite::ask && o.overwrite != chosen)
        return CliError{"--yes and --no-clobber exclude each other"};
    o.overwrite = chosen;
    return std::nullopt;
}

Result set_language(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    // Parsed into a local and stored only once it is in kLanguageRange.
    int32_t language = 0;
    if (Result error = number_into(language, value, spelled, kLanguageRange))
        return error;
    o.language = language;
    return std::nullopt;
}

Result set_threads(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    return number_into(o.threads, value, spelled, kThreadsRange);
}

Result set_jobs(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    return number_into(o.jobs, value, spelled, kJobsRange);
}

// "A-B" (or "A", one file): the first and the last number, 1 <= A <= B <= 4294967295.
Result set_files(CliOptions& o, const std::u16string& value, const std::string& spelled) {
    // The first dash splits the value; with none, first and last are the same number, so "5" means
    // file 5 alone.
    const size_t dash = value.find(u'-');
    const std::optional<int64_t> first = whole_number(value.substr(0, dash));
    const std::optional<int64_t> last =
        dash == std::u16string::npos ? first : whole_number(value.substr(dash + 1));
    // "3-7" gives first 3 and last 7; "7-3", "0-2" or "3-" are refused, each with the same
    // message.
    if (!first || !last || !kCountRange.holds(*first) || *last < *first || !kCountRange.holds(*last))
        return CliError{spelled + " takes A-B, file numbers with 1 <= A <= B <= " +
                        std::to_string(kCountRange.high) + ", not \"" + to_utf8(value) + "\""};
    // Whether --files was given is read later as last != 0, which kCountRange allows only when it
    // excludes 0; the checks against --fill and --count rest on that.
    o.first = *first;
    o.last = *last;
    return std::nullopt;
}

// A flag's action: the field it sets.
template <bool CliOptions::*field> Result set_flag(CliOptions& o, const std::u16string&, const std::string&) {
    // The pointer-to-member template gives one function per field, so every flag entry in the
    // table has the same signature as the value setters; the value is ignored.
    o.*field = true;
    return std::nullopt;
}

// --yes and --no-clobber go through set_overwrite, so one refuses the other.
Result set_yes(CliOptions& o, const std::u16string&, const std::string&) {
    return set_overwrite(o, Overwrite::yes);
}
Result set_no_clobber(CliOptions& o, const std::u16string&, const std::string&) {
    return set_overwrite(o, Overwrite::no);
}

// Each entry holds: short name (0 for none), long name, value name (nullptr marks a flag), group,
// help with {range}, {high} or {default} marks, the setter, and an optional range and default used
// only for the help. -n, -s and --files appear twice with different setters; lookup returns the
// first entry whose group goes with the command, so two entries with one name must never both go
// with one command. The order is also the order of the help within each group.
constexpr CliOption kOptions[] = {
    {'o', "folder", "DIR", OptionGroup::run,
     "destination folder, made if missing (default: the current folder)", set_folder},
    {'n', "count", "N", OptionGroup::run, "number of files, {range} (default {default})", set_count,
     kCountRange, kCountDefault},
    {'s', "size", "SIZE", OptionGroup::run,
     "size of each file (default 1024, in KB; see SIZE below), or A-B: each file's own size from A to B, "
     "drawn from the tag and its number",
     set_size},
    {0, "size-spread", "S", OptionGroup::run,
     "how -s A-B spreads the sizes: log (default; as many files per doubling of the size, A at least 1K) "
     "or uniform (as many per kilobyte)",
     set_size_spread},
    {'t', "type", "T", OptionGroup::run,
     "0 or noncompressible (default): generator data; 1 or compressible: zeros; 2 or random: data that "
     "no compressor shrinks",
     set_type},
    {0, "compress", "P", OptionGroup::run,
     "random data that compresses to P % of its size, {range} ({high}: as -t 2); every 4 KB block alike",
     set_compress, kCompressRange},
    {0, "dedupe", "D", OptionGroup::run,
     "D % of the run's units (4 KB blocks unless --dedupe-unit) are copies of earlier ones, {range}, "
     "the rest unique; random data, with or without --compress",
     set_dedupe, kDedupeRange},
    {0, "dedupe-unit", "U", OptionGroup::run,
     "what --dedupe copies: whole units of U from the start of each file, a power of two from 4K "
     "(default) to 64M, or file for whole files",
     set_dedupe_unit},
    {0, "seed", "N", OptionGroup::run,
     "fixes the tag and the data, {range}: the same command makes the same files", set_seed, kSeedRange},
    {'y', "yes", nullptr, OptionGroup::run, "overwrite existing files without asking", set_yes},
    {0, "no-clobber", nullptr, OptionGroup::run, "stop at the first file that exists already",
     set_no_clobber},
    {0, "lang", "N", OptionGroup::run, "language of the texts, {range} (default: from the locale)",
     set_language, kLanguageRange},
    {'q', "quiet", nullptr, OptionGroup::run, "print nothing but errors", set_flag<&CliOptions::quiet>},
    {0, "sync", nullptr, OptionGroup::run, "flush each file to the disk before closing it",
     set_flag<&CliOptions::sync>},
    {0, "reveal", nullptr, OptionGroup::run, "open the file manager on the last file at the end",
     set_flag<&CliOptions::reveal>},
    {0, "fill", nullptr, OptionGroup::run,
     "write until the disk is full, as a normal end: the complete files stay, the one that did not fit "
     "goes; --count is then the most files (default {default})",
     set_flag<&CliOptions::fill>, std::nullopt, kFillCountDefault},
    {0, "jobs", "N", OptionGroup::run,
     "write N files at the same time, {range} (default {default}); the same files", set_jobs, kJobsRange,
     kJobsDefault},
    {0, "per-folder", "N", OptionGroup::run,
     "at most N files in each folder, {range}: numbered subfolders (000, 001, ...), as many "
     "levels of them as the count needs (default: all files in one folder)",
     set_per_folder, kPerFolderRange},
    {0, "files", "A-B", OptionGroup::run,
     "only files A to B of the run the other options describe, byte for byte as in the whole run (with "
     "--seed, one shard per machine)",
     set_files},
    {'V', "version", nullptr, OptionGroup::run, "the program's name, version and code path",
     set_flag<&CliOptions::version>},
    {'n', "count", "N", OptionGroup::verify,
     "the run was meant to have N files: those missing at the end count as missing", set_expected_count},
    {'s', "size", "SIZE", OptionGroup::verify,
     "the run's files were meant to have SIZE: others are wrong (runs of one size; a range run's sizes "
     "come from its names)",
     set_expected_size},
    {0, "threads", "N", OptionGroup::verify,
     "read with N threads, {range} (default: one per processor, at most 4, and 4 with --direct; 1 suits "
     "a disk that seeks)",
     set_threads, kThreadsRange},
    {0, "files", "A-B", OptionGroup::verify, "check only these numbers of each run (a shard)", set_files},
    {0, "drop-cache", nullptr, OptionGroup::verify,
     "have the system write out and drop the files from its cache first, so that they are read from the "
     "disk (Linux)",
     set_flag<&CliOptions::drop_cache>},
    {0, "direct", nullptr, OptionGroup::run_and_verify,
     "write (verify: read) past the system's cache, straight to the device; where the file system "
     "refuses, through the cache, with a note",
     set_flag<&CliOptions::direct>},
    {0, "progress", nullptr, OptionGroup::run_and_verify,
     "show progress on standard error also when it is no terminal (one line a second)",
     set_flag<&CliOptions::progress>},
    {0, "dry-run", nullptr, OptionGroup::clean,
     "list the files that would go, with their count and size; remove nothing",
     set_flag<&CliOptions::dry_run>},
    {0, "json", nullptr, OptionGroup::every,
     "print the result as one JSON object, and nothing else, on standard output",
     set_flag<&CliOptions::json>},
    {'h', "help", nullptr, OptionGroup::every, "this text", set_flag<&CliOptions::help>},
};

// A linear scan that converts each long name to UTF-16 for the comparison; an entry that does not
// go with the command is never found.
const CliOption* find_long(std::u16string_view name, Command command) {
    for (const CliOption& option : kOptions)
        if (goes_with(option.group, command) && name == from_utf8(option.long_name))
            return &option;
    return nullptr;
}

// A short name of 0 marks an entry with no short form and never matches.
const CliOption* find_short(char16_t name, Command command) {
    for (const CliOption& option : kOptions)
        if (goes_with(option.group, command) && option.short_name != 0 &&
            name == static_cast<char16_t>(option.short_name))
            return &option;
    return nullptr;
}

// Anything but verify gives "clean"; callers pass only verify or clean here.
const char* command_name(Command command) { return command == Command::verify ? "verify" : "clean"; }

// Why an option is not known here: it belongs to another command, or to none.
CliError unknown(const std::string& spelled, std::u16string_view name, bool is_short, Command command) {
    // For a short option the name is one character, so name[0] is the whole of it.
    const auto known_to = [&](Command other) {
        return is_short ? find_short(name[0], other) != nullptr : find_long(name, other) != nullptr;
    };
    // The first other command that knows the option names it: under a run, "--threads goes with
    // verify only"; under verify, "-y does not go with verify".
    for (const Command other : {Command::verify, Command::clean, Command::run}) {
        if (other == command || !known_to(other))
            continue;
        return {spelled +
                (command == Command::run ? " goes with " + std::string(command_name(other)) + " only"
                                         : " does not go with " + std::string(command_name(command))) +
                " (see --help)"};
    }
    // Known to no command at all.
    return {"unknown option \"" + spelled + "\" (see --help)"};
}

} // namespace

// The table as a read-only span, for code that needs the options as data rather than the help
// text.
std::span<const CliOption> cli_option_table() { return kOptions; }

// Only the first argument can pick verify or clean; otherwise the command stays at the run
// default, and "verify" anywhere later is a plain argument, which a run refuses.
std::variant<CliOptions, CliError> parse_cli_options(const std::vector<std::u16string>& arguments) {
    CliOptions options;
    size_t i = 0;
    if (!arguments.empty() && arguments[0] == u"verify") {
        options.command = Command::verify;
        i = 1;
    } else if (!arguments.empty() && arguments[0] == u"clean") {
        options.command = Command::clean;
        i = 1;
    }
    // The command is fixed before any option is read, so each lookup knows which group applies.
    const Command command = options.command;
    bool folder_given = false;
    bool options_ended = false;
    // A value option said twice is a contradiction or a slip, whichever value was meant: refused,
    // naming both as written. A flag said twice says the same thing twice.
    std::vector<std::pair<const CliOption*, std::string>> given;
    const auto take = [&](const CliOption& option, const std::u16string& value,
                          const std::string& spelled) -> Result {
        // Flags skip the repeat check: saying one twice is harmless.
        if (option.value_name != nullptr) {
            std::string said = spelled + " " + to_utf8(value);
            // Repeats match on the table entry, so -n 5 and --count=6 collide: "--count is given
            // twice (-n 5 and --count 6); give it once". An inline value is quoted with a blank,
            // as if written apart.
            for (const auto& [earlier, earlier_said] : given)
                if (earlier == &option)
                    return CliError{"--" + std::string(option.long_name) + " is given twice (" +
                                    earlier_said + " and " + said + "); give it once"};
            given.emplace_back(&option, std::move(said));
        }
        return option.apply(options, value, spelled);
    };
    // The value of a value option: given inline, else the next argument, whatever it looks like.
    const auto value_of = [&](std::optional<std::u16string> inline_value) -> std::optional<std::u16string> {
        if (inline_value)
            return inline_value;
        if (i + 1 < arguments.size())
            return arguments[++i];
        return std::nullopt;
    };
    for (; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        // Only the first "--" ends the options; a later one is a plain argument, such as a folder
        // named "--".
        if (!options_ended && argument == u"--") {
            options_ended = true;
            continue;
        }
        if (!options_ended && argument.starts_with(u"--")) {
            // "--name" or "--name=value".
            const size_t equals = argument.find(u'=');
            // "--count=5" has equals at 7, so the name is the 5 characters from index 2, "count",
            // and the value "5"; without '=' the name runs to the end. "--=5" gives an empty name,
            // reported as unknown.
            const std::u16string name =
                argument.substr(2, equals == std::u16string::npos ? equals : equals - 2);
            const std::string spelled = "--" + to_utf8(name);
            const CliOption* option = find_long(name, command);
            if (option == nullptr)
                return unknown(spelled, name, false, command);
            std::optional<std::u16string> inline_value;
            if (equals != std::u16string::npos)
                inline_value = argument.substr(equals + 1);
            // "--quiet=" is refused too: an empty inline value still counts as given.
            if (option->value_name == nullptr && inline_value)
                return CliError{spelled + " takes no value"};
            // Flags get an empty value; for value options it is replaced inside the condition
            // below.
            std::optional<std::u16string> value = u"";
            // An inline value, even empty ("--count="), is used as it stands and the next argument
            // is not taken.
            if (option->value_name != nullptr && !(value = value_of(inline_value)))
                return CliError{spelled + " needs a value"};
            if (Result error = take(*option, *value, spelled))
                return *error;
        } else if (!options_ended && argument.size() > 1 && argument[0] == u'-') {
            // "-qy": flags together; "-n5" or "-n 5": a value, joined or as the next argument.
            for (size_t k = 1; k < argument.size(); ++k) {
                std::string spelled = "-";
                spelled += to_utf8(argument.substr(k, 1));
                // Each character is looked up in turn: "-qy" gives q and y; "-qn5" gives q, then n
                // with "5"; "-nq" gives n with the value "q".
                const CliOption* option = find_short(argument[k], command);
                if (option == nullptr)
                    return unknown(spelled, argument.substr(k, 1), true, command);
                std::optional<std::u16string> value = u"";
                if (option->value_name != nullptr) {
                    value = value_of(k + 1 < argument.size() ? std::optional(argument.substr(k + 1))
                                                             : std::nullopt);
                    if (!value)
                        return CliError{spelled + " needs a value"};
                    // The value used the rest of the argument or the next one, so the scan of this
                    // argument stops here.
                    k = argument.size();
                }
                if (Result error = take(*option, *value, spelled))
                    return *error;
            }
        } else if (command == Command::run) {
            // A run takes no plain arguments; its folder comes only from -o.
            return CliError{"unknown option \"" + to_utf8(argument) + "\" (see --help)"};
        } else if (folder_given) {
            // A second folder is refused rather than one of the two chosen.
            return CliError{std::string(command_name(command)) + " takes one folder, not also \"" +
                            to_utf8(argument) + "\""};
        } else if (argument.empty()) {
            // An empty argument is refused as a folder name; the same rule as -o.
            return CliError{std::string(command_name(command)) + " needs a folder name, not an empty text"};
        } else {
            options.folder = argument;
            folder_given = true;
        }
    }
    // Removing runs from the current folder is said, never taken for granted.
    if (command == Command::clean)
        return folder_given || options.help
                   ? std::variant<CliOptions, CliError>(options)
                   : CliError{"clean needs a folder (\"clean .\" for the current one)"};
    // Verify returns here, so none of the run checks below, such as --files against --count, apply
    // to it.
    if (command == Command::verify) {
        if (options.direct && options.drop_cache)
            return CliError{"--direct and --drop-cache exclude each other (direct reads pass the cache)"};
        return options;
    }
    // Shaped data is random data: the shape chooses the type, and another type contradicts it.
    if (options.shape_given) {
        // --type 2 passes with a shape; any other type given is refused, whichever came first.
        if (options.type_given && options.type != kRandomData)
            return CliError{"--compress, --dedupe and --dedupe-unit shape random data, which --type " +
                            std::to_string(options.type) + " is not"};
        options.type = kRandomData;
        // Without copies the unit changes no byte, and the run is named as with 4 KB.
        options.shape = shape_in_range(options.shape);
    }
    // Checked here rather than in the setters because -s and --size-spread may come in either
    // order.
    if (options.size_spread_given && !options.size_range_given)
        return CliError{"--size-spread goes with a range of sizes (-s A-B)"};
    // The setters cannot check this alone, as the spread and the range arrive separately; which
    // pairs are valid is left to sizes.valid(), and the message names the range in kilobytes.
    if (options.sizes.ranged() && !options.sizes.valid())
        return CliError{"-s " + std::to_string(options.sizes.low_kb) + "K-" +
                        std::to_string(options.sizes.high_kb) +
                        "K: a log-uniform spread starts at 1K at least (or --size-spread uniform takes 0)"};
    // A fill ends where the disk is full; a shard ends at its last file.
    if (options.fill && options.last != 0)
        return CliError{"--fill and --files exclude each other (a fill ends where the disk is full)"};
    // Filling a disk: as many files as fit, up to the most a run has.
    if (options.fill && !options.count_given)
        options.count = kFillCountDefault;
    // Without --files, last is 0 and this never refuses; "--files 5-12" with "-n 10" does.
    if (options.last > options.count)
        return CliError{"--files " + std::to_string(options.first) + "-" + std::to_string(options.last) +
                        " reaches past the run's " + std::to_string(options.count) + " files (see --count)"};
    return options;
}

namespace {

// The width every help line is wrapped to.
constexpr size_t kColumns = 80;
// Where option help starts on each line; the wrapped lines of that help are indented to it as
// well.
constexpr size_t kHelpColumn = 22;

// `text` broken into lines of at most kColumns, each after `indent` spaces; the first line goes
// after what `out` already holds on its last line.
void append_wrapped(std::string& out, std::string_view text, size_t column) {
    while (!text.empty()) {
        // The whole rest fits when column + size <= 80; otherwise break at the last blank at or
        // before 80 - column, so from column 22 a line holds at most 58 characters.
        size_t take = text.size();
        if (column + take > kColumns) {
            take = text.rfind(' ', kColumns - column);
            // With no blank early enough, the line breaks at the first blank and runs past 80; a
            // word with no blank after it goes whole.
            if (take == std::string_view::npos || take == 0)
                take = text.find(' ');
            if (take == std::string_view::npos)
                take = text.size();
        }
        out.append(text.substr(0, take)).push_back('\n');
        text.remove_prefix(take);
        // Blanks at a break are dropped so the next line starts with a word.
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        // The indent is written only when text follows, so the help ends on its own newline with
        // no trailing blanks.
        if (!text.empty())
            out.append(kHelpColumn, ' ');
        column = kHelpColumn;
    }
}

// An option's help with its numbers written in: "{range}" as "low to high", "{high}" and
// "{default}".
std::string help_text(const CliOption& option) {
    std::string help = option.help;
    // Every mark is replaced, and the search goes on after the number just put in, so that number
    // is never read again as text.
    const auto put = [&help](std::string_view mark, const std::string& number) {
        for (size_t at = help.find(mark); at != std::string::npos; at = help.find(mark, at + number.size()))
            help.replace(at, mark.size(), number);
    };
    // A mark with no value to fill stays as written, so the help of an entry with no range must
    // not use {range} or {high}.
    if (option.range) {
        put("{range}", std::to_string(option.range->low) + " to " + std::to_string(option.range->high));
        put("{high}", std::to_string(option.range->high));
    }
    if (option.fallback)
        put("{default}", std::to_string(*option.fallback));
    return help;
}

void append_options(std::string& out, OptionGroup group) {
    for (const CliOption& option : kOptions) {
        if (option.group != group)
            continue;
        // Entries without a short name start with six blanks, so their "--" lines up with the "--"
        // after "  -o, ".
        std::string left =
            option.short_name != 0 ? std::string("  -") + option.short_name + ", --" : "      --";
        left += option.long_name;
        if (option.value_name != nullptr)
            left += std::string(" ") + option.value_name;
        out += left;
        // "  -o, --folder DIR" has 18 characters and is padded to column 22; "      --size-spread
        // S" has 21, and 21 + 2 exceeds 22, so its help starts on the next line at column 22.
        if (left.size() + 2 > kHelpColumn) {
            out += '\n';
            out.append(kHelpColumn, ' ');
        } else {
            out.append(kHelpColumn - left.size(), ' ');
        }
        // The help always starts at column 22, whether after padding or on a new line, so
        // append_wrapped is told that column.
        append_wrapped(out, help_text(option), kHelpColumn);
    }
}

// Prose paragraphs, wrapped from the left edge.
void append_paragraph(std::string& out, std::string_view text) {
    // Wraps like append_wrapped but from column 0 with no indent: a break at the last blank at or
    // before position 80, or the whole rest when it has no blank there.
    while (!text.empty()) {
        size_t take = text.size();
        if (take > kColumns) {
            take = text.rfind(' ', kColumns);
            if (take == std::string_view::npos)
                take = text.size();
        }
        out.append(text.substr(0, take)).push_back('\n');
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    }
}

} // namespace

std::string cli_usage() {
    // The three usage lines come first, followed by the sections in a fixed order: run, verify,
    // both, clean, every command.
    std::string out = "Usage: pelmora-cli [OPTION]...\n"
                      "       pelmora-cli verify [OPTION]... [--] [DIR]\n"
                      "       pelmora-cli clean [OPTION]... [--] DIR\n";
    append_paragraph(out,
                     "Writes N test files of SIZE each into a folder: generator data, random data or zeros. "
                     "With verify, checks every run of such files in DIR (default: the current folder). "
                     "With clean, removes the files of every run in DIR and what cancelled runs left "
                     "(.partial), and nothing else: other files, links and folders stay.");
    out += "\nOptions of a run:\n";
    // Each section lists only entries whose group is exactly the one named, so a run_and_verify
    // option appears once, under its own heading.
    append_options(out, OptionGroup::run);
    out += "\nOptions of verify:\n";
    append_options(out, OptionGroup::verify);
    out += "\nOptions of a run and verify:\n";
    append_options(out, OptionGroup::run_and_verify);
    out += "\nOptions of clean:\n";
    append_options(out, OptionGroup::clean);
    out += "\nOptions of every command:\n";
    append_options(out, OptionGroup::every);
    out += '\n';
    // Two paragraphs close the usage: what SIZE accepts, and the exit codes of each command.
    append_paragraph(out,
                     "SIZE: kilobytes of 1024 bytes (1024), or a number with a unit: K, M, G, T or KiB, MiB, "
                     "GiB, TiB, powers of 1024 in any case (512K, 1.5M, 10G, 2TiB). A range A-B (4K-1M) "
                     "gives each file a size of its own in whole kilobytes, which the names mark "
                     "(non_compressible_s4k-1m__, _su0k-1m for uniform) and verify works out again.");
    out += '\n';
    append_paragraph(
        out,
        "Exit codes: 0 done, 1 error, 2 bad arguments, 3 overwrite declined, 130 cancelled "
        "(143 by SIGTERM, 129 by SIGHUP). "
        "verify: 0 every run intact, 1 damage, missing files or no runs found, 2 bad arguments or a "
        "folder that cannot be read. "
        "clean: 0 every run file gone (or none found), 1 a file that could not be removed or a run folder "
        "that could not be opened, 2 bad arguments or a folder that cannot be read.");
    return out;
}
