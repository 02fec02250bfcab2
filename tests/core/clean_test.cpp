// Taking runs away: exactly the runs' files and their .partial leftovers go, through the platform's
// file system; everything else in the folder, and everything a link leads to, stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/base/text.h"
#include "core/clean/clean.h"
#include "core/data/file_type.h"
#include "core/names/names.h"
#include "tests/core/links.h"
#include "tests/core/run_fixtures.h"

namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, size_t size, char fill = 'x') {
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, fill);
}

std::string name_of(int32_t type, int32_t count, int32_t number, uint32_t seed, DataShape shape = {},
                    bool fill = false) {
    return to_utf8(file_name(type, count, number, make_tag(seed), {shape, 0, fill}));
}

#ifdef _WIN32
constexpr bool kPipes = false;
// Windows makes links only with a privilege or in developer mode; under Wine the host's shell
// always can.
bool links_are_made() { return under_wine(); }
#else
constexpr bool kPipes = true;
bool links_are_made() { return true; }
#endif

// What one entry of the folder is and whether clean takes it.
enum class Make {
    file,
    folder_with_file,
    link_to_outside_file,
    link_to_inside_file,
    link_to_outside_folder,
    pipe
};

struct Entry {
    const char* what;
    std::string name;
    Make make;
    bool goes;
    uint64_t size = 0;
};

// Every entry of the table, under `folder`, with its outside targets under `outside`. The names of
// the entries that cannot be made here (links, pipes) come back.
std::set<std::string> make_entries(const std::vector<Entry>& entries, const fs::path& folder,
                                   const fs::path& outside, Links& links) {
    std::set<std::string> not_made;
    for (const Entry& e : entries) {
        const fs::path at = folder / fs::path(e.name);
        bool made = true;
        std::string why;
        switch (e.make) {
        case Make::file:
            write_bytes(at, e.size);
            break;
        case Make::folder_with_file:
            fs::create_directory(at);
            write_bytes(at / fs::path(name_of(kRandomData, 3, 1, 7)), 10);
            break;
        case Make::link_to_outside_file:
            write_bytes(outside / fs::path(e.name), 5, 'o');
            made = links.make(outside / fs::path(e.name), at, false, why);
            break;
        case Make::link_to_inside_file:
            made = links.make(folder / "kept.txt", at, false, why);
            break;
        case Make::link_to_outside_folder:
            fs::create_directories(outside / "linked");
            write_bytes(outside / "linked" / fs::path(name_of(kRandomData, 3, 2, 7)), 5, 'o');
            made = links.make(outside / "linked", at, true, why);
            break;
        case Make::pipe:
#ifdef _WIN32
            made = false;
            why = "Windows has no named pipes in folders";
#else
            made = ::mkfifo(at.c_str(), 0600) == 0;
            why = "mkfifo failed";
#endif
            break;
        }
        if (!made) {
            if (e.make == Make::pipe ? kPipes : links_are_made())
                ADD_FAILURE() << e.what << ": not made: " << why;
            else
                std::printf("[   NOTE   ] %s: not tested here: %s\n", e.what, why.c_str());
            not_made.insert(e.name);
        }
    }
    return not_made;
}

// Every path under `root` (links not followed), with its size for regular files.
std::set<std::pair<std::string, uint64_t>> everything_under(const fs::path& root) {
    std::set<std::pair<std::string, uint64_t>> found;
    for (auto at = fs::recursive_directory_iterator(root); at != fs::recursive_directory_iterator(); ++at) {
        const fs::file_status status = at->symlink_status();
        found.insert({fs::relative(at->path(), root).generic_string(),
                      fs::is_regular_file(status) ? fs::file_size(at->path()) : 0});
    }
    return found;
}

