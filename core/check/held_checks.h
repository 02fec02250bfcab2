// Judged runs kept packed, a few dozen bytes for a whole run, until they can be handed over: a
// check's report begins with the folder's facts, which only its last run completes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/check/run_check.h"

class HeldChecks {
public:
    // Holds runs up to `most_bytes` packed.
    explicit HeldChecks(size_t most_bytes) : most_bytes_(most_bytes) {}

    // Keeps `run` after those kept before; false, keeping nothing, when it would take the bytes held
    // past the most.
    bool hold(const RunCheck& run);
    // Each run held, in the order they came; none is held afterwards.
    void hand_over(const std::function<void(RunCheck&& run)>& each);
    size_t bytes() const { return bytes_; }

private:
    const size_t most_bytes_;
    size_t bytes_ = 0;
    // Pieces of about 1 MiB, so that holding more never copies what is held.
    std::vector<std::string> pieces_;
    std::string packed_; // one run's, reused
};
