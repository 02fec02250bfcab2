// The writer's run: its jobs, each taking the next file, and after them the steps that make the
// row of files whole and count it. What a job does with one file is file_writer.cpp's.
#include "core/write/writer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "core/names/names.h"
#include "core/write/progress.h"
#include "core/write/run_flags.h"
#include "core/write/run_view.h"
#include "core/write/run_writer.h"

namespace {

// The reports of a run with several jobs come at this pace while the reporting job waits.
constexpr auto kReportInterval = std::chrono::milliseconds(100);

} // namespace

Ended RunWriter::run(RunOutcome& outcome) {
    std::vector<Job> jobs(static_cast<size_t>(std::max(jobs_, 1)));
    jobs[0].reporter = true;
    // Every name of the run has the same length: the slots hold any of them without growing.
    const std::unique_ptr<OpenRunFile[]> open_files(new OpenRunFile[jobs.size()]);
    const size_t longest = to_utf8(path_of(plan_.options.last)).size() + kPartialSuffix.size();
    for (size_t j = 0; j < jobs.size(); ++j) {
        open_files[j].name.reserve(longest);
        open_files[j].partial.reserve(longest);
        jobs[j].open_file = &open_files[j];
    }
    open_run_files.count = 0;
    open_run_files.files = open_files.get();
    open_run_files.count = jobs.size();
    struct Unpublish {
        ~Unpublish() {
            open_run_files.count = 0;
            open_run_files.files = nullptr;
        }
    } unpublish;
    if (plan_.options.direct)
        fs_.set_direct(true);
    if (depth_ == 0)
        folder_partials_ = holds_partials(folder_);
    one_job_ = jobs.size() == 1;
    write_with_jobs(jobs);

    HeldFolder recovery;
    recovery.fs = &fs_;
    fill_gap(jobs, recovery);
    const bool refused = after_refusal(recovery);
    // Whatever the run wrote went into the folder it opened; where the folder's path leads
    // elsewhere by now, the user must hear so, and the run ends as stopped.
    if (!stop_ && !run_ending)
        folder_still_there(true);
    const int64_t shown = tally(outcome);
    return finish(outcome, refused, shown);
}

// With fill, the file a job found no room for may have lacked only the room that the other jobs'
// files took; those were given up. The run goes on from the first file that is not complete, by
// one job, as a run of one job would have written it: a complete file after that one goes first,
// so that the files that fit are one unbroken row.
void RunWriter::fill_gap(std::vector<Job>& jobs, HeldFolder& recovery) {
    if (!full_ || stop_ || cancelled_ || limit_ <= plan_.options.last || jobs.size() <= 1)
        return;
    int64_t gap = plan_.options.first;
    while (gap <= taken_ && state_of(gap) == complete)
        ++gap;
    for (int64_t number = gap + 1; number <= taken_; ++number)
        if (state_of(number) == complete && remove_file(number, recovery))
            state_of(number) = removed;
    jobs.resize(1);
    one_job_ = true;
    next_ = gap;
    full_ = false;
    write_with_jobs(jobs);
}

// A refused file ends the row: complete files after it, which other jobs took before the refusal
// came, go, and the refusal is shown (a declined question shows nothing). True when a file was
// refused.
bool RunWriter::after_refusal(HeldFolder& recovery) {
    if (limit_ > plan_.options.last)
        return false;
    for (int64_t number = limit_; number <= taken_; ++number)
        if (state_of(number) == complete && remove_file(number, recovery))
            state_of(number) = removed;
    if (refusal_ != FileStatus::Kind::ok) {
        std::lock_guard lock(view_mutex_);
        if (!stop_.exchange(true)) {
            error_shown_ = true;
            if (view_ != nullptr)
                view_->show_error(refusal_error());
        }
    }
    stop_ = true;
    return true;
}

