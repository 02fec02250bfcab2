// A progress report in words: the status line above the bar (percent, average throughput, amount
// done), the one below it (remaining and elapsed time), the final summary, the files a second, and
// the durations and sizes they are made of. Both front ends show these same lines.
#pragma once

#include <optional>
#include <string>

#include "core/write/progress_view.h"

// The status lines above and below the bar.
struct ProgressLines {
    std::u16string upper;
    std::u16string lower;
};

// The lines for `report`: the running ones, or for the last report the final summary above and
// nothing below. None for a running report without figures: the view keeps the lines it shows.
std::optional<ProgressLines> progress_lines(const ProgressReport& report);
// "812 Files / sec." in the active language; empty for a report that counts no files.
std::u16string file_rate_text(const ProgressReport& report);

// "5 sec.", "< 1 sec.", "2 min., 5 sec.." in the active language.
std::u16string format_duration(double seconds);
// "512 Byte", "1.50 KB", "1024.00 MB", "3.00 GB": powers of 1024, the smaller unit at a threshold.
std::u16string format_size(double bytes);
