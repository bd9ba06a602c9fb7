// "Herramientas → Controlador…": the controller's form typed in the
// operator's locale reaches the loop at "Aplicar", a bad box changes nothing
// and names itself, an exercise can fix the form, and the lamp follows the
// output's saturation.
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QRadioButton>

#include "windowfixture.h"
#include "ui/panels/controllerpanel.h"
#include "ui/platform/led.h"
#include "ui/shell/exercisesession.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

// Drives the controller's form through the real window with key presses, clicks and typed text,
// then checks both ends: the options the loop holds and what the panel shows. Each slot, and each
// data row of a slot, starts on the fresh window that init opens and cleanup destroys, so options
// applied in one cannot reach the next. A default PidOptions{} is the baseline for "nothing
// applied". The lamp is tested twice, first with the loop's flag set by hand and ticks sent by the
// test, then with a real run.
class ControllerPanelTest : public WindowTest {
    Q_OBJECT

private:
    ControllerPanel* panel() { return w_->Controller; }
    template <class T>
    T* In(const char* name) {
        return Find<T>(panel(), name);
    }
    void OpenPanel() {
        QTest::keyClick(w_.get(), Qt::Key_F10);
        QVERIFY(panel()->isVisible());
    }
    TLabel* FormLabel() { return Find<TLabel>(panel(), "ControllerFormLabel"); }

private slots:
    void init() {
        // A failure here makes Qt Test skip the slot, so no test body runs without a window.
        QVERIFY(OpenWindow());
    }
    void cleanup() { w_.reset(); }

    // Every control, typed with a comma, reaches the loop at "Aplicar".
    void applyTakesEveryOption() {
        // Stays in force to the end of the slot, because the typed "0,5" and the "b 0,5" read back
        // from the label both depend on it.
        DecimalSeparatorScope comma(QStringLiteral(","));
        OpenPanel();
        QCOMPARE(FormLabel()->text(), QStringLiteral("Forma: PID paralelo sin opciones"));
        QVERIFY(In<QRadioButton>("ControllerDErrorRadio")->isChecked());
        QCOMPARE(In<QLineEdit>("ControllerWeightEdit")->text(), QStringLiteral("1,0"));
        // The tracking box is enabled only while back-calculation is the chosen anti-windup, which
        // is not so at the start.
        QVERIFY(!In<QLineEdit>("ControllerTrackingEdit")->isEnabled());

        Click(In<QRadioButton>("ControllerDPvRadio"));
        TypeInto(In<QLineEdit>("ControllerFilterEdit"), QStringLiteral("50"));
        TypeInto(In<QLineEdit>("ControllerWeightEdit"), QStringLiteral("0,5"));
        Click(In<QRadioButton>("ControllerWindupBackRadio"));
        QVERIFY(In<QLineEdit>("ControllerTrackingEdit")->isEnabled());
        TypeInto(In<QLineEdit>("ControllerTrackingEdit"), QStringLiteral("400"));
        Click(In<QCheckBox>("ControllerBumplessCheck"));
        // Nothing reaches the loop before "Aplicar".
        QCOMPARE(w_->Form->Loop.ReadControllerOptions(), PidOptions{});
        Click(In<TSpeedButton>("ControllerApplyBt"));
        QCOMPARE(TakeErrorText(), QString());

        // One copy is read after "Aplicar" and checked field by field, so a failure names the
        // option that did not arrive.
        const PidOptions o = w_->Form->Loop.ReadControllerOptions();
        QVERIFY(o.DOn == DerivativeOn::Measurement);
        QCOMPARE(o.FilterMs, 50u);
        QCOMPARE(o.SpWeight, 0.5);
        QVERIFY(o.Windup == AntiWindup::BackCalculation);
        QCOMPARE(o.TrackingMs, 400u);
        QVERIFY(o.Bumpless);
        QCOMPARE(FormLabel()->text(),
                 QStringLiteral("Forma: derivada sobre la medida, Tf 50 ms, b 0,5, retrocálculo Tseg 400 ms, sin salto"));

        // Conditional integration: the tracking time is not in use.
        Click(In<QRadioButton>("ControllerWindupCondRadio"));
        QVERIFY(!In<QLineEdit>("ControllerTrackingEdit")->isEnabled());
        Click(In<TSpeedButton>("ControllerApplyBt"));
        QVERIFY(w_->Form->Loop.ReadControllerOptions().Windup == AntiWindup::Conditional);
    }

