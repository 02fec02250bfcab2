// What the run tests share: a view that records what it is shown, a scratch folder, and the
// platform's file system with a way to make it fail.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/fs/file_system.h"
#include "core/lang/catalogue.h"
#include "core/lang/text_ids.h"
#include "core/write/run_view.h"
#include "words/progress_words.h"
#include "words/run_error_words.h"
#include "words/run_words.h"

// The platform's file system, open to tests that override a step and pass on to it.
class PlatformFileSystem : public FileSystem {
public:
    // Each override hands its arguments unchanged to base_. A subclass can therefore override a
    // single step and call this class's version to reach the real file system.
    char16_t separator() const override { return base_->separator(); }
    size_t max_path_length() const override { return base_->max_path_length(); }
    size_t path_length(const std::u16string& path) const override { return base_->path_length(path); }
    size_t max_name_length() const override { return base_->max_name_length(); }
    FileStatus open_folder(const std::u16string& path, Handle& folder) override {
        return base_->open_folder(path, folder);
    }
    void close_folder(Handle folder) override { base_->close_folder(folder); }
    bool same_folder(Handle folder, const std::u16string& path) override {
        return base_->same_folder(folder, path);
    }
    FileStatus::Kind probe(Handle folder, const std::u16string& name) override {
        return base_->probe(folder, name);
    }
    FileStatus create_file(Handle folder, const std::u16string& name, Handle& file) override {
        return base_->create_file(folder, name, file);
    }
    FileStatus create_new_file(Handle folder, const std::u16string& name, Handle& file) override {
        return base_->create_new_file(folder, name, file);
    }
    FileStatus write(Handle file, const uint8_t* data, size_t size) override {
        return base_->write(file, data, size);
    }
    FileStatus close(Handle file) override { return base_->close(file); }
    FileStatus remove(Handle folder, const std::u16string& name) override {
        return base_->remove(folder, name);
    }
    FileStatus rename(Handle folder, const std::u16string& from, const std::u16string& to) override {
        return base_->rename(folder, from, to);
    }
    void set_direct(bool direct) override { base_->set_direct(direct); }
    bool direct(Handle file) const override { return base_->direct(file); }
    FileStatus write_at(Handle file, uint64_t offset, const uint8_t* data, size_t size) override {
        return base_->write_at(file, offset, data, size);
    }
    FileStatus set_length(Handle file, uint64_t length, bool reserve) override {
        return base_->set_length(file, length, reserve);
    }
    FileStatus open_existing_folder(const std::u16string& path, Handle& folder) override {
        return base_->open_existing_folder(path, folder);
    }
    FileStatus make_subfolder(Handle folder, const std::u16string& name, Handle& inner) override {
        return base_->make_subfolder(folder, name, inner);
    }
    FileStatus open_subfolder(Handle folder, const std::u16string& name, Handle& inner) override {
        return base_->open_subfolder(folder, name, inner);
    }
    FileStatus
    list(Handle folder,
         const std::function<void(std::u16string_view name, FileStatus::Kind kind)>& each) override {
        return base_->list(folder, each);
    }
    FileStatus file_size(Handle folder, const std::u16string& name, uint64_t& size) override {
        return base_->file_size(folder, name, size);
    }
    FileStatus remove_sized(Handle folder, const std::u16string& name, uint64_t& size) override {
        return base_->remove_sized(folder, name, size);
    }
    FileStatus remove_folder(Handle folder, const std::u16string& name) override {
        return base_->remove_folder(folder, name);
    }
    FileStatus volume_of(Handle folder, Volume& volume) override { return base_->volume_of(folder, volume); }

private:
    // Owns the platform file system made by make_file_system when the object is built, and
    // destroys it with this object.
    std::unique_ptr<FileSystem> base_ = make_file_system();
};

// Answers the run's questions with the two public flags and records each call as a line of text.
// The events, errors, bar and lines are written under one mutex, so calls made while a run is
// going do not race with each other.
class RecordingView : public RunView {
public:
    // By default an overwrite is declined and a cancel question is answered yes; a test sets these
    // flags before the run to steer it.
    bool overwrite_answer = false;
    bool cancel_answer = true;

