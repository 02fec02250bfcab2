// Judging a run: its size by vote, generator data's first words by vote, each file's problems and
// the run's numbers.
#include "core/check/judge.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "core/data/lcg.h"
#include "core/data/tag.h"

// next_number 0 means no batch has files left to take, so this batch holds the run's last file. A
// fill run of 5 files in that batch is sized by 4 of them, while a lone file is still counted.
size_t sized_files(const RunData& run) {
    const bool last_in_batch = run.next_number == 0;
    return run.check.fill && last_in_batch && run.file_count > 1 ? run.file_count - 1 : run.file_count;
}

// Skipped files are left out, since their size was not examined. The map keeps sizes in ascending
// order.
std::map<uint64_t, size_t> size_counts(const FileRecord* files, size_t count) {
    std::map<uint64_t, size_t> counts;
    for (size_t i = 0; i < count; ++i)
        if ((files[i].flags.load(std::memory_order_relaxed) & kSkipped) == 0)
            ++counts[files[i].size];
    return counts;
}

uint64_t common_size(const FileRecord* files, size_t count) {
    uint64_t best = 0;
    size_t best_count = 0;
    // Sizes come in ascending order, so `>=` lets the larger size win a tie: counts {1000: 3,
    // 2048: 3} give 2048. With no counted file the result is 0.
    for (const auto& [size, n] : size_counts(files, count))
        if (n >= best_count) {
            best = size;
            best_count = n;
        }
    return best;
}

void settle_size(RunData& run, const FileRecord* files, size_t count) {
    const std::map<uint64_t, size_t> counts = size_counts(files, count);
    size_t most = 0;
    for (const auto& [size, n] : counts)
        most = std::max(most, n);
    std::vector<uint64_t> tied; // ascending
    for (const auto& [size, n] : counts)
        if (n == most)
            tied.push_back(size);
    // Without a tie the size stays as common_size() chose it.
    if (tied.size() < 2)
        return;
    // Whole kilobytes win over other sizes: a tie of {1500, 2048} keeps only 2048, which the loop
    // below then picks as the smallest left.
    if (std::any_of(tied.begin(), tied.end(), [](uint64_t size) { return size % 1024 == 0; }))
        std::erase_if(tied, [](uint64_t size) { return size % 1024 != 0; });
    const uint64_t smallest = tied.front();
    // The largest size is tried first and passed over when a file of that size stops holding the
    // run's data at or past the smallest tied size. For a tie of {2048, 3072} where a 3072-byte
    // file differs at byte 2048, 3072 is passed over and 2048 is taken.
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

namespace {

uint32_t word_of(const uint8_t* bytes) {
    uint32_t word;
    // memcpy reads the word at any alignment, in the machine's byte order.
    std::memcpy(&word, bytes, 4);
    return word;
}

} // namespace

bool check_first_words(const RunData& run, FileRecord* files, const std::atomic<bool>* cancel) {
    // The generator repeats after 2^32 steps, so going back k steps is going forward 2^32 - k.
    const auto steps_to = [&](int64_t number) {
        // The steps between file 1's first word and file `number`'s first word, taken modulo 2^32.
        return static_cast<uint32_t>(run.content.generator_steps_before(static_cast<uint32_t>(number)));
    };
    const auto has_word = [](const FileRecord& file) { return file.head_bytes > 0 && read_whole(file); };
    int64_t highest = 0;
    for (size_t i = 0; i < run.file_count; ++i)
        if (has_word(files[i]))
            highest = std::max(highest, files[i].number);
    // No file has a first word to check, so nothing needs preparing.
    if (highest == 0)
        return true;
    // Preparing up to the highest such file may add up many sizes in a range run; false means
    // `cancel` stopped it.
    if (!run.content.prepare(static_cast<uint64_t>(highest), cancel))
        return false;

    uint32_t first_word = 0; // of file 1
    if (const std::optional<uint32_t> start = generator_tag_start(run.check.tag)) {
        // The tag records where the sequence starts, so file 1's first word is one step past that
        // start.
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
            // Files come in number order, so the first voter for a word is its lowest one.
            if (vote.count++ == 0)
                vote.number = file.number;
            vote.chain_holds |= file.head_bytes >= 8 && word_of(file.head + 4) == lcg_step(first);
        }
        if (votes.empty())
            return true;
        // The winner has the most voters, then a chain that holds, then the lowest voter; its
        // number is negated so the lower one wins. Two words with 3 votes and holding chains,
        // whose lowest voters are 4 and 7, go to the word of file 4.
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
        // Comparing bytes in the machine's order matches how word_of() read the head.
        const uint32_t expected = lcg_jump(steps_to(file.number))(first_word);
        uint8_t bytes[4];
        std::memcpy(bytes, &expected, 4);
        const size_t present = std::min<size_t>(4, file.head_bytes);
        for (size_t at = 0; at < present; ++at)
            if (file.head[at] != bytes[at]) {
                // Keeps any earlier difference the reads found: bytes matching at 0 and 1 and
                // differing at 2 lower first_difference to 2 at most.
                lower_to(file.first_difference, at);
                break;
            }
    }
    return true;
}

