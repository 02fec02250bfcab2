// Checking the runs in a folder: names to runs, blocks to workers, then each run's verdict.
#include "core/check/verify.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "core/base/text.h"
#include "core/check/held_checks.h"
#include "core/data/file_content.h"
#include "core/data/lcg.h"
#include "core/data/random.h"
#include "core/data/shaped.h"
#include "core/data/tag.h"
#include "core/fs/file_reader.h"
#include "core/fs/file_system.h"
#include "core/names/names.h"

namespace {

// One read: large enough that the system's work per call drops out, small enough to stay in the
// processor's cache while it is checked; a whole number of random data's segments, so a block's
// expected data starts with fresh generators.
constexpr size_t kBlockBytes = size_t{1} << 20;
static_assert(kBlockBytes % kRandomSegmentBytes == 0, "a block starts a segment");
// Data lands in the buffer at the place within a page that it has in the file: the system copies
// from its cache several times faster when both sides line up (4 times, on some processors).
constexpr size_t kPageBytes = 4096;
static_assert(kPageBytes == kDirectAlignment, "direct reads fill whole pages");
constexpr int kMaxThreads = 4;

void lower_to(std::atomic<uint64_t>& value, uint64_t candidate) {
    uint64_t now = value.load(std::memory_order_relaxed);
    while (candidate < now && !value.compare_exchange_weak(now, candidate, std::memory_order_relaxed)) {
    }
}

// What the check keeps of one file, kept small: a folder may hold millions. Its name and path are
// made again from its run and number when they are needed.
struct FileRecord {
    uint64_t size = 0; // as examined before reading
    std::atomic<uint64_t> first_difference{kNoDifference};
    uint8_t head[8] = {}; // the first bytes, kept by whoever reads block 0
    int64_t number = 0;
    uint8_t head_bytes = 0;
    std::atomic<uint8_t> flags{0};
};

// FileRecord::flags
constexpr uint8_t kUnreadable = 1; // with a reason
constexpr uint8_t kChanged = 2;    // with a reason: another size or kind than examined
constexpr uint8_t kGrew = 4;       // longer after reading than before
constexpr uint8_t kSkipped = 8;    // not read: it could not be examined, or it is no regular file.
                                   // Set before the reading starts, so every worker counts the same
                                   // blocks for every file.
constexpr uint8_t kPastEnd = 16;   // its data went on past the size it was examined at

// The numbers of one run's files, a bit each in pages of 512 numbers: ten million files take
// some 2 MiB.
class NumberSet {
public:
    void insert(int64_t number) {
        uint64_t& word = pages_[number >> 9][number >> 6 & 7];
        const uint64_t bit = uint64_t{1} << (number & 63);
        size_ += (word & bit) == 0;
        word |= bit;
    }
    uint64_t size() const { return size_; }
    // The lowest number from `from` on; 0 when there is none.
    int64_t next(int64_t from) const {
        for (auto page = pages_.lower_bound(from >> 9); page != pages_.end(); ++page) {
            const int64_t page_first = page->first << 9;
            for (int64_t number = std::max(from, page_first); number < page_first + 512;) {
                const uint64_t word = page->second[static_cast<size_t>(number >> 6 & 7)] >> (number & 63);
                if (word != 0)
                    return number + std::countr_zero(word);
                number = (number | 63) + 1;
            }
        }
        return 0;
    }
    template <typename Each> void each(Each&& each) const {
        for (int64_t number = next(1); number != 0; number = next(number + 1))
            each(number);
    }
    // Ascending first-last ranges.
    std::vector<std::pair<int64_t, int64_t>> ranges() const {
        std::vector<std::pair<int64_t, int64_t>> ranges;
        each([&](int64_t number) {
            if (!ranges.empty() && ranges.back().second + 1 == number)
                ranges.back().second = number;
            else
                ranges.emplace_back(number, number);
        });
        return ranges;
    }

private:
    std::map<int64_t, std::array<uint64_t, 8>> pages_;
    uint64_t size_ = 0;
};

// A run's file found where no file of the run should be (a misplaced one), or a partial file.
struct ExtraFile {
    int64_t number = 0;
    bool partial = false;
    std::optional<std::u16string> misplaced; // the folders it lies in, when it is misplaced
    uint64_t size = 0;
};

struct RunData {
    RunCheck check;
    const std::u16string* base = nullptr; // the checked folder and a separator
    std::u16string head;                  // the run's name head
    std::u16string name_tail;             // "_" tag ".file"
    char16_t separator = u'/';
    NumberSet numbers;             // the files where the run puts them
    std::vector<ExtraFile> extras; // by number
    size_t next_extra = 0;         // the first one not judged yet
    int64_t next_number = 0;       // the first file no batch has taken yet; 0 when all have been
    uint64_t files_taken = 0;      // by the batches so far
    int64_t last_number = 0;       // the highest number found
    bool sized = false;            // the run's size is decided
    bool settle = false;           // a tie of sizes is still to be settled by what the reads found
    size_t first_file = 0;         // the run's files in the batch, in number order, from here
    size_t file_count = 0;
    RunContent content; // once the run's size is known

