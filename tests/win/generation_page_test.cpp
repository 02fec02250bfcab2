// Generating from the window: Pelmora.exe under Wine, driven from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "core/check/verify.h"
#include "core/fs/file_reader.h"
#include "res/resource.h"
#include "tests/core/check_fixtures.h"
#include "tests/win/program_driver.h"
#include "tests/win/run_files.h"

#include <shlobj.h>

namespace {

// Starts the program and waits for its dialog; returns the generation page (null if it never showed).
HWND start_on_generation_page(Program& program, HWND& dialog) {
    // The dialog is handed back through the reference so that callers can reach its own controls,
    // such as the Exit button (IDCANCEL), as well as the page. A null dialog gives a null page
    // without looking for one.
    dialog = program.start_shown();
    return dialog != nullptr ? Program::page_with(dialog, IDC_START) : nullptr;
}

// The settings of a run of one 8 GiB file into `folder`: long enough to act on while it runs.
std::wstring big_run_settings(const std::wstring& folder) {
    // The size field counts kilobytes, as the size test's cases show ("1.5M" reads 1536), so
    // 8388608 is 8 × 1024 × 1024 KB, that is 8 GiB. No count is given in these settings.
    return L"[Program]\r\nFolder=" + folder + L"\r\nfiles_size=8388608\r\n";
}

// Starts the run the program's settings describe from the generation page, and waits for its first
// running report (some megabytes are written by then); the page, or null when none came.
HWND start_run_and_wait_for_report(Program& program, HWND& dialog) {
    HWND page = start_on_generation_page(program, dialog);
    if (page == nullptr)
        return nullptr;
    // The click is posted rather than sent. A sent message to another process waits until the
    // handler returns, and a handler that opens a modal box would hold the test there.
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
    // The upper status line stays empty until the run sends its first report, so any text there
    // shows that the run is under way. When wait_until gives up, null comes back and the caller's
    // ASSERT_NE stops the test.
    return wait_until([&] { return !window_text(GetDlgItem(page, IDC_STATUS_UPPER)).empty(); }) ? page
                                                                                                : nullptr;
}

// One row of the Start test: what is typed into the count and size fields, what those fields read
// after the run, and what the folder must then hold.
struct StartCase {
    const wchar_t* count;
    const wchar_t* size;
    const wchar_t* count_read; // the fields as they read afterwards
    const wchar_t* size_read;
    // The number of files the folder must hold, also compared with the check's files_found.
    size_t files;
    // The size of each file in kilobytes, compared with the check's file_bytes after multiplying
    // by 1024.
    size_t kilobytes;
};

// Holds no state of its own; each instance reads its StartCase through GetParam.
class GenerationPageStart : public testing::TestWithParam<StartCase> {};

TEST_P(GenerationPageStart, TakesTheFieldsAsTheyStandAndRevealsTheLastFile) {
    const StartCase& c = GetParam();
    // The record's text is empty until the program starts Explorer at the end of a run. The test
    // waits on that, and later searches the record for the /select of the last file.
    const std::wstring record = explorer_record();
    const std::wstring top = fresh_folder(L"page");
    // The test does not create the three nested levels below the fresh folder, so the run has to
    // make them. Cleanup removes each level from the innermost out, because RemoveDirectoryW only
    // removes empty folders.
    const std::wstring folder = top + L"\\one\\two\\three";
    Program program(L"[Program]\r\nFolder=" + folder + L"\r\n", true);
    HWND dialog = nullptr;
    HWND page = start_on_generation_page(program, dialog);
    ASSERT_NE(page, nullptr);
    // Sending WM_SETTEXT returns only once both fields hold the new text, so the posted click that
    // follows always sees the typed values.
    SendDlgItemMessageW(page, IDC_COUNT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.count));
    SendDlgItemMessageW(page, IDC_FILE_SIZE, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.size));
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);

    // Explorer starts at the end of the run, but the Exit button is off while a run is busy.
    // Waiting for it to come back on makes sure the page has finished updating before the fields
    // are read.
    ASSERT_TRUE(wait_until([&] { return !read_record(record).empty(); })) << "Explorer is started at the end";
    ASSERT_TRUE(wait_until([&] { return IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != 0; }));
    // Traced for "abc" and "12k": the unreadable count reads "1" afterwards, and the unit is
    // dropped, leaving "12" kilobytes.
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_COUNT)), c.count_read);
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_FILE_SIZE)), c.size_read);
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_START)), L"Start");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_BROWSE)));
    // A position of 100 means the progress bar is full.
    EXPECT_EQ(SendDlgItemMessageW(page, IDC_PROGRESS, PBM_GETPOS, 0, 0), 100);
    // rfind(prefix, 0) == 0 is a starts-with test, so only the start of the status line is
    // compared.
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_STATUS_UPPER)).rfind(L"Finished   :||  \u00D8 ", 0), 0u);
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_STATUS_LOWER)), L"");

    // Sorting by name puts the files in number order, so index i holds number i + 1. Example: i =
    // 0 must start with "non_compressible__001_".
    std::vector<std::wstring> files = files_in(folder);
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), c.files);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(files[i].rfind(L"non_compressible__00" + std::to_wstring(i + 1) + L"_", 0), 0u);
    // Every word follows from the one before it by the generator, from file to file as well: the
    // program's own check reads them.
    const std::unique_ptr<FileReader> reader = make_file_reader();
    // Each wchar_t is widened into a char16_t one by one. On Windows both hold UTF-16 units, so
    // the path stays the same.
    const FolderCheck check = verify_folder(std::u16string(folder.begin(), folder.end()), *reader);
    // If the check does not find exactly one run, its error text is printed to explain why.
    ASSERT_EQ(check.runs.size(), 1u) << check.facts.error;
    EXPECT_EQ(check.runs[0].files_type, kGeneratorData);
    EXPECT_EQ(check.runs[0].files_found, c.files);
    EXPECT_EQ(check.runs[0].file_bytes, c.kilobytes * 1024);
    EXPECT_TRUE(check.runs[0].intact());
    // After sorting, files.back() is the highest-numbered file, which the program must select when
    // it opens Explorer.
    const std::wstring last = folder + L"\\" + files.back();
    EXPECT_NE(read_record(record).find(L" /select,\"" + last + L"\",/e"), std::wstring::npos) << "record";

    // The settings store what the fields read after the run (count_read, size_read), not what was
    // typed. files_type=0 is the first entry of the type list.
    const std::wstring ini = program.ini_text();
    EXPECT_NE(ini.find(std::wstring(L"files_c=") + c.count_read + L"\r\n"), std::wstring::npos);
    EXPECT_NE(ini.find(std::wstring(L"files_size=") + c.size_read + L"\r\n"), std::wstring::npos);
    EXPECT_NE(ini.find(L"files_type=0\r\n"), std::wstring::npos);
    // Posting IDCANCEL is the Exit button. Leaving this way gives exit code 1, where closing the
    // hidden window gives 0.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(program.exit_code(), 1);
    // Files first, then each folder level, since a folder goes only once it is empty.
    for (const std::wstring& name : files)
        DeleteFileW((folder + L"\\" + name).c_str());
    for (const std::wstring& level : {folder, top + L"\\one\\two", top + L"\\one", top})
        RemoveDirectoryW(level.c_str());
}

