// The words of a run's error: which catalogue text, what fills it, which path follows it; the
// terminal and the window lay them out in their own way.
#pragma once

#include <string>

#include "core/lang/text_ids.h"
#include "core/write/run_error.h"

// How a front end words a RunError: the catalogue text `message`, whose "%d" stands for `argument`,
// then `detail` on a line of its own (a path, or the size the settings asked for).
struct RunErrorWords {
    TextId message;
    std::u16string argument;
    std::u16string detail;
};

// The words of `error`: the same on every front end. A reason that lies with the folder (it could
// not be opened, or it was moved) names the folder; any other names the file.
RunErrorWords run_error_words(const RunError& error);