    std::u16string path(int64_t number) const {
        std::u16string text = *base;
        append_tree_path(text, number, check.per_folder, check.depth, separator);
        text += head;
        append_number(text, number, check.width);
        return text + name_tail;
    }
};

// The reads of all files, handed out in file order to the workers.
class BlockQueue {
public:
    BlockQueue(std::vector<RunData>& runs, FileRecord* files, FileReader& reader, VerifyProgress& progress,
               bool direct, const std::atomic<bool>* cancel)
        : runs_(runs), files_(files), reader_(reader), progress_(progress), direct_(direct), cancel_(cancel) {
    }

    // The reads a file of `run` takes: none when it was not examined as a regular file or its data
    // cannot be compared. An empty file takes one as well, which must find its end at once: a
    // system's file (one of /proc bound over a run file's name) says it has 0 bytes and holds more.
    static uint64_t blocks_of(const RunData& run, const FileRecord& file) {
        if (!run.check.seed_known || (file.flags.load(std::memory_order_relaxed) & kSkipped) != 0)
            return 0;
        return std::max<uint64_t>(1, (file.size + kBlockBytes - 1) / kBlockBytes);
    }

    void work(uint64_t blocks) {
        const std::unique_ptr<uint8_t[]> storage(new uint8_t[kBlockBytes + 3 * kPageBytes]);
        const auto address = reinterpret_cast<uintptr_t>(storage.get());
        uint8_t* const page = storage.get() + (kPageBytes - address % kPageBytes) % kPageBytes;
        const std::unique_ptr<uint8_t[]> scratch(new uint8_t[kContentScratchBytes]);
        // Blocks come in rising order, so the run and the file they belong to only move on.
        size_t run = 0;
        size_t cursor = 0;
        uint64_t cursor_first_block = 0;
        uint64_t cursor_blocks = first_blocks(run, cursor);
        size_t open_file = SIZE_MAX;
        FileReader::Handle handle = FileReader::kNoHandle;
        for (uint64_t block = next_.fetch_add(1); block < blocks; block = next_.fetch_add(1)) {
            if (cancelled())
                break;
            while (cursor_first_block + cursor_blocks <= block) {
                cursor_first_block += cursor_blocks;
                ++cursor;
                while (cursor >= runs_[run].first_file + runs_[run].file_count)
                    ++run;
                cursor_blocks = blocks_of(runs_[run], files_[cursor]);
            }
            FileRecord& file = files_[cursor];
            const RunData& data = runs_[run];
            if (cursor != open_file) {
                if (handle != FileReader::kNoHandle)
                    reader_.close(handle);
                open_file = cursor;
                handle = open(data, file);
            }
            const uint64_t index = block - cursor_first_block;
            progress_.bytes_checked.fetch_add(
                std::min<uint64_t>(kBlockBytes, file.size - index * kBlockBytes), std::memory_order_relaxed);
            if (index + 1 == cursor_blocks)
                progress_.files_checked.fetch_add(1, std::memory_order_relaxed);
            if (handle == FileReader::kNoHandle)
                continue;
            const bool last = index + 1 == cursor_blocks;
            check_block(data, file, index, last, handle, page, scratch.get());
            if (last)
                check_end(file, handle);
        }
        if (handle != FileReader::kNoHandle)
            reader_.close(handle);
    }

    bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

    // Before a batch's reads, and after its files were judged: the records are the next batch's.
    void start() { next_ = 0; }
    void forget_reasons() {
        std::lock_guard lock(mutex_);
        reasons_.clear();
    }

    // What was found wrong with a file first (kUnreadable or kChanged) and why; 0 when nothing was.
    std::pair<uint8_t, std::string> reason(const FileRecord& file) {
        std::lock_guard lock(mutex_);
        const auto found = reasons_.find(&file);
        return found == reasons_.end() ? std::pair<uint8_t, std::string>{} : found->second;
    }

    void note(FileRecord& file, uint8_t flag, const std::string& reason) {
        std::lock_guard lock(mutex_);
        if ((file.flags.fetch_or(flag, std::memory_order_relaxed) & (kUnreadable | kChanged)) == 0)
            reasons_[&file] = {flag, reason.empty() ? "unknown error" : reason};
    }

private:
    // The reads of the first file (of the first run that has one).
    uint64_t first_blocks(size_t& run, size_t cursor) const {
        while (run < runs_.size() && cursor >= runs_[run].first_file + runs_[run].file_count)
            ++run;
        return run < runs_.size() ? blocks_of(runs_[run], files_[cursor]) : 0;
    }