// The names line up with testing::Values by instance.index. A new case needs a name added here, in
// the same place.
const char* const kStartCaseNames[] = {"TextAndAUnit", "ThreeFiles", "MegabytesWithAPoint"};
// Traced: "abc" is not a count and reads "1"; "12k" is 12 KB; "1.5M" is 1.5 × 1024 = 1536 KB for
// each of 2 files.
INSTANTIATE_TEST_SUITE_P(Fields, GenerationPageStart,
                         testing::Values(StartCase{L"abc", L"12k", L"1", L"12", 1, 12},
                                         StartCase{L"3", L"5", L"3", L"5", 3, 5},
                                         StartCase{L"2", L"1.5M", L"2", L"1536", 2, 1536}),
                         [](const testing::TestParamInfo<StartCase>& instance) {
                             return std::string(kStartCaseNames[instance.index]);
                         });

// One size typed into the field and what must follow from it: either a run starts, or a message
// box with the given text appears.
struct SizeCase {
    const wchar_t* typed;
    const wchar_t* message; // empty: the size is taken, and the field then shows its kilobytes
    // What the field must read once the size is taken; null for the sizes that are refused.
    const wchar_t* kilobytes;
};

// Sizes with units in the size field. The destination is a file, so a run that starts stops at
// once with its error and writes nothing; a size that cannot be taken starts nothing.
TEST(GenerationPage, TheSizeFieldTakesUnitsAndRefusesWhatItCannotRead) {
    // Called only to prepare the Explorer record; its text is not read in this test.
    explorer_record();
    const std::wstring occupied = fresh_folder(L"units");
    // A file stands where the folder should be, so every size that is taken ends at once in "Could
    // not open the target file". That proves the size was taken without writing any data.
    std::ofstream(occupied.c_str()) << "x";
    Program program(L"[Program]\r\nFolder=" + occupied + L"\r\nfiles_size=7\r\n", true);
    HWND dialog = nullptr;
    HWND page = start_on_generation_page(program, dialog);
    ASSERT_NE(page, nullptr);
    // The tail of the "cannot be read" message. The comparison below puts `The size "` and the
    // typed text in front of it.
    const std::wstring unreadable =
        L"\" cannot be read: write whole kilobytes (512), or a number with K, M, G "
        L"or T (1.5M, 10G; 1K = 1024 bytes).";
    // Traced: 10G = 10 × 1048576 = 10485760 KB; 2047g = 2147483647's neighbour 2146435072 KB,
    // still under the limit; 4T = 4294967296 KB, which is over it. 1.5K is refused because it is
    // not a whole number of kilobytes.
    const SizeCase cases[] = {
        {L"10G", L"", L"10485760"},
        {L"512K", L"", L"512"},
        {L"1.5M", L"", L"1536"},
        {L"2047g", L"", L"2146435072"},
        {L"300", L"", L"300"},
        {L"10X", unreadable.c_str(), nullptr},
        {L"12abc", unreadable.c_str(), nullptr},
        {L"1.5K", unreadable.c_str(), nullptr},
        // The forms the command line refuses, the field refuses too.
        {L"10GB", unreadable.c_str(), nullptr},
        {L" 4 ", unreadable.c_str(), nullptr},
        {L".5M", unreadable.c_str(), nullptr},
        {L"", unreadable.c_str(), nullptr},
        {L"4T", L"\" is too large: a file may have at most 2147483647 KB.", nullptr},
        {L"-5", L"The size of the files must not be negative.", nullptr},
    };
    // Tracks the line the settings must hold. It changes only when a size is taken, so a refused
    // size must leave the previous line in place.
    std::wstring stored = L"files_size=7\r\n";
    for (const SizeCase& c : cases) {
        // Each wide character is copied into a char, which is enough for these ASCII inputs.
        SCOPED_TRACE(testing::Message()
                     << "size \"" << std::string(c.typed, c.typed + wcslen(c.typed)) << "\"");
        SendDlgItemMessageW(page, IDC_FILE_SIZE, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed));
        PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
        HWND box = nullptr;
        ASSERT_TRUE(wait_until([&] {
            // "#32770" is the window class of standard dialogs and message boxes; the box is told
            // apart by its title.
            box = FindWindowW(L"#32770", L"Attention");
            return visible(box);
        }));
        // 0xFFFF is the id of the text control in a standard message box.
        const std::wstring shown = window_text(GetDlgItem(box, 0xFFFF));
        // An empty message marks a size that is taken.
        if (*c.message == 0) {
            EXPECT_EQ(shown, L"Could not open the target file\r\n" + occupied) << "the run started";
            EXPECT_EQ(window_text(GetDlgItem(page, IDC_FILE_SIZE)), c.kilobytes);
            stored = std::wstring(L"files_size=") + c.kilobytes + L"\r\n";
        } else {
            // The negative-size message has its own form: the message, a line break, then what was
            // typed. Other refusals quote the typed text inside the sentence.
            const bool negative = c.typed[0] == L'-';
            EXPECT_EQ(shown, negative ? std::wstring(c.message) + L"\r\n" + c.typed
                                      : L"The size \"" + std::wstring(c.typed) + c.message);
            EXPECT_EQ(window_text(GetDlgItem(page, IDC_FILE_SIZE)), c.typed) << "left as typed";
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL))) << "no run";
            EXPECT_EQ(window_text(GetDlgItem(page, IDC_START)), L"Start");
        }
        // Checked in both branches: an accepted size replaces the stored one, and a refusal must
        // not touch it.
        EXPECT_NE(program.ini_text().find(stored), std::wstring::npos) << "only a size taken is stored";
        // After OK, wait for the box to go and for Exit to come back on. For taken sizes, the
        // failed run must be over before the next case clicks Start.
        SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        ASSERT_TRUE(wait_until([&] { return !visible(FindWindowW(L"#32770", L"Attention")); }));
        ASSERT_TRUE(wait_until([&] { return IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != 0; }));
    }
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(program.exit_code(), 1);

    // The message is in the language of the interface.
    Program german(L"[Program]\r\nlng=0\r\nFolder=" + occupied + L"\r\n", true);
    page = start_on_generation_page(german, dialog);
    ASSERT_NE(page, nullptr);
    SendDlgItemMessageW(page, IDC_FILE_SIZE, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"10X"));
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
    HWND box = nullptr;
    ASSERT_TRUE(wait_until([&] {
        box = FindWindowW(L"#32770", L"Achtung!");
        return visible(box);
    }));
    EXPECT_EQ(window_text(GetDlgItem(box, 0xFFFF)).rfind(L"Die Gr\u00F6\u00DFe \"10X\" ist nicht lesbar", 0),
              0u);
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(wait_until([&] { return !visible(FindWindowW(L"#32770", L"Achtung!")); }));
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(german.exit_code(), 1);
    DeleteFileW(occupied.c_str());
}

