#pragma once
// The interface language of the window: Spanish, the source of every text,
// or English from the translation built in (i18n/corvelan_en.ts). Chosen
// once at start-up, before any widget is made: the widgets take their words
// when they are built, so a change takes effect on the next start.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "texts/language.h"

namespace corvelan::ui {

// The language a start of the program takes: --lang es|en among args, else
// the one saved (Workbench::SavedLanguage), else Spanish. A --lang with any
// other value is told in `fault` and ignored. `rest` gets args without
// --lang and its value.
texts::Language StartLanguage(const QStringList& args, QStringList& rest, QString& fault);

// Sets the language of the Qt-free texts and installs the window's
// translation (English) or Qt's own Spanish (the dialogs' buttons). Once,
// after the application object exists. False when a translation was missing.
bool ApplyLanguage(texts::Language language);

// The interface language kept in Workbench::LayoutFile() ("idioma=en"), if
// any: the operator's choice of "Ver → Idioma", for the next start.
std::optional<texts::Language> SavedLanguage();
// Keeps `language` there for the next start, the layout's lines as they are;
// the reason on failure. Only a choice writes the line: the file of an
// operator who never chose stays as it always was.
QString SaveLanguage(texts::Language language);
// The line that keeps the saved language, for a layout file written whole.
QByteArray SavedLanguageLine();

// The folder of the manual in `language`: ":/manual/en" for English when it
// is built in, else the Spanish ":/manual".
QString ManualRoot(texts::Language language);

}  // namespace corvelan::ui