namespace {

// Puts a damaged file in the run's list, or past kListedProblems in its counts.
void add_problem(RunCheck& check, FileProblem&& problem) {
    // The first kListedProblems problems are kept whole; the rest only count.
    if (check.problems.size() < kListedProblems) {
        check.problems.push_back(std::move(problem));
        return;
    }
    UnlistedProblems& rest = check.unlisted;
    ++rest.files;
    rest.wrong_size += problem.wrong_size;
    rest.differing += problem.first_difference.has_value();
    rest.unreadable += problem.kind == FileProblem::Kind::unreadable;
    rest.changed += problem.kind == FileProblem::Kind::changed;
    rest.partial += problem.partial();
    rest.misplaced += problem.misplaced();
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
    // A range run gives each file its own size from the run's content.
    return run.check.sizes.ranged() ? run.content.file_size(static_cast<uint32_t>(number))
                                    : run.check.file_bytes;
}

} // namespace

void judge_files(RunData& run, FileRecord* files, BlockQueue& queue, int64_t through) {
    RunCheck& check = run.check;
    const auto whole_problem = [&](const FileRecord& file) -> std::optional<FileProblem> {
        const uint8_t flags = file.flags.load(std::memory_order_relaxed);
        FileProblem problem;
        problem.number = file.number;
        problem.size = file.size;
        if (const uint64_t difference = file.first_difference.load(std::memory_order_relaxed);
            difference != kNoDifference)
            problem.first_difference = difference;
        const bool skipped = (flags & kSkipped) != 0;
        const uint64_t own = intended_size(run, file.number);
        problem.intended_size = own;
        // Only examined files in a run of known size can have the wrong size. A fill run's last
        // file is spared when it is smaller in whole kilobytes: 512 KiB of an intended 1 MiB
        // passes, while 512,001 bytes does not.
        problem.wrong_size = !skipped && check.size_known && file.size != own &&
                             !(check.fill && file.number == run.last_number && fill_end_size(file.size, own));
        // One reason per file: the first thing found wrong with it.
        if ((flags & (kUnreadable | kChanged)) != 0) {
            // Unreadable or changed files take the reason kept with their flags; growth is named
            // only when neither of those is set.
            auto [kind, reason] = queue.reason(file);
            problem.kind = kind == kUnreadable ? FileProblem::Kind::unreadable : FileProblem::Kind::changed;
            problem.reason = std::move(reason);
        } else if ((flags & kGrew) != 0) {
            problem.kind = FileProblem::Kind::changed;
            problem.reason = "it grew while it was read";
        }
        // A file with no reason, no wrong size and no difference is intact and is not reported. In
        // a range run its size goes into range_intact_bytes, which run_totals() uses.
        if (problem.kind == FileProblem::Kind::damaged && !problem.wrong_size && !problem.first_difference) {
            check.range_intact_bytes += check.sizes.ranged() ? file.size : 0;
            return std::nullopt;
        }
        problem.name = name_in_run(check, file.number, false);
        return problem;
    };
    // next_extra carries over between batches, so each extra is added once. The strict `<` puts an
    // extra after the whole file of its own number and before any file of a higher number.
    const auto add_extras_before = [&](int64_t number) {
        for (; run.next_extra < run.extras.size() && run.extras[run.next_extra].number < number;
             ++run.next_extra) {
            ExtraFile& extra = run.extras[run.next_extra];
            FileProblem problem;
            problem.number = extra.number;
            problem.name = name_in_run(check, extra.number, extra.partial);
            problem.size = extra.size;
            if (extra.misplaced) {
                problem.kind =
                    extra.partial ? FileProblem::Kind::misplaced_partial : FileProblem::Kind::misplaced;
                problem.folders = std::move(*extra.misplaced);
            } else {
                problem.kind = FileProblem::Kind::partial;
            }
            add_problem(check, std::move(problem));
        }
    };
    for (size_t i = 0; i < run.file_count; ++i) {
        add_extras_before(files[i].number);
        if (std::optional<FileProblem> problem = whole_problem(files[i]))
            add_problem(check, std::move(*problem));
    }
    // Extras numbered `through` are added too; INT64_MAX is kept as it is so the addition cannot
    // overflow.
    add_extras_before(through == INT64_MAX ? through : through + 1);
}

