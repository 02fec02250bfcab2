// The walk that lists a folder's runs, and the ids that order them.
#include "core/check/run_listing.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "core/base/text.h"

int run_depth(const ListedRun& run) {
    int depth = 0;
    uint64_t most = 0;
    // The map yields depths in ascending order, and the strict comparison keeps the first depth
    // found on a tie, which is the lowest.
    for (const auto& [placed_depth, numbers] : run.placed)
        if (numbers.size() > most) {
            depth = placed_depth;
            most = numbers.size();
        }
    return depth;
}

uint64_t placed_files(const ListedRun& run) {
    // A run with no placed files gets depth 0 from run_depth, which find may not hold, and then
    // this gives 0.
    const auto at = run.placed.find(run_depth(run));
    return at == run.placed.end() ? 0 : at->second.size();
}

namespace {

// Whether file `number` of a run with `per_folder` files a folder lies where a tree of
// `folders.size()` levels puts it.
bool in_place(int64_t number, int64_t per_folder, const std::vector<std::u16string>& folders) {
    const int depth = static_cast<int>(folders.size());
    // Without a tree, a file belongs only in the checked folder itself. A tree run also puts its
    // numbers up to per_folder there.
    if (per_folder == 0 || depth == 0)
        return depth == 0 && (per_folder == 0 || number <= per_folder);
    // The tree must be deep enough for the number: the folder above the top level is the only one.
    int64_t above = (number - 1) / per_folder;
    for (int level = 0; level < depth; ++level)
        above /= per_folder;
    if (above != 0)
        return false;
    for (int level = 0; level < depth; ++level) {
        const std::optional<int64_t> folder =
            parse_tree_folder(folders[static_cast<size_t>(level)], per_folder);
        // Each level's folder name must parse and must equal the folder that tree_folder computes
        // for this number at that level.
        if (!folder || *folder != tree_folder(number, per_folder, depth, level))
            return false;
    }
    return true;
}

std::u16string relative_path(const std::vector<std::u16string>& folders) {
    std::u16string path;
    // Folders {"a", "b"} give "a/b/", and no folders give "".
    for (const std::u16string& folder : folders)
        path += folder + u"/";
    return path;
}

} // namespace

Listing list_runs(FileReader& reader, const std::u16string& folder, const std::u16string& base,
                  const CheckScope& scope, const std::optional<RunId>& after, size_t listed_runs) {
    Listing listing;
    std::optional<RunId> bound; // runs from this one on wait for another walk
    // A stack of folder paths, seeded with the empty path for the checked folder, and taken from
    // the back, so the walk goes depth first.
    std::vector<std::vector<std::u16string>> pending{{}};
    while (!pending.empty()) {
        const std::vector<std::u16string> folders = std::move(pending.back());
        pending.pop_back();
        const std::u16string relative = relative_path(folders);
        std::u16string here = base;
        for (const std::u16string& name : folders)
            here += name + reader.separator();
        std::vector<std::u16string> inner;
        const FileStatus listed =
            reader.list(folders.empty() ? folder : here, [&](std::u16string_view entry) {
                const std::optional<RunFileName> name = parse_run_file_name(entry);
                if (!name) {
                    // A subfolder is followed only when its name is a tree folder's and the
                    // current depth is below the most levels a name of its length allows.
                    if (tree_folder_name(entry) && folders.size() < static_cast<size_t>(most_tree_levels(
                                                                        static_cast<int>(entry.size()))))
                        inner.emplace_back(entry);
                    return;
                }
                // Files outside the scope are another shard's business.
                if (name->number < scope.first || (scope.last != 0 && name->number > scope.last))
                    return;
                const bool placed = in_place(name->number, name->marks.per_folder, folders);
                // This is counted before the window filters below, so placed_files covers every
                // run in scope, not just this window's.
                listing.placed_files += placed && !name->partial;
                const RunId id = run_id(*name);
                // Runs up to `after` were judged by an earlier walk, and runs from `bound` on wait
                // for a later one.
                if ((after && !(*after < id)) || (bound && !(id < *bound)))
                    return;
                ListedRun& run = listing.runs[id];
                if (!placed) {
                    uint64_t size = 0;
                    reader.examine(here + std::u16string(entry), size);
                    run.misplaced.push_back({name->number, name->partial, relative, size});
                } else if (name->partial) {
                    run.partial.emplace_back(name->number, static_cast<int>(folders.size()));
                } else {
                    run.placed[static_cast<int>(folders.size())].insert(name->number);
                }
                // The map is ordered by id, so the run erased is the highest. Its later files, and
                // those of higher runs, are then skipped through `bound`.
                if (listing.runs.size() > listed_runs) {
                    const auto last = std::prev(listing.runs.end());
                    bound = last->first;
                    listing.runs.erase(last);
                    listing.more = true;
                }
            });
        if (!listed.ok()) {
            // An empty message gets a fallback, and the error names the folder's relative path
            // unless it is the checked folder itself.
            const std::string reason = listed.message.empty() ? "unknown error" : listed.message;
            listing.error = folders.empty() ? reason : to_utf8(relative) + ": " + reason;
            return listing;
        }
        // Names are sorted descending before they are pushed, so they are popped in ascending
        // order.
        std::sort(inner.begin(), inner.end(), std::greater<>());
        for (std::u16string& name : inner)
            if (reader.is_folder(here + name)) {
                pending.push_back(folders);
                pending.back().push_back(std::move(name));
            }
    }
    return listing;
}
