// The terminal's view of a run.
#include "cli/terminal_view.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "cli/terminal.h"
#include "core/base/text.h"
#include "core/fs/reveal.h"
#include "core/lang/catalogue.h"
#include "core/lang/text_ids.h"
#include "core/write/run_flags.h"
#include "words/progress_words.h"
#include "words/run_error_words.h"
#include "words/run_words.h"

namespace {

// Message-box texts use CR LF; a terminal wants LF alone.
std::u16string console_text(const std::u16string& text) { return replace_all(text, u"\r\n", u"\n"); }

} // namespace

// A terminal gets the redrawn area unless --quiet is given without --progress, so --progress
// outweighs --quiet; without a terminal only --progress prints, as lines. For example, --quiet on
// a terminal gives none, and --quiet --progress gives redraw.
ProgressStyle progress_style(const CliOptions& options, bool stderr_terminal) {
    if (stderr_terminal && (options.progress || !options.quiet))
        return ProgressStyle::redraw;
    return options.progress ? ProgressStyle::lines : ProgressStyle::none;
}

// Returns true only for --yes or a yes typed at the terminal; every false return first sets error_
// or interrupted_, which the caller reads through error() and interrupted().
bool TerminalView::ask_overwrite(const std::u16string& path) {
    if (options_.overwrite == Overwrite::yes)
        return true;
    const std::u16string caption = text(kTextInfo);
    const std::u16string question = text(kTextOverwriteQuestion) + u"\r\n\"" + path + u"\"";
    // The question ends in the file's name, on a line of its own; the error says what happened
    // to it, not what was asked.
    const size_t line = question.rfind(u"\r\n");
    // The last CR LF is the one added just above, so name is the quoted path, quotes included.
    const std::u16string name = line == std::u16string::npos ? question : question.substr(line + 2);
    if (options_.overwrite == Overwrite::ask && stdin_is_terminal()) {
        // The question goes where the progress goes, so that standard output keeps the result.
        end_status_area();
        write_err(caption + u": " + console_text(question) + u" [y/N] ");
        const std::optional<std::string> answer = read_input_line();
        // Ctrl-C at the question breaks off the read: that is a cancel, not a No.
        if (run_cancel) {
            write_err(u"\n");
            interrupted_ = true;
            return false;
        }
        // Only these exact answers count; Enter alone, end of input or anything else is the
        // default No of "[y/N]".
        if (answer && (*answer == "y" || *answer == "Y" || *answer == "yes"))
            return true;
        error_ = u"the file exists and the answer was no, so it was not overwritten: " + name;
    } else if (options_.overwrite == Overwrite::ask) {
        write_err(console_text(question) +
                  u"\nNo terminal to ask: use --yes to overwrite or --no-clobber to stop.\n");
        error_ = u"the file exists and there was no terminal to ask (--yes overwrites), so it was not "
                 u"overwritten: " +
                 name;
    } else {
        write_err(console_text(question) + u"\n--no-clobber: nothing is overwritten, the run stops here.\n");
        error_ = u"the file exists and --no-clobber keeps it: " + name;
    }
    return false;
}

// The argument replaces "%d" only when there is one; otherwise the message stays as the catalogue
// has it.
std::u16string run_error_text(const RunError& error) {
    const RunErrorWords words = run_error_words(error);
    const std::u16string message = words.argument.empty()
                                       ? text(words.message)
                                       : replace_all(text(words.message), u"%d", words.argument);
    return message + u"\r\n" + words.detail;
}

void TerminalView::show_error(const RunError& error) {
    const std::u16string shown = run_error_text(error);
    end_status_area();
    write_err(text(kTextAttention) + u": " + console_text(shown) + u"\n");
    // The stored error turns CR LF into ": ", so error() stays one line while standard error got
    // the two-line form.
    error_ = replace_all(shown, u"\r\n", u": ");
}

// A report with no lines keeps the earlier lines. The finished report's upper line becomes the
// summary that finish() writes to standard output; in lines style the finished report prints
// nothing.
void TerminalView::show_progress(const ProgressReport& report) {
    if (const std::optional<ProgressLines> lines = progress_lines(report)) {
        upper_ = lines->upper;
        lower_ = lines->lower;
    }
    if (report.counts_files)
        file_rate_ = file_rate_text(report);
    if (report.finished) {
        summary_ = upper_;
        if (style_ == ProgressStyle::redraw)
            draw();
        return;
    }
    if (style_ == ProgressStyle::redraw)
        draw();
    else if (style_ == ProgressStyle::lines)
        print_line();
}

void TerminalView::show_ended(const RunEnding& ending) {
    const EndedLines lines = ended_lines(ending);
    // The ending may have no upper line of its own; the last progress line then stays.
    if (lines.upper)
        upper_ = *lines.upper;
    lower_ = lines.lower;
}

void TerminalView::reveal(const std::u16string& path) {
    if (options_.reveal)
        reveal_in_file_manager(path);
}

