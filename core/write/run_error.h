// What went wrong in a generation run, as data: the run hands a RunError to its view, and the front
// ends put it in words (words/run_error_words.h). The core builds no sentence of it.
#pragma once

#include <cstdint>
#include <string>

#include "core/fs/file_status.h"

struct RunError {
    enum class Kind {
        // Found before anything is made (settings_problem): the run does not start.
        negative_size,        // the files' size is below 0 KB: `number` is it
        path_too_long,        // a file's full path, with the ending of a cut file, would be longer
                              // than the platform takes: `number` is the longest a path may be
        folder_name_too_long, // a level of the folder is longer than a file system takes: `number`
                              // is the longest a name may be
        // The run's folder.
        folder_not_opened, // it could not be opened or made
        folder_moved,      // its path leads elsewhere than the folder the run writes into by now
        // A file of the run.
        file_not_created,    // it could not be created, or what has its name is refused: `reason`
        tree_folder_refused, // a level of the folder tree could not be made (`path` is that level):
                             // `reason` says why, `found` what has its name
        file_not_written,    // a write to it, or its close, failed: `reason` says why
        cut_file_kept_name,  // a cancel cut it short, and it could not be given the ".partial" ending
    };

    Kind kind = Kind::folder_not_opened;
    // The file system's kind of failure, where one lies behind the error (disk_full, too_large,
    // link, denied, ...; a declined or refused overwrite gives what has the name).
    FileStatus::Kind reason = FileStatus::Kind::failed;
    // tree_folder_refused: what has the level's name (FileSystem::probe), missing when nothing does.
    FileStatus::Kind found = FileStatus::Kind::missing;
    std::u16string path;      // the file or folder the error is about (the run's folder before a run)
    std::u16string folder;    // the run's folder
    std::string system_words; // the system's message, where it gave one
    int64_t number = 0;       // the size or the limit the settings' kinds name

    bool operator==(const RunError&) const = default;
};