// The folder of the main table: three runs (generator data, zeros, shaped random data), files cut
// short by a cancel, and around them what only looks like them.
std::vector<Entry> folder_table() {
    const DataShape shaped{40, 30, 20};
    const std::string random_7 = name_of(kRandomData, 3, 1, 7);
    return {
        {"generator data", name_of(kGeneratorData, 1000, 1, 11), Make::file, true, 4096},
        {"generator data, another number", name_of(kGeneratorData, 1000, 999, 11), Make::file, true, 4096},
        {"generator data, its last number", name_of(kGeneratorData, 1000, 1000, 11), Make::file, true, 4096},
        {"zeros", name_of(kZeros, 2, 2, 12), Make::file, true, 1024},
        {"empty file of a run", name_of(kZeros, 2, 1, 12), Make::file, true, 0},
        {"shaped random data", name_of(kRandomData, 5, 3, 13, shaped), Make::file, true, 100},
        {"a run's file cut short", name_of(kRandomData, 5, 4, 13, shaped) + ".partial", Make::file, true, 7},
        {"another run's file cut short", name_of(kZeros, 20000, 17, 14) + ".partial", Make::file, true, 3},
        {"a file of a run that filled a disk", name_of(kZeros, 2, 2, 12, {}, true), Make::file, true, 50},
        {"a file of no run", "kept.txt", Make::file, false, 9},
        {"a number too short", "random__01_0000000000000007.file", Make::file, false, 1},
        {"a number too long", "random__00000000001_0000000000000007.file", Make::file, false, 1},
        {"a tag of 15 digits", "random__001_000000000000007.file", Make::file, false, 1},
        {"a tag with a 9", "random__001_0000000000000009.file", Make::file, false, 1},
        {"number 0", "random__000_0000000000000007.file", Make::file, false, 1},
        {"another ending", random_7 + ".bak", Make::file, false, 1},
        {"an ending after .partial", random_7 + ".partial.old", Make::file, false, 1},
        {"a head of no type", "randomly__001_0000000000000007.file", Make::file, false, 1},
        {"a shape never written so", "random_c040_d30_001_0000000000000007.file", Make::file, false, 1},
        {"a plain shape named", "random_c100_d0_001_0000000000000007.file", Make::file, false, 1},
        {"a folder under a run file's name", name_of(kRandomData, 3, 2, 7), Make::folder_with_file, false},
        {"a folder of another name", "sub", Make::folder_with_file, false},
        {"a link to a file outside", name_of(kRandomData, 3, 3, 7), Make::link_to_outside_file, false},
        {"a link to a file inside", name_of(kRandomData, 30, 11, 7), Make::link_to_inside_file, false},
        {"a link to a folder outside", name_of(kRandomData, 3, 1, 8), Make::link_to_outside_folder, false},
        {"a pipe under a run file's name", name_of(kZeros, 2, 1, 15), Make::pipe, false},
    };
}

