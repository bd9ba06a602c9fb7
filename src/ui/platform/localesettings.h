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

}  // namespace corvelan::ui
