// A progress report's lines.
#include "words/progress_words.h"

#include <cmath>

#include "core/base/text.h"
#include "core/lang/catalogue.h"
#include "core/lang/text_ids.h"

std::u16string format_duration(double seconds) {
    // The whole seconds past the last full minute: for 125.7 this is 5, and the text reads 2
    // minutes, 5 seconds, with a closing full stop. Below a minute there is no full stop, and
    // below one second the text is "< 1" seconds.
    const int s = static_cast<int>(std::fmod(seconds, 60.0));
    if (seconds < 60.0)
        return (s >= 1 ? format_ascii("%d ", s) : u"< 1 ") + text(kTextSeconds);
    return format_ascii("%d ", static_cast<int>(seconds / 60.0)) + text(kTextMinutes) +
           format_ascii(", %d ", s) + text(kTextSeconds) + u".";
}

std::u16string format_size(double bytes) {
    // The tests are strict, and the divisors are powers of 1024: exactly 1024 bytes shows as "1024
    // Byte", while 1536 shows as "1.50 KB".
    if (bytes > 1073741824.0)
        return format_ascii("%.2f GB", bytes / 1073741824.0);
    if (bytes > 1048576.0)
        return format_ascii("%.2f MB", bytes / 1048576.0);
    if (bytes > 1024.0)
        return format_ascii("%.2f KB", bytes / 1024.0);
    return format_ascii("%d Byte", static_cast<int>(bytes));
}

std::optional<ProgressLines> progress_lines(const ProgressReport& report) {
    if (report.finished)
        return ProgressLines{text(kTextFinished) + u"   :||  \u00D8 " + format_size(report.speed) + u" / " +
                                 text(kTextSeconds) + u"  || " + text(kTextTotalTime) + u": " +
                                 format_duration(report.elapsed),
                             u""};
    if (!report.figures)
        return std::nullopt;
    return ProgressLines{text(kTextStatus) + format_ascii(" :[%.1f %%]  ||  ", report.percent) + u"\u00D8 " +
                             format_size(report.speed) + u" / " + text(kTextSeconds) + u"  || " +
                             format_size(report.done) + u" " + text(kTextOf) + u" " +
                             format_size(report.total) + u" ",
                         text(kTextRemaining) + u": " + format_duration(report.remaining) + u"  ||  " +
                             text(kTextElapsed) + u": " + format_duration(report.elapsed)};
}

std::u16string file_rate_text(const ProgressReport& report) {
    // Empty for a run that does not count files; otherwise the rate, rounded to a whole number of
    // files per second.
    if (!report.counts_files)
        return {};
    return format_ascii("%.0f ", report.files_per_second) + text(kTextColumnFiles) + u" / " +
           text(kTextSeconds);
}