    // Kept as the question a message box asks (its caption, then the question and the path).
    bool ask_overwrite(const std::u16string& path) override {
        // The event reads "ask", the caption, a colon, the question, a line break and the path in
        // quotes, so a test can match it by its start.
        record(u"ask " + text(kTextInfo) + u": " + text(kTextOverwriteQuestion) + u"\r\n\"" + path + u"\"");
        return overwrite_answer;
    }
    bool ask_cancel() override {
        record(u"cancel? " + cancel_question());
        return cancel_answer;
    }
    // Kept as the error the run handed over, and as the text a message box shows for it (the
    // caption, the message, the path it is about).
    void show_error(const RunError& error) override {
        const RunErrorWords words = run_error_words(error);
        // A message with no argument is used as it stands. Otherwise every %d in it is replaced by
        // the argument text.
        const std::u16string message = words.argument.empty()
                                           ? text(words.message)
                                           : replace_all(text(words.message), u"%d", words.argument);
        {
            // The inner braces release the lock before record runs, because record locks the same
            // std::mutex again, and locking it twice would deadlock.
            std::lock_guard lock(mutex_);
            errors_.push_back(error);
        }
        record(u"error " + text(kTextAttention) + u": " + message + u"\r\n" + words.detail);
    }
    void set_bar(int position) override {
        std::lock_guard lock(mutex_);
        bar = position;
    }
    // Kept as the lines the front ends show for the report.
    void show_progress(const ProgressReport& report) override {
        // When progress_lines gives nothing, upper and lower keep their last text; the progress
        // tests see "(untouched)" at 0.02 % and below. The report or final report event is
        // recorded either way.
        if (const std::optional<ProgressLines> lines = progress_lines(report)) {
            std::lock_guard lock(mutex_);
            upper = lines->upper;
            lower = lines->lower;
        }
        record(report.finished ? u"final report" : u"report");
    }
    void set_controls_enabled(bool enable) override {
        record((enable ? u"enable " : u"disable ") + start_button_text(enable));
    }
    // Kept as the lines the front ends show after the run's end.
    void show_ended(const RunEnding& ending) override {
        // Lower is always replaced, while upper is replaced only when ended_lines provides one;
        // this call records no event.
        const EndedLines lines = ended_lines(ending);
        std::lock_guard lock(mutex_);
        if (lines.upper)
            upper = *lines.upper;
        lower = lines.lower;
    }
    void reveal(const std::u16string& path) override { record(u"reveal " + path); }

    // Returns a copy taken under the lock, so a test can walk it while the run keeps recording.
    std::vector<std::u16string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The errors the run showed, as it handed them over.
    std::vector<RunError> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    // Counts events that start with prefix, since rfind from position 0 matches only there. For
    // example, count(u"report") skips "final report".
    int count(const std::u16string& prefix) const {
        int n = 0;
        for (const auto& e : events())
            n += e.rfind(prefix, 0) == 0;
        return n;
    }

    // A bar of -1 and the "(untouched)" texts show that set_bar or the line updates never ran.
    int bar = -1;
    std::u16string upper = u"(untouched)";
    std::u16string lower = u"(untouched)";

private:
    void record(std::u16string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // It is mutable so that the const events and errors methods can lock it.
    mutable std::mutex mutex_;
    std::vector<std::u16string> events_;
    std::vector<RunError> errors_;
};

// Passes everything to the platform's file system; `on_write` may fail a write or set a flag,
// `on_create` sees each file made.
class HookedFileSystem : public PlatformFileSystem {
public:
    // on_write receives the number of files created so far and the bytes already passed to write
    // for the current file. A status that is not ok is returned without writing and without
    // counting the bytes. Only write is hooked; write_at goes straight to the platform.
    std::function<FileStatus(int file_number, uint64_t bytes_so_far)> on_write;
    std::function<void(int file_number)> on_create;

    FileStatus create_file(Handle folder, const std::u16string& name, Handle& file) override {
        return opened(PlatformFileSystem::create_file(folder, name, file));
    }
    FileStatus create_new_file(Handle folder, const std::u16string& name, Handle& file) override {
        return opened(PlatformFileSystem::create_new_file(folder, name, file));
    }
    FileStatus write(Handle file, const uint8_t* data, size_t size) override {
        if (on_write) {
            FileStatus status = on_write(files_, bytes_);
            if (!status.ok())
                return status;
        }
        // The size is counted before the platform write, whatever that write returns.
        bytes_ += size;
        return PlatformFileSystem::write(file, data, size);
    }

private:
    // Only a successful create counts. It raises files_, so the first file is 1, restarts the byte
    // count at 0 and tells on_create the new number; a failed create changes neither counter.
    FileStatus opened(FileStatus status) {
        if (status.ok()) {
            ++files_;
            bytes_ = 0;
            if (on_create)
                on_create(files_);
        }
        return status;
    }
    int files_ = 0;
    uint64_t bytes_ = 0;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    // The folder name is "pelmora-test-" followed by a number from std::random_device, created
    // under the system's temporary folder.
    ScratchFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("pelmora-test-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // The error_code overload of remove_all keeps the destructor from throwing when removal
        // fails.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    // Gives the path as UTF-16, the form the FileSystem interface takes its paths in.
    std::u16string text() const { return path_.u16string(); }

private:
    std::filesystem::path path_;
};

// Reads the whole file in binary mode, so bytes come back untranslated. If the file cannot be
// opened, the stream has nothing to read and the vector is empty.
inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of a folder, sorted by name.
inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    // directory_iterator yields entries in no set order, hence the sort. Every entry is listed,
    // folders included.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}
