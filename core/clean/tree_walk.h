// Where clean's walk goes in the numbered folders of tree runs: the path it stands at, the folder
// names it takes as a tree's, where a run's files may lie, and the trees of the runs found so far.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/names/names.h"

// Where a walk is: the numbered folders from the cleaned one down, whose names all have one width.
struct FolderPath {
    int width = 0;                // digits of the folders' names; 0 at the top
    std::vector<int64_t> folders; // their numbers
    std::u16string text;          // "001/017/": how files and failures below are named

    int depth() const { return static_cast<int>(folders.size()); }
};

// One level down the path for as long as it lives: the folder `code` names.
class Step {
public:
    Step(FolderPath& path, uint64_t code, char16_t separator);
    ~Step() {
        path_.text.resize(text_size_);
        path_.folders.pop_back();
        path_.width = width_;
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    FolderPath& path_;
    int width_;
    size_t text_size_;
};

// A numbered folder's name in a number: its value and its width.
uint64_t folder_code(int64_t value, int width);
int code_width(uint64_t code);
int64_t code_value(uint64_t code);
std::u16string code_name(uint64_t code);

// The folder `name` in the folders `path` as a folder of some tree: digits of the width the path's
// folders have, within the levels a tree of that width can have. None for any other name.
std::optional<uint64_t> tree_code(const FolderPath& path, std::u16string_view name);

// The levels a tree run's files may lie at: those of the counts its numbers' width stands for
// that make a tree and reach the file's number. An empty range (low above high) when there are none.
std::pair<int, int> file_levels(int64_t per_folder, int32_t width, int64_t number);

// Whether a run file found in the folders `path` lies where its run puts it: any run file in the
// cleaned folder itself, below it only a tree run's, in the folders its number leads to, at a
// level its count can have.
bool in_place(const RunFileName& file, const FolderPath& path);

// The lowest number of a file in the folders `folders` of a tree `depth` levels deep; past
// kMostFiles when there is none that low.
int64_t lowest_number(const std::vector<int64_t>& folders, int64_t per_folder, int depth);

// The trees of the runs found so far: for each number of files per folder, the levels their
// files were found at and the highest number their numbers' widths allow. Past kMostShapes of
// them, those of one width of folder names are kept together, which may lead into a few folders
// more, never into fewer.
class TreeShapes {
public:
    void add(int64_t per_folder, uint32_t levels, int64_t most) {
        Shape* shape = nullptr;
        if (const auto at = exact_.find(per_folder); at != exact_.end())
            shape = &at->second;
        else if (exact_.size() < kMostShapes)
            shape = &exact_[per_folder];
        else
            shape = &merged_[static_cast<size_t>(folder_width(per_folder))];
        shape->levels |= levels & ~uint32_t{1}; // files in the cleaned folder lead nowhere
        shape->most = std::max(shape->most, most);
        shape->fewest_per_folder =
            shape->fewest_per_folder == 0 ? per_folder : std::min(shape->fewest_per_folder, per_folder);
        shape->most_per_folder = std::max(shape->most_per_folder, per_folder);
    }

    // Whether a file of a run found may lie in the folders `path` (the last one about to be
    // entered): a tree has folders of that width and numbers there, and files at that level or
    // below.
    bool leads_to(const FolderPath& path) const {
        const int64_t highest = *std::max_element(path.folders.begin(), path.folders.end());
        // The files per folder that give names of the path's width: 2-10, 11-100, 101-1000, ...
        int64_t widest = 10;
        for (int digits = 1; digits < path.width; ++digits)
            widest *= 10;
        const int64_t narrowest = path.width == 1 ? 2 : widest / 10 + 1;
        for (auto at = exact_.lower_bound(std::max(highest + 1, narrowest));
             at != exact_.end() && at->first <= widest; ++at)
            if (holds(at->second, path, at->first))
                return true;
        const Shape& merged = merged_[static_cast<size_t>(path.width)];
        // The fewest files per folder that hold the path's numbers put its files lowest.
        return merged.most_per_folder > highest &&
               holds(merged, path, std::max(merged.fewest_per_folder, highest + 1));
    }

private:
    static constexpr size_t kMostShapes = 4096;

    struct Shape {
        uint32_t levels = 0;
        int64_t most = 0;
        int64_t fewest_per_folder = 0;
        int64_t most_per_folder = 0;
    };

    static bool holds(const Shape& shape, const FolderPath& path, int64_t per_folder) {
        for (int depth = path.depth(); depth < 32; ++depth)
            if ((shape.levels >> depth & 1) != 0 &&
                lowest_number(path.folders, per_folder, depth) <= shape.most)
                return true;
        return false;
    }

    std::map<int64_t, Shape> exact_;
    Shape merged_[11]; // by the width of the folders' names
};