TEST(Clean, TakesExactlyTheRunsFilesAndTheirLeftovers) {
    ScratchFolder scratch;
    const fs::path folder = scratch.path() / "runs";
    const fs::path outside = scratch.path() / "outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    const std::vector<Entry> table = folder_table();
    Links links;
    const std::set<std::string> not_made = make_entries(table, folder, outside, links);
    const auto outside_before = everything_under(outside);
    const auto before = everything_under(folder);

    std::set<std::string> going;
    uint64_t going_bytes = 0;
    LeftAlone left;
    for (const Entry& e : table) {
        if (not_made.count(e.name) != 0)
            continue;
        if (e.goes) {
            going.insert(e.name);
            going_bytes += e.size;
            continue;
        }
        const bool run_name = parse_run_file_name(from_utf8(e.name)).has_value();
        left.run_names += run_name;
        switch (e.make) {
        case Make::file:
            ++left.files;
            break;
        case Make::folder_with_file:
            ++left.folders;
            break;
        case Make::pipe:
            ++left.other;
            break;
        default:
            ++left.links;
            break;
        }
    }

    // A dry run names the same set and counts it, and nothing changes.
    PlatformFileSystem files;
    for (const bool dry_run : {true, false}) {
        SCOPED_TRACE(dry_run ? "dry run" : "clean");
        std::set<std::string> named;
        CleanOptions options;
        options.dry_run = dry_run;
        options.each_file = [&](const std::u16string& path, uint64_t size) {
            EXPECT_TRUE(named.insert(to_utf8(path)).second) << "named once: " << to_utf8(path);
            if (dry_run) {
                EXPECT_EQ(size, fs::file_size(folder / fs::path(path))) << to_utf8(path);
            }
        };
        const CleanFacts facts = clean_folder(files, folder.u16string(), options);
        EXPECT_EQ(facts.error, "");
        EXPECT_TRUE(facts.complete());
        EXPECT_EQ(named, going);
        EXPECT_EQ(facts.files, going.size());
        EXPECT_EQ(facts.partial, 2u);
        EXPECT_EQ(facts.bytes, going_bytes);
        EXPECT_EQ(facts.folders, 0u);
        EXPECT_EQ(facts.left.files, left.files);
        EXPECT_EQ(facts.left.links, left.links);
        EXPECT_EQ(facts.left.folders, left.folders);
        EXPECT_EQ(facts.left.other, left.other);
        EXPECT_EQ(facts.left.run_names, left.run_names);
        // One row a run, in the order of type and tag; the .partial files in their runs.
        const struct {
            int32_t type;
            uint32_t seed;
            DataShape shape;
            bool fill;
            int32_t width;
            uint64_t files, partial, bytes;
            int32_t first, last;
        } rows[] = {
            {kGeneratorData, 11, {}, false, 4, 3, 0, 3 * 4096, 1, 1000},
            {kZeros, 12, {}, false, 3, 2, 0, 1024, 1, 2},
            // Beside the run of the same tag, a run of its own: the fill mark is part of the name.
            {kZeros, 12, {}, true, 3, 1, 0, 50, 2, 2},
            {kZeros, 14, {}, false, 5, 1, 1, 3, 17, 17},
            {kRandomData, 13, {40, 30, 20}, false, 3, 2, 1, 107, 3, 4},
        };
        ASSERT_EQ(facts.runs.size(), std::size(rows));
        for (const auto& row : rows) {
            SCOPED_TRACE("the run of seed " + std::to_string(row.seed) + (row.fill ? ", filled" : ""));
            const auto run = std::find_if(facts.runs.begin(), facts.runs.end(), [&](const CleanedRun& r) {
                return r.files_type == row.type && r.tag == make_tag(row.seed) && r.marks.fill == row.fill;
            });
            ASSERT_NE(run, facts.runs.end());
            EXPECT_EQ(run->marks.shape, row.shape);
            EXPECT_EQ(run->width, row.width);
            EXPECT_EQ(run->files, row.files);
            EXPECT_EQ(run->partial, row.partial);
            EXPECT_EQ(run->bytes, row.bytes);
            EXPECT_EQ(run->first, row.first);
            EXPECT_EQ(run->last, row.last);
            EXPECT_EQ(run->failed, 0u);
        }
        EXPECT_TRUE(std::is_sorted(facts.runs.begin(), facts.runs.end(),
                                   [](const CleanedRun& a, const CleanedRun& b) {
                                       return std::tie(a.marks.fill, a.files_type, a.tag) <
                                              std::tie(b.marks.fill, b.files_type, b.tag);
                                   }))
            << "by fill mark, type and tag, as the check orders runs";
    }
    // What stays is as it was, byte for byte and kind for kind; so is everything a link led to.
    auto expected = before;
    std::erase_if(expected, [&](const auto& entry) { return going.count(entry.first) != 0; });
    EXPECT_EQ(everything_under(folder), expected);
    EXPECT_EQ(everything_under(outside), outside_before);
    for (const Entry& e : table) {
        SCOPED_TRACE(e.what);
        if (not_made.count(e.name) != 0)
            continue;
        const fs::file_status status = fs::symlink_status(folder / fs::path(e.name));
        EXPECT_EQ(fs::exists(status), !e.goes);
        if (e.make == Make::link_to_outside_file || e.make == Make::link_to_inside_file ||
            e.make == Make::link_to_outside_folder) {
            EXPECT_TRUE(is_link(folder / fs::path(e.name))) << "the link itself stays";
        }
    }

    // Once more: nothing of a run is left, and that is no failure.
    const CleanFacts again = clean_folder(files, folder.u16string(), {});
    EXPECT_TRUE(again.complete());
    EXPECT_EQ(again.files, 0u);
    EXPECT_TRUE(again.runs.empty());
    EXPECT_EQ(again.left.total(), left.total());
}

// The folder named through a link is the folder the user means; a link found inside is never
// followed, whatever its name.
TEST(Clean, TheFolderMayBeNamedThroughALink) {
    ScratchFolder scratch;
    const fs::path real = scratch.path() / "real";
    fs::create_directories(real);
    write_bytes(real / fs::path(name_of(kZeros, 3, 1, 5)), 10);
    write_bytes(real / "kept.txt", 10);
    Links links;
    std::string why;
    if (!links.make(real, scratch.path() / "named", true, why)) {
        ASSERT_FALSE(links_are_made()) << why;
        GTEST_SKIP() << "no links to folders here: " << why;
    }
    PlatformFileSystem files;
    const CleanFacts facts = clean_folder(files, (scratch.path() / "named").u16string(), {});
    EXPECT_TRUE(facts.complete()) << facts.error;
    EXPECT_EQ(facts.files, 1u);
    EXPECT_EQ(files_in(real).size(), 1u);
    EXPECT_TRUE(is_link(scratch.path() / "named"));
}