    // Opens a file and checks it still is what was examined: a regular file of the same size.
    FileReader::Handle open(const RunData& run, FileRecord& file) {
        FileReader::Handle handle = FileReader::kNoHandle;
        if (const FileStatus opened = reader_.open(run.path(file.number), handle); !opened.ok()) {
            note(file, kUnreadable, opened.message);
            return FileReader::kNoHandle;
        }
        uint64_t size = 0;
        if (const FileStatus sized = reader_.size(handle, size); !sized.ok()) {
            note(file, kUnreadable, sized.message);
        } else if (size != file.size) {
            note(file, kChanged,
                 "its size changed from " + std::to_string(file.size) + " to " + std::to_string(size) +
                     " bytes while it was checked");
        } else {
            return handle;
        }
        reader_.close(handle);
        return FileReader::kNoHandle;
    }

    // After the last read of a file, which looked past its end: data there is a file still being
    // written, which is not a finished one, when its size grew; else a file that holds more than
    // its size says.
    void check_end(FileRecord& file, FileReader::Handle handle) {
        if ((file.flags.load(std::memory_order_relaxed) & kPastEnd) == 0)
            return;
        uint64_t size = 0;
        if (reader_.size(handle, size).ok() && size > file.size)
            file.flags.fetch_or(kGrew, std::memory_order_relaxed);
        else
            note(file, kChanged,
                 "it holds more than the " + std::to_string(file.size) + " bytes its size says");
    }

    // `page` is page-aligned, with room for a block and two pages more. The `last` read of a file
    // asks for a byte (a page, reading directly) past its end as well, which must not be there.
    void check_block(const RunData& run, FileRecord& file, uint64_t index, bool last,
                     FileReader::Handle handle, uint8_t* page, uint8_t* scratch) {
        const uint64_t offset = index * kBlockBytes;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, file.size - offset));
        if (length == 0) {
            // An empty file: nothing to compare, only its end to find.
            size_t got = 0;
            if (const FileStatus read = reader_.read_at(handle, 0, page, direct_ ? kPageBytes : 1, got);
                !read.ok())
                note(file, kUnreadable, read.message);
            else if (got != 0)
                file.flags.fetch_or(kPastEnd, std::memory_order_relaxed);
            return;
        }
        FileContent content(run.content, static_cast<uint32_t>(file.number));
        // Data that is checked against the bytes before it takes them along.
        const size_t before = content.context_bytes(offset);
        // Direct reads start and end on the alignment: the bytes before come with the whole page
        // they end, and the read goes on to the end of the page that holds the block's last byte.
        const size_t lead = direct_ && before != 0 ? kPageBytes : before;
        uint8_t* const start = direct_ ? page : page + (offset - before) % kPageBytes;
        const size_t want = lead + length + (last ? 1 : 0);
        const size_t ask = direct_ ? (want + kPageBytes - 1) / kPageBytes * kPageBytes : want;
        size_t got = 0;
        if (const FileStatus read = reader_.read_at(handle, offset - lead, start, ask, got); !read.ok()) {
            note(file, kUnreadable, read.message);
            return;
        }
        if (got < lead + length) {
            note(file, kChanged, "it got shorter while it was read");
            return;
        }
        if (last && got > lead + length)
            file.flags.fetch_or(kPastEnd, std::memory_order_relaxed);
        uint8_t* const buffer = start + lead;
        if (offset == 0) {
            file.head_bytes = static_cast<uint8_t>(std::min<size_t>(8, length));
            std::memcpy(file.head, buffer, file.head_bytes);
        }
        const size_t at = content.check(offset, buffer, length, scratch);
        if (at < length)
            lower_to(file.first_difference, offset + at);
    }

    std::vector<RunData>& runs_;
    FileRecord* const files_;
    FileReader& reader_;
    VerifyProgress& progress_;
    const bool direct_;
    const std::atomic<bool>* const cancel_;
    std::atomic<uint64_t> next_{0};
    std::mutex mutex_;
    // Only files with a problem have a reason; most have none.
    std::unordered_map<const FileRecord*, std::pair<uint8_t, std::string>> reasons_;
};

// The files of the batch a run's size is judged by: all but a fill run's last, which may be
// shorter.
size_t sized_files(const RunData& run) {
    const bool last_in_batch = run.next_number == 0;
    return run.check.fill && last_in_batch && run.file_count > 1 ? run.file_count - 1 : run.file_count;
}

// How many of a run's files, examined as regular files, have each size.
std::map<uint64_t, size_t> size_counts(const FileRecord* files, size_t count) {
    std::map<uint64_t, size_t> counts;
    for (size_t i = 0; i < count; ++i)
        if ((files[i].flags.load(std::memory_order_relaxed) & kSkipped) == 0)
            ++counts[files[i].size];
    return counts;
}

