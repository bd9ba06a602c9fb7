#pragma once
// The interface language of the process and the catalogue of the words that
// describe a run. Spanish is the source: every message is written in Spanish
// where it is used, as the argument of Tx, and that text is its identifier in the
// catalogue (catalogue.cpp), which gives its English. A plain table rather
// than gettext or Qt: this unit is shared with the simulator, stays free of
// the window toolkit, and needs no installed message files or the C
// library's locale (which must never decide anything here).
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvelan::texts {

enum class Language { Spanish, English };

// Set once at start-up, before any text is made; read from any thread.
void SetLanguage(Language language) noexcept;
Language CurrentLanguage() noexcept;

// "es" or "en"; nothing for any other value.
std::optional<Language> ParseLanguage(std::string_view code) noexcept;
// "es" or "en".
const char* LanguageCode(Language language) noexcept;
// The simulator's language without --lang: LANGUAGE, else LC_MESSAGES (either
// may be null or empty); a value starting with "en" is English, anything else
// Spanish.
Language LanguageFromEnvironment(const char* languageVar, const char* lcMessages) noexcept;

// The message in the current language: `spanish` itself in Spanish, or where
// the catalogue has no entry for it.
const char* Tx(const char* spanish) noexcept;
// The English of a Spanish message, or null where the catalogue has none.
const char* EnglishOf(std::string_view spanish) noexcept;

// `pattern` with %1 … %9 replaced by the arguments, in any order the
// translation needs.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// Every entry of the catalogue, Spanish and English, for the check that each
// has its English.
const std::vector<std::pair<std::string_view, std::string_view>>& CatalogueEntries();

}  // namespace corvelan::texts