// Where file `number` of a tree run of `count` files at `per_folder` a folder lies, from the
// cleaned folder: "1/4/maximal_compressible_t10__153_....file".
std::string tree_file(int32_t type, int64_t count, int64_t per_folder, int64_t number, uint32_t seed) {
    const RunMarks marks = run_marks(type, {}, count, per_folder, false);
    std::u16string path;
    append_tree_path(path, number, marks.per_folder, tree_depth(count, per_folder), u'/');
    return to_utf8(path + file_name(type, count, number, make_tag(seed), marks));
}

// Every path under `root`, folders with a "/" at their end, links not followed.
std::set<std::string> paths_under(const fs::path& root) {
    std::set<std::string> found;
    for (auto at = fs::recursive_directory_iterator(root); at != fs::recursive_directory_iterator(); ++at)
        found.insert(fs::relative(at->path(), root).generic_string() +
                     (fs::is_directory(at->symlink_status()) ? "/" : ""));
    return found;
}

// A numbered folder is entered only where a tree run found in the folder leads: its files go, and
// its folders with them when that leaves them empty. A folder that held no file of a run, a file in a
// folder its number does not lead to, a run in one folder inside a tree's folder, numbered folders
// no run leads to and a link at a folder's name all stay.
TEST(Clean, AFolderOfATreeGoesOnlyWhereItsRunLeadsAndOnceItIsEmpty) {
    ScratchFolder scratch;
    const fs::path top = scratch.path() / "tree";
    const fs::path outside = scratch.path() / "outside";
    fs::create_directories(outside);
    const struct {
        const char* what;
        std::vector<std::string> paths; // a "/" at the end: a folder
        bool go;
    } cases[] = {
        // 250 files at 10 a folder lie two levels down; 20 at 4 too, in folders of the same names; 1000 at
        // 100 one level down, in folders of two digits.
        {"a tree run's files", {}, true},
        {"another tree's files, in folders the first one shares", {}, true},
        {"a tree of two-digit folders", {}, true},
        {"a run in the folder itself",
         {name_of(kRandomData, 3, 1, 11), name_of(kRandomData, 3, 3, 11)},
         true},
        {"a file of another name in a folder of a tree", {"1/0/notes.txt"}, false},
        {"an empty folder where a tree may have one", {"0/7/"}, false},
        {"a file of a tree in a folder its number does not lead to",
         {"2/1/" + fs::path(tree_file(kZeros, 250, 10, 202, 3)).filename().string()},
         false},
        {"a run in one folder inside a folder of a tree", {"2/0/" + name_of(kRandomData, 3, 1, 9)}, false},
        {"numbered folders no run leads to, one with a run in it",
         {"2024/", "000/", "000/" + name_of(kRandomData, 3, 2, 9), "7/8/9/"},
         false},
    };
    std::vector<std::string> going;
    for (int64_t number : {1, 2, 5, 10, 11, 12, 101, 102, 201})
        going.push_back(tree_file(kZeros, 250, 10, number, 3));
    for (int64_t number = 1; number <= 20; ++number)
        going.push_back(tree_file(kRandomData, 20, 4, number, 5));
    for (int64_t number = 1; number <= 150; ++number)
        going.push_back(tree_file(kGeneratorData, 1000, 100, number, 6));
    for (const auto& c : cases)
        for (const std::string& path : c.paths)
            if (c.go)
                going.push_back(path);
    for (const std::string& path : going) {
        fs::create_directories((top / path).parent_path());
        write_bytes(top / path, 3);
    }
    for (const auto& c : cases)
        if (!c.go)
            for (const std::string& path : c.paths) {
                fs::create_directories((top / path).parent_path());
                if (path.back() != '/')
                    write_bytes(top / path, 3);
            }
    // A link at a name the first tree's folders may have, to a folder that holds a file of its name.
    fs::create_directories(outside / "lure");
    write_bytes(outside / "lure" / fs::path(tree_file(kZeros, 250, 10, 301, 3)).filename(), 3);
    Links links;
    std::string why;
    const bool linked = links.make(outside / "lure", top / "3", true, why);
    EXPECT_TRUE(linked || !links_are_made()) << why;
    const std::set<std::string> before = paths_under(top);
    const auto outside_before = everything_under(outside);

    // What stays: everything but the run files that go and the folders that held nothing else
    // ("0/0" to "0/3", "00" and "01").
    std::set<std::string> staying = before;
    for (const std::string& path : going)
        staying.erase(path);
    for (const char* folder : {"0/0/", "0/1/", "0/2/", "0/3/", "00/", "01/"})
        staying.erase(folder);
    PlatformFileSystem files;
    for (const bool dry_run : {true, false}) {
        SCOPED_TRACE(dry_run ? "dry run" : "clean");
        CleanOptions options;
        options.dry_run = dry_run;
        std::set<std::string> named;
        options.each_file = [&](const std::u16string& path, uint64_t) {
            std::u16string shown = path;
            std::replace(shown.begin(), shown.end(), u'\\', u'/');
            named.insert(to_utf8(shown));
        };
        const CleanFacts facts = clean_folder(files, top.u16string(), options);
        EXPECT_TRUE(facts.complete()) << facts.error << facts.failure;
        EXPECT_EQ(named, std::set<std::string>(going.begin(), going.end()));
        EXPECT_EQ(facts.files, going.size());
        EXPECT_EQ(facts.folders, 6u);
        EXPECT_EQ(facts.run_count, 4u);
        // Each run by its files per folder, in the order of type and tag.
        std::set<std::pair<int64_t, uint64_t>> runs;
        for (const CleanedRun& run : facts.runs)
            runs.emplace(run.marks.per_folder, run.files);
        EXPECT_EQ(runs, (std::set<std::pair<int64_t, uint64_t>>{{100, 150}, {10, 9}, {4, 20}, {0, 2}}));
        EXPECT_TRUE(std::is_sorted(facts.runs.begin(), facts.runs.end(),
                                   [](const CleanedRun& a, const CleanedRun& b) {
                                       return std::tie(a.marks.fill, a.files_type, a.tag) <
                                              std::tie(b.marks.fill, b.files_type, b.tag);
                                   }))
            << "by fill mark, type and tag, as the check orders runs";
        EXPECT_EQ(facts.left.files, 3u) << "notes.txt, the misplaced file, the run in one folder";
        EXPECT_EQ(facts.left.run_names, 2u);
        EXPECT_EQ(facts.left.links, linked ? 1u : 0u);
        // At the top 0, 1, 2, 2024, 000 and 7; 0/7; 1/0; 2/0 and 2/1; and where a tree of 250 files
        // could have had folders, 7/8 and then 7/8/9, which none could.
        EXPECT_EQ(facts.left.folders, 12u);
        EXPECT_EQ(paths_under(top), dry_run ? before : staying);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& path : c.paths)
            EXPECT_EQ(fs::exists(top / path), !c.go) << path;
    }
    EXPECT_EQ(everything_under(outside), outside_before) << "the link's folder was never entered";
    if (linked) {
        EXPECT_TRUE(is_link(top / "3"));
    }
}

