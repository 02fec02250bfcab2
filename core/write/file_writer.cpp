// What a job of the writer does with one file: its folder found or made, its name taken or asked
// about, its bytes written through the cache in batches or directly in lanes, and its end.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/base/text.h"
#include "core/data/file_content.h"
#include "core/fs/file_system.h"
#include "core/names/names.h"
#include "core/write/direct_lanes.h"
#include "core/write/run_flags.h"
#include "core/write/run_view.h"
#include "core/write/run_writer.h"

Ended confirm_overwrite(FileSystem::Handle folder, const std::u16string& name, const std::u16string& path,
                        RunView* owner, FileSystem& fs, FileStatus::Kind& refusal) {
    refusal = FileStatus::Kind::ok;
    const FileStatus::Kind there = fs.probe(folder, name);
    if (there == FileStatus::Kind::missing)
        return Ended::done;
    // A link, pipe, folder or device with a run file's name is never written through, whatever
    // it points at, and nobody is asked.
    if (there != FileStatus::Kind::file) {
        refusal = FileStatus::refusal(there).kind;
        return Ended::failed;
    }
    return owner != nullptr && owner->ask_overwrite(path) ? Ended::done : Ended::declined;
}

bool RunWriter::holds_partials(FileSystem::Handle folder) {
    bool found = false;
    // A folder that cannot be listed may hold anything.
    const FileStatus listed = fs_.list(folder, [&](std::u16string_view name, FileStatus::Kind) {
        found = found || name.ends_with(kPartialSuffix);
    });
    return found || !listed.ok();
}

FileStatus RunWriter::folder_of(int64_t number, HeldFolder& held, FileSystem::Handle& folder, bool& partials,
                                std::u16string* blocked, FileStatus::Kind* blocked_by) {
    if (depth_ == 0) {
        folder = folder_;
        partials = folder_partials_;
        return {};
    }
    const int64_t index = (number - 1) / per_folder_;
    if (index != held.index) {
        held.close();
        held.fs = &fs_;
        FileSystem::Handle at = folder_;
        const int width = folder_width(per_folder_);
        for (int level = 0; level < depth_; ++level) {
            std::u16string name;
            append_number(name, tree_folder(number, per_folder_, depth_, level), width);
            FileSystem::Handle inner = FileSystem::kNoHandle;
            const FileStatus made = fs_.make_subfolder(at, name, inner);
            if (!made.ok() && blocked != nullptr) {
                *blocked = plan_.folder;
                for (int up = 0; up <= level; ++up) {
                    *blocked += separator_;
                    append_number(*blocked, tree_folder(number, per_folder_, depth_, up), width);
                }
                *blocked_by = fs_.probe(at, name);
            }
            if (at != folder_)
                fs_.close_folder(at);
            if (!made.ok())
                return made;
            at = inner;
        }
        held.index = index;
        held.handle = at;
        held.partials = holds_partials(at);
    }
    folder = held.handle;
    partials = held.partials;
    return {};
}

bool RunWriter::remove_file(int64_t number, HeldFolder& held) {
    FileSystem::Handle folder = FileSystem::kNoHandle;
    bool partials = false;
    return folder_of(number, held, folder, partials).ok() && fs_.remove(folder, name_of(number)).ok();
}

