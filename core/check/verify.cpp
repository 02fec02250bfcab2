// Checking the runs in a folder, step by step: the walk lists a window of runs (run_listing), each
// run is built from what the walk found, its files are taken in batches that are examined, read
// (block_reader) and judged (judge), and each run is finished and handed on once its last batch
// is judged.
#include "core/check/verify.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/check/block_reader.h"
#include "core/check/checked_run.h"
#include "core/check/held_checks.h"
#include "core/check/judge.h"
#include "core/check/run_listing.h"
#include "core/data/random.h"
#include "core/data/tag.h"
#include "core/fs/file_reader.h"
#include "core/names/names.h"

namespace {

// The most reader threads a check takes unless told.
constexpr int kMaxThreads = 4;

// The most runs whose files are examined and read together: each has its name parts and its
// verdict so far in memory while it is.
constexpr size_t kBatchRuns = 4096;

// One check of a folder. Its runs are listed a window at a time: a walk of the folder and its
// runs' trees keeps the runs of at most `listed_runs` ids, the lowest not judged yet, and a bit
// for each of their files, so that a folder of any number of runs takes the same memory (a
// folder of more is walked once for each window). A window's files are then examined and read in
// batches, and each run is handed on as soon as it is judged.
class Checker {
public:
    Checker(const std::u16string& folder, FileReader& reader, const VerifyOptions& options)
        : folder_(folder), reader_(reader), options_(options), scope_(options.scope),
          batch_files_(std::max<size_t>(options.batch_files, 1)),
          listed_runs_(std::max<size_t>(options.listed_runs, 1)),
          batch_runs_(std::min(listed_runs_, kBatchRuns)) {
        base_ = folder;
        if (!base_.empty() && base_.back() != reader.separator() && base_.back() != u'/')
            base_ += reader.separator();
        reader.set_direct(scope_.direct);
        threads_ = options.threads;
        if (threads_ <= 0)
            threads_ = scope_.direct ? kMaxThreads
                                     : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                                  kMaxThreads);
    }

    // Judges the runs whose ids come after `after` (every run, when none), in the order of their
    // ids, and hands each to `each`; `progress` follows the reads. False when the check stopped:
    // a folder could not be listed (`error`) or the check was cancelled.
    bool check(const std::optional<RunId>& after, VerifyProgress& progress,
               const std::function<void(const RunId& id, RunCheck&& run)>& each) {
        std::optional<RunId> judged = after;
        for (bool first_walk = true;; first_walk = false) {
            Listing listing = list_runs(reader_, folder_, base_, scope_, judged, listed_runs_);
            if (!listing.error.empty()) {
                error = std::move(listing.error);
                return false;
            }
            if (first_walk) {
                progress.files_total.store(listing.placed_files, std::memory_order_relaxed);
                files_examined_ = bytes_examined_ = 0;
            }
            if (!listing.runs.empty())
                judged = std::prev(listing.runs.end())->first;
            const bool more = listing.more;
            if (!check_window(std::move(listing), progress, each))
                return false;
            if (!more)
                return true;
        }
    }