TEST(GenerationPage, TheThirdTypeMakesRandomFilesAndIsKeptAcrossARestart) {
    const std::wstring record = explorer_record();
    const std::wstring folder = fresh_folder(L"random");
    Program program(L"[Program]\r\nFolder=" + folder + L"\r\nfiles_size=3\r\n", true);
    HWND dialog = nullptr;
    HWND page = start_on_generation_page(program, dialog);
    ASSERT_NE(page, nullptr);
    HWND types = GetDlgItem(page, IDC_TYPE);
    // The list holds three types, and a fresh start shows the first.
    ASSERT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(types, CB_GETCURSEL, 0, 0), 0);
    // CB_SETCURSEL does not notify the parent, so the test sends CBN_SELCHANGE itself to make the
    // page react to the new choice.
    SendMessageW(types, CB_SETCURSEL, 2, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
    EXPECT_EQ(window_text(types), L"Random File (not compressible)");
    // Two files, each of the 3 KB given in the settings.
    SendDlgItemMessageW(page, IDC_COUNT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"2"));
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
    ASSERT_TRUE(wait_until([&] { return !read_record(record).empty(); })) << "Explorer is started at the end";
    ASSERT_TRUE(wait_until([&] { return IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != 0; }));

    std::vector<std::wstring> files = files_in(folder);
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].rfind(L"random__001_", 0), 0u) << files[0].c_str();
    EXPECT_EQ(files[1].rfind(L"random__002_", 0), 0u) << files[1].c_str();
    // The data is what the seed in the tag makes, byte for byte.
    const std::unique_ptr<FileReader> reader = make_file_reader();
    const FolderCheck check = verify_folder(std::u16string(folder.begin(), folder.end()), *reader);
    ASSERT_EQ(check.runs.size(), 1u) << check.facts.error;
    // file_bytes is the size of each file: 3 KB from files_size=3.
    EXPECT_EQ(check.runs[0].files_type, kRandomData);
    EXPECT_EQ(check.runs[0].file_bytes, 3u * 1024);
    EXPECT_TRUE(check.runs[0].intact());
    const std::wstring ini = program.ini_text();
    // The type is stored as its index in the list, 2 for the third entry.
    EXPECT_NE(ini.find(L"files_type=2\r\n"), std::wstring::npos) << ini.c_str();
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_EQ(program.exit_code(), 1);

    // The same settings file in a fresh start: the list shows the third type again.
    Program again(ini, true);
    HWND second_dialog = nullptr;
    HWND second_page = start_on_generation_page(again, second_dialog);
    ASSERT_NE(second_page, nullptr);
    EXPECT_EQ(SendDlgItemMessageW(second_page, IDC_TYPE, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(window_text(GetDlgItem(second_page, IDC_TYPE)), L"Random File (not compressible)");
    PostMessageW(second_dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(again.exit_code(), 1);
    for (const std::wstring& name : files)
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(GenerationPage, APresetChangesOnlyTheSizeField) {
    // No Folder is set. Nothing here presses Start, so no run begins.
    Program program(L"[Program]\r\nfiles_size=77\r\n", true);
    HWND dialog = nullptr;
    HWND page = start_on_generation_page(program, dialog);
    ASSERT_NE(page, nullptr);
    // Three downs reach the third entry, "1 MB".
    ASSERT_TRUE(choose_in_menu(page, MAKEWPARAM(IDC_PRESETS, BN_CLICKED), VK_DOWN, 3,
                               [&] { return window_text(GetDlgItem(page, IDC_FILE_SIZE)) == L"1024"; }));
    // The count field keeps its value.
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_COUNT)), L"1");
    // The field changed, but the settings still hold 77 until Start is pressed.
    EXPECT_NE(program.ini_text().find(L"files_size=77"), std::wstring::npos)
        << "stored only at the next Start";
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(program.exit_code(), 1);
}