// False when the job must end: the run stops, is cancelled or has found the disk full.
bool RunWriter::write_file(int64_t number, Job& job) {
    const std::u16string name = name_of(number);
    // The names a signal handler may need, made before the file is (see OpenRunFile).
    OpenRunFile& open_file = *job.open_file;
    set_open_names(open_file, number);
    struct Closed {
        OpenRunFile& file;
        ~Closed() { file.state = OpenRunFile::kNone; }
    } closed_at_end{open_file};
    // A name nobody has taken needs no question; anything else goes the long way.
    FileSystem::Handle file = FileSystem::kNoHandle;
    open_file.state = OpenRunFile::kOpen;
    FileSystem::Handle folder = FileSystem::kNoHandle;
    bool partials = false;
    std::u16string blocked;
    FileStatus::Kind blocked_by = FileStatus::Kind::missing;
    FileStatus made = folder_of(number, job.folder, folder, partials, &blocked, &blocked_by);
    if (!made.ok() && !blocked.empty() && !no_room(made.kind)) {
        // A level of the tree cannot be made: its files are refused, as a file whose name is
        // taken is, and the user hears which folder and why.
        refuse(number, made.kind, std::move(blocked), blocked_by);
        return false;
    }
    if (made.ok())
        made = fs_.create_new_file(folder, name, file);
    if (made.kind == FileStatus::Kind::exists) {
        // The file there is another's until it is overwritten.
        open_file.state = OpenRunFile::kNone;
        std::unique_lock lock(view_mutex_);
        // A file before this one was refused or declined: this one is not written, and nobody is
        // asked about it.
        if (stop_ || number > limit_)
            return false;
        FileStatus::Kind refusal;
        const Ended answer = confirm_overwrite(folder, name, path_of(number), view_, fs_, refusal);
        if (answer != Ended::done) {
            refuse(number, refusal);
            return false;
        }
        open_file.state = OpenRunFile::kOpen;
        made = fs_.create_file(folder, name, file);
    }
    if (!made.ok()) {
        // With fill, a disk without room for another file entry is as full as one without room
        // for its bytes.
        if (no_room(made.kind)) {
            full_ = true;
            return false;
        }
        // What has the name, or the system, refuses this file: the files before it still are
        // written.
        if (made.kind != FileStatus::Kind::disk_full && made.kind != FileStatus::Kind::too_large &&
            made.kind != FileStatus::Kind::failed) {
            refuse(number, made.kind);
            return false;
        }
        fail(error(RunError::Kind::file_not_created, made.kind, path_of(number), made.message));
        return false;
    }
    set_state(number, created);
    tick(job.reporter, 10);

    FileStatus status;
    const bool direct = plan_.options.direct && fs_.direct(file);
    if (plan_.options.direct && !direct)
        direct_refused_ = true;
    End end = direct ? write_direct(file, number, job, status) : write_buffered(file, number, job, status);
    // With fill, the file the disk has no room for takes the room there is, in whole kilobytes, so
    // that the whole free space is written and can be checked. Only where one job writes: with
    // several, the files after the first gap go and one job writes on from there.
    uint64_t kept = 0;
    if (end == End::failed && no_room(status.kind) && one_job_ && !stop_ && !run_cancel)
        kept = fill_rest(file, number, job, direct ? 0 : job.file_written, direct);
    const FileStatus closed = fs_.close(file);
    if (kept > 0 && closed.ok()) {
        open_file.state = OpenRunFile::kNone;
        if (partials)
            fs_.remove(folder, name + std::u16string(kPartialSuffix));
        last_cut_ = number;
        last_cut_bytes_ = kept;
        set_state(number, complete);
        full_ = true;
        return false;
    }
    if (end == End::complete && !closed.ok()) {
        status = closed;
        end = End::failed;
    }
    const std::u16string partial_name = name + std::u16string(kPartialSuffix);
    switch (end) {
    case End::complete:
        open_file.state = OpenRunFile::kNone;
        // A cut copy of this file that an earlier, cancelled run left is out of date now.
        if (partials)
            fs_.remove(folder, partial_name);
        set_state(number, complete);
        files_done_.fetch_add(1, std::memory_order_relaxed);
        return true;
    case End::cancelled: {
        // Cancelled part way: the bytes written stay, under a name that no complete file has, so
        // a one-file run cut short cannot pass for a whole one. Where the name cannot be changed,
        // the file keeps its own, and the user hears that it is cut short (a check finds it too
        // short).
        cancelled_ = true;
        const FileStatus renaming = fs_.rename(folder, name, partial_name);
        const bool renamed = renaming.ok();
        set_state(number, renamed ? partial : cut);
        {
            std::lock_guard lock(state_mutex_);
            partial_bytes_ += job.file_written;
        }
        if (!renamed && view_ != nullptr && !run_ending) {
            std::lock_guard lock(view_mutex_);
            error_shown_ = true;
            view_->show_error(
                error(RunError::Kind::cut_file_kept_name, renaming.kind, path_of(number), renaming.message));
        }
        return false;
    }
    case End::abandoned:
    case End::failed:
        break;
    }
    // A short file must not pass for a whole one: it goes, the complete ones stay.
    fs_.remove(folder, name);
    set_state(number, removed);
    if (end == End::abandoned)
        return false;
    if (no_room(status.kind)) {
        full_ = true;
        return false;
    }
    fail(error(RunError::Kind::file_not_written, status.kind, path_of(number), status.message));
    return false;
}

