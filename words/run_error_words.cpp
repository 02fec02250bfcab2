#include "words/run_error_words.h"

#include "core/base/text.h"

namespace {

// The text that says why a file could not be created.
TextId create_error_text(FileStatus::Kind reason) {
    switch (reason) {
    case FileStatus::Kind::disk_full:
        return kTextDiskFull;
    case FileStatus::Kind::too_large:
        return kTextFileTooLarge;
    case FileStatus::Kind::link:
        return kTextRefusedLink;
    case FileStatus::Kind::pipe:
        return kTextRefusedPipe;
    case FileStatus::Kind::folder:
        return kTextRefusedFolder;
    case FileStatus::Kind::not_regular:
        return kTextRefusedOther;
    case FileStatus::Kind::denied:
        return kTextRefusedDenied;
    case FileStatus::Kind::moved:
        return kTextFolderMoved;
    default:
        return kTextTargetNotOpened;
    }
}

// The text for a level of the folder tree that could not be made: what has its name, where that is
// what stood in the way, or else why it could not be made.
TextId tree_folder_text(const RunError& error) {
    switch (error.found) {
    case FileStatus::Kind::link:
        return kTextFolderRefusedLink;
    case FileStatus::Kind::pipe:
        return kTextFolderRefusedPipe;
    case FileStatus::Kind::file:
        return kTextFolderRefusedFile;
    case FileStatus::Kind::not_regular:
        return kTextFolderRefusedOther;
    default: // nothing, or a folder that could not be opened
        return create_error_text(error.reason);
    }
}

} // namespace

RunErrorWords run_error_words(const RunError& error) {
    const auto number = static_cast<int>(error.number);
    switch (error.kind) {
    case RunError::Kind::negative_size:
        return {kTextNegativeSize, {}, format_ascii("%d KB", number)};
    case RunError::Kind::path_too_long:
        return {kTextPathTooLong, format_ascii("%d", number), error.path};
    case RunError::Kind::folder_name_too_long:
        return {kTextFolderNameTooLong, format_ascii("%d", number), error.path};
    case RunError::Kind::folder_not_opened:
        return {kTextTargetNotOpened, {}, error.path};
    case RunError::Kind::folder_moved:
        return {kTextFolderMoved, {}, error.path};
    case RunError::Kind::file_not_created: {
        const TextId message = create_error_text(error.reason);
        const bool names_folder = message == kTextTargetNotOpened || message == kTextFolderMoved;
        return {message, {}, names_folder ? error.folder : error.path};
    }
    case RunError::Kind::tree_folder_refused:
        return {tree_folder_text(error), {}, error.path};
    case RunError::Kind::file_not_written:
        return {error.reason == FileStatus::Kind::disk_full   ? kTextDiskFull
                : error.reason == FileStatus::Kind::too_large ? kTextFileTooLarge
                                                              : kTextTargetNotOpened,
                {},
                error.path};
    case RunError::Kind::cut_file_kept_name:
        return {kTextCutFileKeptName, {}, error.path};
    }
    return {kTextTargetNotOpened, {}, error.path};
}
