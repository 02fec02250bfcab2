// The writer: the files of a run written by its jobs, each through the cache or directly in lanes of
// its own, and with fill the recovery that keeps the files that fit one unbroken row.
#pragma once

#include "core/base/ended.h"
#include "core/fs/file_system.h"
#include "core/write/run_plan.h"

class RunView;

// Writes the files of `plan` into `folder` (opened from plan.folder), asking and showing `view`
// (none: nothing is asked, an existing file is never overwritten). Done when the run reached its
// end (all files, or cancelled, or with fill a full disk), declined when the user would not have a
// file overwritten, failed on an error (whose message has been shown).
Ended write_run(const RunPlan& plan, FileSystem& fs, FileSystem::Handle folder, RunView* view,
                RunOutcome& outcome);
