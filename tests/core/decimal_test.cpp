// Tests of reading decimal numbers out of names: the digits a text starts and ends with, and
// their value, which nothing but 1 to 18 digits has.
#include "core/base/decimal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/text.h"

namespace {

TEST(Decimal, DigitsAtEitherEnd) {
    struct Case {
        std::u16string text;
        size_t leading;
        size_t trailing;
    };
    const Case cases[] = {
        {u"", 0, 0},
        {u"7", 1, 1},
        {u"007_t1000", 3, 4},
        {u"_t20", 0, 2},
        {u"12ab34", 2, 2},
        {u"abc", 0, 0},
        {u"0123456789", 10, 10},
        {u"/9:", 0, 0}, // the characters either side of the digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leading_digits(c.text), c.leading) << to_utf8(c.text);
        EXPECT_EQ(trailing_digits(c.text), c.trailing) << to_utf8(c.text);
    }
}

TEST(Decimal, ValueOfDigitsAlone) {
    const std::pair<std::u16string, std::optional<int64_t>> cases[] = {
        {u"0", 0},
        {u"7", 7},
        {u"000", 0},
        {u"0042", 42},
        {u"4294967295", 4294967295},
        {u"999999999999999999", 999999999999999999},
        {u"", std::nullopt},
        {u"1000000000000000000", std::nullopt}, // 19 digits
        {u"12a", std::nullopt},
        {u"-1", std::nullopt},
        {u" 1", std::nullopt},
        {u"1/", std::nullopt},
        {u"\uff11", std::nullopt}, // a digit of another script
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(decimal_value(text), value) << to_utf8(text);
}

} // namespace
