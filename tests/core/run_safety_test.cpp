// What a run promises when someone works against it: nothing outside its folder is touched (not
// through a swapped folder, not through a hard link), a refusal leaves the row before it, and a
// cancel's cut file is never lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/base/text.h"
#include "core/lang/catalogue.h"
#include "core/lang/text_ids.h"
#include "core/names/names.h"
#include "core/run/run.h"
#include "tests/core/run_fixtures.h"
#include "tests/core/shared_state.h"

namespace {

// Fixed seeds, so every run here yields the same tag in its file names and the helpers below can
// predict those names.
constexpr RunSeeds kSeeds{77, 0xBEEF};
// The tag in every run file name of these tests; file() builds expected paths with it, so a run
// that should match them must use kSeeds.
const std::u16string kTag = run_tag(kGeneratorData, kSeeds);
// Bytes put in files outside a run's folder; reading them back unchanged shows that the run wrote
// nothing there.
const std::vector<uint8_t> kPrecious{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};

// The platform's file system with a hook that sees every file made, from any job.
class WatchedFileSystem : public PlatformFileSystem {
public:
    // Called with the running count of files made so far, 1 for the first, across all jobs; a test
    // uses it to act at the n-th creation whichever job makes it.
    std::function<void(int made)> on_create;

    // Both creation calls pass through seen(), so the count holds whichever of the two the run
    // uses.
    FileStatus create_file(Handle folder, const std::u16string& name, Handle& file) override {
        return seen(PlatformFileSystem::create_file(folder, name, file));
    }
    FileStatus create_new_file(Handle folder, const std::u16string& name, Handle& file) override {
        return seen(PlatformFileSystem::create_new_file(folder, name, file));
    }

private:
    // Only a successful creation is counted; a failed one passes its status back untouched. The
    // lock gives each creation its own number and runs the hook for one job at a time, so another
    // job's creation cannot return to the run until the hook is done.
    FileStatus seen(FileStatus status) {
        if (status.ok() && on_create) {
            std::lock_guard lock(mutex_);
            // The pre-increment makes the first file made 1, which is the number the swap test
            // waits for, 100.
            on_create(++made_);
        }
        return status;
    }
    std::mutex mutex_;
    int made_ = 0;
};

// The platform's file system on which the writes of one file take a while.
class SlowFileSystem : public PlatformFileSystem {
public:
    // slow_name_ is compared with the name given to create_new_file, so it must be a bare file
    // name, as file_name() returns it, not a path.
    explicit SlowFileSystem(std::u16string slow_name) : slow_name_(std::move(slow_name)) {}

    // Remembers the handle only when a file of the slow name is made with create_new_file; a file
    // made with create_file is never slowed.
    FileStatus create_new_file(Handle folder, const std::u16string& name, Handle& file) override {
        FileStatus status = PlatformFileSystem::create_new_file(folder, name, file);
        if (status.ok() && name == slow_name_)
            slow_ = file;
        return status;
    }
    // Each write to the remembered file sleeps 100 ms before it goes through, so that file stays
    // unfinished while other jobs move on to later files.
    FileStatus write(Handle file, const uint8_t* data, size_t size) override {
        if (file == slow_)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return PlatformFileSystem::write(file, data, size);
    }
    // Forgetting the handle on close keeps a later file that is given the same handle value from
    // being slowed.
    FileStatus close(Handle file) override {
        if (file == slow_)
            slow_ = kNoHandle;
        return PlatformFileSystem::close(file);
    }

private:
    const std::u16string slow_name_;
    // Atomic because the thread that makes the file sets it while other jobs' threads read it in
    // write() and close().
    std::atomic<Handle> slow_{kNoHandle};
};

// Unpacks the catalogue so that text() gives the messages compared below. It clears run_cancel
// before and after each test, so a test that cancels leaves no cancel for the next.
class RunSafety : public SharedState {
protected:
    void SetUp() override {
        SharedState::SetUp();
        // A failed assertion in SetUp keeps the test body from running, so no test compares
        // messages against an empty catalogue.
        ASSERT_TRUE(unpack_catalogue());
        run_cancel = false;
    }
    void TearDown() override {
        run_cancel = false;
        SharedState::TearDown();
    }