    void aBadBoxChangesNothing_data() {
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // "1,5" reads as a number under the comma and fails on the range, while "0.5" in the next
        // row is within the range but fails as text.
        QTest::newRow("weight above 1") << QByteArray("ControllerWeightEdit") << "1,5"
                                        << "El peso del Set Point va de 0 a 1.\n\nCasilla Peso del Set Point (b)";
        QTest::newRow("weight with a point") << QByteArray("ControllerWeightEdit") << "0.5"
                                             << "'0.5' no es un número válido.\n\nCasilla Peso del Set Point (b)";
        QTest::newRow("filter not whole") << QByteArray("ControllerFilterEdit") << "2,5"
                                          << "'2,5' no es un número entero de milisegundos.\n\nCasilla Filtro de la "
                                             "derivada";
        // One above the limit of 100000, so an off-by-one in the range check shows here.
        QTest::newRow("filter too long") << QByteArray("ControllerFilterEdit") << "100001"
                                         << "Escriba de 0 a 100000 ms.\n\nCasilla Filtro de la derivada";
        QTest::newRow("filter negative") << QByteArray("ControllerFilterEdit") << "-1"
                                         << "Escriba de 0 a 100000 ms.\n\nCasilla Filtro de la derivada";
    }
    void aBadBoxChangesNothing() {
        QFETCH(QByteArray, box);
        QFETCH(QString, text);
        QFETCH(QString, error);
        DecimalSeparatorScope comma(QStringLiteral(","));
        OpenPanel();
        // A good change made beside the bad box. If "Aplicar" took the options one by one, this
        // one would reach the loop and the last comparison with PidOptions{} would fail.
        Click(In<QRadioButton>("ControllerDPvRadio"));
        TypeInto(In<QLineEdit>(box.constData()), text);
        Click(In<TSpeedButton>("ControllerApplyBt"));
        // Waits with the event loop turning, since the box need not be open when the click
        // returns.
        QTRY_VERIFY(OpenErrorBox() != nullptr);
        QCOMPARE(OpenErrorBox()->objectName(), QStringLiteral("ControllerErrorBox"));
        QCOMPARE(TakeErrorText(), error);
        QCOMPARE(w_->Form->Loop.ReadControllerOptions(), PidOptions{});
    }

    // An exercise sets the form, and may lock it; "Cerrar ejercicio" gives
    // the plain law back.
    void anExerciseSetsAndLocksTheForm_data() {
        QTest::addColumn<bool>("locked");
        QTest::newRow("free") << false;
        QTest::newRow("locked") << true;
    }
    void anExerciseSetsAndLocksTheForm() {
        QFETCH(bool, locked);
        QTemporaryDir dir;
        QFile source(QStringLiteral(CORVELAN_EXAMPLES "/antiwindup.toml"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray text = source.readAll();
        // The locked row depends on the example holding exactly this text; otherwise replace
        // changes nothing and the row fails at the isEnabled checks.
        if (locked) text.replace("bloqueado = false", "bloqueado = true");
        const QString path = dir.filePath(QStringLiteral("forma.toml"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
        // Closing writes out what QFile still buffers, so the exercise is complete on disk before
        // it is opened by its path.
        out.close();

        OpenPanel();
        QString error;
        QVERIFY2(w_->Exercise->Open(path, error), qPrintable(error));
        // "Aplicar" was never clicked: opening the exercise alone puts its options in the loop and
        // moves the form's radio button.
        QVERIFY(w_->Form->Loop.ReadControllerOptions().Windup == AntiWindup::Conditional);
        QVERIFY(In<QRadioButton>("ControllerWindupCondRadio")->isChecked());
        QCOMPARE(In<TSpeedButton>("ControllerApplyBt")->isEnabled(), !locked);
        QCOMPARE(In<QRadioButton>("ControllerWindupNoneRadio")->isEnabled(), !locked);
        w_->CloseExerciseAction->trigger();
        QCOMPARE(w_->Form->Loop.ReadControllerOptions(), PidOptions{});
        QVERIFY(In<TSpeedButton>("ControllerApplyBt")->isEnabled());
        QVERIFY(In<QRadioButton>("ControllerWindupNoneRadio")->isChecked());
    }

    // The lamp shows the tick's saturation at each display update, and goes
    // out at the stop.
    void lampFollowsTheSaturation() {
        OpenPanel();
        TLed* lamp = In<TLed>("ControllerSaturatedLed");
        TMainForm& f = *w_->Form;
        BeginIdleRun(f);
        const auto displayUpdate = [&f](bool saturated) {
            WithLoopLocked(f, [saturated](ControlLoop& l) { l.Saturated = saturated; });
            // The display is updated on one tick in four, so four ticks include an update whatever
            // the phase they start from.
            for (int i = 0; i < 4; ++i) f.WMLoopTick(0);
        };
        QVERIFY(!lamp->ledOn());
        displayUpdate(true);
        QVERIFY(lamp->ledOn());
        displayUpdate(false);
        QVERIFY(!lamp->ledOn());
        // The flag is left true for the stop, so the lamp going out below must come from
        // runStopped and not from a tick that shows false.
        displayUpdate(true);
        EndIdleRun(f);
        emit f.runStopped();
        QVERIFY(!lamp->ledOn());
    }

    // A real saturated loop lights it: the set point far above what the
    // plant reaches in a few ticks, with a large gain.
    void aSaturatedRunLightsTheLamp() {
        OpenPanel();
        TMainForm& f = *w_->Form;
        TypeInto(Find<QLineEdit>(&f, "KpValEdit"), QStringLiteral("50"));
        QSlider* sp = Find<QSlider>(&f, "SPTrack");
        sp->setValue(sp->minimum());
        Click(Find<TSpeedButton>(&f, "StartBt"));
        // Typing the gain is not enough; this button hands it to the loop, here with the run
        // already started.
        Click(Find<TSpeedButton>(&f, "SetTuningBt"));
        // The ticks come from the running loop this time, so the test waits up to 5 s for a
        // display update that finds it saturated.
        QTRY_VERIFY_WITH_TIMEOUT(In<TLed>("ControllerSaturatedLed")->ledOn(), 5000);
        // The same button stops the run, and the lamp is checked with no wait: it must be out by
        // the time the click returns.
        Click(Find<TSpeedButton>(&f, "StartBt"));
        QVERIFY(!In<TLed>("ControllerSaturatedLed")->ledOn());
    }
};

// Supplies main with an application object and runs the slots. The .moc include after it is needed
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ControllerPanelTest)
#include "controllerpanel_test.moc"
