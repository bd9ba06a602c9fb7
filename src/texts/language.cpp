/*
 * Finds messages by their Spanish text and fills in their figures. Tx reads one process-wide
 * language and, for English, searches a map built from the catalogue; a miss gives back the
 * Spanish, so a gap shows as an untranslated message and not as a blank.
 */
#include "texts/language.h"

#include <atomic>
#include <unordered_map>

namespace corvelan::texts {
namespace {
std::atomic<Language> current{Language::Spanish};

const std::unordered_map<std::string_view, std::string_view>& Catalogue() {
    // Built on first use, and once even if several threads arrive together. It holds views, so the
    // entries' text must live as long as the process.
    static const std::unordered_map<std::string_view, std::string_view> map = [] {
        std::unordered_map<std::string_view, std::string_view> m;
        // emplace keeps the first entry when a Spanish text appears twice.
        for (const auto& [es, en] : CatalogueEntries()) m.emplace(es, en);
        return m;
    }();
    return map;
}
}  // namespace

void SetLanguage(Language language) noexcept { current.store(language, std::memory_order_relaxed); }
Language CurrentLanguage() noexcept { return current.load(std::memory_order_relaxed); }

std::optional<Language> ParseLanguage(std::string_view code) noexcept {
    if (code == "es") return Language::Spanish;
    if (code == "en") return Language::English;
    return std::nullopt;
}

const char* LanguageCode(Language language) noexcept { return language == Language::English ? "en" : "es"; }

Language LanguageFromEnvironment(const char* languageVar, const char* lcMessages) noexcept {
    // An empty languageVar counts as unset, just like null.
    const char* value = languageVar != nullptr && *languageVar != '\0' ? languageVar : lcMessages;
    if (value == nullptr) return Language::Spanish;
    return std::string_view(value).substr(0, 2) == "en" ? Language::English : Language::Spanish;
}

const char* EnglishOf(std::string_view spanish) noexcept {
    const auto& map = Catalogue();
    const auto it = map.find(spanish);
    // Entries are string literals: their views end in a terminator.
    return it == map.end() || it->second.empty() ? nullptr : it->second.data();
}

const char* Tx(const char* spanish) noexcept {
    if (CurrentLanguage() == Language::Spanish) return spanish;
    const char* english = EnglishOf(spanish);
    return english != nullptr ? english : spanish;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 16 * args.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only one digit is read, so %12 is argument 1 and then a 2. A lone % or a number beyond
        // the arguments is copied as it stands: "%1 %" with 40 gives "40 %".
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace corvelan::texts