TEST(GenerationPage, ADestinationThatIsAFileIsReported) {
    explorer_record();
    const std::wstring occupied = fresh_folder(L"occupied");
    std::ofstream(occupied.c_str()) << "x";
    Program program(L"[Program]\r\nFolder=" + occupied + L"\r\n", true);
    HWND dialog = nullptr;
    HWND page = start_on_generation_page(program, dialog);
    ASSERT_NE(page, nullptr);
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);

    // The error box belongs to the program and carries the folder.
    HWND box = nullptr;
    ASSERT_TRUE(wait_until([&] {
        box = FindWindowW(L"#32770", L"Attention");
        return visible(box);
    }));
    EXPECT_EQ(window_text(GetDlgItem(box, 0xFFFF)), L"Could not open the target file\r\n" + occupied);
    // The run stays busy until its error box is closed, so Exit is only checked while the box is
    // up.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL))) << "Exit is off while the run is busy";
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(wait_until([&] { return IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != 0; }));
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_START)), L"Start");
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(program.exit_code(), 1);
    DeleteFileW(occupied.c_str());
}

TEST(GenerationPage, CancelDuringALargeFileLeavesItPartial) {
    const std::wstring record = explorer_record();
    const std::wstring folder = fresh_folder(L"cancel");
    Program program(big_run_settings(folder), true);
    HWND dialog = nullptr;
    HWND page = start_run_and_wait_for_report(program, dialog);
    ASSERT_NE(page, nullptr);
    // While a run is busy, the Start button becomes Cancel; the & marks its access key.
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_START)), L"&Cancel");
    // The fields are stored on every press, before the question.
    SendDlgItemMessageW(page, IDC_COUNT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"7"));
    SendDlgItemMessageW(page, IDC_FILE_SIZE, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"3"));
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);

    HWND question = nullptr;
    ASSERT_TRUE(wait_until([&] {
        // The cancel question has an empty title, so an empty title finds it.
        question = FindWindowW(L"#32770", L"");
        return visible(question);
    }));
    // The text is compared exactly, including its trailing space.
    EXPECT_EQ(window_text(GetDlgItem(question, 0xFFFF)), L"Do you want to cancel the current operation? ");
    EXPECT_NE(program.ini_text().find(L"files_c=7\r\n"), std::wstring::npos);
    EXPECT_NE(program.ini_text().find(L"files_size=3\r\n"), std::wstring::npos);
    SendMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
    ASSERT_TRUE(wait_until([&] { return window_text(GetDlgItem(page, IDC_START)) == L"Start"; }, 30));
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_STATUS_UPPER)), L"Canceled");
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_STATUS_LOWER)), L"");

    const auto files = files_in(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with(L".file.partial")) << "set apart from whole files";
    const std::wstring path = folder + L"\\" + files[0];
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info));
    // The high 32 bits are shifted above the low 32 to give the 64-bit size.
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    EXPECT_GT(size, 0u);
    // 8388608 KB × 1024 is the full 8 GiB, so anything less shows the file stopped where it was.
    EXPECT_LT(size, 8388608ull * 1024) << "the file stays as far as it got";
    EXPECT_TRUE(wait_until([&] { return read_record(record).find(path) != std::wstring::npos; }, 5))
        << "Explorer shows the cancelled file";
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(program.exit_code(), 1);
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(GenerationPage, EndingTheProgramDuringARunEndsWithinHalfASecondAndLeavesNoFileOpen) {
    const std::wstring record = explorer_record();
    const std::wstring folder = fresh_folder(L"end");
    Program program(big_run_settings(folder), true);
    HWND dialog = nullptr;
    HWND page = start_run_and_wait_for_report(program, dialog);
    ASSERT_NE(page, nullptr);
    // Waits 300 ms so that the run is deep into writing and sending reports when the program is
    // asked to end.
    Sleep(300); // well into the run, with progress reports going to the page

    // The program waits up to 3 seconds for the run to close its file before it ends; ending
    // within half a second means the run closed it.
    const auto asked = std::chrono::steady_clock::now();
    // WM_CLOSE goes to the program's hidden window, not the dialog. This path ends with code 0,
    // where Exit gives 1. exit_code's argument bounds the wait.
    PostMessageW(program.hidden_window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.exit_code(8000), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    std::printf("ended %.3f s after it was asked to\n", seconds);
    // Half a second is well under the 3-second wait, so it separates a closed file from a
    // timed-out wait.
    EXPECT_LT(seconds, 0.5);
    // wait_until must fail here: during the whole wait, the record stays empty.
    EXPECT_FALSE(wait_until([&] { return !read_bytes(record).empty(); }, 2))
        << "no Explorer window as the program ends";
    const auto files = files_in(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with(L".file.partial")) << "set apart from whole files";
    const std::wstring path = folder + L"\\" + files[0];
    // Nothing holds the file afterwards: it opens for writing exclusively and goes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    RemoveDirectoryW(folder.c_str());
}

TEST(GenerationPage, EscAndTheCloseBoxDoNothingDuringARun) {
    const std::wstring record = explorer_record();
    const std::wstring folder = fresh_folder(L"esc");
    Program program(big_run_settings(folder), true);
    HWND dialog = nullptr;
    HWND page = start_run_and_wait_for_report(program, dialog);
    ASSERT_NE(page, nullptr);
    // Exit is off while the run is busy. Below, Esc and the close box must be ignored the same
    // way.
    ASSERT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));

    // Esc in a field, the close box, and the command both of them become.
    HWND field = GetDlgItem(page, IDC_COUNT);
    // The lParam values follow the key-message format: a repeat count of 1, and for key-up, bits
    // 30 and 31 set for "was down" and "released".
    PostMessageW(field, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(field, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    // SC_CLOSE is what the close box sends. The posted IDCANCEL is the command that both Esc and
    // the close box become in a dialog.
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    // -1 means the program was still running when the 1500 wait ran out.
    EXPECT_EQ(program.exit_code(1500), -1) << "still running";
    EXPECT_TRUE(visible(dialog));
    EXPECT_EQ(window_text(GetDlgItem(page, IDC_START)), L"&Cancel") << "the run goes on";

    // Cancelled, the run ends as always; then Esc ends the program.
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
    HWND question = nullptr;
    ASSERT_TRUE(wait_until([&] {
        question = FindWindowW(L"#32770", L"");
        return visible(question);
    }));
    SendMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
    ASSERT_TRUE(wait_until([&] { return window_text(GetDlgItem(page, IDC_START)) == L"Start"; }, 30));
    ASSERT_TRUE(wait_until([&] { return IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != 0; }));
    // Once the run is over and Exit is back on, the same Esc ends the program with code 1.
    PostMessageW(field, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(field, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    EXPECT_EQ(program.exit_code(), 1);
    for (const std::wstring& name : files_in(folder))
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(GenerationPage, ACountAboveTheLimitBecomes65536) {
    explorer_record();
    const std::wstring folder = fresh_folder(L"many");
    Program program(L"[Program]\r\nFolder=" + folder + L"\r\n", true);
    HWND dialog = nullptr;
    HWND page = start_on_generation_page(program, dialog);
    ASSERT_NE(page, nullptr);
    // 100000 is over the limit and is cut to 65536 files, each 4 KB.
    SendDlgItemMessageW(page, IDC_COUNT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"100000"));
    SendDlgItemMessageW(page, IDC_FILE_SIZE, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"4"));
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
    // The field is rewritten to the capped count when the run starts.
    ASSERT_TRUE(wait_until([&] { return window_text(GetDlgItem(page, IDC_COUNT)) == L"65536"; }));
    ASSERT_TRUE(wait_until([&] { return !files_in(folder).empty(); }));
    // Writing 65,536 files takes minutes under Wine: the numbers' width tells the count.
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
    HWND question = nullptr;
    ASSERT_TRUE(wait_until([&] { return visible(question = FindWindowW(L"#32770", L"")); }));
    SendMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
    ASSERT_TRUE(wait_until([&] { return window_text(GetDlgItem(page, IDC_START)) == L"Start"; }, 30));
    std::vector<std::wstring> files = files_in(folder);
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    // The padding shows the count: a run of 3 files numbers them "001", while a run of 65536 files
    // numbers them "00001".
    EXPECT_EQ(files.front().rfind(L"non_compressible__00001_", 0), 0u) << "five digits: 10,000 files or more";
    // Cancelled early, so only some of the files exist.
    EXPECT_LT(files.size(), 65536u);
    EXPECT_NE(program.ini_text().find(L"files_c=65536\r\n"), std::wstring::npos);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(program.exit_code(), 1);
    for (const std::wstring& name : files)
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

// The folder browser's tree selection, read through memory in the browser's process.
class RemoteTree {
public:
    // The tree view is looked for as a direct child of the browser, and failing that one level
    // down. Messages such as TVM_GETITEMW carry pointers that the browser's process reads in its
    // own memory. So a 4096-byte block is committed there: the TVITEMW sits at offset 0, the text
    // buffer at 512, and the path at 2048.
    explicit RemoteTree(HWND browser) {
        tree_ = FindWindowExW(browser, nullptr, WC_TREEVIEWW, nullptr);
        for (HWND child = GetWindow(browser, GW_CHILD); tree_ == nullptr && child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT))
            tree_ = FindWindowExW(child, nullptr, WC_TREEVIEWW, nullptr);
        DWORD process_id = 0;
        GetWindowThreadProcessId(browser, &process_id);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id);
        if (process_ != nullptr)
            memory_ = VirtualAllocEx(process_, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    }
    // Releases the remote block before closing the process handle it belongs to.
    ~RemoteTree() {
        if (memory_ != nullptr)
            VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
        if (process_ != nullptr)
            CloseHandle(process_);
    }
    // Both the tree and the remote block are needed. The process may open while the allocation
    // still fails.
    bool usable() const { return tree_ != nullptr && memory_ != nullptr; }
    // Puts `path` into the browser's process, where BFFM_SETSELECTIONW looks for it.
    LPARAM path(const std::wstring& text) {
        WriteProcessMemory(process_, static_cast<char*>(memory_) + 2048, text.c_str(),
                           (text.size() + 1) * sizeof(wchar_t), nullptr);
        return reinterpret_cast<LPARAM>(static_cast<char*>(memory_) + 2048);
    }
    std::wstring selected() {
        // TVGN_CARET gives the selected item; null when nothing is selected.
        const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
        if (item == nullptr)
            return {};
        TVITEMW request = {};
        request.mask = TVIF_TEXT;
        request.hItem = item;
        // The text buffer is 256 characters, which is 512 bytes from offset 512. It ends at 1024,
        // before the path area.
        request.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(memory_) + 512);
        request.cchTextMax = 256;
        WriteProcessMemory(process_, memory_, &request, sizeof request, nullptr);
        SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory_));
        wchar_t text[256] = {};
        // One character fewer than the buffer is read, so the last zero always ends the string.
        ReadProcessMemory(process_, request.pszText, text, sizeof text - sizeof(wchar_t), nullptr);
        return text;
    }