// The platform's file system with what clean did watched: how deep it opened folders, and a
// folder it is refused.
class WatchedFileSystem : public PlatformFileSystem {
public:
    std::u16string refused_folder; // open_subfolder of this name is denied
    int deepest = 0;               // levels below the cleaned folder opened

    FileStatus open_existing_folder(const std::u16string& path, Handle& folder) override {
        const FileStatus status = PlatformFileSystem::open_existing_folder(path, folder);
        if (status.ok())
            depth_[folder] = 0;
        return status;
    }
    FileStatus open_subfolder(Handle folder, const std::u16string& name, Handle& inner) override {
        if (name == refused_folder)
            return {FileStatus::Kind::denied, "refused by the test"};
        const FileStatus status = PlatformFileSystem::open_subfolder(folder, name, inner);
        if (status.ok()) {
            depth_[inner] = depth_[folder] + 1;
            deepest = std::max(deepest, depth_[inner]);
        }
        return status;
    }

private:
    std::map<Handle, int> depth_;
};

// Where clean must stop short: a folder of another file system at a tree's folder name, numbered
// folders deeper than any tree, a folder of a tree that cannot be opened. What went, what stayed,
// and whether it is said.
TEST(Clean, StopsAtAnotherFileSystemAtTheDeepestLevelAndAtAFolderItCannotOpen) {
    struct Case {
        const char* what;
        // Makes the folder's entries; says why the case cannot be made here, or nothing.
        std::function<std::string(const fs::path& top, const fs::path& outside)> make;
        const char* refused_folder; // open_subfolder of it is denied
        bool complete;
        std::string failure;
        std::vector<std::string> staying; // below the cleaned folder; empty: everything stays
        uint64_t folders_gone;
        bool mounts = false; // "005" is to be unmounted afterwards
        size_t batch_runs = kCleanBatchRuns;
    };
    // 3000 files at 1000 a folder: "000" to "002", numbers of 4 digits; "005" could hold 5001-6000.
    const auto tree_run = [](const fs::path& top, std::initializer_list<int64_t> numbers) {
        for (const int64_t number : numbers) {
            const fs::path file = top / tree_file(kZeros, 3000, 1000, number, 7);
            fs::create_directories(file.parent_path());
            write_bytes(file, 2);
        }
    };
    const std::string chain =
        "0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/";
    const Case cases[] = {
        {"a bind mount at a tree's folder name",
         [&](const fs::path& top, const fs::path& outside) -> std::string {
             tree_run(top, {1, 2});
#ifdef _WIN32
             (void)outside;
             return "no bind mounts on Windows";
#else
             fs::create_directories(top / "005");
             const fs::path source = outside / "source";
             fs::create_directories(source);
             write_bytes(source / fs::path(tree_file(kZeros, 3000, 1000, 5001, 7)).filename(), 2);
             if (geteuid() != 0)
                 return "mounting needs root";
             if (std::system(
                     ("mount --bind '" + source.string() + "' '" + (top / "005").string() + "'").c_str()) !=
                 0)
                 return "this machine does not let the test bind a folder";
             return "";
#endif
         },
         nullptr,
         true,
         "",
         {"005/", "005/" + fs::path(tree_file(kZeros, 3000, 1000, 5001, 7)).filename().string()},
         1,
         true},
        {"numbered folders deeper than any tree",
         [&](const fs::path& top, const fs::path&) -> std::string {
             fs::create_directories(top / chain);
             write_bytes(top / chain / name_of(kZeros, 3, 1, 7), 2);
             return "";
         },
         nullptr,
         true,
         "",
         {},
         0},
        {"a folder of a tree that cannot be opened",
         [&](const fs::path& top, const fs::path&) -> std::string {
             tree_run(top, {1, 2, 1001, 2001});
             return "";
         },
         "001",
         false,
         "001: refused by the test",
         {"001/", "001/" + fs::path(tree_file(kZeros, 3000, 1000, 1001, 7)).filename().string()},
         2},
        // Each walk after the first batch's comes to the folder again; it is counted once.
        {"a folder of a tree that cannot be opened, with three runs taken one at a time",
         [&](const fs::path& top, const fs::path&) -> std::string {
             tree_run(top, {1, 2, 1001, 2001});
             write_bytes(top / name_of(kZeros, 3, 1, 1), 1);
             write_bytes(top / name_of(kRandomData, 3, 1, 1), 1);
             return "";
         },
         "001",
         false,
         "001: refused by the test",
         {"001/", "001/" + fs::path(tree_file(kZeros, 3000, 1000, 1001, 7)).filename().string()},
         2,
         false,
         1},
    };
    std::string not_tested; // the cases that cannot be made here, and why
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const fs::path top = scratch.path() / "runs";
        const fs::path outside = scratch.path() / "outside";
        fs::create_directories(top);
        fs::create_directories(outside);
        if (const std::string why = c.make(top, outside); !why.empty()) {
            not_tested += std::string(not_tested.empty() ? "" : "; ") + c.what + ": " + why;
            continue;
        }
        const auto outside_before = everything_under(outside);
        const std::set<std::string> staying =
            c.staying.empty() ? paths_under(top) : std::set<std::string>(c.staying.begin(), c.staying.end());
        WatchedFileSystem files;
        files.refused_folder = c.refused_folder != nullptr ? from_utf8(c.refused_folder) : u"";
        CleanOptions options;
        options.batch_runs = c.batch_runs;
        const CleanFacts facts = clean_folder(files, top.u16string(), options);
        const std::set<std::string> after = paths_under(top);
        if (c.mounts) {
            EXPECT_EQ(std::system(("umount '" + (top / "005").string() + "'").c_str()), 0);
        }
        EXPECT_EQ(facts.complete(), c.complete);
        EXPECT_EQ(facts.error, "");
        EXPECT_EQ(facts.failure, c.failure);
        EXPECT_EQ(facts.failed_folders, c.complete ? 0u : 1u);
        EXPECT_EQ(facts.folders, c.folders_gone);
        EXPECT_EQ(after, staying);
        EXPECT_EQ(everything_under(outside), outside_before);
        EXPECT_LE(files.deepest, 31) << "no tree has more levels";
    }
    if (!not_tested.empty())
        GTEST_SKIP() << "not tested here: " << not_tested;
}