void TerminalView::finish(bool cancelled) {
    // draw() leaves the cursor on the lower line, so one line up and clear to the end of the
    // screen erases both status lines.
    if (drawn_)
        write_err(u"\x1b[1A\r\x1b[J");
    drawn_ = false;
    // --quiet and --json keep standard output for themselves, so neither the summary nor the
    // cancel line is written.
    if (options_.quiet || options_.json)
        return;
    if (!summary_.empty())
        write_out(summary_ + u"\n");
    if (cancelled)
        write_out(cancelled_line() + u"\n");
}

// Writes no final newline, so the cursor stays on the lower line; the next draw, finish or
// end_status_area relies on that.
void TerminalView::draw() {
    constexpr int kWidth = 30;
    std::u16string bar = u"[";
    for (int i = 0; i < kWidth; ++i)
        bar += i < bar_ * kWidth / 100 ? u'#' : u'.';
    bar += u"] ";
    std::u16string out;
    // On a redraw the cursor goes up to the upper line and clears it; the "\n\r\x1b[K" that
    // follows clears the old lower line before the new one.
    if (drawn_)
        out += u"\x1b[1A\r\x1b[K";
    out += upper_;
    out += u"\n\r\x1b[K";
    out += bar;
    out += lower_;
    if (!file_rate_.empty())
        out += u"  ||  " + file_rate_;
    write_err(out);
    drawn_ = true;
}

void TerminalView::print_line() {
    // The first report prints at once, the others at most once a second; a report before the run
    // has a measurable share leaves its lines empty.
    const auto now = std::chrono::steady_clock::now();
    // An empty upper line means there is nothing to show yet, and such a report does not count as
    // the first printed line.
    if (upper_.empty() || (line_printed_ && now - last_line_ < std::chrono::seconds(1)))
        return;
    write_err(upper_ + u"  ||  " + lower_ + (file_rate_.empty() ? u"" : u"  ||  " + file_rate_) + u"\n");
    last_line_ = now;
    line_printed_ = true;
}

// The newline moves past the lower line so that later text starts below. Clearing drawn_ keeps the
// next draw() from moving up into that text.
void TerminalView::end_status_area() {
    if (drawn_)
        write_err(u"\n");
    drawn_ = false;
}

VerifyProgressView::VerifyProgressView(const VerifyProgress& progress, ProgressStyle style)
    : progress_(progress), style_(style), start_(std::chrono::steady_clock::now()) {
    // Without a style no thread starts, and the destructor then sees an unjoinable thread and
    // writes nothing.
    if (style_ != ProgressStyle::none)
        thread_ = std::thread([this] { show(); });
}

VerifyProgressView::~VerifyProgressView() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        // stop_ is set under the mutex so that the wait's predicate cannot miss it between its
        // check and its sleep; the notify ends the current interval at once.
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // drawn_ is read only after the join, so the thread no longer writes it.
    if (style_ == ProgressStyle::redraw && drawn_)
        write_err(u"\r\x1b[K");
    else if (style_ == ProgressStyle::lines)
        write_err(line() + u"\n"); // a log ends with the whole count and the rate
}

std::u16string VerifyProgressView::line() const {
    const uint64_t files = progress_.files_checked.load(std::memory_order_relaxed);
    const uint64_t bytes = progress_.bytes_checked.load(std::memory_order_relaxed);
    const uint64_t files_total = progress_.files_total.load(std::memory_order_relaxed);
    const uint64_t bytes_total = progress_.bytes_total.load(std::memory_order_relaxed);
    // Rates are averages since the view was made, not recent speeds; each counter is read on its
    // own, so the four figures may come from slightly different moments.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const auto count = [](uint64_t n) { return format_ascii("%llu", static_cast<unsigned long long>(n)); };
    // Elapsed time is floored at 1 ms so that a line at the very start does not divide by zero.
    // For example, 200 files after 4 s gives a per_second of 0.25 and 50 files/s.
    const double per_second = 1 / std::max(seconds, 0.001);
    return u"checked " + count(files) + u" of " + count(files_total) + u" files, " +
           format_size(static_cast<double>(bytes)) + u" of " + format_size(static_cast<double>(bytes_total)) +
           u", " + format_size(static_cast<double>(bytes) * per_second) + u"/s, " +
           count(static_cast<uint64_t>(static_cast<double>(files) * per_second)) + u" files/s";
}

void VerifyProgressView::show() {
    const auto interval =
        style_ == ProgressStyle::redraw ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000);
    std::unique_lock lock(mutex_);
    // wait_for returns false when the interval ends without a stop, so each pass draws once; it
    // returns true once stop_ is set, and the loop ends without a last draw.
    while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
        if (style_ == ProgressStyle::redraw) {
            write_err(u"\r\x1b[K" + line());
            drawn_ = true;
        } else {
            write_err(line() + u"\n");
        }
    }
}
