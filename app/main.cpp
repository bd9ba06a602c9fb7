// corvelan-rc: the operator station.
#include <QApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>

#include "core/formats.h"
#include "ui/mainform.h"
#include "ui/style.h"

namespace {

// The separator between hours and minutes in the locale's own time format
// ("HH:mm:ss" gives ":", "H.mm" gives "."); ":" when the format has none.
QString TimeSeparatorOf(const QString& timeFormat) {
    const qsizetype h = timeFormat.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    const qsizetype m = h < 0 ? -1 : timeFormat.indexOf(QLatin1Char('m'), h);
    if (h >= 0 && m > h) {
        for (qsizetype i = h + 1; i < m; ++i) {
            if (!timeFormat[i].isLetter()) return timeFormat.mid(i, 1);
        }
    }
    return QStringLiteral(":");
}

// Numbers shown and read follow the operator's locale, never the C library's.
void FillFormatSettings() {
    const QLocale locale = QLocale::system();
    corvelan::FormatSettings& fs = corvelan::GetFormatSettings();
    fs.DecimalSeparator = locale.decimalPoint().toStdString();
    fs.TimeSeparator = TimeSeparatorOf(locale.timeFormat(QLocale::LongFormat)).toStdString();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Sizes are screen pixels: the window is laid out in fixed pixel places.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    FillFormatSettings();
    corvelan::ui::ApplyClassicLook(app);
    // The name only: a display name would be appended to the window caption.
    QApplication::setApplicationName(QStringLiteral("Corvelan - RC"));

    corvelan::ui::TMainForm form;
    form.show();

    // A run with the set point at 50 % and the period and error panels open,
    // for screenshots.
    if (qgetenv("CORVELAN_DEMO") == "1") {
        form.StartBt->click();
        form.SPTrack->setValue(100);
        QTimer::singleShot(1500, &form, [&form] {
            form.PeriodBt->click();
            form.ErrorBt->click();
        });
    }
    return app.exec();
}