    // Settings for a run of count files of size_kb KB each in folder, with view as owner so that
    // the run's questions, reports and errors land in it; every other field keeps its default.
    GenerationSettings settings(const std::filesystem::path& folder, int32_t count, int32_t size_kb,
                                RunView& view) {
        GenerationSettings s;
        s.files_c = count;
        s.files_size = size_kb;
        s.Folder = folder.u16string();
        s.owner = &view;
        return s;
    }
    // Path of run file `number` of a run of `count` files in folder, for data type 0 with kTag.
    // The count is passed because it fixes the width of the number in the name.
    static std::filesystem::path file(const std::filesystem::path& folder, int32_t count, int32_t number) {
        return folder / std::filesystem::path(file_name(0, count, number, kTag));
    }
    // The event a RecordingView logs for an error: "error Attention: ", the message, CR LF, then
    // the path. Tests compare whole events or count them against it.
    static std::u16string error(TextId message, const std::filesystem::path& detail) {
        return u"error Attention: " + text(message) + u"\r\n" + detail.u16string();
    }

    // A scratch folder for the tests that need one; most tests below make their own folder per
    // case.
    ScratchFolder scratch;
};

// Bare names of every entry directly in folder, of any kind, sorted. The tests compare the result
// in order with names built for numbers 1 up, which works because names of one run have numbers of
// the same width.
std::vector<std::filesystem::path> names_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Ways to put something else at the folder's path while a run writes into it. Each returns false
// where this system cannot do it.
struct Swap {
    // Shown through SCOPED_TRACE, so a failure says which swap it came from.
    const char* what;
    // Puts something else at the folder's path; `other` is the folder outside the run that a
    // redirected write would reach. It returns false when a step fails.
    std::function<bool(const std::filesystem::path& folder, const std::filesystem::path& other)> swap;
};

#ifdef _WIN32
// Windows offers only renames and new folders here; no link is made.
const Swap kSwaps[] = {
    {"the folder renamed and a new one made at its name",
     [](const std::filesystem::path& folder, const std::filesystem::path&) {
         // The && stops at the first failed step. A rename refused because the run holds the
         // folder open makes nothing, and the test then expects a finished run.
         return MoveFileW(folder.c_str(), (folder.wstring() + L".old").c_str()) &&
                CreateDirectoryW(folder.c_str(), nullptr);
     }},
    {"the folder's parent renamed and new ones made at their names",
     [](const std::filesystem::path& folder, const std::filesystem::path&) {
         // Renaming the parent moves the folder with it, so both levels are made anew for the
         // folder's path to name an empty folder again.
         const std::filesystem::path parent = folder.parent_path();
         return MoveFileW(parent.c_str(), (parent.wstring() + L".old").c_str()) &&
                CreateDirectoryW(parent.c_str(), nullptr) && CreateDirectoryW(folder.c_str(), nullptr);
     }},
};
#else
// On other systems a link can point the folder's path, or its parent's, at the other folder.
const Swap kSwaps[] = {
    {"the folder renamed and a link to the other folder put at its name",
     [](const std::filesystem::path& folder, const std::filesystem::path& other) {
         // After the rename the path resolves through the link into `other`, so a run that opened
         // files by path would write there.
         return ::rename(folder.c_str(), (folder.string() + ".old").c_str()) == 0 &&
                ::symlink(other.c_str(), folder.c_str()) == 0;
     }},
    {"the folder exchanged with a link to the other folder in one step",
     [](const std::filesystem::path& folder, const std::filesystem::path& other) {
         // The link is made beside the folder first, so the exchange can swap the two names at
         // once.
         const std::string link = folder.string() + ".link";
         // RENAME_EXCHANGE swaps the names in one step: the folder's path becomes the link, the
         // real folder moves to ".link", and the path never goes missing.
         return ::symlink(other.c_str(), link.c_str()) == 0 &&
                ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
     }},
    {"the folder's parent replaced by a link to the other folder's parent",
     [](const std::filesystem::path& folder, const std::filesystem::path& other) {
         // Parent here is place/outer and the other parent is place/elsewhere.
         const std::filesystem::path parent = folder.parent_path();
         // Makes elsewhere/out, so that once outer links to elsewhere the folder's path outer/out
         // resolves to a real folder outside the run. That folder must stay empty.
         std::filesystem::create_directory(other.parent_path() / "out");
         return ::rename(parent.c_str(), (parent.string() + ".old").c_str()) == 0 &&
                ::symlink(other.parent_path().c_str(), parent.c_str()) == 0;
     }},
    {"the folder renamed and a new, empty one made at its name",
     [](const std::filesystem::path& folder, const std::filesystem::path&) {
         // With no link at all, the run must still see that its path no longer names the folder it
         // opened.
         return ::rename(folder.c_str(), (folder.string() + ".old").c_str()) == 0 &&
                ::mkdir(folder.c_str(), 0777) == 0;
     }},
};
#endif

TEST_F(RunSafety, AFolderSwappedDuringARunWithJobsStopsItAndNothingGoesElsewhere) {
    // 2000 files, so the swap at the 100th creation comes early and file 1500, whose name stands
    // in the other folder, is still ahead of every job.
    constexpr int32_t kCount = 2000;
    for (const Swap& swap : kSwaps) {
        SCOPED_TRACE(swap.what);
        // A new place for each swap, since a swap renames what the one before built.
        ScratchFolder place;
        // The folder and the other one each in a folder of their own, so that also a level above
        // the folder can be swapped.
        const std::filesystem::path out = place.path() / "outer" / "out";
        const std::filesystem::path other = place.path() / "elsewhere" / "other";
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(other);
        // A file of the other folder with a name the run writes later.
        std::ofstream(file(other, kCount, 1500), std::ios::binary)
            .write(reinterpret_cast<const char*>(kPrecious.data()),
                   static_cast<std::streamsize>(kPrecious.size()));

        // Counts creations from all four jobs, so the swap comes at the 100th file made whichever
        // job makes it.
        WatchedFileSystem fs;
        bool swapped = false;
        // The swap runs inside seen()'s lock, so no other job's creation returns to the run while
        // it is under way.
        fs.on_create = [&](int made) {
            if (made == 100)
                swapped = swap.swap(out, other);
        };
        RecordingView view;
        // Yes to any overwrite question: should the run reach the other folder's file 1500,
        // nothing but the folder check would stop it writing there.
        view.overwrite_answer = true;
        RunOptions options;
        options.jobs = 4;
        GenerationSettings s = settings(out, kCount, 1, view);
        // Four jobs make files at once, so the swap lands while several files are in progress.
        const Ended result = generation_run(s, fs, kSeeds, options);
        // Without a swap there is nothing to detect. On Windows that is expected and the run must
        // simply finish; elsewhere every swap must succeed.
        if (!swapped) {
#ifdef _WIN32
            // A folder the run holds open cannot be renamed on Windows: nothing to redirect.
            std::printf("[   NOTE   ] %s: refused while the run holds the folder\n", swap.what);
            EXPECT_EQ(result, Ended::done);
            EXPECT_EQ(files_in(out).size(), static_cast<size_t>(kCount));
            continue;
#else
            FAIL() << "the swap could not be made";
#endif
        }
        // The run fails with exactly one error, folder_moved, naming the folder as given, and
        // reveals nothing.
        EXPECT_EQ(result, Ended::failed);
        EXPECT_EQ(view.count(u"error "), 1);
        EXPECT_EQ(view.count(error(kTextFolderMoved, out)), 1) << "the error names the folder";
        ASSERT_EQ(view.errors().size(), 1u);
        EXPECT_EQ(view.errors()[0].kind, RunError::Kind::folder_moved);
        EXPECT_EQ(view.errors()[0].path, out.u16string());
        EXPECT_EQ(view.count(u"reveal"), 0);
        std::vector<std::filesystem::path> elsewhere;
        // Collects every non-folder under elsewhere, at any depth, including in the elsewhere/out
        // made by the parent swap. The precious file must be the only one.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(place.path() / "elsewhere"))
            if (!entry.is_directory())
                elsewhere.push_back(entry.path());
        EXPECT_EQ(elsewhere, std::vector<std::filesystem::path>{file(other, kCount, 1500)})
            << "nothing made in the other folders";
        EXPECT_EQ(read_file(file(other, kCount, 1500)), kPrecious) << "nothing overwritten there";
    }
}

// Something outside the folder that shares its data with a run file's name: overwriting the name
// gives it a new file, and the other name keeps its bytes.
TEST_F(RunSafety, OverwritingAHardLinkLeavesTheOtherNamesBytes) {
    // The same check with buffered and direct writes and with three jobs, since each may open and
    // replace files another way.
    const struct {
        const char* what;
        bool direct;
        int32_t jobs;
    } cases[] = {{"buffered", false, 1}, {"direct", true, 1}, {"buffered, 3 jobs", false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place;
        const std::filesystem::path out = place.path() / "out";
        std::filesystem::create_directory(out);
        // The victim lies outside out; the hard link gives file 2 of a 3-file run the same data as
        // the victim.
        const std::filesystem::path victim = place.path() / "victim";
        std::ofstream(victim, std::ios::binary)
            .write(reinterpret_cast<const char*>(kPrecious.data()),
                   static_cast<std::streamsize>(kPrecious.size()));
        std::error_code linked;
        std::filesystem::create_hard_link(victim, file(out, 3, 2), linked);
        // GTEST_SKIP returns from the whole test, so a file system without hard links skips the
        // remaining cases as well.
        if (linked) {
            GTEST_SKIP() << "no hard links here: " << linked.message();
        }
        PlatformFileSystem fs;
        RecordingView view;
        view.overwrite_answer = true;
        RunOptions options;
        options.direct = c.direct;
        options.jobs = c.jobs;
        // Three files of 8 KB; the run must end done.
        ASSERT_EQ(generation_run(settings(out, 3, 8, view), fs, kSeeds, options), Ended::done);
        // The link's name looks like an existing regular file, so the run asks once, and the Yes
        // answer lets it overwrite.
        EXPECT_EQ(view.count(u"ask "), 1);
        // Unchanged bytes and a link count back at 1 show that the name in out now refers to a new
        // file, not to the shared data.
        EXPECT_EQ(read_file(victim), kPrecious) << "the other name keeps its bytes";
        EXPECT_EQ(std::filesystem::hard_link_count(victim), 1u);
        // Every file, the overwritten one too, holds 8 KB: 8 × 1024 = 8192 bytes.
        for (int32_t n = 1; n <= 3; ++n)
            EXPECT_EQ(std::filesystem::file_size(file(out, 3, n)), 8192u);
    }
}

// What stands at file 5 of a run with several jobs: the run keeps exactly files 1 to 4, as one job
// would, and nothing after them.
struct Obstacle {
    // Shown through SCOPED_TRACE together with the number of jobs.
    const char* what;
    TextId reason;            // the error's text; kTextAttention: no error (a declined question)
    FileStatus::Kind refusal; // the error's reason: what has the name
    // Makes the obstacle at the given path; returns false when it cannot.
    std::function<bool(const std::filesystem::path& at)> make;
};

// Pipes and links are made only where the system has them; Windows gets the folder and the
// declined file.
const Obstacle kObstacles[] = {
    {"a folder", kTextRefusedFolder, FileStatus::Kind::folder,
     [](const std::filesystem::path& at) { return std::filesystem::create_directory(at); }},
    {"a regular file, the overwrite declined", kTextAttention, FileStatus::Kind::ok,
     [](const std::filesystem::path& at) {
         // The file holds "old". The view answers No, so the run ends declined with no error.
         std::ofstream(at, std::ios::binary) << "old";
         return true;
     }},
#ifndef _WIN32
    {"a pipe", kTextRefusedPipe, FileStatus::Kind::pipe,
     [](const std::filesystem::path& at) { return ::mkfifo(at.c_str(), 0666) == 0; }},
    {"a link", kTextRefusedLink, FileStatus::Kind::link,
     [](const std::filesystem::path& at) { return ::symlink("elsewhere", at.c_str()) == 0; }},
#endif
};

TEST_F(RunSafety, ARefusalKeepsTheUnbrokenRowBeforeItWithAnyNumberOfJobs) {
    // 60 files of 512 KB: enough files that jobs reach well past file 5 before the run stops.
    constexpr int32_t kCount = 60;
    for (const Obstacle& obstacle : kObstacles) {
        // One job, and enough jobs that several files are in progress when file 5 is met.
        for (const int32_t jobs : {1, 4, 8}) {
            SCOPED_TRACE(std::string(obstacle.what) + ", jobs " + std::to_string(jobs));
            ScratchFolder folder;
            const std::filesystem::path at = file(folder.path(), kCount, 5);
            ASSERT_TRUE(obstacle.make(at));
            // Remembered without following links, so a link stays a link in the comparison at the
            // end.
            const auto kind = std::filesystem::symlink_status(at).type();
            // File 4 is still being written when another job comes to file 5.
            SlowFileSystem fs(file_name(0, kCount, 4, kTag));
            RecordingView view;
            // No to any overwrite question: the regular file at 5 declines the run instead of
            // being rewritten.
            view.overwrite_answer = false;
            RunOptions options;
            options.jobs = jobs;
            RunOutcome outcome;
            // Declined for the regular file, failed for a folder, pipe or link.
            EXPECT_EQ(
                generation_run(settings(folder.path(), kCount, 512, view), fs, kSeeds, options, &outcome),
                obstacle.reason == kTextAttention ? Ended::declined : Ended::failed);
            // The expected folder: files 1 to 4 and the obstacle's name at 5. Any later file a job
            // had begun must be gone.
            std::vector<std::filesystem::path> expected;
            for (int32_t n = 1; n <= 5; ++n)
                expected.push_back(file(folder.path(), kCount, n).filename());
            EXPECT_EQ(names_in(folder.path()), expected) << "files 1 to 4, and what stands at 5";
            // Each kept file is whole: 512 × 1024 = 524288 bytes.
            for (int32_t n = 1; n <= 4; ++n)
                EXPECT_EQ(std::filesystem::file_size(file(folder.path(), kCount, n)), 512u * 1024);
            EXPECT_EQ(std::filesystem::symlink_status(at).type(), kind) << "what stands at 5 stays";
            // The outcome counts the four files and names file 4 as the last, as a run with one
            // job would.
            EXPECT_EQ(outcome.files_written, 4);
            EXPECT_EQ(outcome.last, 4);
            // A regular file draws one question; a folder, pipe or link draws none.
            EXPECT_EQ(view.count(u"ask "), obstacle.reason == kTextAttention ? 1 : 0)
                << "one question at most";
            if (obstacle.reason == kTextAttention) {
                EXPECT_EQ(view.count(u"error "), 0);
            } else {
                // The error is the last thing the view logs, and it names the obstacle's path.
                EXPECT_EQ(view.events().back(), error(obstacle.reason, at));
                ASSERT_EQ(view.errors().size(), 1u);
                // file_not_created, with a reason that tells what has the name.
                EXPECT_EQ(view.errors()[0].kind, RunError::Kind::file_not_created);
                EXPECT_EQ(view.errors()[0].reason, obstacle.refusal);
                EXPECT_EQ(view.errors()[0].path, at.u16string());
            }
        }
    }
}

// A run that writes a file whole removes the cut copy a cancelled run left under the name with the
// ending; only a regular file: a link or a folder with that name stays as it is.
TEST_F(RunSafety, ARunOverACancelledOneRemovesTheOutdatedCutFile) {
    const struct {
        const char* what;
        // Makes something at the cut file's name, with target a place outside out a link may point
        // to. Null means a real cancelled run leaves the cut file.
        std::function<bool(const std::filesystem::path& partial, const std::filesystem::path& target)> make;
        // Whether the later, complete run must remove what stands at the cut file's name.
        bool removed;
    } cases[] = {
        {"the cut file a cancelled run left", nullptr, true},
        {"a folder with the cut file's name",
         [](const std::filesystem::path& partial, const std::filesystem::path&) {
             return std::filesystem::create_directory(partial);
         },
         false},
#ifndef _WIN32
        {"a link with the cut file's name",
         [](const std::filesystem::path& partial, const std::filesystem::path& target) {
             // The target holds the precious bytes, and the link at the cut file's name points to
             // it; the run must neither remove the link nor touch the target.
             std::ofstream(target, std::ios::binary)
                 .write(reinterpret_cast<const char*>(kPrecious.data()),
                        static_cast<std::streamsize>(kPrecious.size()));
             return ::symlink(target.c_str(), partial.c_str()) == 0;
         },
         false},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place;
        const std::filesystem::path out = place.path() / "out";
        std::filesystem::create_directory(out);
        // The cut file's name: file 2 of a 3-file run with kPartialSuffix appended.
        const std::filesystem::path partial = file(out, 3, 2).u16string() + std::u16string(kPartialSuffix);
        const std::filesystem::path target = place.path() / "target";
        if (c.make) {
            ASSERT_TRUE(c.make(partial, target));
        } else {
            // A run cancelled during its second file.
            HookedFileSystem cancelling;
            // Sets the cancel during file 2's write and lets every write go on with a default
            // status, so file 2 is cut short.
            cancelling.on_write = [](int file_number, uint64_t) {
                if (file_number == 2)
                    run_cancel = true;
                return FileStatus{};
            };
            RecordingView cancelled;
            // A cancelled run ends done, not failed, and leaves file 2's bytes under the name with
            // the ending.
            ASSERT_EQ(generation_run(settings(out, 3, 1024, cancelled), cancelling, kSeeds), Ended::done);
            ASSERT_TRUE(std::filesystem::is_regular_file(partial));
            // Cleared before the second run, which would otherwise stop at once.
            run_cancel = false;
        }
        // The kind is taken without following links, so a link is compared as a link.
        const auto kind = std::filesystem::symlink_status(partial).type();

        PlatformFileSystem fs;
        RecordingView view;
        view.overwrite_answer = true;
        // A complete run over the same folder answers Yes to overwriting file 1 and writes all
        // three files in full.
        ASSERT_EQ(generation_run(settings(out, 3, 1024, view), fs, kSeeds), Ended::done);
        for (int32_t n = 1; n <= 3; ++n)
            EXPECT_EQ(std::filesystem::file_size(file(out, 3, n)), 1024u * 1024);
        if (c.removed) {
            // symlink_status also sees a link that points nowhere, so nothing of any kind may
            // remain at the name.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(partial)));
        } else {
            EXPECT_EQ(std::filesystem::symlink_status(partial).type(), kind) << "it stays as it was";
            std::error_code ignored;
            // The folder case has no target; the error_code form of exists() keeps the check from
            // throwing.
            if (std::filesystem::exists(target, ignored)) {
                EXPECT_EQ(read_file(target), kPrecious);
            }
        }
    }
}

// A folder whose files' names reach the longest path there may be: a cancel still gives the cut
// file its ending, since the ending is counted; where the name with the ending is taken by a
// folder, the cut file keeps its own name, and the user hears so.
TEST_F(RunSafety, ACancelNeverLosesTheCutFile) {
    PlatformFileSystem fs;
    // The deepest folder of names the platform takes whose run files, with the ending, have the
    // longest path accepted.
    const auto longest_folder = [&](const std::u16string& base, int32_t count) {
        std::u16string folder = base;
        // The name of the last file, whose number is the run's count, with a 16-digit tag of
        // zeros; tags have 16 digits, so this is as long as a real name.
        const std::u16string name = file_name(0, count, count, std::u16string(16, u'0'));
        // Room for the folder: the longest path less the ending, the name and 1 for the separator
        // before the name.
        const size_t room = fs.max_path_length() - kPartialSuffix.size() - name.size() - 1;
        // Each level adds a separator and at most 200 'p's, keeping every level short enough to be
        // a name. left holds back one for the separator, so where lengths add, the folder ends at
        // room exactly; for room 1000 and a folder of 900, one level of 99 'p's makes 1000.
        while (fs.path_length(folder) < room) {
            const size_t left = room - fs.path_length(folder) - 1;
            folder += fs.separator() + std::u16string(std::min<size_t>(left, 200), u'p');
        }
        return folder;
    };
    {
        // Three files, matching the count longest_folder was given, since the count sets the
        // name's length.
        GenerationSettings s;
        s.files_c = 3;
        s.Folder = longest_folder(scratch.text(), 3);
        // settings_problem checks the settings without making anything; the longest folder must
        // pass.
        EXPECT_FALSE(settings_problem(s, fs).has_value()) << "the longest path is accepted";
        // One character more must be refused. The error carries the longest accepted path less the
        // ending, and the folder text as given.
        s.Folder += u"q";
        const std::optional<RunError> refused = settings_problem(s, fs);
        ASSERT_TRUE(refused.has_value()) << "one more is refused";
        EXPECT_EQ(refused->kind, RunError::Kind::path_too_long);
        EXPECT_EQ(refused->number, static_cast<int64_t>(fs.max_path_length() - kPartialSuffix.size()));
        EXPECT_EQ(refused->path, s.Folder);
    }
    const struct {
        const char* what;
        bool ending_taken;
    } cases[] = {{"the longest path", false}, {"a folder has the name with the ending", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new base per case, since each case builds its deep folder and its files there.
        ScratchFolder base;
        RecordingView view;
        GenerationSettings s = settings(std::filesystem::path(longest_folder(base.text(), 3)), 3, 1024, view);
        const std::filesystem::path folder(s.Folder);
        // The deep folder is made here, before the run, so the folder at the ending's name can be
        // put beside file 2.
        std::filesystem::create_directories(folder);
        const std::filesystem::path second = file(folder, 3, 2);
        const std::filesystem::path partial = second.u16string() + std::u16string(kPartialSuffix);
        if (c.ending_taken)
            std::filesystem::create_directory(partial);
        HookedFileSystem cancelling;
        // Cancels during file 2's write with every write let through, so file 2 is cut after at
        // least one write.
        cancelling.on_write = [](int file_number, uint64_t) {
            if (file_number == 2)
                run_cancel = true;
            return FileStatus{};
        };
        RunOutcome outcome;
        // Default options; the outcome gives the bytes the run counts.
        ASSERT_EQ(generation_run(s, cancelling, kSeeds, {}, &outcome), Ended::done);
        run_cancel = false;
        // The cut file sits at the name with the ending unless a folder has that name; then it
        // sits at file 2's own name.
        const std::filesystem::path cut = c.ending_taken ? second : partial;
        ASSERT_TRUE(std::filesystem::is_regular_file(cut));
        // The cut file is neither empty nor whole: 0 < size < 1024 × 1024.
        const uint64_t cut_bytes = std::filesystem::file_size(cut);
        EXPECT_GT(cut_bytes, 0u);
        EXPECT_LT(cut_bytes, 1024u * 1024);
        // Bytes written are file 1's full 1 MiB plus the cut file's bytes, so the cut bytes are
        // counted, not dropped.
        EXPECT_EQ(outcome.bytes_written, 1024u * 1024 + cut_bytes) << "the cut bytes are counted";
        EXPECT_EQ(view.count(u"error "), c.ending_taken ? 1 : 0);
        if (c.ending_taken) {
            EXPECT_EQ(view.count(error(kTextCutFileKeptName, second)), 1) << "the user hears of it";
            ASSERT_EQ(view.errors().size(), 1u);
            EXPECT_EQ(view.errors()[0].kind, RunError::Kind::cut_file_kept_name);
            EXPECT_EQ(view.errors()[0].path, second.u16string());
        }
        // Explorer is shown the cut file wherever it ended up.
        EXPECT_EQ(view.events().back(), u"reveal " + cut.u16string());
    }
}

// What stands in place of a folder of a run's tree refuses that folder's files: the files before
// them stay, and the user hears what has the folder's name and which folder it is.
TEST_F(RunSafety, WhatStandsInPlaceOfATreeFolderIsNamedWithTheFolder) {
    // Each case puts a kind of entry at the name of tree folder 1, with the message and kind the
    // error must carry.
    const struct {
        const char* what;
        TextId reason;
        FileStatus::Kind found; // what has the folder's name, as the error tells it
        std::function<bool(const std::filesystem::path& at)> make;
    } cases[] = {
        {"a file", kTextFolderRefusedFile, FileStatus::Kind::file,
         [](const std::filesystem::path& at) {
             // A regular file holding "old" where a folder belongs.
             std::ofstream(at, std::ios::binary) << "old";
             return true;
         }},
#ifndef _WIN32
        {"a link", kTextFolderRefusedLink, FileStatus::Kind::link,
         [](const std::filesystem::path& at) { return ::symlink("elsewhere", at.c_str()) == 0; }},
        {"a pipe", kTextFolderRefusedPipe, FileStatus::Kind::pipe,
         [](const std::filesystem::path& at) { return ::mkfifo(at.c_str(), 0666) == 0; }},
#endif
    };
    // 30 files at 10 a folder: folders 0, 1 and 2, and something else has the name of folder 1.
    for (const auto& c : cases) {
        // With one job nothing follows the refusal; with three, other jobs may already be at
        // folder 2.
        for (const int32_t jobs : {1, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", jobs " + std::to_string(jobs));
            ScratchFolder folder;
            // Folder 1, the second folder of the tree: files 11 to 20 would go there.
            const std::filesystem::path at = folder.path() / "1";
            ASSERT_TRUE(c.make(at));
            // Remembered without following links, so a link is compared as a link.
            const auto kind = std::filesystem::symlink_status(at).type();
            PlatformFileSystem fs;
            RecordingView view;
            RunOptions options;
            options.jobs = jobs;
            // Ten files a folder: files 1 to 10 in folder 0, 11 to 20 in folder 1, 21 to 30 in
            // folder 2.
            options.per_folder = 10;
            RunOutcome outcome;
            // 30 files of 1 KB; the run fails at folder 1.
            EXPECT_EQ(generation_run(settings(folder.path(), 30, 1, view), fs, kSeeds, options, &outcome),
                      Ended::failed);
            EXPECT_EQ(view.count(u"error "), 1);
            // Exactly one error, and its path is folder 1 itself, not a file inside it.
            EXPECT_EQ(view.count(error(c.reason, at)), 1) << "the folder, not a file in it";
            ASSERT_EQ(view.errors().size(), 1u);
            EXPECT_EQ(view.errors()[0].kind, RunError::Kind::tree_folder_refused);
            EXPECT_EQ(view.errors()[0].found, c.found);
            EXPECT_EQ(view.errors()[0].path, at.u16string());
            // Folder 0's ten files are written and file 10 is the last, as with one job.
            EXPECT_EQ(outcome.files_written, 10);
            EXPECT_EQ(outcome.last, 10);
            EXPECT_EQ(std::filesystem::symlink_status(at).type(), kind) << "what has the name stays";
            // With one job nothing comes after the refusal; other jobs may have made folder 2 by
            // then, and its files went.
            if (jobs == 1)
                EXPECT_FALSE(std::filesystem::exists(folder.path() / "2"));
            else
                EXPECT_TRUE(!std::filesystem::exists(folder.path() / "2") ||
                            files_in(folder.path() / "2").empty());
        }
    }
}

// A folder name no file system takes is refused before any level is made.
TEST_F(RunSafety, AnOverlongFolderNameIsRefusedBeforeAnyLevelIsMade) {
    PlatformFileSystem fs;
    // The separator as a one-character string, for joining path text.
    const std::u16string separator(1, fs.separator());
    // A name at the system's longest must be accepted; one unit more must be refused.
    const struct {
        size_t units;
        bool refused;
    } cases[] = {{fs.max_name_length(), false}, {fs.max_name_length() + 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        RecordingView view;
        GenerationSettings s = settings(scratch.path(), 2, 1, view);
        // scratch/made/<name>/below: "made" would be the first level made, so a refusal must come
        // before it.
        s.Folder += separator + u"made" + separator + std::u16string(c.units, u'n') + separator + u"below";
        // Leaves 80 units for the file names. GTEST_SKIP returns from the whole test, so a skip in
        // the first case skips the second too.
        if (fs.path_length(s.Folder) + 80 > fs.max_path_length())
            GTEST_SKIP() << "this platform's paths are too short for a name of the longest length";
        const Ended result = generation_run(s, fs, kSeeds);
        if (c.refused) {
            EXPECT_EQ(result, Ended::failed);
            // The only event is the error. Its %d is replaced by the longest name length, and the
            // folder text follows as given.
            EXPECT_EQ(view.events(),
                      std::vector<std::u16string>{
                          u"error Attention: " +
                          replace_all(text(kTextFolderNameTooLong), u"%d",
                                      format_ascii("%d", static_cast<int>(fs.max_name_length()))) +
                          u"\r\n" + s.Folder});
            ASSERT_EQ(view.errors().size(), 1u);
            EXPECT_EQ(view.errors()[0].kind, RunError::Kind::folder_name_too_long);
            EXPECT_EQ(view.errors()[0].number, static_cast<int64_t>(fs.max_name_length()));
            // The run checked the name before making the first level.
            EXPECT_FALSE(std::filesystem::exists(scratch.path() / "made")) << "no level made";
        } else {
            EXPECT_EQ(result, Ended::done);
            // Removed after the accepted case, which comes first; otherwise "made" would still
            // stand when the refused case checks that it was never made.
            std::filesystem::remove_all(scratch.path() / "made");
        }
    }
}

} // namespace