// Everything a row says, to compare rows whole.
auto row_fields(const CleanedRun& run) {
    return std::make_tuple(run.files_type, run.marks.shape.compress, run.marks.per_folder, run.marks.fill,
                           run.tag, run.width, run.files, run.partial, run.bytes, run.first, run.last,
                           run.failed);
}

// More runs than a batch takes: the batches take them in order, each once, with the folders they
// share, as one batch of all of them would.
TEST(Clean, ManyRunsGoBatchByBatchAsOneBatchTakesThem) {
    ScratchFolder scratch;
    const fs::path top = scratch.path() / "runs";
    // 30 runs in the folder itself (one cut short), three trees of 20 files at 4 a folder in the
    // same folders "0/0" to "1/0", a file of the user's in one of them, and one of 150 at 100.
    const auto make = [&] {
        fs::create_directories(top);
        for (uint32_t seed = 1; seed <= 30; ++seed)
            for (int32_t number = 1; number <= static_cast<int32_t>(seed % 3) + 1; ++number)
                write_bytes(top / name_of(kZeros, 3, number, seed, {}, seed % 7 == 0), seed);
        write_bytes(top / (name_of(kZeros, 3, 3, 1) + ".partial"), 1);
        for (const uint32_t seed : {40u, 41u, 42u})
            for (int64_t number = seed == 41 ? 5 : 1; number <= 20; ++number) {
                const fs::path file = top / tree_file(kRandomData, 20, 4, number, seed);
                fs::create_directories(file.parent_path());
                write_bytes(file, 4);
            }
        write_bytes(top / "0" / "3" / "notes.txt", 1);
        for (int64_t number = 1; number <= 150; ++number) {
            const fs::path file = top / tree_file(kGeneratorData, 1000, 100, number, 43);
            fs::create_directories(file.parent_path());
            write_bytes(file, 0);
        }
    };
    PlatformFileSystem files;
    struct Outcome {
        std::vector<decltype(row_fields(CleanedRun{}))> rows;
        uint64_t files, bytes, folders, left_files, left_folders;
        std::set<std::string> after;
        bool operator==(const Outcome&) const = default;
    };
    const auto clean = [&](size_t batch_runs, bool dry_run) {
        CleanOptions options;
        options.batch_runs = batch_runs;
        options.dry_run = dry_run;
        Outcome outcome;
        options.each_run = [&](const CleanedRun& run) { outcome.rows.push_back(row_fields(run)); };
        const CleanFacts facts = clean_folder(files, top.u16string(), options);
        EXPECT_TRUE(facts.complete()) << facts.error << facts.failure;
        EXPECT_TRUE(facts.runs.empty()) << "each_run took them";
        EXPECT_EQ(facts.run_count, outcome.rows.size());
        outcome.files = facts.files;
        outcome.bytes = facts.bytes;
        outcome.folders = facts.folders;
        outcome.left_files = facts.left.files;
        outcome.left_folders = facts.left.folders;
        outcome.after = paths_under(top);
        return outcome;
    };
    make();
    const Outcome dry = clean(kCleanBatchRuns, true);
    const Outcome whole = clean(kCleanBatchRuns, false);
    ASSERT_EQ(whole.rows.size(), 34u);
    EXPECT_TRUE(std::is_sorted(whole.rows.begin(), whole.rows.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<3>(a), std::get<0>(a), std::get<4>(a), std::get<5>(a)) <
               std::tie(std::get<3>(b), std::get<0>(b), std::get<4>(b), std::get<5>(b));
    })) << "by fill mark, type, tag and width, as the check orders runs";
    EXPECT_EQ(whole.folders, 7u) << "0/0 to 0/2, 1/0 and 1, 00 and 01";
    EXPECT_EQ(whole.after, (std::set<std::string>{"0/", "0/3/", "0/3/notes.txt"}));
    EXPECT_EQ(dry.rows, whole.rows);
    EXPECT_EQ(dry.folders, whole.folders);
    for (const size_t batch_runs : {1, 3, 7, 33}) {
        SCOPED_TRACE("batches of " + std::to_string(batch_runs));
        fs::remove_all(top);
        make();
        Outcome outcome = clean(batch_runs, true);
        EXPECT_TRUE(outcome == dry) << "dry run";
        EXPECT_TRUE(clean(batch_runs, false) == whole);
    }
}