// Counts the complete files and their bytes into `outcome`; returns the last file there is
// (complete, or cut short by a cancel), 0 for none.
int64_t RunWriter::tally(RunOutcome& outcome) {
    outcome.disk_full = full_ && !stop_;
    if (last_cut_ != 0 && state_of(last_cut_) == complete)
        outcome.last_bytes = last_cut_bytes_;
    outcome.direct_refused = direct_refused_;
    int64_t shown = 0;
    for (int64_t number = plan_.options.first; number <= taken_; ++number) {
        const State state = state_of(number);
        if (state == complete) {
            ++outcome.files_written;
            outcome.bytes_written += number == last_cut_
                                         ? last_cut_bytes_
                                         : plan_.content.file_size(static_cast<uint32_t>(number));
            if (outcome.first == 0)
                outcome.first = number;
            outcome.last = number;
        }
        if (state == complete || state == partial || state == cut)
            shown = number;
    }
    outcome.bytes_written += partial_bytes_;
    if (outcome.last != 0)
        outcome.last_file_bytes = outcome.last == last_cut_
                                      ? last_cut_bytes_
                                      : plan_.content.file_size(static_cast<uint32_t>(outcome.last));
    return shown;
}

// How the run ended, and for a run that reached its end the final report and its last file shown.
Ended RunWriter::finish(const RunOutcome& outcome, bool refused, int64_t shown) {
    // A declined question stops the run without an error; any error shown makes it a failure.
    if (stop_)
        return refused && refusal_ == FileStatus::Kind::ok && !error_shown_ ? Ended::declined : Ended::failed;
    // A run cancelled because the program ends shows neither its summary nor its last file.
    if (run_ending)
        return Ended::done;

    // A run that the full disk ended did what it could: its summary counts what fits.
    const double done =
        outcome.disk_full ? static_cast<double>(outcome.bytes_written) : static_cast<double>(written_);
    report_progress(done, outcome.disk_full ? done : total_, view_, 1, plan_.start_clock,
                    static_cast<uint64_t>(outcome.files_written), files_total_);
    if (view_ != nullptr && shown != 0)
        view_->reveal(path_of(shown) + std::u16string(state_of(shown) == partial ? kPartialSuffix : u""));
    return Ended::done;
}

void RunWriter::write_with_jobs(std::vector<Job>& jobs) {
    std::vector<std::thread> threads;
    working_ = static_cast<int32_t>(jobs.size());
    for (size_t j = 1; j < jobs.size(); ++j) {
        try {
            threads.emplace_back([this, &job = jobs[j]] { work(job); });
        } catch (const std::system_error&) {
            // Fewer jobs write the same files.
            std::lock_guard lock(done_mutex_);
            --working_;
        }
    }
    work(jobs[0]);
    // The reporting job, out of files, reports the others' progress until they are done.
    {
        std::unique_lock lock(done_mutex_);
        while (!done_signal_.wait_for(lock, kReportInterval, [this] { return working_ == 0; })) {
            lock.unlock();
            report();
            lock.lock();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
}

std::pair<int64_t, int64_t> RunWriter::claim() {
    if (depth_ == 0) {
        const int64_t number = next_.fetch_add(1);
        return {number, number};
    }
    int64_t first = next_.load();
    int64_t last = first;
    do {
        if (first > plan_.options.last)
            return {first, first};
        last = std::min(plan_.options.last, ((first - 1) / per_folder_ + 1) * per_folder_);
    } while (!next_.compare_exchange_weak(first, last + 1));
    return {first, last};
}

void RunWriter::work(Job& job) {
    for (bool going = true; going;) {
        const auto [first, last] = claim();
        for (int64_t number = first; number <= last; ++number) {
            if (stop_ || cancelled_ || number > plan_.options.last || full_ || number > limit_ ||
                !folder_still_there(false)) {
                going = false;
                break;
            }
            int64_t taken = taken_;
            while (number > taken && !taken_.compare_exchange_weak(taken, number)) {
            }
            if (!write_file(number, job)) {
                going = false;
                break;
            }
            // Also after files that take no writes: a cancel acts after the file it came during.
            if (run_cancel) {
                cancelled_ = true;
                going = false;
                break;
            }
        }
    }
    std::lock_guard lock(done_mutex_);
    --working_;
    done_signal_.notify_all();
}

Ended write_run(const RunPlan& plan, FileSystem& fs, FileSystem::Handle folder, RunView* view,
                RunOutcome& outcome) {
    RunWriter writer(plan, fs, folder, view);
    return writer.run(outcome);
}
