// What the check tests share: a check of a folder with the threads and scope alone, every run kept,
// and its report in words as pelmora-cli writes it as the check goes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/verify_report.h"
#include "core/check/verify.h"
#include "core/fs/file_reader.h"

// Checks `folder` with `threads` readers (0: the check's own choice) over `scope`, every run kept.
inline FolderCheck verify_folder(const std::u16string& folder, FileReader& reader, int threads = 0,
                                 const CheckScope& scope = {}) {
    VerifyOptions options;
    options.threads = threads;
    options.scope = scope;
    return verify_folder(folder, reader, options);
}

// What the check found, line by line, as pelmora-cli reports it: each run's lines, then the notes
// and the count of runs, which are counted from the runs kept.
inline std::vector<std::u16string> verify_report(const FolderCheck& check) {
    std::vector<std::u16string> lines;
    for (const RunCheck& run : check.runs)
        for (std::u16string& line : run_report(run))
            lines.push_back(std::move(line));
    FolderFacts facts = check.facts;
    facts.runs = check.runs.size();
    facts.intact_runs = 0;
    for (const RunCheck& run : check.runs)
        facts.intact_runs += run.intact();
    for (std::u16string& line : report_end(facts))
        lines.push_back(std::move(line));
    return lines;
}