    std::string error;      // why a folder could not be listed
    bool cancelled = false; // VerifyOptions::cancel stopped the reads
    std::string cache_kept; // why the cache could not be dropped, when it could not

private:
    // A listed run, ready to be examined and read: its files at the depth it lies at, the others
    // misplaced, and what its data is.
    RunData build_run(const RunId& id, ListedRun& found, VerifyProgress& progress) {
        RunData run;
        run.check.files_type = id.files_type();
        run.check.fill = id.fill();
        run.check.tag = id.tag();
        run.check.width = id.width();
        run.check.shape = id.data_shape();
        run.check.per_folder = id.per_folder;
        run.check.sizes = id.sizes();
        // The run lies at the depth most of its files were found at; those found at another lie
        // in the wrong folders.
        run.check.depth = run_depth(found);
        for (auto& [placed_depth, numbers] : found.placed) {
            if (placed_depth == run.check.depth) {
                run.numbers = std::move(numbers);
                continue;
            }
            // A structured binding cannot be captured by every compiler the build takes (clang 14).
            const int depth = placed_depth;
            progress.files_total.fetch_sub(numbers.size(), std::memory_order_relaxed);
            numbers.each([&](int64_t number) {
                std::u16string where;
                append_tree_path(where, number, id.per_folder, depth, u'/');
                found.misplaced.push_back({number, false, where, 0});
            });
        }
        found.placed.clear();
        run.base = &base_;
        run.separator = reader_.separator();
        run.head = file_name_head(run.check.files_type, marks_of(run.check));
        run.name_tail = file_name_tail(run.check.tag);
        for (const auto& [number, depth] : found.partial) {
            ExtraFile extra{number, true, std::nullopt, 0};
            if (depth == run.check.depth) {
                reader_.examine(run.path(number) + u".partial", extra.size);
            } else {
                std::u16string where;
                append_tree_path(where, number, id.per_folder, depth, u'/');
                extra.misplaced = where;
            }
            found.misplaced.push_back(std::move(extra));
        }
        run.extras = std::move(found.misplaced);
        std::stable_sort(run.extras.begin(), run.extras.end(),
                         [](const ExtraFile& a, const ExtraFile& b) { return a.number < b.number; });
        run.check.found = run.numbers.ranges();
        run.check.files_found = run.numbers.size();
        run.last_number = run.check.last_found();
        run.next_number = run.numbers.next(1);

        run.content.files_type = run.check.files_type;
        run.content.shape = run.check.shape;
        // Generator data follows from its words alone; random data from the seed its tag carries.
        run.content.generator_seed_known = false;
        if (run.check.files_type == kRandomData) {
            const std::optional<uint64_t> seed = random_tag_seed(run.check.tag);
            run.check.seed_known = seed.has_value();
            run.content.random_seed = seed.value_or(0);
        }
        run.check.start_in_tag =
            run.check.files_type == kGeneratorData && generator_tag_start(run.check.tag).has_value();
        // A range run's sizes come from its name, whatever size was intended for runs of one size.
        run.check.size_given = !run.check.sizes.ranged() && options_.intent.file_bytes.has_value();
        if (run.check.sizes.ranged())
            run.content.set_sizes(run.check.sizes, run.check.tag);
        return run;
    }

