// Decimal digits read.
#include "core/base/decimal.h"

size_t leading_digits(std::u16string_view text) {
    size_t digits = 0;
    while (digits < text.size() && decimal_digit(text[digits]))
        ++digits;
    return digits;
}

size_t trailing_digits(std::u16string_view text) {
    size_t digits = 0;
    while (digits < text.size() && decimal_digit(text[text.size() - 1 - digits]))
        ++digits;
    return digits;
}

// Eighteen digits stay below 10^18, which is well under the int64_t limit of about 9.2e18, so the
// loop cannot overflow. "0042" gives 42, while "" and "4a" give none.
std::optional<int64_t> decimal_value(std::u16string_view digits) {
    if (digits.empty() || digits.size() > 18 || leading_digits(digits) != digits.size())
        return std::nullopt;
    int64_t value = 0;
    for (const char16_t digit : digits)
        value = value * 10 + (digit - u'0');
    return value;
}
