#include <string>

#include <gtest/gtest.h>

#include "pet/base/text_chars.h"

namespace {

TEST(TextTrimmed, UnicodeBlanksGoAndEveryOtherByteStays) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"  slot-3\t\n", "slot-3"},
        {"\u3000名字\u00a0", "名字"},  // ideographic space, no-break space
        {"\u2003a b\u2003", "a b"},    // em space; inner blanks stay
        {" \t\r\n\v\f", ""},
        {"", ""},
        {" a\xff\xfe b ", "a\xff\xfe b"},  // invalid bytes inside are kept as they are
        {"\xff ", "\xff"},                 // an invalid byte ends the trim
        {" \xe3\x80", "\xe3\x80"},         // a cut sequence is not a blank
        {"x\xc2\xa0", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pet::text::trimmed(c.text), c.expected) << c.text;
    }
}

}  // namespace
