// What a generation run shows the user beyond its progress: the window's generation page implements
// it, and so does the terminal front end.
#pragma once

#include <string>

#include "core/write/progress_view.h"
#include "core/write/run_error.h"

class RunView : public ProgressView {
public:
    virtual ~RunView() = default;

    // A Yes/No/Cancel question before the existing file `path` is overwritten, in the view's words;
    // true only for Yes.
    virtual bool ask_overwrite(const std::u16string& path) = 0;
    // The question whether to cancel the busy run; true for Yes.
    virtual bool ask_cancel(const std::u16string& text) = 0;
    // An error with an OK button: what went wrong, which the view puts in words (run_error_words).
    virtual void show_error(const RunError& error) = 0;

    // Enables the controls a run must not have in use, and names the Start/Cancel button.
    virtual void set_controls_enabled(bool enable, const std::u16string& button_text) = 0;
    // Shows the last file of a finished or cancelled run in the file manager.
    virtual void reveal(const std::u16string& path) = 0;
};
