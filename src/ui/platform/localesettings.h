#pragma once
// Fills the process-wide number and time formats from the operator's locale.
#include <QLocale>
#include <QString>

namespace corvelan::ui {

// The separator between hours and minutes in a Qt time format ("HH:mm:ss"
// gives ":", "H.mm.ss" gives "."); ":" when the format shows none.
QString TimeSeparatorOf(const QString& timeFormat);

// Window thread, once at start-up, before any number is shown or read.
void FillFormatSettings(const QLocale& locale);

// Installs Qt's own Spanish texts (file dialogs, standard buttons) from the
// system's Qt translations, whatever the operator's locale: every other word
// of the program is Spanish, and a dialog must not be the one English part.
// False when they are not installed (Debian: qt6-translations-l10n); the
// dialogs then stay English. Once, after the application object exists.
bool InstallQtSpanish();

}  // namespace corvelan::ui
