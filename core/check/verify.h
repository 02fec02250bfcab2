// Checking the runs in a folder: the files are found by their names (head, number, tag, ".file";
// one run is one head, one tag and one width of numbers), and every byte of every file is checked
// against what its run writes. Only regular files count: a link is never followed, a pipe never
// waited on, and an entry under a run file's name that is no regular file is a damaged file of its
// run. Generator data needs no seed (every word follows from the one before it, also from file to
// file; a tag that records the generator's start fixes where the run's sequence begins), random
// data takes its seed from the tag (shaped random data its shape from the head as well), zeros are
// zeros.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/run_limits.h"
#include "core/check/check_scope.h"
#include "core/check/run_check.h"
#include "core/names/names.h"

class FileReader;

// The most files a check examines and reads at a time. A run of no more files is judged as one:
// its size and the start of generator data whose tag does not record it are voted on by all its
// files; a larger run's are by its first batch.
inline constexpr size_t kVerifyBatchFiles = 65536;

// The most runs a check lists at a time: a folder of more is walked again for each such window of
// runs, the lowest not judged yet, so that no number of runs takes more memory than these.
inline constexpr size_t kVerifyListedRuns = 32768;

// The most bytes of judged runs a check holds, packed, until the folder's facts are out: most runs
// take a few dozen. Those past it are judged again as they are handed over.
inline constexpr size_t kVerifyHeldBytes = size_t{24} << 20;

// The most reader threads a check takes.
inline constexpr int kMaxVerifyThreads = static_cast<int>(kThreadsRange.high);

struct VerifyOptions {
    int threads = 0; // 0: one per processor, at most 4; at most kMaxVerifyThreads
    RunIntent intent;
    VerifyProgress* progress = nullptr;
    CheckScope scope;
    // The most files examined and read at a time (at least 1).
    size_t batch_files = kVerifyBatchFiles;
    // The most runs listed at a time (at least 1), and the most bytes of judged runs held.
    size_t listed_runs = kVerifyListedRuns;
    size_t held_bytes = kVerifyHeldBytes;
    // Set from another thread (or a signal handler) to stop the reads; the check then reports
    // no run.
    const std::atomic<bool>* cancel = nullptr;
};

// What a check found about the folder as a whole.
struct FolderFacts {
    std::string error;      // why the folder could not be read; empty when it could
    bool cancelled = false; // VerifyOptions::cancel stopped the check: no run was judged
    size_t runs = 0;        // found
    size_t intact_runs = 0;
    bool direct_refused = false; // direct reads were asked for; the file system refused them
    std::string cache_kept;      // why the cache could not be dropped, when it could not

    bool intact() const { return error.empty() && !cancelled && runs != 0 && intact_runs == runs; }
};

// Takes a check's findings as they come, so that a report of any length is written as it goes:
// the folder's facts once the files have been read, then each run in order. A run handed over is
// gone after the call.
class VerifySink {
public:
    virtual ~VerifySink() = default;
    virtual void folder(const FolderFacts& facts) = 0;
    virtual void run(const RunCheck& run) = 0;
};

// A whole check kept in memory, for callers that want every run at once.
struct FolderCheck {
    FolderFacts facts;
    std::vector<RunCheck> runs; // as the sink took them
};

// Checks every run in `folder` and in the folders of its runs' trees (folders named by digits alone,
// never through a link), handing the findings to `sink`; returns the folder's facts (also when it
// could not be read, and then calls no sink). The files are taken in batches of at most
// kVerifyBatchFiles, run by run in number order; each batch's files are read in blocks of 1 MiB
// by `threads` workers (0: one per processor, at most 4; 4 for direct reads, which wait on the
// device) that take the blocks in file order, so a disk still reads front to back. The runs are
// listed kVerifyListedRuns at a time, in the order they are reported, and judged ones held packed
// (kVerifyHeldBytes) until the folder's facts are out. Beyond its findings the check keeps a bit
// for each file of the runs listed, some 60 bytes for each file of a batch and some 400 for each
// run listed: under 64 MiB for a folder of any number of runs.
FolderFacts verify_folder(const std::u16string& folder, FileReader& reader, const VerifyOptions& options,
                          VerifySink& sink);
// The same, every run kept.
FolderCheck verify_folder(const std::u16string& folder, FileReader& reader, const VerifyOptions& options);
