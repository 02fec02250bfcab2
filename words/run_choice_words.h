// A run's options in words: the line that names those that are not the defaults, and the units of
// duplicates as a list shows them.
#pragma once

#include <cstdint>
#include <string>

#include "core/run/run_choice.h"

// A unit as a person reads it in a list: "4 KB" to "64 MB", or "whole files" in the active language.
std::u16string dedupe_unit_label(int32_t unit);

// What is not the default, in the active language, joined by ", ": "40 % compressible, 30 %
// duplicates, seed 7, 4 jobs, past the cache". The shape is named only for random data. Empty when
// everything is the default.
std::u16string run_choice_summary(const RunChoice& choice, int32_t files_type);