// The size most files of a run have; the larger one on a tie, since files get shorter more often
// than longer. settle_size() looks again once the data has been read.
uint64_t common_size(const FileRecord* files, size_t count) {
    uint64_t best = 0;
    size_t best_count = 0;
    for (const auto& [size, n] : size_counts(files, count))
        if (n >= best_count) {
            best = size;
            best_count = n;
        }
    return best;
}

// A tie between sizes, decided by what the reads found: a whole number of kilobytes before any
// other size, then the larger size unless a file of that size stops holding the run's data at or
// past a smaller one (its tail was added: a 2-file run with file 1 extended blames file 1, not
// file 2).
void settle_size(RunData& run, const FileRecord* files, size_t count) {
    const std::map<uint64_t, size_t> counts = size_counts(files, count);
    size_t most = 0;
    for (const auto& [size, n] : counts)
        most = std::max(most, n);
    std::vector<uint64_t> tied; // ascending
    for (const auto& [size, n] : counts)
        if (n == most)
            tied.push_back(size);
    if (tied.size() < 2)
        return;
    if (std::any_of(tied.begin(), tied.end(), [](uint64_t size) { return size % 1024 == 0; }))
        std::erase_if(tied, [](uint64_t size) { return size % 1024 != 0; });
    const uint64_t smallest = tied.front();
    for (auto size = tied.rbegin(); size != tied.rend(); ++size) {
        const bool tail_added = std::any_of(files, files + count, [&](const FileRecord& file) {
            const uint64_t difference = file.first_difference.load(std::memory_order_relaxed);
            return file.size == *size && difference != kNoDifference && difference >= smallest;
        });
        if (!tail_added || *size == smallest) {
            run.check.file_bytes = *size;
            return;
        }
    }
}

uint32_t word_of(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

bool read_whole(const FileRecord& file) {
    return (file.flags.load(std::memory_order_relaxed) & (kSkipped | kUnreadable | kChanged)) == 0;
}

// Generator data: each file's first word must lie where the run's sequence puts it, which the
// chain check inside the file cannot see. A tag that records the generator's start says where the
// sequence begins; otherwise the files vote for it (its first word, reached back from each file's
// first word), so one damaged file does not condemn the others. Only files with a first word take
// part, and where they lie in a range run is the sizes below them added up: false when `cancel`
// stopped that.
bool check_first_words(const RunData& run, FileRecord* files, const std::atomic<bool>* cancel) {
    // The generator repeats after 2^32 steps, so going back k steps is going forward 2^32 - k.
    const auto steps_to = [&](int64_t number) {
        return static_cast<uint32_t>(run.content.generator_steps_before(static_cast<uint32_t>(number)));
    };
    const auto has_word = [](const FileRecord& file) { return file.head_bytes > 0 && read_whole(file); };
    int64_t highest = 0;
    for (size_t i = 0; i < run.file_count; ++i)
        if (has_word(files[i]))
            highest = std::max(highest, files[i].number);
    if (highest == 0)
        return true;
    if (!run.content.prepare(static_cast<uint64_t>(highest), cancel))
        return false;

    uint32_t first_word = 0; // of file 1
    if (const std::optional<uint32_t> start = generator_tag_start(run.check.tag)) {
        first_word = lcg_step(*start);
    } else {
        struct Vote {
            size_t count = 0;
            bool chain_holds = false; // the voter's second word follows its first
            int64_t number = 0;       // the lowest voter
        };
        std::map<uint32_t, Vote> votes;
        for (size_t i = 0; i < run.file_count; ++i) {
            const FileRecord& file = files[i];
            if (file.head_bytes < 4 || !read_whole(file))
                continue;
            const uint32_t first = word_of(file.head);
            const uint32_t sequence_start =
                lcg_jump(static_cast<uint32_t>(0u - steps_to(file.number)))(first);
            Vote& vote = votes[sequence_start];
            if (vote.count++ == 0)
                vote.number = file.number;
            vote.chain_holds |= file.head_bytes >= 8 && word_of(file.head + 4) == lcg_step(first);
        }
        if (votes.empty())
            return true;
        const auto winner = std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) {
            return std::tuple(a.second.count, a.second.chain_holds, -a.second.number) <
                   std::tuple(b.second.count, b.second.chain_holds, -b.second.number);
        });
        first_word = winner->first;
    }
    for (size_t i = 0; i < run.file_count; ++i) {
        FileRecord& file = files[i];
        if (!has_word(file))
            continue;
        const uint32_t expected = lcg_jump(steps_to(file.number))(first_word);
        uint8_t bytes[4];
        std::memcpy(bytes, &expected, 4);
        const size_t present = std::min<size_t>(4, file.head_bytes);
        for (size_t at = 0; at < present; ++at)
            if (file.head[at] != bytes[at]) {
                lower_to(file.first_difference, at);
                break;
            }
    }
    return true;
}

