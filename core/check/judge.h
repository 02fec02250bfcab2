// Judging a checked run: the size its files have (by vote, a tie settled by what the reads found),
// where generator data's sequence starts (by vote of the files' first words, unless the tag
// records it), each file's problems and the run's numbers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

#include "core/check/block_reader.h"
#include "core/check/check_scope.h"
#include "core/check/checked_run.h"

// The files of the batch a run's size is judged by: all but a fill run's last, which may be
// shorter.
size_t sized_files(const RunData& run);
// How many of a run's files, examined as regular files, have each size.
std::map<uint64_t, size_t> size_counts(const FileRecord* files, size_t count);
// The size most files of a run have; the larger one on a tie, since files get shorter more often
// than longer. settle_size() looks again once the data has been read.
uint64_t common_size(const FileRecord* files, size_t count);
// A tie between sizes, decided by what the reads found: a whole number of kilobytes before any
// other size, then the larger size unless a file of that size stops holding the run's data at or
// past a smaller one (its tail was added: a 2-file run with file 1 extended blames file 1, not
// file 2).
void settle_size(RunData& run, const FileRecord* files, size_t count);

// Generator data: each file's first word must lie where the run's sequence puts it, which the
// chain check inside the file cannot see. A tag that records the generator's start says where the
// sequence begins; otherwise the files vote for it (its first word, reached back from each file's
// first word), so one damaged file does not condemn the others. Only files with a first word take
// part, and where they lie in a range run is the sizes below them added up: false when `cancel`
// stopped that.
bool check_first_words(const RunData& run, FileRecord* files, const std::atomic<bool>* cancel);

// The problems of the files of one batch of a run, in number order, with the run's other finds (a
// partial file after the whole one of the same number) up to `through`.
void judge_files(RunData& run, FileRecord* files, BlockQueue& queue, int64_t through);

// The numbers' verdict of a run once all its files were judged: gaps, files past an intended
// count, and what the numbers' width says. `highest_other` is the highest number of the run's
// partial and misplaced files (0: none): every number up to it that is no whole file where the run
// puts it is missing too, also past the last whole one (a cancelled run's jobs cut files beyond it).
void judge_numbers(RunCheck& check, const RunIntent& intent, const CheckScope& scope, int64_t highest_other);

// A range run's missing files by their own sizes: the gaps, and what the numbers' width says is
// missing at the end. That is up to 4,294,967,295 files' sizes added up: false when `cancel`
// stopped it.
bool count_missing_bytes(RunData& run, const std::atomic<bool>* cancel);