void judge_numbers(RunCheck& check, const RunIntent& intent, const CheckScope& scope, int64_t highest_other) {
    check.expected_count = intent.count.value_or(0);
    // Starting just below the scope's first number makes a gap before the first file found count
    // as missing too.
    int64_t previous = scope.first - 1;
    for (const auto& [first, last] : check.found) {
        int64_t upto = last;
        if (intent.count && upto > *intent.count) {
            // Files past the intended count are counted and cut off. With a count of 100, found
            // (95,110) adds 10 and ends at 100, while (105,110) adds 6 and is then skipped as a
            // whole.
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
        // Numbers up to the highest partial or misplaced file that have no whole file are missing,
        // even past the last whole file.
        if (previous < highest_other) {
            check.missing.emplace_back(previous + 1, highest_other);
            previous = highest_other;
        }
        // A run of fewer than 1,000 files has 3-digit numbers, of fewer than 10,000 4-digit ones, ...
        int64_t least = 1;
        // least is 10 to the power of (width - 1). Width 5 gives 10,000, so a run whose last
        // number found is 4,200 has 5,800 more files missing at its end.
        for (int32_t digits = 1; digits < check.width; ++digits)
            least *= 10;
        // A fill run's numbers have the width of the most files it could write.
        if (!check.fill && check.width > 3 && previous < least && least <= kMostFiles)
            check.count_from_width = least;
    }
}

bool count_missing_bytes(RunData& run, const std::atomic<bool>* cancel) {
    RunCheck& check = run.check;
    std::vector<std::pair<int64_t, int64_t>> gaps = check.missing;
    // This is the same missing end that run_totals() counts.
    if (check.count_from_width != 0 && check.last_found() < check.count_from_width)
        gaps.emplace_back(check.last_found() + 1, check.count_from_width);
    if (gaps.empty())
        return true;
    // Gaps are in number order with the end gap last, so preparing one past its end covers every
    // gap.
    if (!run.content.prepare(static_cast<uint64_t>(gaps.back().second) + 1, cancel))
        return false;
    for (const auto& [first, last] : gaps) {
        const std::optional<uint64_t> bytes =
            run.content.bytes_of_files(static_cast<uint64_t>(first), static_cast<uint64_t>(last), cancel);
        if (!bytes)
            return false;
        // Each gap's files are added up by their own sizes; false means `cancel` stopped the sum.
        check.range_missing_bytes += *bytes;
    }
    return true;
}