// Puts a damaged file in the run's list, or past kListedProblems in its counts.
void add_problem(RunCheck& check, FileProblem&& problem) {
    if (check.problems.size() < kListedProblems) {
        check.problems.push_back(std::move(problem));
        return;
    }
    UnlistedProblems& rest = check.unlisted;
    ++rest.files;
    rest.wrong_size += problem.wrong_size;
    rest.differing += problem.first_difference != kNoDifference;
    rest.unreadable += !problem.unreadable.empty();
    rest.changed += !problem.changed.empty();
    rest.partial += problem.partial;
    rest.misplaced += problem.misplaced.has_value();
    // A whole file and a partial one of the same number are one number.
    if (!rest.numbers.empty() && rest.numbers.back().second + 1 >= problem.number)
        rest.numbers.back().second = std::max(rest.numbers.back().second, problem.number);
    else
        rest.numbers.emplace_back(problem.number, problem.number);
}

// The name of file `number` of a checked run, whole or partial.
std::u16string name_in_run(const RunCheck& check, int64_t number, bool partial) {
    std::u16string text = file_name_head(check.files_type, marks_of(check));
    append_number(text, number, check.width);
    return text + file_name_tail(check.tag) + (partial ? std::u16string(kPartialSuffix) : u"");
}

// Where a fill run ended, its last file took what room was left: whole kilobytes, fewer than it
// would have had (`own`).
bool fill_end_size(uint64_t size, uint64_t own) { return size > 0 && size < own && size % 1024 == 0; }

// The size file `number` of a run should have: the run's, or its own in a range run.
uint64_t intended_size(const RunData& run, int64_t number) {
    return run.check.sizes.ranged() ? run.content.file_size(static_cast<uint32_t>(number))
                                    : run.check.file_bytes;
}

// The problems of the files of one batch of a run, in number order, with the run's other finds (a
// partial file after the whole one of the same number) up to `through`.
void judge_files(RunData& run, FileRecord* files, BlockQueue& queue, int64_t through) {
    RunCheck& check = run.check;
    const auto whole_problem = [&](const FileRecord& file) -> std::optional<FileProblem> {
        const uint8_t flags = file.flags.load(std::memory_order_relaxed);
        FileProblem problem;
        problem.number = file.number;
        problem.size = file.size;
        problem.first_difference = file.first_difference.load(std::memory_order_relaxed);
        const bool skipped = (flags & kSkipped) != 0;
        const uint64_t own = intended_size(run, file.number);
        problem.intended_size = own;
        problem.wrong_size = !skipped && check.size_known && file.size != own &&
                             !(check.fill && file.number == run.last_number && fill_end_size(file.size, own));
        // One reason per file: the first thing found wrong with it.
        if ((flags & (kUnreadable | kChanged)) != 0) {
            auto [kind, reason] = queue.reason(file);
            (kind == kUnreadable ? problem.unreadable : problem.changed) = std::move(reason);
        } else if ((flags & kGrew) != 0) {
            problem.changed = "it grew while it was read";
        }
        if (!problem.wrong_size && problem.first_difference == kNoDifference && problem.unreadable.empty() &&
            problem.changed.empty()) {
            check.range_intact_bytes += check.sizes.ranged() ? file.size : 0;
            return std::nullopt;
        }
        problem.name = name_in_run(check, file.number, false);
        return problem;
    };
    const auto add_extras_before = [&](int64_t number) {
        for (; run.next_extra < run.extras.size() && run.extras[run.next_extra].number < number;
             ++run.next_extra) {
            ExtraFile& extra = run.extras[run.next_extra];
            FileProblem problem;
            problem.number = extra.number;
            problem.name = name_in_run(check, extra.number, extra.partial);
            problem.size = extra.size;
            problem.first_difference = kNoDifference;
            problem.partial = extra.partial;
            problem.misplaced = std::move(extra.misplaced);
            add_problem(check, std::move(problem));
        }
    };
    for (size_t i = 0; i < run.file_count; ++i) {
        add_extras_before(files[i].number);
        if (std::optional<FileProblem> problem = whole_problem(files[i]))
            add_problem(check, std::move(*problem));
    }
    add_extras_before(through == INT64_MAX ? through : through + 1);
}

