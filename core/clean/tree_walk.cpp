// The walk's steps through tree folders, and what it takes a folder's name for.
#include "core/clean/tree_walk.h"

#include "core/base/decimal.h"

// Packs a folder name into one number, with the width in the low 4 bits and the value above them,
// so widths up to 15 fit; value 17 and width 3 give 17 * 16 + 3 = 275.
uint64_t folder_code(int64_t value, int width) {
    return static_cast<uint64_t>(value) << 4 | static_cast<uint64_t>(width);
}

int code_width(uint64_t code) { return static_cast<int>(code & 15); }

int64_t code_value(uint64_t code) { return static_cast<int64_t>(code >> 4); }

std::u16string code_name(uint64_t code) {
    std::u16string name;
    append_number(name, code_value(code), code_width(code));
    return name;
}

// Saves the path's width and text length so the destructor can put them back and pop this folder;
// Steps must therefore end in the reverse order they were made.
Step::Step(FolderPath& path, uint64_t code, char16_t separator)
    : path_(path), width_(path.width), text_size_(path.text.size()) {
    path.width = code_width(code);
    path.folders.push_back(code_value(code));
    append_number(path.text, code_value(code), code_width(code));
    path.text += separator;
}

std::optional<uint64_t> tree_code(const FolderPath& path, std::u16string_view name) {
    if (!tree_folder_name(name))
        return std::nullopt;
    const int width = static_cast<int>(name.size());
    // At the top (width 0) a name of any width may start a tree; below it, names must keep the
    // width already on the path, and the depth counts the folder about to be entered.
    if ((path.width != 0 && width != path.width) || path.depth() + 1 > most_tree_levels(width))
        return std::nullopt;
    const std::optional<int64_t> value = decimal_value(name);
    return value ? std::optional<uint64_t>(folder_code(*value, width)) : std::nullopt;
}

std::pair<int, int> file_levels(int64_t per_folder, int32_t width, int64_t number) {
    // A tree needs more files than one folder holds, and at least the file's own number.
    const int64_t fewest = std::max({fewest_files_of_width(width), number, per_folder + 1});
    const int64_t most = most_files_of_width(width);
    // Low above high, so every depth falls outside.
    if (fewest > most)
        return {1, 0};
    return {tree_depth(fewest, per_folder), tree_depth(most, per_folder)};
}

bool in_place(const RunFileName& file, const FolderPath& path) {
    if (path.folders.empty())
        return true;
    const int64_t per_folder = file.marks.per_folder;
    // Below the cleaned folder only a tree run counts, and only if its folder names have the
    // path's width.
    if (per_folder < 2 || folder_width(per_folder) != path.width)
        return false;
    const int depth = path.depth();
    const auto [low, high] = file_levels(per_folder, file.width, file.number);
    if (depth < low || depth > high)
        return false;
    for (int level = 0; level < depth; ++level)
        if (path.folders[static_cast<size_t>(level)] != tree_folder(file.number, per_folder, depth, level))
            return false;
    return true;
}

// Folders {2, 5}, per_folder 10, depth 2: 0 * 10 + 2 = 2, then 2 * 10 + 5 = 25, giving 25 * 10 + 1
// = 251; levels past the given folders count as folder 0.
int64_t lowest_number(const std::vector<int64_t>& folders, int64_t per_folder, int depth) {
    int64_t folder = 0; // among the last level's folders
    for (int level = 0; level < depth; ++level) {
        // Checked before multiplying, so an overflowing product gives kMostFiles + 1.
        if (folder > kMostFiles / per_folder)
            return kMostFiles + 1;
        folder = folder * per_folder + (static_cast<size_t>(level) < folders.size() ? folders[level] : 0);
    }
    return folder > kMostFiles / per_folder ? kMostFiles + 1 : folder * per_folder + 1;
}
