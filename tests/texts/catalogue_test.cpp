// The Qt-free catalogue: every message the simulator and the texts unit
// write through Tx has its English, with the same placeholders, and the
// language is chosen as the simulator's users expect.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "texts/language.h"
#include "texts/runtexts.h"

namespace corvelan::texts {
namespace {

// The C string literals (adjacent ones joined) given to every Tx( in text.
std::vector<std::string> TxLiterals(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = text.find("Tx("); at != std::string::npos; at = text.find("Tx(", at + 3)) {
        // Skips longer identifiers that merely end in Tx. The cast is needed because isalnum is
        // undefined for negative values, which bytes of UTF-8 text can be where char is signed.
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
        std::size_t i = at + 3;
        std::string literal;
        bool any = false;
        // Each pass reads one quoted piece and appends it, so a message split over several lines
        // comes out whole; the first character that is neither space nor quote ends it.
        for (;;) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i >= text.size() || text[i] != '"') break;
            any = true;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // An escape takes two characters at once, so an escaped quote does not end the
                // literal. The result is the text as the running program holds it, which is what
                // EnglishOf is asked for.
                if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                    literal += text[i] == 'n' ? '\n' : text[i];
                } else {
                    literal += text[i];
                }
            }
            ++i;
        }
        // Only a call whose whole argument is literal text counts: Tx(name) has no quote, and a
        // literal followed by anything but the closing parenthesis is dropped.
        if (any && i < text.size() && text[i] == ')') found.push_back(literal);
    }
    return found;
}

// A placeholder used twice in one language may be used once in the other.
std::set<std::string> Placeholders(std::string_view s) {
    std::set<std::string> out;
    // Stopping one short of the end keeps s[i + 1] in range, also for an empty text. A percent
    // sign followed by a space, as in "100 % y", is plain text and is not collected.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '%' && s[i + 1] >= '1' && s[i + 1] <= '9') out.insert(std::string(s.substr(i, 2)));
    }
    return out;
}

TEST(Catalogue, EveryMessageOfTheSourcesHasItsEnglish) {
    namespace fs = std::filesystem;
    // Counts every call found, repeats included; without it, a scan that matched nothing would
    // pass.
    std::size_t messages = 0;
    for (const char* folder : {"src/texts", "tools"}) {
        // Looks at the files directly in the folder, not in its subfolders, and throws if the
        // folder cannot be opened.
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(CORVELAN_SOURCE_DIR) / folder)) {
            const std::string ext = e.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(e.path());
            std::stringstream text;
            text << in.rdbuf();
            for (const std::string& spanish : TxLiterals(text.str())) {
                ++messages;
                const char* english = EnglishOf(spanish);
                EXPECT_NE(english, nullptr) << e.path().filename() << ": no English for \"" << spanish << "\"";
            }
        }
    }
    // The scan found the messages at all.
    EXPECT_GT(messages, 100u);
}

TEST(Catalogue, EntriesAreWholeAndKeepTheirPlaceholders) {
    std::set<std::string_view> seen;
    for (const auto& [es, en] : CatalogueEntries()) {
        EXPECT_TRUE(seen.insert(es).second) << "twice: " << es;
        EXPECT_FALSE(en.empty()) << es;
        // Compared as sets, so a translation may reorder or repeat placeholders but not lose or
        // add one.
        EXPECT_EQ(Placeholders(es), Placeholders(en)) << es << " / " << en;
    }
}

TEST(Catalogue, FillPutsArgumentsWhereTheTranslationWantsThem) {
    EXPECT_EQ(Fill("%2 de %1", {"a", "b"}), "b de a");
    EXPECT_EQ(Fill("100 % y %1 %", {"7"}), "100 % y 7 %");
    // A placeholder with no argument to fill it stays as written.
    EXPECT_EQ(Fill("%1%1 %3", {"x"}), "xx %3");
}

TEST(Catalogue, LanguageFromTheEnvironment) {
    struct Case {
        const char* language;
        const char* messages;
        Language expected;
    };
    // The first value wins over the second when both name a language (es_ES over en_US), and a
    // language other than the two, such as fr, gives Spanish.
    const Case cases[] = {
        {nullptr, nullptr, Language::Spanish},    {"en_GB:en", nullptr, Language::English},
        {"", "en_US.UTF-8", Language::English},   {"es_ES", "en_US.UTF-8", Language::Spanish},
        {nullptr, "C.UTF-8", Language::Spanish},  {"fr", nullptr, Language::Spanish},
        {"english", nullptr, Language::English},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageFromEnvironment(c.language, c.messages), c.expected)
            << (c.language ? c.language : "null") << " " << (c.messages ? c.messages : "null");
    }
    EXPECT_EQ(ParseLanguage("en"), Language::English);
    EXPECT_EQ(ParseLanguage("es"), Language::Spanish);
    // The match is case-sensitive, and an unknown name gives no value rather than a default.
    EXPECT_FALSE(ParseLanguage("EN").has_value());
}

TEST(Catalogue, TextsFollowTheCurrentLanguage) {
    analysis::SegmentMetrics m;
    m.from = 0;
    m.to = 50;
    m.tMs = 1000;
    // The texts take the language in force when they are built, so each string is completed before
    // the next switch. Spanish stays set when the test ends.
    SetLanguage(Language::English);
    const std::string english = StepsCountText(3) + " | " + SummaryText({});
    SetLanguage(Language::Spanish);
    const std::string spanish = StepsCountText(3) + " | " + SummaryText({});
    EXPECT_EQ(english, "3 steps | No goals");
    EXPECT_EQ(spanish, "3 escalones | Sin objetivos");
}

}  // namespace
}  // namespace corvelan::texts
