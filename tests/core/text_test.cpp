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
        // Overlong forms, surrogates and code points past U+10FFFF, with the
        // first well-formed character beside each.
        {"\xE0\x80\xAF", 0, 0},   {"\xE0\xA0\x80", 0, 3},   // U+0800
        {"\xF0\x8F\xBF\xBF", 0, 0}, {"\xF0\x90\x80\x80", 0, 4},  // U+10000
        {"\xED\xA0\x80", 0, 0},   {"\xED\xBF\xBF", 0, 0},   {"\xED\x9F\xBF", 0, 3},  // U+D7FF
        {"\xEE\x80\x80", 0, 3},   // U+E000
        {"\xF4\x90\x80\x80", 0, 0}, {"\xF4\x8F\xBF\xBF", 0, 4},  // U+10FFFF
        {"ab", 2, 0},         // past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8CharAt(c.text, c.at), c.length);
    }
}

TEST(Text, Utf8CodePointDecodes) {
    const struct {
        const char* text;
        char32_t code;
    } cases[] = {{"a", U'a'},           {"\xC2\x85", 0x85},         {"\xC3\xA9", 0xE9},
                 {"\xCC\x81", 0x301},  {"\xE2\x82\xAC", 0x20AC},   {"\xF4\x8F\xBF\xBF", 0x10FFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t n = Utf8CharAt(c.text, 0);
        ASSERT_EQ(n, std::char_traits<char>::length(c.text));
        EXPECT_EQ(Utf8CodePoint(c.text, 0, n), c.code);
    }
}

TEST(Text, CountsTrimsAndQuotes) {
    EXPECT_EQ(Utf8Chars("jos\xC3\xA9 \xE2\x82\xAC"), 6u);
    EXPECT_EQ(TrimBlanks(" \t ana b\t "), "ana b");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    // One line, control characters shown as '?'.
    EXPECT_EQ(ShownText("a\nb\x7F" "c", 10), "a?b?c");
    // A C1 control (CSI, which a terminal obeys) and bytes that are not
    // UTF-8 never reach a message as they came.
    EXPECT_EQ(ShownText("a\xC2\x9B" "2J\xFF\xED\xA0\x80" "\xC3\xA9", 20), "a?2J????\xC3\xA9");
    // Cut after maxChars characters, between two of them.
    const std::string name = std::string(39, 'a') + "\xC3\xA9" + "z";
    EXPECT_EQ(ShownText(name, 40), std::string(39, 'a') + "\xC3\xA9" + "…");
    EXPECT_EQ(ShownText(name, 39), std::string(39, 'a') + "…");
    EXPECT_EQ(ShownText(name, 41), name);
}

}  // namespace
}  // namespace corvelan
