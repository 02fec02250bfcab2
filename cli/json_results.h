// The JSON that --json prints: one object for every way the program ends, whose "status" says
// what the exit code says. Keys, numbers and status words never follow the language; only the
// error texts do.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/json_writer.h"
#include "cli/options.h"
#include "core/check/verify.h"
#include "core/clean/clean.h"
#include "core/write/writer.h"

// How a run ended: done (exit code 0), error (1), declined (3: an existing file not overwritten),
// cancelled (130, 143 or 129: a signal or Ctrl-C).
enum class RunStatus { done, cancelled, error, declined };

// A run of `options` with `seed` (the number --seed takes to make it again) that ended in `status`;
// `signal` names what cancelled it ("SIGINT"), empty when nothing did.
std::string run_json(const CliOptions& options, uint64_t seed, const RunOutcome& outcome, RunStatus status,
                     const std::u16string& error, std::string_view signal = {});

// A rate of `count` in `seconds`, as --json prints it: the time rounded to the microsecond, and no
// rate (null) for a time that prints as zero.
void json_rate(JsonWriter& json, const char* key, double count, double seconds);

// Arguments that were refused (exit code 2): the status "bad_arguments" and why.
std::string bad_arguments_json(const std::u16string& error);

// A check of options.folder, written as it goes: the folder's keys once the files are read, then
// each run, then the end. Status "intact" (exit code 0), "not_intact" (1), "bad_arguments" (2: the
// folder cannot be read) or "cancelled".
class VerifyJson final : public VerifySink {
public:
    VerifyJson(const CliOptions& options, std::function<void(const std::string&)> out)
        : options_(options), out_(std::move(out)) {}
    void folder(const FolderFacts& facts) override;
    void run(const RunCheck& run) override;
    // Closes the object, or writes all of it when no run was handed over (an unreadable folder,
    // a cancel); `signal` as for run_json. `files` were read in `seconds`.
    void finish(const FolderFacts& facts, std::string_view signal = {}, uint64_t files = 0,
                double seconds = 0);

private:
    void head(const FolderFacts& facts, std::string_view signal);

    const CliOptions& options_;
    const std::function<void(const std::string&)> out_;
    JsonWriter json_;
    bool started_ = false;
};

// What clean did, written as it goes: the folder, each run once its files went, then the counts
// and the status. "done" (exit code 0), "error" (1: a run file or a folder of a run stayed, and
// `error` says why), "bad_arguments" (2: the folder cannot be read) or "cancelled". With
// --dry-run the counts are of what would go.
class CleanJson {
public:
    CleanJson(const CliOptions& options, std::function<void(const std::string&)> out)
        : options_(options), out_(std::move(out)) {}
    void run(const CleanedRun& run);
    // Closes the object; `signal` as for run_json, the rate over `seconds`.
    void finish(const CleanFacts& facts, double seconds, std::string_view signal = {});

private:
    void head();

    const CliOptions& options_;
    const std::function<void(const std::string&)> out_;
    JsonWriter json_;
    bool started_ = false;
};
