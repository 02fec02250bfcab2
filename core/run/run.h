// The generation run: N files of S KB of generator data, random data or zeros, from its settings and
// seeds to its plan, which the writer (writer.h) carries out; run_thread.h runs it on a worker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/ended.h"
#include "core/base/run_limits.h"
#include "core/data/file_type.h"
#include "core/data/shaped.h"
#include "core/data/size_range.h"
#include "core/data/tag.h"
#include "core/fs/file_system.h"
#include "core/write/run_error.h"
#include "core/write/writer.h"

class RunView;

struct GenerationSettings {
    int64_t files_c = 1;
    int32_t files_size = 1024;           // kilobytes of 1,024 bytes
    int32_t files_type = kGeneratorData; // a FileType; any other value writes zeros
    DataShape shape;                     // random data: its compressed size and share of copies
    // Sizes over a range instead of files_size, when it is a valid range (the command line's).
    SizeRange sizes;
    std::u16string Folder;
    RunView* owner = nullptr; // who is asked and shown things; also the progress target
};

// A number for run_seeds, below kRandomSeedLimit, drawn from the time, the clock and the system's
// entropy: a front end that draws the number itself can tell it, and the number makes the run again.
uint64_t draw_seed_number();

// Done when the run reached its end (all files, or cancelled, or with fill a full disk), declined
// when it stopped on a declined overwrite, failed on an error (whose message has been shown).
Ended generation_run(const GenerationSettings& settings, FileSystem& fs,
                     const std::optional<RunSeeds>& seeds = std::nullopt, const RunOptions& options = {},
                     RunOutcome* outcome = nullptr);

// Why a run of `settings` cannot start (a negative size, a path longer than the platform takes,
// also with the ending of a cut file, a folder name longer than a file system takes), as the error
// the run would show (run_error_words words it). None when it can start.
std::optional<RunError> settings_problem(const GenerationSettings& settings, const FileSystem& fs,
                                         const RunOptions& options = {});
