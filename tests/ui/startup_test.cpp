// The window as the operator first sees it, under a point and a comma locale.
#include "formfixture.h"

using namespace corvelan::ui;
using namespace corvelan::ui::testing;

// Checks a freshly shown main form, then closes one in mid-run. The start values are compared
// twice over, first as the widgets show them and then as the control loop holds them, so a default
// that is displayed but never applied fails. Qt Test calls startValues once for each row of
// startValues_data, and each call builds its own form.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void startValues_data();
    void startValues();
    void shutDownDuringARunStopsTheTimerFirst();
};

void StartupTest::startValues_data() {
    QTest::addColumn<QString>("separator");
    QTest::newRow("point") << ".";
    QTest::newRow("comma") << ",";
}

void StartupTest::startValues() {
    QFETCH(QString, separator);
    // Declared before the form so that the separator is in place while the form writes its texts,
    // and is released only after the form has gone.
    DecimalSeparatorScope locale(separator);
    auto form = ShownForm();
    TMainForm* f = form.get();

    for (const char* name : {"SpValLabel", "SpVal2Label", "InValLabel", "OuValLabel", "NoiseLabel"}) {
        QCOMPARE(Label(f, name)->text(), Local("0.0%"));
    }
    const struct {
        const char* box;
        const char* text;
    } boxes[] = {{"KpValEdit", "8.0"}, {"KiValEdit", "20.0"}, {"KdValEdit", "0.8"}, {"TIValEdit", "400"},
                 {"TDValEdit", "100"}};
    for (const auto& b : boxes) QCOMPARE(Edit(f, b.box)->text(), Local(b.text));
    QCOMPARE(Label(f, "PeriodLabel")->text(), QStringLiteral("Período: 0 ms"));
    QCOMPARE(Label(f, "FreqLabel")->text(), QStringLiteral("Frecuencia: ") + Local("0.0") + " Hz");
    QCOMPARE(Label(f, "ThauLabel")->text(), QStringLiteral("1000ms"));
    QCOMPARE(Label(f, "ThauLabel")->toolTip(), QStringLiteral("K=") + Local("0.01"));
    QVERIFY(Button(f, "AutoBt")->isChecked());
    for (const char* name : {"StartLed", "AutoLed", "UpLed", "ZrLed", "DwLed"}) {
        // The name goes into the failure message, since the line alone would not tell which LED
        // was lit.
        QVERIFY2(!Led(f, name)->ledOn(), name);
    }
    QCOMPARE(Button(f, "StartBt")->text(), QStringLiteral("Activar"));
    QVERIFY(!Button(f, "SetTuningBt")->isEnabled());
    QCOMPARE(Button(f, "SetTuningBt")->Tag, 0);
    QCOMPARE(f->focusWidget(), Panel(f, "StartPanel"));
    QCOMPARE(f->size(), QSize(775, 655));

    // The defaults are applied, not only shown.
    f->Loop.LockLoop();
    // Copied under the lock and compared after it: a failing QCOMPARE returns from the function at
    // once and would leave the loop locked.
    const double kp = f->Loop.Kp, ki = f->Loop.Ki, kd = f->Loop.Kd;
    const std::uint32_t ti = f->Loop.TI, td = f->Loop.TD;
    const bool isAuto = f->Loop.Auto;
    f->Loop.UnlockLoop();
    QCOMPARE(kp, 8.0);
    QCOMPARE(ki, 20.0);
    QCOMPARE(kd, 0.8);
    QCOMPARE(ti, 400u);
    QCOMPARE(td, 100u);
    QVERIFY(isAuto);
    QVERIFY(!f->Loop.Running);
    // A null plant ends the test here, before the next line dereferences it.
    QVERIFY(f->Loop.Plant() != nullptr);
    QCOMPARE(f->Loop.Plant()->GetK(), 0.01);
    QVERIFY(f->Loop.SetpointLimiter() != nullptr);
    QCOMPARE(f->Loop.SetpointLimiter()->GetK(), 0.1);
}

void StartupTest::shutDownDuringARunStopsTheTimerFirst() {
    auto form = ShownForm();
    Click(Button(form.get(), "StartBt"));
    QVERIFY(form->Loop.HRTimer.IsStarted);
    // Keeps the event loop turning for 30 ms, so the close lands in a run already under way.
    QTest::qWait(30);
    form->close();
    // Read before the reset below, while the form still exists.
    QVERIFY(!form->Loop.HRTimer.IsStarted);
    form.reset();  // the elements go only after the timer: ASan and TSan watch this
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
