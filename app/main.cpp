// corvelan-rc: the operator station.
#include <QApplication>
#include <QSlider>
#include <QTimer>

#include "ui/localesettings.h"
#include "ui/mainform.h"
#include "ui/style.h"

int main(int argc, char* argv[]) {
    // Sizes are screen pixels: the window is laid out in fixed pixel places.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    // Numbers shown and read follow the operator's locale, never the C library's.
    corvelan::ui::FillFormatSettings(QLocale::system());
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
