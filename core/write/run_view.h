// What a generation run shows the user beyond its progress: the window's generation page implements
// it, and so does the terminal front end.
#pragma once

#include <cstdint>
#include <string>

#include "core/write/progress_view.h"
#include "core/write/run_error.h"

// How a run ended, for a view that shows more than its final report: cancelled, or stopped by a
// full disk with how much fit.
struct RunEnding {
    bool cancelled = false; // false: the disk was full
    int64_t files_written = 0;
    uint64_t bytes_written = 0;
};

class RunView : public ProgressView {
public:
    virtual ~RunView() = default;

    // A Yes/No/Cancel question before the existing file `path` is overwritten, in the view's words;
    // true only for Yes.
    virtual bool ask_overwrite(const std::u16string& path) = 0;
    // The question whether to cancel the busy run, in the view's words; true for Yes.
    virtual bool ask_cancel() = 0;
    // An error with an OK button: what went wrong, which the view puts in words (run_error_words).
    virtual void show_error(const RunError& error) = 0;

    // Enables the controls a run must not have in use; the Start/Cancel button then reads Start
    // (enabled) or Cancel, in the view's words.
    virtual void set_controls_enabled(bool enable) = 0;
    // A cancelled run, or one a full disk stopped, after its final report.
    virtual void show_ended(const RunEnding& ending) = 0;
    // Shows the last file of a finished or cancelled run in the file manager.
    virtual void reveal(const std::u16string& path) = 0;
};