    // The runs of one listing, batch by batch: a batch takes the files of the runs in order, up to
    // batch_files_ files and batch_runs_ runs.
    bool check_window(Listing listing, VerifyProgress& progress,
                      const std::function<void(const RunId& id, RunCheck&& run)>& each) {
        uint64_t window_files = 0;
        for (const auto& [id, found] : listing.runs)
            window_files += placed_files(found);
        const size_t records = static_cast<size_t>(std::min<uint64_t>(window_files, batch_files_));
        if (records > record_count_) {
            records_.reset();
            records_.reset(new FileRecord[records]);
            record_count_ = records;
        }
        FileRecord* const files = records_.get();
        // The runs of the batch being read, in order; the first may go on from the batch before.
        std::vector<RunData> runs;
        std::vector<RunId> ids;
        BlockQueue queue(runs, files, reader_, progress, scope_.direct, options_.cancel);
        for (;;) {
            const size_t count = take_batch(listing, runs, ids, files, progress);
            if (count == 0)
                return true;
            if (!read_batch(runs, count, files, queue, progress))
                return false;
            // The runs whose files are all judged are handed on; the reads do not look at them
            // again.
            size_t done = 0;
            for (; done < count && runs[done].next_number == 0; ++done) {
                if (!finish_run(runs[done]))
                    return false;
                each(ids[done], std::move(runs[done].check));
            }
            runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(done));
            ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(done));
            for (RunData& run : runs)
                run.first_file = run.file_count = 0;
        }
    }

    // The next batch: the files of the runs in order, up to batch_files_ files and batch_runs_
    // runs, the listing's runs built as they are taken; the records hold their numbers. Returns how
    // many runs the batch has files of.
    size_t take_batch(Listing& listing, std::vector<RunData>& runs, std::vector<RunId>& ids,
                      FileRecord* files, VerifyProgress& progress) {
        size_t taken = 0;
        size_t count = 0; // runs in the batch
        for (;;) {
            if (count == runs.size()) {
                if (listing.runs.empty() || runs.size() >= batch_runs_)
                    break;
                const auto next = listing.runs.begin();
                // A run that does not fit in what is left of the batch starts the next one: a run
                // of up to batch_files_ files is judged as one, and a larger one's first batch is
                // whole.
                if (taken > 0 && placed_files(next->second) > batch_files_ - taken)
                    break;
                runs.push_back(build_run(next->first, next->second, progress));
                ids.push_back(next->first);
                listing.runs.erase(next);
            }
            RunData& run = runs[count++];
            run.first_file = taken;
            for (; run.next_number != 0 && taken < batch_files_;
                 run.next_number = run.numbers.next(run.next_number + 1))
                reset(files[taken++], run.next_number);
            run.file_count = taken - run.first_file;
            run.files_taken += run.file_count;
            if (run.next_number != 0)
                break;
        }
        return count;
    }

    // A run whose files are all judged: the verdict of its numbers. False when a cancel stopped it.
    bool finish_run(RunData& run) {
        run.numbers = {};
        judge_numbers(run.check, options_.intent, scope_, run.extras.empty() ? 0 : run.extras.back().number);
        if (run.check.sizes.ranged() && !count_missing_bytes(run, options_.cancel)) {
            cancelled = true;
            return false;
        }
        return true;
    }

    // Each file of the batch examined: its size, or why it cannot be read. A run's first batch
    // decides its size by vote (shaped data places its copies by it). Returns the blocks the
    // batch's reads take.
    uint64_t examine_batch(std::vector<RunData>& runs, size_t count, FileRecord* files, BlockQueue& queue,
                           VerifyProgress& progress) {
        uint64_t blocks = 0;
        for (size_t r = 0; r < count; ++r) {
            RunData& run = runs[r];
            for (size_t i = run.first_file; i < run.first_file + run.file_count; ++i) {
                FileRecord& file = files[i];
                const FileStatus examined = reader_.examine(run.path(file.number), file.size);
                if (examined.kind == FileStatus::Kind::not_regular) {
                    // A pipe, folder, link, device or socket under a run file's name is a damaged
                    // file of that run, also at its last number, where leaving it out would make
                    // the run look shorter.
                    file.flags = kSkipped;
                    file.size = 0;
                    queue.note(file, kChanged,
                               examined.message.empty() ? "it is not a regular file" : examined.message);
                } else if (!examined.ok()) {
                    file.flags = kSkipped;
                    file.size = 0;
                    queue.note(file, kUnreadable, examined.message);
                }
                ++files_examined_;
                bytes_examined_ += file.size;
                if (file.number == run.last_number)
                    run.check.last_file_bytes = file.size;
            }
            // The run's size is known before the reads: shaped data places its copies by it. A
            // run's first batch decides it.
            if (!run.sized && run.check.sizes.ranged()) {
                // Each file has its own size: there is no size of the run to vote on.
                run.sized = true;
                run.check.size_known = true;
            } else if (!run.sized) {
                run.sized = true;
                run.check.size_known =
                    run.check.size_given || !size_counts(files + run.first_file, run.file_count).empty();
                run.check.file_bytes = options_.intent.file_bytes.value_or(
                    common_size(files + run.first_file, sized_files(run)));
                run.content.file_bytes = run.check.file_bytes;
                run.settle = !run.check.size_given && run.check.size_known;
            }
            for (size_t i = run.first_file; i < run.first_file + run.file_count; ++i) {
                const uint64_t file_blocks = BlockQueue::blocks_of(run, files[i]);
                blocks += file_blocks;
                // A file with nothing to read is checked once it is counted.
                if (file_blocks == 0) {
                    progress.bytes_checked.fetch_add(files[i].size, std::memory_order_relaxed);
                    progress.files_checked.fetch_add(1, std::memory_order_relaxed);
                }
            }
        }
        // The bytes still to come are guessed from those examined so far.
        const uint64_t files_total =
            std::max(progress.files_total.load(std::memory_order_relaxed), files_examined_);
        progress.bytes_total.store(bytes_examined_ +
                                       (files_total - files_examined_) *
                                           (bytes_examined_ / std::max<uint64_t>(files_examined_, 1)),
                                   std::memory_order_relaxed);
        return blocks;
    }

    // Has the system write out and drop what its cache holds of every file of the batch.
    void drop_caches(const std::vector<RunData>& runs, size_t count, const FileRecord* files) {
        for (size_t r = 0; r < count; ++r)
            for (size_t i = 0; i < runs[r].file_count; ++i) {
                const FileStatus dropped =
                    reader_.drop_cache(runs[r].path(files[runs[r].first_file + i].number));
                if (!dropped.ok() && cache_kept.empty())
                    cache_kept = dropped.message.empty() ? "unknown error" : dropped.message;
            }
    }

    // The reads of a range run's data take each file's place in the run: high up, the sizes below
    // it added up first, which a cancel can stop (false). An empty file's read only looks for its
    // end and needs no place.
    bool place_ranged(std::vector<RunData>& runs, size_t count, const FileRecord* files) {
        for (size_t r = 0; r < count; ++r) {
            const RunData& run = runs[r];
            int64_t highest = 0;
            for (size_t i = run.first_file; i < run.first_file + run.file_count; ++i)
                if (run.check.sizes.ranged() && files[i].size > 0 && BlockQueue::blocks_of(run, files[i]) > 0)
                    highest = files[i].number;
            if (highest != 0 && !run.content.prepare(static_cast<uint64_t>(highest), options_.cancel)) {
                cancelled = true;
                return false;
            }
        }
        return true;
    }

    // Examines, reads and judges the files of the first `count` runs, which the records hold.
    bool read_batch(std::vector<RunData>& runs, size_t count, FileRecord* files, BlockQueue& queue,
                    VerifyProgress& progress) {
        const uint64_t blocks = examine_batch(runs, count, files, queue, progress);
        if (scope_.drop_cache)
            drop_caches(runs, count, files);
        if (!place_ranged(runs, count, files))
            return false;
        if (!read_blocks(queue, blocks, threads_)) {
            cancelled = true;
            return false;
        }
        if (!judge_batch(runs, count, files, queue))
            return false;
        queue.forget_reasons();
        return true;
    }

    // After the reads: each run's size settled, generator data's first words voted on, and the
    // files judged. False when a cancel stopped it.
    bool judge_batch(std::vector<RunData>& runs, size_t count, FileRecord* files, BlockQueue& queue) {
        for (size_t r = 0; r < count; ++r) {
            RunData& run = runs[r];
            FileRecord* const slice = files + run.first_file;
            if (run.settle) {
                run.settle = false;
                settle_size(run, slice, sized_files(run));
            }
            const bool ranged = run.check.sizes.ranged();
            run.check.whole_kilobytes = ranged || !run.check.size_known || run.check.file_bytes % 1024 == 0;
            if (run.check.files_type == kGeneratorData && (ranged || run.check.file_bytes > 0) &&
                !check_first_words(run, slice, options_.cancel)) {
                cancelled = true;
                return false;
            }
            const bool done = run.next_number == 0;
            judge_files(run, slice, queue,
                        done ? INT64_MAX : files[run.first_file + run.file_count - 1].number);
        }
        return true;
    }

    const std::u16string& folder_;
    std::u16string base_; // the folder and a separator
    FileReader& reader_;
    const VerifyOptions& options_;
    const CheckScope& scope_;
    const size_t batch_files_;
    const size_t listed_runs_;
    const size_t batch_runs_;
    int threads_ = 1;
    std::unique_ptr<FileRecord[]> records_;
    size_t record_count_ = 0;
    uint64_t files_examined_ = 0;
    uint64_t bytes_examined_ = 0;
};

} // namespace

