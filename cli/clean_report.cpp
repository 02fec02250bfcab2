// clean's report: the numbers of a clean in English lines, whatever --lang says.
#include "cli/clean_report.h"

#include "core/base/text.h"
#include "core/names/names.h"

namespace {

// "3 files", "1 file".
std::u16string count_text(uint64_t n, const char16_t* one, const char16_t* more) {
    // Only exactly 1 takes the singular, so zero reads "0 files".
    return number_text(n) + u" " + (n == 1 ? one : more);
}

// What clean left alone, after its total: " (2 files, 1 link)".
std::u16string left_alone_text(const LeftAlone& left) {
    std::u16string parts;
    // Adds a count only when it is not zero, with ", " before every count but the first: files 2,
    // links 0 and folders 1 give "2 files, 1 folder".
    const auto add = [&](uint64_t n, const char16_t* one, const char16_t* more) {
        if (n != 0)
            parts += (parts.empty() ? u"" : u", ") + count_text(n, one, more);
    };
    add(left.files, u"file", u"files");
    add(left.links, u"link", u"links");
    add(left.folders, u"folder", u"folders");
    add(left.other, u"other entry", u"other entries");
    // With every count zero nothing is added, not even empty parentheses.
    return parts.empty() ? parts : u" (" + parts + u")";
}

} // namespace

std::u16string cleaned_run_line(const CleanedRun& run, bool dry_run) {
    // "removed  " has two spaces so that it is as long as "would go ", and the name patterns line
    // up whichever mode printed them.
    std::u16string line = (dry_run ? u"would go " : u"removed  ") +
                          file_name_head(run.files_type, run.marks) + std::u16string(run.width, u'#') +
                          file_name_tail(run.tag) + u": " + count_text(run.files, u"file", u"files");
    // The .partial count and the failure clause appear only when they are not zero.
    if (run.partial != 0)
        line += u" (" + number_text(run.partial) + u" .partial)";
    line += u", " + number_text(run.bytes) + u" bytes";
    if (run.failed != 0)
        line += u"; " + number_text(run.failed) + u" could not be removed";
    return line;
}

std::u16string clean_summary(const CleanFacts& facts, bool dry_run, double seconds) {
    // With no runs found, the counts clause becomes that sentence; the folders, the rate and what
    // was left alone are still added after it.
    std::u16string summary = facts.run_count == 0
                                 ? u"No runs found: no file here has a name that a run gives its files"
                                 : (dry_run ? u"Would remove " : u"Removed ") +
                                       count_text(facts.files, u"file", u"files") + u" of " +
                                       count_text(facts.run_count, u"run", u"runs") + u", " +
                                       number_text(facts.bytes) + u" bytes";
    if (facts.folders != 0)
        summary += u", and " + count_text(facts.folders, u"folder", u"folders");
    // A rate only for a real removal of at least one file in a measured time, cut to whole files:
    // 1000 files in 0.4 s gives "2,500 files/s" or however number_text groups it.
    if (!dry_run && facts.files != 0 && seconds > 0)
        summary += u", " + number_text(static_cast<uint64_t>(static_cast<double>(facts.files) / seconds)) +
                   u" files/s";
    // The total left alone is given even when it is zero ("0 entries"), followed by its kinds only
    // when some are not.
    return summary + u"; left alone: " + count_text(facts.left.total(), u"entry", u"entries") +
           left_alone_text(facts.left) + u".";
}

std::u16string clean_failures(const CleanFacts& facts) {
    std::u16string failures;
    if (facts.failed != 0)
        failures = count_text(facts.failed, u"run file", u"run files") + u" could not be removed";
    // ", and " joins the folder failures only when the file failures came first; otherwise they
    // open the text.
    if (facts.failed_folders != 0)
        failures += (failures.empty() ? u"" : u", and ") +
                    count_text(facts.failed_folders, u"folder of a run", u"folders of runs") +
                    u" could not be opened, listed or removed";
    if (failures.empty())
        return failures;
    // The first failure is added after the counts, with from_utf8 turning its text into UTF-16.
    return failures + u" (the first: " + from_utf8(facts.failure) + u")";
}