// The numbers' verdict of a run once all its files were judged: gaps, files past an intended
// count, and what the numbers' width says. `highest_other` is the highest number of the run's
// partial and misplaced files (0: none): every number up to it that is no whole file where the run
// puts it is missing too, also past the last whole one (a cancelled run's jobs cut files beyond it).
void judge_numbers(RunCheck& check, const RunIntent& intent, const CheckScope& scope, int64_t highest_other) {
    check.expected_count = intent.count.value_or(0);
    int64_t previous = scope.first - 1;
    for (const auto& [first, last] : check.found) {
        int64_t upto = last;
        if (intent.count && upto > *intent.count) {
            check.past_intended_count += upto - std::max(first - 1, *intent.count);
            upto = *intent.count;
        }
        if (first > upto)
            continue;
        if (first > previous + 1)
            check.missing.emplace_back(previous + 1, first - 1);
        previous = upto;
    }
    if (intent.count)
        check.width_fits_count = check.width == number_width(*intent.count);
    // Where the files wanted end: at the scope's last one (a shard), else at the count the user
    // gave, whatever the width of the numbers says.
    int64_t end = scope.last;
    if (intent.count)
        end = end == 0 ? *intent.count : std::min(end, *intent.count);
    if (end != 0) {
        if (previous < end)
            check.missing.emplace_back(previous + 1, end);
    } else {
        if (previous < highest_other) {
            check.missing.emplace_back(previous + 1, highest_other);
            previous = highest_other;
        }
        // A run of fewer than 1,000 files has 3-digit numbers, of fewer than 10,000 4-digit ones, ...
        int64_t least = 1;
        for (int32_t digits = 1; digits < check.width; ++digits)
            least *= 10;
        // A fill run's numbers have the width of the most files it could write.
        if (!check.fill && check.width > 3 && previous < least && least <= kMostFiles)
            check.count_from_width = least;
    }
}

// A range run's missing files by their own sizes: the gaps, and what the numbers' width says is
// missing at the end. That is up to 4,294,967,295 files' sizes added up: false when `cancel`
// stopped it.
bool count_missing_bytes(RunData& run, const std::atomic<bool>* cancel) {
    RunCheck& check = run.check;
    std::vector<std::pair<int64_t, int64_t>> gaps = check.missing;
    if (check.count_from_width != 0 && check.last_found() < check.count_from_width)
        gaps.emplace_back(check.last_found() + 1, check.count_from_width);
    if (gaps.empty())
        return true;
    if (!run.content.prepare(static_cast<uint64_t>(gaps.back().second) + 1, cancel))
        return false;
    for (const auto& [first, last] : gaps) {
        const std::optional<uint64_t> bytes =
            run.content.bytes_of_files(static_cast<uint64_t>(first), static_cast<uint64_t>(last), cancel);
        if (!bytes)
            return false;
        check.range_missing_bytes += *bytes;
    }
    return true;
}

} // namespace

namespace {

// One number for fill, type, tag and width, ordered as they are: a tag's 16 digits 0-8 are a number
// in base 9 (below 2^51), the width takes 4 bits, the type 2 and the fill mark 1.
uint64_t run_key(const RunFileName& name) {
    const uint64_t tag = tag_number(name.tag).value_or(0);
    return static_cast<uint64_t>(name.marks.fill) << 57 | static_cast<uint64_t>(name.files_type) << 55 |
           tag << 4 | static_cast<uint64_t>(name.width);
}

// The shape of random data in one number, ordered as the shapes are: compress, then dedupe, then
// the unit.
uint32_t shape_code(DataShape shape) {
    return static_cast<uint32_t>(shape.compress) << 16 | static_cast<uint32_t>(shape.dedupe) << 8 |
           static_cast<uint32_t>(shape.unit);
}

DataShape shape_of_code(uint32_t code) {
    return DataShape{static_cast<int32_t>(code >> 16), static_cast<int32_t>(code >> 8 & 255),
                     static_cast<int32_t>(code & 255)};
}

std::u16string tag_of_key(uint64_t key) { return tag_text(key >> 4 & ((uint64_t{1} << 51) - 1)); }

// What tells a run's files from other runs' beside the number, in the order the runs are judged
// and reported.
struct RunId {
    uint64_t key = 0;   // run_key()
    uint32_t shape = 0; // shape_code()
    int64_t per_folder = 0;
    uint64_t low_kb = 0;
    uint64_t high_kb = 0;
    SizeSpread spread = SizeSpread::log;

