// A generation run's words beyond its progress: the Start/Cancel button, the question before a
// cancel, and the lines that tell how a run ended.
#pragma once

#include <optional>
#include <string>

#include "core/write/run_view.h"

// The Start/Cancel button's caption: Start while no run is busy (the controls enabled), else Cancel.
std::u16string start_button_text(bool idle);
// Whether to cancel the busy run.
std::u16string cancel_question();
// "Canceled".
std::u16string cancelled_line();

// The status lines after a run's end: a cancelled run's "Canceled" above and nothing below; a run a
// full disk stopped keeps its final summary above (no upper line) and tells below how many files
// and bytes fit.
struct EndedLines {
    std::optional<std::u16string> upper;
    std::u16string lower;
};
EndedLines ended_lines(const RunEnding& ending);
