// UTF-8 as the program counts, trims and quotes text from outside.
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace corvelan {
namespace {

TEST(Text, Utf8CharAtTakesOnlyWellFormedCharacters) {
    struct Case {
        const char* text;
        std::size_t at, length;
    } const cases[] = {
        {"a", 0, 1},          {"\xC3\xA9", 0, 2},         {"\xE2\x82\xAC", 0, 3},  {"\xF0\x9F\x98\x80", 0, 4},
        {"\xC3\xA9", 1, 0},   // a continuation byte is no start
        {"\xC3", 0, 0},       // cut short
        {"\xC3" "a", 0, 0},   // not continued
        {"\xC0\xAF", 0, 0},   // an overlong lead
        {"\xF5\x80\x80\x80", 0, 0},
        {"ab", 2, 0},         // past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8CharAt(c.text, c.at), c.length);
    }
}

TEST(Text, CountsTrimsAndQuotes) {
    EXPECT_EQ(Utf8Chars("jos\xC3\xA9 \xE2\x82\xAC"), 6u);
    EXPECT_EQ(TrimBlanks(" \t ana b\t "), "ana b");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    // One line, control characters shown as '?'.
    EXPECT_EQ(ShownText("a\nb\x7F" "c", 10), "a?b?c");
    // Cut after maxChars characters, between two of them.
    const std::string name = std::string(39, 'a') + "\xC3\xA9" + "z";
    EXPECT_EQ(ShownText(name, 40), std::string(39, 'a') + "\xC3\xA9" + "…");
    EXPECT_EQ(ShownText(name, 39), std::string(39, 'a') + "…");
    EXPECT_EQ(ShownText(name, 41), name);
}

}  // namespace
}  // namespace corvelan
