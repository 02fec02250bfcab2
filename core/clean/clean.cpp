// Removing the runs of a folder, batch by batch of runs: first which runs are there and where
// their trees lie, then their files, entry by entry through each folder's handle.
#include "core/clean/clean.h"
#include "core/clean/tree_walk.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/base/text.h"
#include "core/fs/file_system.h"
#include "core/names/run_id.h"

namespace {

// A listing that removes as it goes may, by the letter of POSIX, miss entries that were there
// all along; the folder is listed again while a listing removed something, a few times at most so
// that a run still writing into the folder cannot keep the clean going.
constexpr int kMostListings = 4;
// The run files of one folder that would not go, remembered so that a listing again counts each
// once; past this many the folder is not listed again.
constexpr size_t kMostRemembered = 4096;

// What a batch counts of one run.
struct Tally {
    uint64_t files = 0;
    uint64_t partial = 0;
    uint64_t bytes = 0;
    uint64_t failed = 0;
    int64_t first = 0;
    int64_t last = 0;
    uint32_t levels = 0; // bit d: files of the run lie d levels down, where the run puts them
};

CleanedRun row_of(const RunId& id, const Tally& tally) {
    CleanedRun run;
    run.files_type = id.files_type();
    run.marks = id.marks();
    run.tag = id.tag();
    run.width = id.width();
    run.files = tally.files;
    run.partial = tally.partial;
    run.bytes = tally.bytes;
    run.first = tally.first;
    run.last = tally.last;
    run.failed = tally.failed;
    return run;
}

// The runs of one batch: at most `most` of them, the lowest past those of the batches before.
class Batch {
public:
    Batch(std::optional<RunId> after, size_t most) : after_(after), most_(most), last_(runs_.end()) {}

    // A file of run `id` found `depth` levels down, where the run puts it.
    void found(const RunId& id, int depth) {
        if (after_ && id <= *after_)
            return;
        auto at = last_ != runs_.end() && last_->first == id ? last_ : runs_.find(id);
        if (at == runs_.end()) {
            if (runs_.size() >= most_) {
                more_ = true;
                const auto highest = std::prev(runs_.end());
                if (!(id < highest->first))
                    return;
                runs_.erase(highest);
            }
            at = runs_.emplace(id, Tally{}).first;
        }
        at->second.levels |= uint32_t{1} << depth;
        last_ = at;
    }

    // Once the runs are found: where their trees lie.
    void settle(TreeShapes& shapes) const {
        for (const auto& [id, tally] : runs_)
            if (id.per_folder >= 2)
                shapes.add(id.per_folder, tally.levels, most_files_of_width(id.width()));
    }

    enum class Place {
        earlier, // a run of a batch before
        here,
        later,  // a run a batch after takes
        unknown // a run that came since the batch's runs were found
    };
    Place place_of(const RunId& id) const {
        if (after_ && id <= *after_)
            return Place::earlier;
        if (runs_.count(id) != 0)
            return Place::here;
        return more_ && id > std::prev(runs_.end())->first ? Place::later : Place::unknown;
    }

    Tally& tally(const RunId& id) {
        if (last_ == runs_.end() || last_->first != id)
            last_ = runs_.find(id);
        return last_->second;
    }

    // More runs are past this batch's.
    bool more() const { return more_; }
    const std::map<RunId, Tally>& runs() const { return runs_; }
    std::optional<RunId> highest() const {
        return runs_.empty() ? std::nullopt : std::optional<RunId>(std::prev(runs_.end())->first);
    }

private:
    std::optional<RunId> after_;
    size_t most_;
    std::map<RunId, Tally> runs_;
    // The run of the last file: the files of a run mostly come one after another.
    std::map<RunId, Tally>::iterator last_;
    bool more_ = false;
};

// What became of a folder's entries in one batch's walk.
struct Emptied {
    bool stays = false;       // something in it stays (for this batch: a later one may take it)
    bool took = false;        // a file or folder of this batch's runs went from it (or would)
    bool took_before = false; // a dry run: files of an earlier batch would have gone from it
};

class Cleaner {
public:
    Cleaner(FileSystem& fs, const CleanOptions& options, CleanFacts& facts, FileSystem::Volume volume)
        : fs_(fs), options_(options), facts_(facts), volume_(volume) {}

    bool cancelled() const { return options_.cancel != nullptr && options_.cancel->load(); }
    // The trees of every batch so far: a walk enters the folders of earlier batches' trees too, so
    // that what stays is counted, and a dry run's folders judged, as one batch would.
    TreeShapes& shapes() { return shapes_; }

