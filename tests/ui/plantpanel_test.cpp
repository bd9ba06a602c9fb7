// "Herramientas → Planta…": the stages, the process gain, the measurement
// noise and a load typed in the operator's locale reach the plant; a bad box
// changes nothing and names itself; a load change opens a segment of its own
// in the response analysis.
#include <QLineEdit>
#include <QSpinBox>

#include "windowfixture.h"
#include "ui/panels/metricspanel.h"
#include "ui/panels/plantpanel.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

// Drives the plant panel by keystrokes and clicks, then checks the loop's own plant object as well
// as the labels, so a value that stops at the screen fails. Each test gets a new window from init,
// which is why the checks can name starting values such as 1 stage, gain 1 and load 0. The spin
// boxes act once a value is stepped or confirmed, while the text boxes wait for their button. The
// last test goes round the panel: it feeds tick records straight to the live metrics and then
// forces one display update to get them on screen.
class PlantPanelTest : public WindowTest {
    Q_OBJECT

private:
    // The search starts at the plant panel, not at the window. T has to be the widget's real class
    // for the name to be found.
    template <class T>
    T* In(const char* name) {
        return Find<T>(w_->Plant, name);
    }
    TPlant* Plant() { return w_->Form->Loop.Plant(); }
    // A QVERIFY that fails in a helper returns from the helper alone; the calling test is marked
    // failed but runs on.
    void OpenPanel() {
        QTest::keyClick(w_.get(), Qt::Key_F8);
        QVERIFY(w_->Plant->isVisible());
    }

private slots:
    void init() {
        QVERIFY(OpenWindow());
    }
    void cleanup() { w_.reset(); }

