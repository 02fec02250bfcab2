// What an operation of the file system or the file reader came to, for both interfaces alike: ok,
// or the kind of failure the caller acts on and the system's words for it. The same kinds tell what
// has a name (FileSystem::probe, FileSystem::list), so that what an operation refuses and what a
// look finds are one and the same.
#pragma once

#include <string>
#include <utility>

struct FileStatus {
    enum class Kind {
        ok,
        missing,     // nothing has the name (what probe finds)
        file,        // a regular file has the name (what probe and list find)
        exists,      // the name is taken (creating a new file)
        link,        // what has the name is a symbolic link (or another reparse point)
        pipe,        // ... a named pipe
        folder,      // ... a folder
        not_regular, // ... something else that is no regular file (a device, a socket)
        denied,      // the system denied access
        disk_full,   // the disk, its table of files or the user's quota is full
        too_large,   // the file would grow past the largest the file system (or a limit) allows
        moved,       // the run's folder is no longer the one its path names
        failed,      // any other reason
    };

    FileStatus(Kind what = Kind::ok, std::string why = {}) : kind(what), message(std::move(why)) {}

    bool ok() const { return kind == Kind::ok; }
    // What has the name is the reason: a link, a pipe, a folder or something else that is no
    // regular file.
    bool refused() const {
        return kind == Kind::link || kind == Kind::pipe || kind == Kind::folder || kind == Kind::not_regular;
    }

    // The status an operation gives for a name it will not touch because of what has it (`what`,
    // as probe tells it); the words are the same on every platform ("a link": a symbolic link, or on
    // Windows any reparse point). Anything but a link, a pipe or a folder is not_regular.
    static FileStatus refusal(Kind what) {
        switch (what) {
        case Kind::link:
            return {Kind::link, "it is a link"};
        case Kind::pipe:
            return {Kind::pipe, "it is a named pipe"};
        case Kind::folder:
            return {Kind::folder, "it is a folder"};
        default:
            return {Kind::not_regular, "it is not a regular file"};
        }
    }

    Kind kind;
    std::string message; // the system's reason, where it gave one
};