// More entries than one reading of a folder returns, removed while the folder is listed: every
// one goes, none is counted twice.
TEST(Clean, AFolderOfManyFilesGoesWhole) {
    ScratchFolder scratch;
    constexpr int32_t kCount = 2000;
    for (int32_t number = 1; number <= kCount; ++number)
        write_bytes(scratch.path() / name_of(kGeneratorData, kCount, number, 21), 0);
    for (int32_t n = 0; n < 100; ++n)
        write_bytes(scratch.path() / ("other" + std::to_string(n)), 0);
    PlatformFileSystem files;
    uint64_t named = 0;
    CleanOptions options;
    options.each_file = [&](const std::u16string&, uint64_t) { ++named; };
    const CleanFacts facts = clean_folder(files, scratch.text(), options);
    EXPECT_TRUE(facts.complete()) << facts.error;
    EXPECT_EQ(facts.files, static_cast<uint64_t>(kCount));
    EXPECT_EQ(named, static_cast<uint64_t>(kCount));
    EXPECT_EQ(facts.left.files, 100u);
    ASSERT_EQ(facts.runs.size(), 1u);
    EXPECT_EQ(facts.runs[0].first, 1);
    EXPECT_EQ(facts.runs[0].last, kCount);
    EXPECT_EQ(files_in(scratch.path()).size(), 100u);
}