private:
    // The browser's tree view, or null if none was found.
    HWND tree_ = nullptr;
    // Opened with the rights to allocate, read and write in the browser's process.
    HANDLE process_ = nullptr;
    // The remote block, or null when the process could not be opened or the allocation failed.
    void* memory_ = nullptr;
};

TEST(GenerationPage, TheFolderBrowserSetsAndStoresTheFolder) {
    // The tick count makes the folder name new for each run.
    const std::wstring name = L"pelmora-browse-" + std::to_wstring(GetTickCount64());
    const std::wstring chosen = temp_folder() + name;
    ASSERT_TRUE(CreateDirectoryW(chosen.c_str(), nullptr));
    Program program(L"[Program]\r\n", true);
    HWND dialog = nullptr;
    HWND page = start_on_generation_page(program, dialog);
    ASSERT_NE(page, nullptr);
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED), 0);
    HWND browser = nullptr;
    // The browser is found by its standard dialog class and its title.
    ASSERT_TRUE(wait_until([&] { return visible(browser = FindWindowW(L"#32770", L"Browse for Folder")); }));
    RemoteTree tree(browser);
    ASSERT_TRUE(tree.usable());
    // The browser may move its selection once more while it fills its tree: choose until the
    // folder stays selected.
    const LPARAM remote_path = tree.path(chosen);
    ASSERT_TRUE(wait_until(
        [&] {
            // With wParam TRUE, BFFM_SETSELECTIONW reads lParam as a path string rather than an
            // item id list, here the copy in the browser's process.
            SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, remote_path);
            Sleep(200);
            // The tree shows the folder by its name, so its label is compared with the bare name.
            return tree.selected() == name;
        },
        20))
        << "selected: " << tree.selected().c_str();
    PostMessageW(browser, WM_COMMAND, IDOK, 0);

    // Unlike a preset, the chosen folder goes into the settings right away, without Start.
    EXPECT_TRUE(wait_until([&] { return window_text(GetDlgItem(page, IDC_FOLDER)) == chosen; }, 10))
        << "field: " << window_text(GetDlgItem(page, IDC_FOLDER)).c_str();
    EXPECT_NE(program.ini_text().find(L"Folder=" + chosen + L"\r\n"), std::wstring::npos);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(program.exit_code(), 1);
    RemoveDirectoryW(chosen.c_str());
}

