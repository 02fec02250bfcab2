/*
 * Defines the run's shared flags, all false at start, and its published list of open files, empty
 * until a run publishes one.
 */
#include "core/write/run_flags.h"

std::atomic<bool> run_busy{false};
std::atomic<bool> run_cancel{false};
std::atomic<bool> run_ending{false};
OpenRunFiles open_run_files;
