// The progress report of a run: the bar and the figures of the status lines (percent, average
// throughput, amount written, remaining and elapsed time), then those of the final summary.
#pragma once

#include <cstdint>

class ProgressView;

// Milliseconds of wall-clock time since the process started.
int32_t clock_ms();
// Seconds since `start` (a clock_ms reading), the difference taken as 32-bit milliseconds.
double elapsed_seconds(int32_t start);

// Updates owner's bar and hands it the report's figures, when there is an owner. The elapsed time is measured
// from `started`, the clock_ms reading when the run began. The final summary's throughput is `done` over that
// time: what a cancelled run wrote, not what it planned. A run also tells the files it has made of all it
// makes: their rate goes to the owner, and a run of empty files shows its share of them.
void report_progress(double done, double total, ProgressView* owner, int finished, int32_t started,
                     uint64_t files_done = 0, uint64_t files_total = 0);