    // Most runs differ in their key: it is compared first, and alone when it differs.
    bool operator<(const RunId& other) const {
        if (key != other.key)
            return key < other.key;
        return std::tie(shape, per_folder, low_kb, high_kb, spread) <
               std::tie(other.shape, other.per_folder, other.low_kb, other.high_kb, other.spread);
    }
};

RunId run_id(const RunFileName& name) {
    const SizeRange& sizes = name.marks.sizes;
    return {run_key(name), shape_code(name.marks.shape), name.marks.per_folder, sizes.low_kb, sizes.high_kb,
            sizes.spread};
}

// The deepest tree a check walks: 2 files a folder take 31 levels for the most files a run has.
constexpr int kMostLevels = 32;

// The most runs whose files are examined and read together: each has its name parts and its
// verdict so far in memory while it is.
constexpr size_t kBatchRuns = 4096;

// A run while the folders are listed: the numbers found at each depth where a run of that depth
// puts them.
struct ListedRun {
    std::map<int, NumberSet> placed;
    // Partial files where a run of their depth puts them: number and depth.
    std::vector<std::pair<int64_t, int>> partial;
    std::vector<ExtraFile> misplaced;
};

// The depth a run lies at: the one most of its files were found at (the lowest on a tie).
int run_depth(const ListedRun& run) {
    int depth = 0;
    uint64_t most = 0;
    for (const auto& [placed_depth, numbers] : run.placed)
        if (numbers.size() > most) {
            depth = placed_depth;
            most = numbers.size();
        }
    return depth;
}

// The files of a run at the depth it lies at.
uint64_t placed_files(const ListedRun& run) {
    const auto at = run.placed.find(run_depth(run));
    return at == run.placed.end() ? 0 : at->second.size();
}

// The runs of one walk of the folder and its runs' trees.
struct Listing {
    std::map<RunId, ListedRun> runs;
    // Runs were left out past the last one listed, for a later walk.
    bool more = false;
    // Every run file in scope that lies where a run of its depth puts it, whatever its run.
    uint64_t placed_files = 0;
    std::string error; // why a folder could not be listed
};

// Whether file `number` of a run with `per_folder` files a folder lies where a tree of
// `folders.size()` levels puts it.
bool in_place(int64_t number, int64_t per_folder, const std::vector<std::u16string>& folders) {
    const int depth = static_cast<int>(folders.size());
    if (per_folder == 0 || depth == 0)
        return depth == 0 && (per_folder == 0 || number <= per_folder);
    // The tree must be deep enough for the number: the folder above the top level is the only one.
    int64_t above = (number - 1) / per_folder;
    for (int level = 0; level < depth; ++level)
        above /= per_folder;
    if (above != 0)
        return false;
    for (int level = 0; level < depth; ++level) {
        const std::optional<int64_t> folder =
            parse_tree_folder(folders[static_cast<size_t>(level)], per_folder);
        if (!folder || *folder != tree_folder(number, per_folder, depth, level))
            return false;
    }
    return true;
}

std::u16string relative_path(const std::vector<std::u16string>& folders) {
    std::u16string path;
    for (const std::u16string& folder : folders)
        path += folder + u"/";
    return path;
}

// FileRecord holds atomics: a batch's records are set afresh rather than assigned.
void reset(FileRecord& file, int64_t number) {
    file.size = 0;
    file.first_difference.store(kNoDifference, std::memory_order_relaxed);
    file.head_bytes = 0;
    file.number = number;
    file.flags.store(0, std::memory_order_relaxed);
}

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
            Listing listing = list(judged);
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
    // One walk: the runs after `after`, at most listed_runs_ of them. Folders are walked one at a
    // time, and only folders themselves, never a link to one.
    Listing list(const std::optional<RunId>& after) {
        Listing listing;
        std::optional<RunId> bound; // runs from this one on wait for another walk
        std::vector<std::vector<std::u16string>> pending{{}};
        while (!pending.empty()) {
            const std::vector<std::u16string> folders = std::move(pending.back());
            pending.pop_back();
            const std::u16string relative = relative_path(folders);
            std::u16string here = base_;
            for (const std::u16string& name : folders)
                here += name + reader_.separator();
            std::vector<std::u16string> inner;
            const FileStatus listed =
                reader_.list(folders.empty() ? folder_ : here, [&](std::u16string_view entry) {
                    const std::optional<RunFileName> name = parse_run_file_name(entry);
                    if (!name) {
                        if (tree_folder_name(entry) && folders.size() < static_cast<size_t>(kMostLevels))
                            inner.emplace_back(entry);
                        return;
                    }
                    // Files outside the scope are another shard's business.
                    if (name->number < scope_.first || (scope_.last != 0 && name->number > scope_.last))
                        return;
                    const bool placed = in_place(name->number, name->marks.per_folder, folders);
                    listing.placed_files += placed && !name->partial;
                    const RunId id = run_id(*name);
                    if ((after && !(*after < id)) || (bound && !(id < *bound)))
                        return;
                    ListedRun& run = listing.runs[id];
                    if (!placed) {
                        uint64_t size = 0;
                        reader_.examine(here + std::u16string(entry), size);
                        run.misplaced.push_back({name->number, name->partial, relative, size});
                    } else if (name->partial) {
                        run.partial.emplace_back(name->number, static_cast<int>(folders.size()));
                    } else {
                        run.placed[static_cast<int>(folders.size())].insert(name->number);
                    }
                    if (listing.runs.size() > listed_runs_) {
                        const auto last = std::prev(listing.runs.end());
                        bound = last->first;
                        listing.runs.erase(last);
                        listing.more = true;
                    }
                });
            if (!listed.ok()) {
                const std::string reason = listed.message.empty() ? "unknown error" : listed.message;
                listing.error = folders.empty() ? reason : to_utf8(relative) + ": " + reason;
                return listing;
            }
            std::sort(inner.begin(), inner.end(), std::greater<>());
            for (std::u16string& name : inner)
                if (reader_.is_folder(here + name)) {
                    pending.push_back(folders);
                    pending.back().push_back(std::move(name));
                }
        }
        return listing;
    }

