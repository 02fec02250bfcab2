// A generation run's words beyond its progress.
#include "words/run_words.h"

#include "core/base/text.h"
#include "core/lang/catalogue.h"
#include "core/lang/text_ids.h"
#include "words/progress_words.h"

std::u16string start_button_text(bool idle) { return text(idle ? kTextStart : kTextCancel); }

std::u16string cancel_question() { return text(kTextCancelQuestion); }

std::u16string cancelled_line() { return text(kTextCancelled); }

// A cancel wins over the counts: "Canceled" above and nothing below. Otherwise upper stays empty
// so the final summary stays, and below names the files and bytes written, e.g. 3 files and 1536
// bytes as "3" and "1.50 KB".
EndedLines ended_lines(const RunEnding& ending) {
    if (ending.cancelled)
        return {cancelled_line(), u""};
    return {std::nullopt, fill_placeholders(text(kTextDiskFullFit),
                                            {format_ascii("%d", ending.files_written),
                                             format_size(static_cast<double>(ending.bytes_written))})};
}
