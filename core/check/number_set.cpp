// Walking the pages of a number set.
#include "core/check/number_set.h"

#include <algorithm>
#include <bit>

int64_t NumberSet::next(int64_t from) const {
    // Each page holds 512 numbers in eight 64-bit words and is keyed by number >> 9, so the search
    // starts at the page holding `from`, or else at the next page present.
    for (auto page = pages_.lower_bound(from >> 9); page != pages_.end(); ++page) {
        const int64_t page_first = page->first << 9;
        for (int64_t number = std::max(from, page_first); number < page_first + 512;) {
            const uint64_t word = page->second[static_cast<size_t>(number >> 6 & 7)] >> (number & 63);
            if (word != 0)
                return number + std::countr_zero(word);
            // Moves to the first number of the next word, so 70 becomes 128.
            number = (number | 63) + 1;
        }
    }
    return 0;
}

std::vector<std::pair<int64_t, int64_t>> NumberSet::ranges() const {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    each([&](int64_t number) {
        // A number one past the last range's end extends that range; any other number opens a new
        // one, so 3, 4, 5, 9 gives 3-5 and 9-9.
        if (!ranges.empty() && ranges.back().second + 1 == number)
            ranges.back().second = number;
        else
            ranges.emplace_back(number, number);
    });
    return ranges;
}