    // A listed run, ready to be examined and read: its files at the depth it lies at, the others
    // misplaced, and what its data is.
    RunData prepare(const RunId& id, ListedRun& found, VerifyProgress& progress) {
        RunData run;
        run.check.files_type = static_cast<int32_t>(id.key >> 55 & 3);
        run.check.fill = (id.key >> 57 & 1) != 0;
        run.check.tag = tag_of_key(id.key);
        run.check.width = static_cast<int32_t>(id.key & 15);
        run.check.shape = shape_of_code(id.shape);
        run.check.per_folder = id.per_folder;
        run.check.sizes = SizeRange{id.low_kb, id.high_kb, id.spread};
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
            // The next batch: the files of the runs in order, up to batch_files_.
            size_t taken = 0;
            size_t count = 0; // runs in the batch
            for (;;) {
                if (count == runs.size()) {
                    if (listing.runs.empty() || runs.size() >= batch_runs_)
                        break;
                    const auto next = listing.runs.begin();
                    // A run that does not fit in what is left of the batch starts the next one: a
                    // run of up to batch_files_ files is judged as one, and a larger one's first
                    // batch is whole.
                    if (taken > 0 && placed_files(next->second) > batch_files_ - taken)
                        break;
                    runs.push_back(prepare(next->first, next->second, progress));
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
            if (count == 0)
                return true;
            if (!read_batch(runs, count, files, queue, progress))
                return false;
            // The runs whose files are all judged are handed on; the reads do not look at them
            // again.
            size_t done = 0;
            for (; done < count && runs[done].next_number == 0; ++done) {
                RunData& run = runs[done];
                run.numbers = {};
                judge_numbers(run.check, options_.intent, scope_,
                              run.extras.empty() ? 0 : run.extras.back().number);
                if (run.check.sizes.ranged() && !count_missing_bytes(run, options_.cancel)) {
                    cancelled = true;
                    return false;
                }
                each(ids[done], std::move(run.check));
            }
            runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(done));
            ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(done));
            for (RunData& run : runs)
                run.first_file = run.file_count = 0;
        }
    }

    // Examines, reads and judges the files of the first `count` runs, which the records hold.
    bool read_batch(std::vector<RunData>& runs, size_t count, FileRecord* files, BlockQueue& queue,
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
        if (scope_.drop_cache)
            for (size_t r = 0; r < count; ++r)
                for (size_t i = 0; i < runs[r].file_count; ++i) {
                    const FileStatus dropped =
                        reader_.drop_cache(runs[r].path(files[runs[r].first_file + i].number));
                    if (!dropped.ok() && cache_kept.empty())
                        cache_kept = dropped.message.empty() ? "unknown error" : dropped.message;
                }
        // The reads of a range run's data take each file's place in the run: high up, the sizes
        // below it added up first, which a cancel can stop. An empty file's read only looks for
        // its end and needs no place.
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
        const int batch_threads = static_cast<int>(
            std::min<uint64_t>(static_cast<uint64_t>(threads_), std::max<uint64_t>(blocks, 1)));
        queue.start();
        std::vector<std::thread> workers;
        workers.reserve(static_cast<size_t>(batch_threads - 1));
        for (int t = 1; t < batch_threads; ++t) {
            try {
                workers.emplace_back([&queue, blocks] { queue.work(blocks); });
            } catch (const std::system_error&) {
                break; // fewer readers take the same blocks
            }
        }
        queue.work(blocks);
        for (std::thread& worker : workers)
            worker.join();
        if (queue.cancelled()) {
            cancelled = true;
            return false;
        }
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
        queue.forget_reasons();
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
    const FolderFacts facts = verify_folder(folder, reader, options, keeper);
    check.error = facts.error;
    check.cancelled = facts.cancelled;
    check.direct_refused = facts.direct_refused;
    check.cache_kept = facts.cache_kept;
    return check;
}

FolderFacts facts_of(const FolderCheck& check) {
    FolderFacts facts;
    facts.error = check.error;
    facts.cancelled = check.cancelled;
    facts.runs = check.runs.size();
    facts.direct_refused = check.direct_refused;
    facts.cache_kept = check.cache_kept;
    for (const RunCheck& run : check.runs)
        facts.intact_runs += run.intact();
    return facts;
}

RunMarks marks_of(const RunCheck& run) { return {run.shape, run.per_folder, run.fill, run.sizes}; }

std::u16string run_pattern(const RunCheck& run) {
    return file_name_head(run.files_type, marks_of(run)) +
           std::u16string(static_cast<size_t>(run.width), u'#') + u"_" + run.tag + u".file";
}