    // Finds the runs of `batch` in a folder and, below it, in the numbered folders a tree may
    // have. The status of the folder's listing; a folder below that cannot be opened or listed
    // is passed over (the walk that takes the runs tells of those a run leads to).
    FileStatus find(FileSystem::Handle folder, FolderPath& path, Batch& batch);
    // Takes the files of `batch`'s runs out of a folder and, below it, out of the folders its
    // runs lead to, and on the same walk finds the runs of the `next` batch. The last batch (no
    // next) counts what stays.
    Emptied take(FileSystem::Handle folder, FolderPath& path, Batch& batch, Batch* next);

private:
    // One run file: counted, and removed unless this is a dry run. False when it stays.
    bool take_file(FileSystem::Handle folder, const FolderPath& path, const std::u16string& name,
                   const RunFileName& parsed, Tally& tally);
    // A numbered folder a run leads to: its runs' files taken, then the folder itself when that
    // left nothing in it and it held some. Adds to `into` what became of it.
    void take_folder(FileSystem::Handle folder, FolderPath& path, uint64_t code, Batch& batch, Batch* next,
                     Emptied& into, bool& removed);
    // A numbered folder no run of the batch leads to: only the next batch's runs are looked for.
    void find_in(FileSystem::Handle folder, FolderPath& path, uint64_t code, Batch& batch);
    // Opens a numbered folder, which must lie on the cleaned folder's volume: `elsewhere` (and
    // nothing open) when it does not.
    FileStatus open_inner(FileSystem::Handle folder, const std::u16string& name, FileSystem::Handle& inner,
                          bool& elsewhere);
    void leave(FileStatus::Kind kind, bool run_name);
    void fail(const std::u16string& path, const std::string& reason);

