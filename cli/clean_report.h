// clean's report in words, for pelmora-cli's standard output and standard error.
#pragma once

#include <string>

#include "core/clean/clean.h"

// A run's line once its files went (with `dry_run`, would go): its name pattern, its files, the
// .partial ones among them, its bytes and the files that could not be removed.
std::u16string cleaned_run_line(const CleanedRun& run, bool dry_run);
// The summary after the runs: what went from how many runs, the folders, the rate over `seconds`
// and what was left alone, by kind.
std::u16string clean_summary(const CleanFacts& facts, bool dry_run, double seconds);
// What could not be done: the counts and the first of them with its path and the system's reason;
// empty when nothing failed.
std::u16string clean_failures(const CleanFacts& facts);