// Writes file `number` on from `from` (its bytes before are there) in ever smaller pieces, down to
// a kilobyte (a direct file's alignment), until the disk takes no more, then cuts the file to the
// whole kilobytes written. Returns the file's length: 0 when not one piece fit.
uint64_t RunWriter::fill_rest(FileSystem::Handle file, int64_t number, Job& job, uint64_t from, bool direct) {
    const uint64_t smallest = direct ? kDirectAlignment : 1024;
    const uint64_t bytes = plan_.content.file_size(static_cast<uint32_t>(number));
    uint64_t at = from / smallest * smallest;
    const AlignedBuffer chunk_buffer = aligned_buffer(kBatchBytes, zeros());
    uint8_t* const buffer = chunk_buffer.get();
    FileContent content(plan_.content, static_cast<uint32_t>(number));
    size_t piece = kBatchBytes;
    while (at < bytes && !run_cancel) {
        // Pieces start at whole chunks where they can, so the content is made a chunk at a time.
        const uint64_t chunk = at / kChunkBytes;
        const uint64_t skip = at - chunk * kChunkBytes;
        const size_t size = static_cast<size_t>(std::min<uint64_t>({piece, bytes - at, kBatchBytes - skip}));
        const size_t chunks = static_cast<size_t>((skip + size + kChunkBytes - 1) / kChunkBytes);
        content.fill(chunk, buffer, chunks);
        if (fs_.write_at(file, at, buffer + skip, size).ok()) {
            at += size;
            written_ += size;
            tick(job.reporter, 1000);
            continue;
        }
        if (piece <= smallest)
            break;
        piece = static_cast<size_t>(std::max<uint64_t>(smallest, piece / 2));
    }
    at = std::min(at, bytes) / 1024 * 1024;
    if (!fs_.set_length(file, at, false).ok())
        return 0;
    return at;
}

RunWriter::End RunWriter::write_buffered(FileSystem::Handle file, int64_t number, Job& job,
                                         FileStatus& status) {
    if (!job.batch)
        job.batch.reset(zeros() ? new uint8_t[kBatchBytes]() : new uint8_t[kBatchBytes]);
    FileContent content(plan_.content, static_cast<uint32_t>(number));
    uint64_t chunk = 0;
    job.file_written = 0;
    for (uint64_t due = content.size(); due > 0;) {
        const size_t chunks =
            static_cast<size_t>(std::min<uint64_t>(kBatchChunks, (due + kChunkBytes - 1) / kChunkBytes));
        const size_t bytes = static_cast<size_t>(std::min<uint64_t>(due, chunks * kChunkBytes));
        content.fill(chunk, job.batch.get(), chunks);
        chunk += chunks;
        status = fs_.write(file, job.batch.get(), bytes);
        if (!status.ok())
            return End::failed;
        due -= bytes;
        job.file_written += bytes;
        // Reports keep the cadence of one count per logical chunk.
        for (size_t k = 0; k < chunks; ++k) {
            written_ += std::min(kChunkBytes, bytes - k * kChunkBytes);
            tick(job.reporter, 1000);
        }
        // A cancel that comes with the file's last write leaves the file whole.
        if (run_cancel && due > 0)
            return End::cancelled;
        if (abandoned(number) && due > 0)
            return End::abandoned;
    }
    return End::complete;
}

RunWriter::End RunWriter::write_direct(FileSystem::Handle file, int64_t number, Job& job,
                                       FileStatus& status) {
    job.file_written = 0;
    DirectLanes::Hooks hooks;
    hooks.wrote = [this, &job](int lane, uint64_t bytes) {
        written_ += bytes;
        // Reports keep the cadence of one count per logical chunk, counted by the job's own lane.
        if (lane == 0)
            for (uint64_t k = 0; k < (bytes + kChunkBytes - 1) / kChunkBytes; ++k)
                tick(job.reporter, 1000);
    };
    hooks.stop = [this, number] { return abandoned(number); };
    hooks.cancel = &run_cancel;
    const DirectLanes::Written written =
        job.lanes.write(fs_, file, plan_.content, static_cast<uint32_t>(number), lanes_, hooks);
    switch (written.end) {
    case DirectLanes::End::failed:
        status = written.status;
        return End::failed;
    case DirectLanes::End::stopped:
        return End::abandoned;
    case DirectLanes::End::cancelled:
        job.file_written = written.length;
        return End::cancelled;
    case DirectLanes::End::complete:
        break;
    }
    job.file_written = written.length;
    return End::complete;
}