    FileSystem& fs_;
    const CleanOptions& options_;
    CleanFacts& facts_;
    const FileSystem::Volume volume_;
    TreeShapes shapes_;
};

FileStatus Cleaner::open_inner(FileSystem::Handle folder, const std::u16string& name,
                               FileSystem::Handle& inner, bool& elsewhere) {
    elsewhere = false;
    FileSystem::Handle opened = FileSystem::kNoHandle;
    if (const FileStatus status = fs_.open_subfolder(folder, name, opened); !status.ok())
        return status;
    FileSystem::Volume volume;
    const FileStatus status = fs_.volume_of(opened, volume);
    if (status.ok() && volume == volume_) {
        inner = opened;
        return {};
    }
    fs_.close_folder(opened);
    elsewhere = status.ok();
    return status.ok() ? FileStatus{FileStatus::Kind::failed, "it is on another file system"} : status;
}

FileStatus Cleaner::find(FileSystem::Handle folder, FolderPath& path, Batch& batch) {
    std::vector<uint64_t> inner;
    const FileStatus listed = fs_.list(folder, [&](std::u16string_view entry, FileStatus::Kind kind) {
        if (cancelled())
            return;
        if (kind == FileStatus::Kind::folder) {
            if (const std::optional<uint64_t> code = tree_code(path, entry))
                inner.push_back(*code);
            return;
        }
        if (kind != FileStatus::Kind::file || entry.empty())
            return;
        if (const std::optional<RunFileName> parsed = parse_run_file_name(entry);
            parsed && in_place(*parsed, path))
            batch.found(run_id(*parsed), path.depth());
    });
    if (!listed.ok())
        return listed;
    for (const uint64_t code : inner) {
        if (cancelled())
            break;
        find_in(folder, path, code, batch);
    }
    return {};
}

void Cleaner::find_in(FileSystem::Handle folder, FolderPath& path, uint64_t code, Batch& batch) {
    FileSystem::Handle inner = FileSystem::kNoHandle;
    bool elsewhere = false;
    if (!open_inner(folder, code_name(code), inner, elsewhere).ok())
        return;
    const Step step(path, code, fs_.separator());
    find(inner, path, batch);
    fs_.close_folder(inner);
}

bool Cleaner::take_file(FileSystem::Handle folder, const FolderPath& path, const std::u16string& name,
                        const RunFileName& parsed, Tally& tally) {
    uint64_t size = 0;
    const FileStatus status =
        options_.dry_run ? fs_.file_size(folder, name, size) : fs_.remove_sized(folder, name, size);
    if (!status.ok()) {
        // No longer a regular file (or, where the listing could not tell, never one): it stays, and
        // counts for no run. Otherwise gone since the listing, with nothing left to take, or a file
        // the system would not remove.
        if (status.refused()) {
            leave(status.kind, true);
            return false;
        }
        if (fs_.probe(folder, name) == FileStatus::Kind::missing)
            return true;
        ++tally.failed;
        ++facts_.failed;
        fail(path.text + name, status.message);
        return false;
    }
    if (tally.files == 0 || parsed.number < tally.first)
        tally.first = parsed.number;
    if (tally.files == 0 || parsed.number > tally.last)
        tally.last = parsed.number;
    ++tally.files;
    tally.bytes += size;
    ++facts_.files;
    facts_.bytes += size;
    if (parsed.partial) {
        ++tally.partial;
        ++facts_.partial;
    }
    if (options_.each_file)
        options_.each_file(path.text + name, size);
    return true;
}

void Cleaner::leave(FileStatus::Kind kind, bool run_name) {
    LeftAlone& left = facts_.left;
    switch (kind) {
    case FileStatus::Kind::file:
        ++left.files;
        break;
    case FileStatus::Kind::link:
        ++left.links;
        break;
    case FileStatus::Kind::folder:
        ++left.folders;
        break;
    default:
        ++left.other;
        break;
    }
    left.run_names += run_name;
}

void Cleaner::fail(const std::u16string& path, const std::string& reason) {
    if (!facts_.failure.empty())
        return;
    std::u16string shown = path;
    if (!shown.empty() && shown.back() == fs_.separator())
        shown.pop_back();
    facts_.failure = to_utf8(shown) + ": " + (reason.empty() ? "unknown error" : reason);
}

void Cleaner::take_folder(FileSystem::Handle folder, FolderPath& path, uint64_t code, Batch& batch,
                          Batch* next, Emptied& into, bool& removed) {
    const bool count_left = next == nullptr;
    const std::u16string name = code_name(code);
    FileSystem::Handle inner = FileSystem::kNoHandle;
    bool elsewhere = false;
    if (const FileStatus opened = open_inner(folder, name, inner, elsewhere); !opened.ok()) {
        into.stays = true;
        if (elsewhere || opened.kind == FileStatus::Kind::link ||
            opened.kind == FileStatus::Kind::not_regular) {
            // A link in its place since the listing, another file system, or no folder any more.
            if (count_left)
                leave(opened.kind == FileStatus::Kind::link ? FileStatus::Kind::link
                                                            : FileStatus::Kind::folder,
                      false);
        } else {
            // Every walk after it comes here again: the last one counts it.
            facts_.failed_folders += count_left;
            fail(path.text + name, opened.message);
        }
        return;
    }
    Emptied emptied;
    {
        const Step step(path, code, fs_.separator());
        emptied = take(inner, path, batch, next);
    }
    fs_.close_folder(inner);

    if (!emptied.stays && emptied.took) {
        // Without a dry run the system has the last word: a folder that still holds anything stays.
        if (!options_.dry_run) {
            if (const FileStatus gone = fs_.remove_folder(folder, name); !gone.ok()) {
                into.stays = true;
                ++facts_.failed_folders;
                fail(path.text + name, gone.message);
                return;
            }
            removed = true;
        }
        ++facts_.folders;
        into.took = true;
    } else if (!emptied.stays && emptied.took_before) {
        into.took_before = true;
    } else {
        // Something stays in it, or it never held a file of a run: it stays as it is.
        into.stays = true;
        if (count_left)
            leave(FileStatus::Kind::folder, false);
    }
}

Emptied Cleaner::take(FileSystem::Handle folder, FolderPath& path, Batch& batch, Batch* next) {
    const bool count_left = next == nullptr;
    Emptied result;
    std::set<std::u16string> failing; // run files that would not go: counted once
    std::vector<uint64_t> entered;    // the folders walked, in order
    bool again = true;
    for (int listing = 0; listing < kMostListings && again && !cancelled(); ++listing) {
        bool removed = false;
        std::vector<uint64_t> inner;  // folders the batch's runs lead to
        std::vector<uint64_t> others; // folders only the next batch's runs may lie in
        std::u16string name;
        // What stays in it and is no run's is counted once, on the first listing.
        const bool counting = count_left && listing == 0;
        const FileStatus listed = fs_.list(folder, [&](std::u16string_view entry, FileStatus::Kind kind) {
            if (cancelled())
                return;
            if (kind == FileStatus::Kind::folder) {
                if (const std::optional<uint64_t> code = tree_code(path, entry)) {
                    path.folders.push_back(code_value(*code));
                    const int width = path.width;
                    path.width = code_width(*code);
                    const bool leads = shapes_.leads_to(path);
                    path.width = width;
                    path.folders.pop_back();
                    if (!std::binary_search(entered.begin(), entered.end(), *code)) {
                        if (leads)
                            inner.push_back(*code);
                        else if (next != nullptr)
                            others.push_back(*code);
                    }
                    if (leads)
                        return;
                }
            }
            const std::optional<RunFileName> parsed =
                entry.empty() ? std::nullopt : parse_run_file_name(entry);
            if (kind != FileStatus::Kind::file || !parsed || !in_place(*parsed, path)) {
                // Not a run's: it stays as it is.
                result.stays = true;
                if (counting)
                    leave(kind, parsed.has_value());
                return;
            }
            const RunId id = run_id(*parsed);
            if (next != nullptr)
                next->found(id, path.depth());
            switch (batch.place_of(id)) {
            case Batch::Place::earlier:
                // Taken by a batch before: with a dry run it would be gone; otherwise it would not go.
                (options_.dry_run ? result.took_before : result.stays) = true;
                return;
            case Batch::Place::later:
                result.stays = true;
                return;
            case Batch::Place::unknown:
                result.stays = true;
                if (counting)
                    leave(kind, true);
                return;
            case Batch::Place::here:
                break;
            }
            name.assign(entry);
            if (failing.count(name) != 0) {
                result.stays = true;
                return;
            }
            if (take_file(folder, path, name, *parsed, batch.tally(id))) {
                removed = true;
                result.took = true;
            } else {
                result.stays = true;
                if (failing.size() < kMostRemembered)
                    failing.insert(name);
                else
                    again = false;
            }
        });
        if (!listed.ok()) {
            result.stays = true;
            const std::string reason =
                listed.message.empty() ? "the folder could not be listed" : listed.message;
            if (path.folders.empty()) {
                facts_.error = reason;
            } else {
                facts_.failed_folders += count_left;
                fail(path.text, reason);
            }
            return result;
        }
        // The folders after the listing, so that no listing is open while another one runs.
        for (const uint64_t code : inner) {
            if (cancelled())
                break;
            take_folder(folder, path, code, batch, next, result, removed);
        }
        for (const uint64_t code : others) {
            if (cancelled())
                break;
            find_in(folder, path, code, *next);
        }
        entered.insert(entered.end(), inner.begin(), inner.end());
        entered.insert(entered.end(), others.begin(), others.end());
        std::sort(entered.begin(), entered.end());
        if (options_.dry_run || !removed)
            break;
    }
    if (cancelled())
        result.stays = true;
    return result;
}

} // namespace