    // A number past a box's range, typed whole, is refused with the range;
    // the plant keeps what it had (the box used to keep "999" of "99999").
    void typedPastTheRangeIsRefused_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("dead time") << "DeadTimeSpin" << "99999"
                                   << "Escriba de 0 a 5000 ms.\n\nCasilla Tiempo muerto";
        // "1" alone would be a legal stage count, so this row shows that the whole text is judged
        // and not its first digit.
        QTest::newRow("stages") << "PlantStagesSpin" << "12" << "Escriba de 1 a 4.\n\nCasilla Etapas RC en serie";
    }
    void typedPastTheRangeIsRefused() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        OpenPanel();
        // A dead time other than 0 lets the later check tell "kept" from "reset", also in the row
        // that types into the stages box.
        w_->Form->Loop.SetDeadTimeMs(300);
        QSpinBox* spin = In<QSpinBox>(box.toLatin1().constData());
        // What the box must fall back to: 300 for the dead time set just above, 1 for the stages
        // of a new plant.
        const int before = spin == In<QSpinBox>("DeadTimeSpin") ? 300 : 1;
        spin->setValue(before);
        spin->setFocus();
        // Without the selection the digits would be added to the number already in the box instead
        // of replacing it.
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        QTest::keyClick(spin, Qt::Key_Return);
        // The box may appear only once the event loop has run, so the test polls for it instead of
        // looking once.
        QTRY_VERIFY(OpenErrorBox() != nullptr);
        QCOMPARE(TakeErrorText(), message);
        QCOMPARE(spin->value(), before);
        QCOMPARE(w_->Form->Loop.GetDeadTimeMs(), 300u);
        QCOMPARE(Plant()->GetStages(), 1);
    }

    void settingsReachThePlant() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        OpenPanel();
        QCOMPARE(In<QSpinBox>("PlantStagesSpin")->value(), 1);
        QCOMPARE(In<QLineEdit>("PlantGainEdit")->text(), QStringLiteral("1"));
        QCOMPARE(In<TLabel>("PlantTotalThauLabel")->text(), QStringLiteral("1000 ms"));

        QSpinBox* stages = In<QSpinBox>("PlantStagesSpin");
        stages->setFocus();
        // Two steps take the stages from 1 to 3, and the plant has them without "Aplicar". The
        // total is stages times the time constant, 3 x 1000 = 3000 ms, while the constant of one
        // stage stays at 1000 ms.
        QTest::keyClick(stages, Qt::Key_Up);
        QTest::keyClick(stages, Qt::Key_Up);
        QCOMPARE(Plant()->GetStages(), 3);
        QCOMPARE(In<TLabel>("PlantTotalThauLabel")->text(), QStringLiteral("3000 ms"));
        QCOMPARE(In<TLabel>("PlantThauLabel")->text(), QStringLiteral("1000 ms"));

        TypeInto(In<QLineEdit>("PlantGainEdit"), QStringLiteral("1,5"));
        TypeInto(In<QLineEdit>("PlantMeasNoiseEdit"), QStringLiteral("0,25"));
        QCOMPARE(Plant()->GetGain(), 1.0);  // nothing before "Aplicar"
        Click(In<TSpeedButton>("PlantApplyBt"));
        // An empty text means that no error was raised, so both numbers with a comma were
        // accepted.
        QCOMPARE(TakeErrorText(), QString());
        QCOMPARE(Plant()->GetGain(), 1.5);
        QCOMPARE(Plant()->GetMeasNoise(), 0.25);

        // The load has a button of its own and does not go through "Aplicar".
        TypeInto(In<QLineEdit>("PlantLoadEdit"), QStringLiteral("-20,5"));
        Click(In<TSpeedButton>("PlantApplyLoadBt"));
        QCOMPARE(Plant()->GetLoad(), -20.5);
        QCOMPARE(In<TLabel>("PlantLoadNowLabel")->text(), QStringLiteral("-20,5 %"));
        Click(In<TSpeedButton>("PlantRemoveLoadBt"));
        QCOMPARE(Plant()->GetLoad(), 0.0);
        QCOMPARE(In<TLabel>("PlantLoadNowLabel")->text(), QStringLiteral("0,0 %"));
    }

    // Each row names the button too, because the load is applied by a different one from the gain
    // and the noise.
    void aBadBoxChangesNothing_data() {
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The separator is a comma here, so a point is refused rather than read as 1.5 or 15.
        QTest::newRow("gain with a point") << QByteArray("PlantGainEdit") << QByteArray("PlantApplyBt") << "1.5"
                                           << "'1.5' no es un número válido.\n\nCasilla Ganancia del proceso";
        QTest::newRow("gain of 0") << QByteArray("PlantGainEdit") << QByteArray("PlantApplyBt") << "0"
                                   << "Escriba de 0,1 a 10.\n\nCasilla Ganancia del proceso";
        QTest::newRow("noise above 5") << QByteArray("PlantMeasNoiseEdit") << QByteArray("PlantApplyBt") << "5,5"
                                       << "Escriba de 0 a 5 %.\n\nCasilla Ruido de medida";
        QTest::newRow("load past 100") << QByteArray("PlantLoadEdit") << QByteArray("PlantApplyLoadBt") << "-101"
                                       << "Escriba de -100 a 100 %.\n\nCasilla Carga";
        // An empty box is an error and does not count as a load of 0.
        QTest::newRow("empty load") << QByteArray("PlantLoadEdit") << QByteArray("PlantApplyLoadBt") << ""
                                    << "'' no es un número válido.\n\nCasilla Carga";
    }
    void aBadBoxChangesNothing() {
        QFETCH(QByteArray, box);
        QFETCH(QByteArray, button);
        QFETCH(QString, text);
        QFETCH(QString, error);
        DecimalSeparatorScope comma(QStringLiteral(","));
        OpenPanel();
        TypeInto(In<QLineEdit>(box.constData()), text);
        Click(In<TSpeedButton>(button.constData()));
        QCOMPARE(TakeErrorText(), error);
        // All three values are checked in each row, so a refused box must not let a neighbour
        // through either. They are the values of a new plant.
        QCOMPARE(Plant()->GetGain(), 1.0);
        QCOMPARE(Plant()->GetMeasNoise(), 0.0);
        QCOMPARE(Plant()->GetLoad(), 0.0);
    }

    // A load change seen by the live metrics opens a "Perturbación" segment
    // whose largest deviation and recovery the analysis panel shows.
    void aLoadChangeIsMeasuredOnItsOwn() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        QTest::keyClick(w_.get(), Qt::Key_F6);
        w_->LiveMetrics.Reset(50);
        // At rest on 50, a load before tick 11, a dip of 3 points and back.
        const double pv[] = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 48, 47, 48.5, 49.5, 50, 50};
        std::uint64_t k = 1;
        for (double v : pv) {
            // The load goes to -20 at k = 11 while both 50.0 fields stay put, so the new segment
            // can come from the load alone. At 10 ms a tick, the change counts from the end of
            // tick 10, which the label shows as 0,1 s.
            w_->LiveMetrics.OnLoopTick(TickRecord{k, 50.0, 50.0, v, 30.0, k >= 11 ? -20.0 : 0.0});
            ++k;
        }
        BeginIdleRun(*w_->Form);
        // Three messages count as already seen, so the single one below completes the group of
        // four and refreshes the labels.
        w_->Form->DisplayPhase = 3;
        w_->Form->WMLoopTick(0);  // a display update
        EndIdleRun(*w_->Form);
        auto* metrics = Find<QWidget>(w_.get(), "MetricsPanel");
        QCOMPARE(Find<TLabel>(metrics, "MetricsStepLabel")->text(),
                 QStringLiteral("Perturbación: carga a 0,1 s (set point 50,0 %)"));
        // The lowest value is 47, at tick 12: 50 - 47 = 3.
        QCOMPARE(Find<TLabel>(metrics, "MetricsMaxDevLabel")->text(), QStringLiteral("3,0 %"));
        // Within 1 point from tick 14 on: 140 - 100 ms.
        QCOMPARE(Find<TLabel>(metrics, "MetricsRecoveryLabel")->text(), QStringLiteral("40,0 ms"));
        // A load segment has no rise time, so the label shows a dash instead of a number.
        QCOMPARE(Find<TLabel>(metrics, "MetricsRiseLabel")->text(), QStringLiteral("—"));
    }
};

QTEST_MAIN(PlantPanelTest)
#include "plantpanel_test.moc"
