// A smoke test for the sanitizers: "Aplicar" and the mode button pounded
// from the window thread while the real loop runs, and every apply seen to
// restart the integral. Whether an apply lands mid-tick here is chance; the
// loop's own tests put one there on purpose (LoopTest's mid-tick hook).
#include <QElapsedTimer>

#include "formfixture.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

class ApplyStressTest : public QObject {
    Q_OBJECT
private slots:
    void integralRestartsAfterEveryApply();
};

void ApplyStressTest::integralRestartsAfterEveryApply() {
    auto form = ShownForm();
    TMainForm* f = form.get();
    // All gains 0: the output stays 0, the plant stays empty and the error
    // stays at 100, so every automatic tick adds exactly 1 to the integral
    // and 10 ms to the period count (latched after the first rising crossing): it
    // counts the automatic ticks.
    TypeInto(Edit(f, "KpValEdit"), "0");
    Click(Check(f, "SetPointThauCheck"));  // the set point jumps to 100 at once
    Slider(f, "SPTrack")->setValue(0);
    TSpeedButton* apply = Button(f, "SetTuningBt");
    TSpeedButton* autoBt = Button(f, "AutoBt");
    Click(Button(f, "StartBt"));
    QVERIFY(apply->isEnabled());
    Click(apply);

    auto locked = [f](auto read) {
        f->Loop.LockLoop();
        const auto value = read(f->Loop);
        f->Loop.UnlockLoop();
        return value;
    };
    QElapsedTimer clock;
    clock.start();
    int applies = 0;
    while (clock.elapsed() < 2500) {
        // Let the integral build up, so that a stale write-back would show.
        QTRY_VERIFY_WITH_TIMEOUT(locked([](ControlLoop& l) { return l.ErrInt; }) >= 3.0, 5000);

        TypeInto(Edit(f, "KpValEdit"), applies % 2 == 0 ? "0.0" : "0");
        QVERIFY(apply->isEnabled());
        const std::uint32_t perBefore = locked([](ControlLoop& l) { return l.Period.sinceMs; });
        Click(apply);
        f->Loop.LockLoop();
        const double errInt = f->Loop.ErrInt;
        const std::uint32_t perAfter = f->Loop.Period.sinceMs;
        f->Loop.UnlockLoop();
        // Only ticks that began after the apply may have added to it.
        const double ticksSince = (perAfter - perBefore) / 10.0;
        QVERIFY2(errInt <= ticksSince, qPrintable(QStringLiteral("ErrInt %1 after an apply, %2 ticks since")
                                                      .arg(errInt)
                                                      .arg(ticksSince)));
        ++applies;

        // The mode button, down and up again: manual ticks clear the integral.
        Click(autoBt);
        Click(autoBt);
        QVERIFY(autoBt->isChecked());
    }
    QVERIFY(applies > 10);
    Click(Button(f, "StartBt"));
}

QTEST_MAIN(ApplyStressTest)
#include "apply_stress_test.moc"
