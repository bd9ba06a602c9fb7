/*
 * Loads Qt's Spanish translation into the application and copies the locale's decimal point and
 * time separator into the shared format settings. The two steps are independent of each other.
 */
#include "localesettings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/formats.h"

namespace corvelan::ui {

bool InstallQtSpanish() {
    // The application object is the parent because installing a translator does not transfer its
    // ownership.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}


QString TimeSeparatorOf(const QString& timeFormat) {
    qsizetype h = -1;
    for (qsizetype i = 0; i < timeFormat.size(); ++i) {
        if (timeFormat[i] == QLatin1Char('h') || timeFormat[i] == QLatin1Char('H')) {
            h = i;
            break;
        }
    }
    // Only the text between the first hour letter and the next m is searched: in "H.mm.ss" h is 0
    // and m is 2, so the dot at 1 is returned.
    const qsizetype m = h < 0 ? -1 : timeFormat.indexOf(QLatin1Char('m'), h);
    for (qsizetype i = h + 1; h >= 0 && i < m; ++i) {
        if (!timeFormat[i].isLetter()) return timeFormat.mid(i, 1);
    }
    return QStringLiteral(":");
}

void FillFormatSettings(const QLocale& locale) {
    FormatSettings& fs = GetFormatSettings();
    fs.DecimalSeparator = locale.decimalPoint().toStdString();
    fs.TimeSeparator = TimeSeparatorOf(locale.timeFormat(QLocale::LongFormat)).toStdString();
}

}  // namespace corvelan::ui
