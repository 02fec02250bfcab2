// Reading decimal numbers out of names: the digits a text starts or ends with, and their value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

constexpr bool decimal_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// How many digits 0-9 `text` starts with, and ends with.
size_t leading_digits(std::u16string_view text);
size_t trailing_digits(std::u16string_view text);

// The value of `digits`: 1 to 18 digits 0-9 (leading zeros and all) and nothing else; none for
// any other text.
std::optional<int64_t> decimal_value(std::u16string_view digits);
