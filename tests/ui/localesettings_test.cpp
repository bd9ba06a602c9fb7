// The formats taken from the operator's locale at start-up.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/formats.h"
#include "support/decimal_separator.h"
#include "ui/platform/localesettings.h"

using namespace corvelan;
using namespace corvelan::ui;

// Checks that a locale's decimal mark and time separator reach the shared format settings, and
// that Qt's own file dialog shows Spanish texts. QTest runs each _data slot first and then calls
// its namesake once per row. FillFormatSettings writes settings that GetFormatSettings reads back,
// so the fill has to come before the comparisons.
class LocaleSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void timeSeparator_data();
    void timeSeparator();
    void fromLocale_data();
    void fromLocale();
    void qtDialogsSpeakSpanish();
};

void LocaleSettingsTest::timeSeparator_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("separator");
    QTest::newRow("colon") << "HH:mm:ss" << ":";
    QTest::newRow("12 hours") << "h:mm:ss AP t" << ":";
    QTest::newRow("point") << "H.mm.ss" << ".";
    // With no minutes after the hours there is no separator to find, and a colon is expected.
    QTest::newRow("no minutes") << "HH" << ":";
    QTest::newRow("no hours") << "mm:ss" << ":";
    QTest::newRow("empty") << "" << ":";
}

void LocaleSettingsTest::timeSeparator() {
    QFETCH(QString, format);
    QFETCH(QString, separator);
    QCOMPARE(TimeSeparatorOf(format), separator);
}

void LocaleSettingsTest::fromLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("time");
    QTest::newRow("C") << "C" << "." << ":";
    QTest::newRow("en_US") << "en_US" << "." << ":";
    QTest::newRow("es_ES") << "es_ES" << "," << ":";
    QTest::newRow("de_DE") << "de_DE" << "," << ":";
    // The one row whose time separator is not a colon, so a separator left at ":" fails here.
    QTest::newRow("fi_FI") << "fi_FI" << "," << ".";
}

void LocaleSettingsTest::fromLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, decimal);
    QFETCH(QString, time);
    // A named local lives until the function ends, also when a failing QCOMPARE returns early.
    const corvelan::test::DecimalSeparatorScope restore;
    FillFormatSettings(QLocale(locale));
    QCOMPARE(QString::fromStdString(GetFormatSettings().DecimalSeparator), decimal);
    QCOMPARE(QString::fromStdString(GetFormatSettings().TimeSeparator), time);
    // The window then shows numbers with it.
    QCOMPARE(QString::fromStdString(FormatF1(8)), QStringLiteral("8") + decimal + "0");
}

// Qt's own dialog texts are Spanish under an English locale too.
void LocaleSettingsTest::qtDialogsSpeakSpanish() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(InstallQtSpanish());
    QFileDialog chooser(nullptr, QStringLiteral("Informe"));
    // The lookups below need the child widgets of Qt's own dialog, which a native one does not
    // offer.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = chooser.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons != nullptr);
    const QString cancel = buttons->button(QDialogButtonBox::Cancel)->text();
    const QString save = buttons->button(QDialogButtonBox::Save)->text();
    const QString lookIn = chooser.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
    // The texts are already in locals, so the default locale is back before a failing QCOMPARE can
    // return.
    QLocale::setDefault(before);
    QCOMPARE(cancel, QStringLiteral("Cancelar"));
    // text() keeps the mnemonic's ampersand.
    QCOMPARE(save, QStringLiteral("&Guardar"));
    QCOMPARE(lookIn, QStringLiteral("Ver en:"));
}

QTEST_MAIN(LocaleSettingsTest)
#include "localesettings_test.moc"