// The run's tag is new every time, so a test cannot name a file before the run starts. Instead it
// waits for the first of three large files to appear, takes the tag from its name and puts a file
// of its own in the third one's place while the first two are still being written.
struct OverwriteCase {
    int answer;     // IDYES or IDNO
    bool rewritten; // the third file holds generator data afterwards
};

// Holds no state of its own; each instance answers the overwrite box as its OverwriteCase says.
class GenerationPageOverwrite : public testing::TestWithParam<OverwriteCase> {};

TEST_P(GenerationPageOverwrite, AnExistingFileIsRewrittenOnlyAfterYes) {
    const OverwriteCase& c = GetParam();
    explorer_record();
    const std::wstring folder = fresh_folder(L"overwrite");
    // 65536 KB is 64 MiB per file. Writing the first two files takes long enough to put a file in
    // the third one's place first.
    const int size_kb = 65536;
    Program program(L"[Program]\r\nFolder=" + folder + L"\r\nfiles_c=3\r\nfiles_size=" +
                        std::to_wstring(size_kb) + L"\r\n",
                    true);
    HWND dialog = nullptr;
    HWND page = start_on_generation_page(program, dialog);
    ASSERT_NE(page, nullptr);
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);

    std::vector<std::wstring> files;
    // Polls every 2 ms for up to 15 seconds, so the first file is seen before the second appears.
    const auto deadline = GetTickCount64() + 15000;
    while ((files = files_in(folder)).empty() && GetTickCount64() < deadline)
        Sleep(2);
    ASSERT_EQ(files.size(), 1u) << "the first file appears alone";
    ASSERT_EQ(files[0].rfind(L"non_compressible__001_", 0), 0u) << "name " << files[0].c_str();
    // "non_compressible__001_" is 22 characters, so substr(22) keeps the tag and the rest of the
    // name. Putting number 003 in front gives the third file's name.
    const std::wstring third = folder + L"\\non_compressible__003_" + files[0].substr(22);
    { std::ofstream(third.c_str(), std::ios::binary) << "mine"; }

    HWND box = nullptr;
    // The run asks about the existing file once it reaches the third one.
    ASSERT_TRUE(wait_until([&] { return visible(box = FindWindowW(L"#32770", L"Info")); }, 30));
    EXPECT_EQ(window_text(GetDlgItem(box, 0xFFFF)),
              L"Output file already exists. Overwrite existing ?\r\n\"" + third + L"\"");
    // c.answer is the id of the box's Yes or No button.
    SendMessageW(GetDlgItem(box, c.answer), BM_CLICK, 0, 0);
    ASSERT_TRUE(wait_until([&] { return window_text(GetDlgItem(page, IDC_START)) == L"Start"; }, 30));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_BROWSE)));
    // Three files either way: the third is either the program's own or the test's.
    EXPECT_EQ(files_in(folder).size(), 3u);

    const std::string bytes = read_bytes(third);
    if (c.rewritten) {
        // Rewritten, the third file has the full 64 MiB.
        ASSERT_EQ(bytes.size(), static_cast<size_t>(size_kb) * 1024);
        // The data carries on from the second file's last word, as the program's check reads it.
        const std::unique_ptr<FileReader> reader = make_file_reader();
        const FolderCheck check = verify_folder(std::u16string(folder.begin(), folder.end()), *reader);
        ASSERT_EQ(check.runs.size(), 1u) << check.facts.error;
        // The check must read all three files as one run, its found list being the single pair {1,
        // 3}.
        EXPECT_EQ(check.runs[0].found, (std::vector<std::pair<int64_t, int64_t>>{{1, 3}}));
        EXPECT_EQ(check.runs[0].file_bytes, static_cast<uint64_t>(size_kb) * 1024);
        EXPECT_TRUE(check.runs[0].intact());
    } else {
        // Declined, the four bytes the test wrote stay untouched.
        EXPECT_EQ(bytes, "mine") << "a declined file stays as it was";
    }
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(program.exit_code(), 1);
    for (const std::wstring& name : files_in(folder))
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(Answers, GenerationPageOverwrite,
                         testing::Values(OverwriteCase{IDYES, true}, OverwriteCase{IDNO, false}),
                         [](const testing::TestParamInfo<OverwriteCase>& instance) {
                             // Test names come from the answer: Yes or No.
                             return std::string(instance.param.answer == IDYES ? "Yes" : "No");
                         });

} // namespace