CleanFacts clean_folder(FileSystem& fs, const std::u16string& folder, const CleanOptions& options) {
    CleanFacts facts;
    FileSystem::Handle top = FileSystem::kNoHandle;
    if (const FileStatus opened = fs.open_existing_folder(folder, top); !opened.ok()) {
        facts.error = opened.message.empty() ? "the folder could not be opened" : opened.message;
        return facts;
    }
    FileSystem::Volume volume;
    if (const FileStatus known = fs.volume_of(top, volume); !known.ok()) {
        fs.close_folder(top);
        facts.error = known.message.empty() ? "the folder's file system could not be told" : known.message;
        return facts;
    }
    Cleaner cleaner(fs, options, facts, volume);
    // A walk finds the first batch's runs; each walk after it takes one batch's runs and finds the
    // next batch's, the lowest runs past them. The last batch counts what stays.
    const size_t most = std::max<size_t>(options.batch_runs, 1);
    auto batch = std::make_unique<Batch>(std::nullopt, most);
    FolderPath path;
    if (const FileStatus found = cleaner.find(top, path, *batch); !found.ok())
        facts.error = found.message.empty() ? "the folder could not be listed" : found.message;
    while (facts.error.empty() && !cleaner.cancelled()) {
        batch->settle(cleaner.shapes());
        std::unique_ptr<Batch> next =
            batch->more() ? std::make_unique<Batch>(batch->highest(), most) : nullptr;
        cleaner.take(top, path, *batch, next.get());
        for (const auto& [id, tally] : batch->runs()) {
            if (tally.files == 0 && tally.failed == 0)
                continue;
            ++facts.run_count;
            if (options.each_run)
                options.each_run(row_of(id, tally));
            else
                facts.runs.push_back(row_of(id, tally));
        }
        if (next == nullptr)
            break;
        batch = std::move(next);
    }
    fs.close_folder(top);
    facts.cancelled = cleaner.cancelled();
    return facts;
}
