// The numbers of one run's files, a bit each in pages of 512 numbers: ten million files take some
// 2 MiB.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class NumberSet {
public:
    // Numbers from 0 on.
    void insert(int64_t number) {
        uint64_t& word = pages_[number >> 9][number >> 6 & 7];
        const uint64_t bit = uint64_t{1} << (number & 63);
        size_ += (word & bit) == 0;
        word |= bit;
    }
    uint64_t size() const { return size_; }
    // The lowest number from `from` on; 0 when there is none.
    int64_t next(int64_t from) const;
    // Each number from 1 on, ascending.
    template <typename Each> void each(Each&& each) const {
        for (int64_t number = next(1); number != 0; number = next(number + 1))
            each(number);
    }
    // Ascending first-last ranges of the numbers from 1 on.
    std::vector<std::pair<int64_t, int64_t>> ranges() const;

private:
    std::map<int64_t, std::array<uint64_t, 8>> pages_;
    uint64_t size_ = 0;
};