// A file the system will not remove stays, is counted, and makes the clean incomplete; the rest
// still goes.
class RefusingFileSystem : public PlatformFileSystem {
public:
    std::u16string refused;
    FileStatus remove_sized(Handle folder, const std::u16string& name, uint64_t& size) override {
        if (name == refused)
            return {FileStatus::Kind::denied, "refused by the test"};
        return PlatformFileSystem::remove_sized(folder, name, size);
    }
};

TEST(Clean, AFileThatWillNotGoIsCountedOnce) {
    ScratchFolder scratch;
    for (int32_t number = 1; number <= 3; ++number)
        write_bytes(scratch.path() / name_of(kZeros, 3, number, 4), 8);
    RefusingFileSystem files;
    files.refused = from_utf8(name_of(kZeros, 3, 2, 4));
    const CleanFacts facts = clean_folder(files, scratch.text(), {});
    EXPECT_FALSE(facts.complete());
    EXPECT_EQ(facts.error, "");
    EXPECT_EQ(facts.failure, name_of(kZeros, 3, 2, 4) + ": refused by the test");
    EXPECT_EQ(facts.failed, 1u);
    EXPECT_EQ(facts.files, 2u);
    EXPECT_EQ(facts.bytes, 16u);
    ASSERT_EQ(facts.runs.size(), 1u);
    EXPECT_EQ(facts.runs[0].failed, 1u);
    EXPECT_EQ(files_in(scratch.path()).size(), 1u);
    EXPECT_TRUE(fs::exists(scratch.path() / name_of(kZeros, 3, 2, 4)));
}

TEST(Clean, AFolderThatCannotBeReadOrACancelTakesNothing) {
    ScratchFolder scratch;
    write_bytes(scratch.path() / "plain", 1);
    write_bytes(scratch.path() / name_of(kZeros, 3, 1, 4), 8);
    PlatformFileSystem files;
    for (const fs::path& bad : {scratch.path() / "absent", scratch.path() / "plain"}) {
        SCOPED_TRACE(bad.string());
        const CleanFacts facts = clean_folder(files, bad.u16string(), {});
        EXPECT_NE(facts.error, "");
        EXPECT_TRUE(facts.unreadable());
        EXPECT_FALSE(facts.complete());
    }
    EXPECT_FALSE(fs::exists(scratch.path() / "absent")) << "nothing is made";

    const std::atomic<bool> cancel{true};
    CleanOptions options;
    options.cancel = &cancel;
    const CleanFacts cancelled = clean_folder(files, scratch.text(), options);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.complete());
    EXPECT_EQ(cancelled.files, 0u);
    EXPECT_EQ(files_in(scratch.path()).size(), 2u);
}

} // namespace
