// The progress report's figures.
#include "core/write/progress.h"

#include <chrono>

#include "core/write/progress_view.h"

namespace {

const auto process_start = std::chrono::steady_clock::now();

// A run or a report within its first millisecond has no measurable elapsed time; dividing by
// one millisecond instead keeps the throughput finite.
double divisor(double seconds) { return seconds > 0.001 ? seconds : 0.001; }

} // namespace

int32_t clock_ms() {
    const auto since = std::chrono::steady_clock::now() - process_start;
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

double elapsed_seconds(int32_t start) {
    const auto difference =
        static_cast<int32_t>(static_cast<uint32_t>(clock_ms()) - static_cast<uint32_t>(start));
    return difference / 1000.0;
}

void report_progress(double done, double total, ProgressView* owner, int finished, int32_t started,
                     uint64_t files_done, uint64_t files_total) {
    if (owner == nullptr)
        return;
    ProgressReport report;
    report.finished = finished != 0;
    report.done = done;
    report.total = total;
    report.elapsed = elapsed_seconds(started);
    report.speed = done / divisor(report.elapsed);
    if (files_total > 0) {
        report.counts_files = true;
        report.files_per_second = static_cast<double>(files_done) / divisor(report.elapsed);
    }
    // Empty files have no bytes to count: their number tells how far the run is.
    const double fraction = total > 0 || files_total == 0
                                ? done / total
                                : static_cast<double>(files_done) / static_cast<double>(files_total);
    report.percent = fraction * 100.0;
    report.figures = report.percent > 0.02;
    if (report.figures)
        report.remaining = report.elapsed / fraction * (1.0 - fraction);
    // An undefined percentage (a total of 0) leaves the bar at 0; the end fills it.
    owner->set_bar(report.finished ? 100 : report.percent > 0.0 ? static_cast<int>(report.percent) : 0);
    owner->show_progress(report);
}
