// What shows a progress report (report_progress): a bar and the figures of the status lines above
// and below it, which the view puts in words (words/progress_words.h). A generation run reports
// through its RunView, which is one; the window's Check page shows the check's progress through one
// of its own.
#pragma once

// One progress report's figures: sizes in bytes, times in seconds.
struct ProgressReport {
    // The share done is above 0.02 %: the running figures (percent, remaining) mean something. A
    // running report without them leaves the lines as they are.
    bool figures = false;
    // The run's end: the final summary (average throughput over all of it, total time).
    bool finished = false;
    double percent = 0.0;   // 0-100
    double done = 0.0;      // written or checked so far
    double total = 0.0;     // planned
    double speed = 0.0;     // done over the elapsed time: the average throughput
    double elapsed = 0.0;   // since the run began
    double remaining = 0.0; // estimated from the share done; only with figures
    // A run that counts files: how many it makes a second.
    bool counts_files = false;
    double files_per_second = 0.0;
};

class ProgressView {
public:
    virtual ~ProgressView() = default;

    // The progress bar (0-100).
    virtual void set_bar(int position) = 0;
    // A report's figures, once the bar is set; `report.finished` for the last one.
    virtual void show_progress(const ProgressReport& report) = 0;
    // False when only the final report is ever seen (output that is no terminal): the run then
    // skips the running ones.
    virtual bool shows_running_reports() const { return true; }
};