FolderFacts verify_folder(const std::u16string& folder, FileReader& reader, const VerifyOptions& options,
                          VerifySink& sink) {
    FolderFacts facts;
    VerifyProgress unused;
    VerifyProgress& progress = options.progress != nullptr ? *options.progress : unused;
    Checker checker(folder, reader, options);
    // The report begins with the folder's facts, which the last run completes: the runs are held
    // packed until then. A folder whose runs do not all fit in held_bytes has the rest judged again
    // once the held ones are handed over (no new progress is counted then, and a cancel or a folder
    // gone meanwhile cuts the report short after facts that no longer change).
    HeldChecks held(options.held_bytes);
    std::optional<RunId> last_held;
    bool holding = true;
    const bool checked = checker.check(std::nullopt, progress, [&](const RunId& id, RunCheck&& run) {
        ++facts.runs;
        facts.intact_runs += run.intact();
        holding = holding && held.hold(run);
        if (holding)
            last_held = id;
    });
    facts.error = checker.error;
    facts.cancelled = checker.cancelled;
    facts.cache_kept = checker.cache_kept;
    if (!checked) {
        facts.runs = facts.intact_runs = 0;
        return facts;
    }
    facts.direct_refused = options.scope.direct && reader.direct_refused();
    sink.folder(facts);
    held.hand_over([&](RunCheck&& run) { sink.run(run); });
    if (!holding) {
        VerifyProgress again;
        if (!checker.check(last_held, again, [&](const RunId&, RunCheck&& run) { sink.run(run); })) {
            facts.error = checker.error;
            facts.cancelled = checker.cancelled;
        }
    }
    return facts;
}

FolderCheck verify_folder(const std::u16string& folder, FileReader& reader, const VerifyOptions& options) {
    class Keeper : public VerifySink {
    public:
        explicit Keeper(FolderCheck& check) : check_(check) {}
        void folder(const FolderFacts&) override {}
        void run(const RunCheck& run) override { check_.runs.push_back(run); }

    private:
        FolderCheck& check_;
    };
    FolderCheck check;
    Keeper keeper(check);
    check.facts = verify_folder(folder, reader, options, keeper);
    return check;
}
