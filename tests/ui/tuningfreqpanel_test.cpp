// "Herramientas → Sintonía y frecuencia…": a step test recorded tick by tick
// in manual mode and identified, a rule's "Usar" filling the tuning boxes,
// and the Bode and Nyquist plots with their margins; what was identified
// forgotten with its plant, exercise or student. The loop is ticked by the
// test itself, so every run is the same.
#include <QFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "exercise/exercise.h"
#include "windowfixture.h"
#include "ui/graph/frequencyplot.h"
#include "ui/panels/controllerpanel.h"
#include "ui/panels/plantpanel.h"
#include "ui/panels/tuningfreqpanel.h"
#include "ui/shell/exercisesession.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

namespace {

// A number as the station shows it ("0.0####"), with a comma: formatted here
// and not by the code under test.
QString CommaF5(double v) {
    QString s = QString::number(v, 'f', 5);
    while (s.endsWith(QLatin1Char('0')) && s.at(s.size() - 2) != QLatin1Char('.')) s.chop(1);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

const QString kHidden = QStringLiteral(CORVELAN_EXAMPLES "/planta_oculta.toml");
const QString kFirstOrder = QStringLiteral(CORVELAN_EXAMPLES "/primer_orden.toml");

exercise::Exercise Read(const QString& path) {
    exercise::Exercise ex;
    std::string error;
    if (!exercise::LoadExerciseFile(path.toStdString(), ex, error)) qFatal("%s", error.c_str());
    return ex;
}

// A table cell's number, written with the comma.
double Number(const QTableWidget* table, int row, int column) {
    return table->item(row, column)->text().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

}  // namespace

class TuningFreqPanelTest : public WindowTest {
    Q_OBJECT

private:

    TuningFreqPanel* panel() { return w_->TuningFreq; }
    QTabWidget* tabs() { return Find<QTabWidget>(panel(), "tuningTabs"); }

    // A run the test ticks by hand, in manual mode, from rest.
    void BeginManualRun() {
        BeginIdleRun(*f());
        f()->Loop.ResetRateStatistics();
        if (f()->AutoBt->isChecked()) Click(f()->AutoBt);
        QVERIFY(!f()->AutoBt->isChecked());
    }
    // Each tick's notification reaches the window as the timer's would.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            f()->Loop.LoopTimerCallback();
            f()->DrainTicks();
        }
    }
    QTableWidget* table() { return Find<QTableWidget>(panel(), "rulesTable"); }
    int RowOf(analysis::TuningRule rule, analysis::ControllerKind kind) {
        const auto& rows = panel()->Rules().rows;
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const analysis::RuleRow& r) { return r.rule == rule && r.kind == kind; });
        return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    }
    void OpenPanel() {
        w_->TuningFreqAction->trigger();
        QVERIFY(panel()->isVisible());
    }
    // The step test on the default plant with 200 ms of dead time: from rest
    // to 50 %, 8 s of ticks, then "Identificar".
    void Identify() {
        QVERIFY(f()->Loop.SetDeadTimeMs(200));
        StepTest();
    }
    // The same on the plant as it stands, to target and for ticks.
    void StepTest(int target = 50, int ticks = 800) {
        BeginManualRun();
        OpenPanel();
        Ticks(20);
        TypeInto(Edit(panel(), "stepTargetEdit"), QString::number(target));
        Click(Button(panel(), "stepButton"));
        QCOMPARE(TakeErrorText(), QString());
        QCOMPARE(f()->Loop.SetpointLimiter()->GetRequestedLevel(), static_cast<double>(target));
        Ticks(ticks);
        Click(Button(panel(), "identifyButton"));
        QVERIFY(panel()->Model().has_value());
    }

private slots:
    void init() {
        QVERIFY(OpenWindow());
    }
    void cleanup() {
        TakeErrorText();
        if (w_ != nullptr) EndIdleRun(*w_->Form);
        w_.reset();
    }

    // The single stage is the model: g 1, T = -10 / ln(1 - K) ms, L the
    // dead time, shown in the operator's format; the model's response is
    // drawn over the measured one.
    void identifiesAStepRun() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        Identify();
        const analysis::FopdtModel m = *panel()->Model();
        const double tMs = -10 / std::log(1 - 0.01);
        QVERIFY2(std::fabs(m.gain - 1) < 0.01, qPrintable(QString::number(m.gain)));
        QVERIFY2(std::fabs(m.tMs / tMs - 1) < 0.01, qPrintable(QString::number(m.tMs)));
        QCOMPARE(m.lMs, 200.0);
        const QString shown = Label(panel(), "modelLabel")->text();
        QVERIFY2(shown.startsWith(QStringLiteral("Modelo: g = 1,0")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("T = 995 ms   L = 200 ms   ajuste (RMS) = 0,0")), qPrintable(shown));
        const ResponsePicture& drawn = Find<FrequencyPlot>(panel(), "responsePlot")->Response();
        QCOMPARE(drawn.model.size(), drawn.measured.size());
        // The record ended by itself once it held the dead time and 5 T
        // after the step (tried once a second of record), before the 800 ticks.
        QVERIFY2(drawn.measured.size() > 520 && drawn.measured.size() < 800,
                 qPrintable(QString::number(drawn.measured.size())));
        QCOMPARE(drawn.measured.front(), 0.0);  // the tick before the step
        QVERIFY(std::fabs(drawn.model.back() - drawn.measured.back()) < 1e-4);
        QVERIFY(drawn.ladder.empty());
        QVERIFY2(Label(panel(), "ladderLabel")->text().startsWith(QStringLiteral("Escalera: 1 etapa   g = 1,0")),
                 qPrintable(Label(panel(), "ladderLabel")->text()));
        QVERIFY(Find<QTableWidget>(panel(), "rulesTable")->rowCount() > 0);
    }

    // Three stages: the ladder fit beside the first-order model finds them,
    // with each stage's time constant, and is drawn; one stage draws none.
    void showsTheLadderFit() {
        f()->Loop.Plant()->SetStages(3);
        f()->Loop.Plant()->SetK(0.02);
        StepTest(50, 1500);
        const QString shown = Label(panel(), "ladderLabel")->text();
        const double tMs = -10 / std::log(1 - 0.02);
        QVERIFY2(shown.startsWith(QStringLiteral("Escalera: 3 etapas   g = 1.0")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("T = ") + QString::number(std::lround(tMs)) +
                                QStringLiteral(" ms por etapa   L = 0 ms")),
                 qPrintable(shown));
        const ResponsePicture& drawn = Find<FrequencyPlot>(panel(), "responsePlot")->Response();
        QCOMPARE(drawn.ladderStages, 3);
        QCOMPARE(drawn.ladder.size(), drawn.measured.size());
        QVERIFY(std::fabs(drawn.ladder.back() - drawn.measured.back()) < 0.05);
        // The rules keep the first-order model.
        QVERIFY(panel()->Model()->lMs > 0);
    }

    // Refused in automatic mode and for a step of nothing; the record too
    // short says how long it must be.
    void refusesAndWaits() {
        BeginIdleRun(*f());
        f()->Loop.ResetRateStatistics();
        if (!f()->AutoBt->isChecked()) Click(f()->AutoBt);
        OpenPanel();
        Click(Button(panel(), "stepButton"));
        QVERIFY(TakeErrorText().contains(QStringLiteral("pase a control manual")));
        QCOMPARE(f()->Loop.SetpointLimiter()->GetRequestedLevel(), 0.0);

        Click(f()->AutoBt);
        TypeInto(Edit(panel(), "stepTargetEdit"), QStringLiteral("0"));
        Click(Button(panel(), "stepButton"));
        QVERIFY(TakeErrorText().contains(QStringLiteral("El Set Point ya está en 0.0 %")));
        TypeInto(Edit(panel(), "stepTargetEdit"), QStringLiteral("x"));
        Click(Button(panel(), "stepButton"));
        QVERIFY(TakeErrorText().startsWith(QStringLiteral("'x' no es un Set Point válido")));

        TypeInto(Edit(panel(), "stepTargetEdit"), QStringLiteral("40"));
        Click(Button(panel(), "stepButton"));
        Ticks(100);
        Click(Button(panel(), "identifyButton"));
        QVERIFY(!panel()->Model());
        QVERIFY2(Label(panel(), "identifyStatusLabel")->text().startsWith(
                     QStringLiteral("No se pudo identificar: el registro es demasiado corto")),
                 qPrintable(Label(panel(), "identifyStatusLabel")->text()));
    }

    // "Usar" writes the row's tuning into the boxes as the calculator's
    // "Utilizar" does, in the comma locale, and applies it.
    void useFillsTheTuningBoxes() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        Identify();
        tabs()->setCurrentIndex(1);
        auto* table = Find<QTableWidget>(panel(), "rulesTable");
        const analysis::RuleTable& rules = panel()->Rules();
        QCOMPARE(table->rowCount(), static_cast<int>(rules.rows.size()));
        for (const auto& [rule, kind, name] :
             {std::tuple{analysis::TuningRule::Amigo, analysis::ControllerKind::PID, "useRuleButton_amigo_PID"},
              std::tuple{analysis::TuningRule::Simc, analysis::ControllerKind::PI, "useRuleButton_simc_PI"},
              std::tuple{analysis::TuningRule::ZnStep, analysis::ControllerKind::P, "useRuleButton_zn_step_P"}}) {
            const auto row = std::find_if(rules.rows.begin(), rules.rows.end(), [&](const analysis::RuleRow& r) {
                return r.rule == rule && r.kind == kind;
            });
            QVERIFY(row != rules.rows.end());
            Click(Button(table, name));
            QCOMPARE(Edit(f(), "KpValEdit")->text(), CommaF5(row->kp));
            QCOMPARE(Edit(f(), "TIValEdit")->text(), QString::number(row->tiMs.value_or(0)));
            QCOMPARE(Edit(f(), "TDValEdit")->text(), QString::number(row->tdMs.value_or(0)));
            QVERIFY(Check(f(), "AutoKCheck")->isChecked());
            // Applied: the loop runs the five-decimal gain the box shows.
            double kp = 0;
            QVERIFY(ParseFloat(CommaF5(row->kp).toStdString(), kp, ","));
            QCOMPARE(f()->Loop.ReadDisplay().Kp, kp);
            QCOMPARE(f()->Loop.ReadDisplay().Ki, row->tiMs ? kp / (*row->tiMs / 1000.0) : 0.0);
        }
        // The row shows the tuning and its margins on the model.
        const QString kpText = table->item(0, 2)->text();
        QVERIFY2(kpText.contains(QLatin1Char(',')), qPrintable(kpText));
    }

    // The plots of the tuning in force: on the true plant before a model, on
    // the model after; the margins marked and written in the comma locale;
    // each exports to PNG and SVG.
    // An exercise's hidden plant is not drawn until it is identified, and a
    // fixed tuning key keeps "Usar" from writing the boxes.
    void hiddenPlantAndFixedTuningStayTheExercises() {
        f()->SetPlantHidden(true);
        OpenPanel();
        tabs()->setCurrentIndex(2);
        QCOMPARE(Label(panel(), "frequencySourceLabel")->text(),
                 QStringLiteral("La planta está oculta: identifíquela primero."));
        Identify();
        tabs()->setCurrentIndex(2);
        QVERIFY(Label(panel(), "frequencySourceLabel")->text().contains(QStringLiteral("modelo identificado")));
        // The rules table as it has always been: the model's margins alone.
        QTableWidget* t = table();
        const QStringList headers = {QStringLiteral("Regla"),   QStringLiteral("Tipo"), QStringLiteral("Kp"),
                                     QStringLiteral("TI [ms]"), QStringLiteral("TD [ms]"), QStringLiteral("MG"),
                                     QStringLiteral("MF [°]"),  QStringLiteral("Ms"),   QString()};
        const int widths[] = {196, 36, 62, 56, 56, 44, 48, 42, 50};
        QCOMPARE(t->columnCount(), 9);
        for (int c = 0; c < 9; ++c) {
            QCOMPARE(t->horizontalHeaderItem(c)->text(), headers[c]);
            QCOMPARE(t->columnWidth(c), widths[c]);
        }
        QCOMPARE(t->cellWidget(0, 8)->objectName().left(14), QStringLiteral("useRuleButton_"));

        f()->LockTuningKeys(corvelan::ui::kKeyKp);
        tabs()->setCurrentIndex(1);
        const QString kp = Edit(f(), "KpValEdit")->text();
        Click(Button(Find<QTableWidget>(panel(), "rulesTable"), "useRuleButton_amigo_PI"));
        QCOMPARE(Edit(f(), "KpValEdit")->text(), kp);
        QVERIFY(Label(panel(), "useStatusLabel")->text().contains(QStringLiteral("cambiaría Kp,")));
        f()->LockTuningKeys(0);
        f()->SetPlantHidden(false);
    }

    // Free play: beside the margins predicted on the model, the true plant's.
    // Ziegler–Nichols' PID on three stages of gain 2 looks near its limit on
    // the first-order model and is far from it on the plant.
    void freePlayAddsTheTruePlantsMargins() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        f()->Loop.Plant()->SetStages(3);
        f()->Loop.Plant()->SetGain(2);
        StepTest(30, 3000);
        tabs()->setCurrentIndex(1);
        QTableWidget* t = table();
        const QStringList headers = {QStringLiteral("MG\nmodelo"), QStringLiteral("MF [°]\nmodelo"),
                                     QStringLiteral("Ms\nmodelo"),  QStringLiteral("MG\nreal"),
                                     QStringLiteral("MF [°]\nreal"), QStringLiteral("Ms\nreal")};
        QCOMPARE(t->columnCount(), 12);
        for (int c = 0; c < 6; ++c) QCOMPARE(t->horizontalHeaderItem(5 + c)->text(), headers[c]);
        const int row = RowOf(analysis::TuningRule::ZnStep, analysis::ControllerKind::PID);
        QVERIFY(row >= 0);
        const double model = Number(t, row, 5), real = Number(t, row, 8);
        QVERIFY2(model > 1.3 && model < 1.6, qPrintable(t->item(row, 5)->text()));
        QVERIFY2(real > 40 && real < 50, qPrintable(t->item(row, 8)->text()));
        QCOMPARE(t->cellWidget(row, 11)->objectName(), QStringLiteral("useRuleButton_zn_step_PID"));
        const QString note = Label(panel(), "rulesNoteLabel")->text();
        QVERIFY2(note.contains(QStringLiteral("«modelo», previstos sobre el modelo")) &&
                     note.contains(QStringLiteral("«real», sobre la planta del circuito")),
                 qPrintable(note));
    }

    // What was identified is one plant's: another student's plant, another
    // exercise, the exercise closed, a time constant or the dead time changed
    // leave the panel as it was made, the step record too.
    void forgetsWithThePlant_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("another student") << "student";
        QTest::newRow("another exercise") << "exercise";
        QTest::newRow("exercise closed") << "close";
        QTest::newRow("time constant") << "thau";
        QTest::newRow("dead time") << "dead";
    }
    void forgetsWithThePlant() {
        QFETCH(QString, change);
        const QString fresh = Label(panel(), "identifyStatusLabel")->text();
        const exercise::Exercise hidden = Read(kHidden);
        if (change == "student" || change == "close") {
            w_->Exercise->Load(hidden, QStringLiteral("ana"));
            StepTest();
        } else {
            Identify();
        }
        tabs()->setCurrentIndex(1);
        Click(Button(table(), "useRuleButton_simc_PI"));
        QVERIFY(Label(panel(), "useStatusLabel")->text().startsWith(QStringLiteral("Aplicada: ")));
        tabs()->setCurrentIndex(2);
        auto* bode = Find<FrequencyPlot>(panel(), "bodePlot");
        QVERIFY(!bode->Picture().bode.empty());

        if (change == "thau") {
            Click(f()->ThauUpBt);
        } else if (change == "dead") {
            w_->Plant->DeadTimeSpin()->setValue(300);
            Ticks(4);  // the next display update
        } else {
            EndIdleRun(*f());
            if (change == "student") w_->Exercise->Load(hidden, QStringLiteral("luis"));
            if (change == "exercise") w_->Exercise->Load(Read(kFirstOrder));
            if (change == "close") w_->Exercise->Close();
        }

        QVERIFY(!panel()->Model());
        QVERIFY(panel()->Rules().rows.empty());
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(Label(panel(), "modelLabel")->text(), QStringLiteral("Modelo: —"));
        QCOMPARE(Label(panel(), "identifyStatusLabel")->text(), fresh);
        QCOMPARE(Label(panel(), "useStatusLabel")->text(), QString());
        QVERIFY(Find<FrequencyPlot>(panel(), "responsePlot")->Response().measured.empty());
        if (change == "student") {
            QCOMPARE(Label(panel(), "frequencySourceLabel")->text(),
                     QStringLiteral("La planta está oculta: identifíquela primero."));
            QVERIFY(bode->Picture().bode.empty());
            QCOMPARE(Label(panel(), "marginsLabel")->text(), QString());
        } else {
            QVERIFY(Label(panel(), "frequencySourceLabel")->text().contains(QStringLiteral("planta real")));
        }
        // The record went with the model: there is nothing left to fit.
        Click(Button(panel(), "identifyButton"));
        QVERIFY(!panel()->Model());
        QVERIFY(Label(panel(), "identifyStatusLabel")->text().startsWith(QStringLiteral("Todavía no hay registro")));
    }

    // The relay's model is its plant's too: after a change of the plant,
    // "Modelo del último relé" asks for a new experiment.
    void relayModelIsItsPlants() {
        QVERIFY(f()->Loop.SetDeadTimeMs(200));
        BeginIdleRun(*f());
        f()->Loop.ResetRateStatistics();
        OpenPanel();
        f()->MoveSetpoint(50);
        Ticks(500);
        QVERIFY(f()->Loop.StartRelay(20, 0.5));
        for (int i = 0; i < 6000 && f()->Loop.ReadRelay().State == RelayState::Running; ++i) Ticks(4);
        QVERIFY(f()->Loop.ReadRelay().State == RelayState::Done);
        Click(Button(panel(), "relayModelButton"));
        QVERIFY(panel()->Model().has_value());

        Click(f()->ThauUpBt);
        QVERIFY(!panel()->Model());
        Click(Button(panel(), "relayModelButton"));
        QVERIFY(!panel()->Model());
        QVERIFY(Label(panel(), "identifyStatusLabel")->text().startsWith(
            QStringLiteral("El último ensayo de relé es de otra planta")));
    }

    // fijos = ["td_ms"] with TD 0: the PI and P rows leave TD at 0 and are
    // applied; a PID row would change it and is refused, naming it.
    void aFixedKeyRefusesOnlyTheRowsThatChangeIt() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        w_->Exercise->Load(Read(kHidden), QStringLiteral("ana"));
        StepTest();
        tabs()->setCurrentIndex(1);
        TLabel* status = Label(panel(), "useStatusLabel");
        for (const auto& [kind, name] : {std::pair{analysis::ControllerKind::PI, "useRuleButton_zn_step_PI"},
                                         std::pair{analysis::ControllerKind::P, "useRuleButton_zn_step_P"}}) {
            const int row = RowOf(analysis::TuningRule::ZnStep, kind);
            QVERIFY(row >= 0);
            Click(Button(table(), name));
            QCOMPARE(Edit(f(), "KpValEdit")->text(), CommaF5(panel()->Rules().rows[static_cast<std::size_t>(row)].kp));
            QCOMPARE(Edit(f(), "TDValEdit")->text(), QStringLiteral("0"));
            QVERIFY2(status->text().startsWith(QStringLiteral("Aplicada: Ziegler–Nichols (escalón) P")),
                     qPrintable(status->text()));
        }
        const QString kp = Edit(f(), "KpValEdit")->text();
        const double running = f()->Loop.ReadDisplay().Kp;
        Click(Button(table(), "useRuleButton_zn_step_PID"));
        QCOMPARE(Edit(f(), "KpValEdit")->text(), kp);
        QCOMPARE(Edit(f(), "TDValEdit")->text(), QStringLiteral("0"));
        QCOMPARE(f()->Loop.ReadDisplay().Kp, running);
        QCOMPARE(status->text(), QStringLiteral("No se aplica Ziegler–Nichols (escalón) PID: cambiaría TD, que el "
                                                "ejercicio fija. Elija otra regla o escriba los valores libres en las "
                                                "casillas."));
    }

    // "Usar" in a running loop applies as "Aplicar" does: with "Cambios sin
    // salto" the output goes on where it was; without, the integral starts
    // again from 0 and the output drops. The panel says what it applied, in
    // the operator's separator.
    void useFollowsBumpless_data() {
        QTest::addColumn<bool>("bumpless");
        QTest::newRow("sin salto") << true;
        QTest::newRow("con salto") << false;
    }
    void useFollowsBumpless() {
        QFETCH(bool, bumpless);
        DecimalSeparatorScope comma(QStringLiteral(","));
        Identify();
        if (bumpless) {
            w_->ControllerAction->trigger();
            Click(Find<QCheckBox>(w_->Controller, "ControllerBumplessCheck"));
            Click(Find<TSpeedButton>(w_->Controller, "ControllerApplyBt"));
            QVERIFY(f()->Loop.ReadControllerOptions().Bumpless);
        }
        // The default tuning would swing on this dead time: SIMC's PI first.
        tabs()->setCurrentIndex(1);
        Click(Button(table(), "useRuleButton_simc_PI"));
        Click(f()->AutoBt);
        QVERIFY(f()->AutoBt->isChecked());
        Ticks(3000);  // settled at the step's 50 %
        const DisplaySnapshot before = f()->Loop.ReadDisplay();
        QVERIFY2(std::fabs(before.OuVal - 50) < 0.1, qPrintable(QString::number(before.OuVal)));

        const int row = RowOf(analysis::TuningRule::Amigo, analysis::ControllerKind::PI);
        QVERIFY(row >= 0);
        const analysis::RuleRow r = panel()->Rules().rows[static_cast<std::size_t>(row)];
        Click(Button(table(), "useRuleButton_amigo_PI"));
        Ticks(1);
        const double after = f()->Loop.ReadDisplay().OuVal;
        if (bumpless) {
            QVERIFY2(std::fabs(after - before.OuVal) < 0.05, qPrintable(QString::number(after)));
        } else {
            QVERIFY2(before.OuVal - after > 20, qPrintable(QString::number(after)));
        }
        QCOMPARE(Label(panel(), "useStatusLabel")->text(),
                 QStringLiteral("Aplicada: AMIGO PI, Kp = ") + CommaF5(r.kp) + QStringLiteral(", TI = ") +
                     QString::number(*r.tiMs) + QStringLiteral(" ms") +
                     (bumpless ? QStringLiteral(" (cambio sin salto).") : QStringLiteral(".")));
    }

    void plotsShowTheMargins() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        QVERIFY(f()->Loop.SetDeadTimeMs(200));
        OpenPanel();
        tabs()->setCurrentIndex(2);
        QVERIFY(Label(panel(), "frequencySourceLabel")->text().contains(QStringLiteral("planta real")));
        auto* bode = Find<FrequencyPlot>(panel(), "bodePlot");
        auto* nyquist = Find<FrequencyPlot>(panel(), "nyquistPlot");
        QVERIFY(bode->isVisible() && nyquist->isVisible());
        // The default tuning (Kp 8, TI 400, TD 100) against 200 ms of dead time.
        const analysis::Margins& m = bode->Picture().margins;
        QVERIFY(m.gainMargin && m.phaseMarginDeg && m.w180 && m.wc);
        QVERIFY(!bode->Picture().bode.empty());
        QCOMPARE(nyquist->Picture().nyquist.size(), bode->Picture().bode.size());
        const QString margins = Label(panel(), "marginsLabel")->text();
        QVERIFY2(margins.startsWith(QStringLiteral("MG = ")) && margins.contains(QLatin1Char(',')), qPrintable(margins));
        QCOMPARE(Label(panel(), "stabilityLabel")->text(), QString());

        QTemporaryDir dir;
        for (FrequencyPlot* plot : {bode, nyquist}) {
            for (const char* suffix : {"png", "svg"}) {
                const QString path = dir.filePath(QStringLiteral("plot.") + QLatin1String(suffix));
                QCOMPARE(ExportDrawing(path, [plot](QPainter& p, const QRectF& r) { plot->Draw(p, r); }), QString());
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY(file.read(8).contains(suffix == std::string("png") ? "PNG" : "<?xml"));
            }
        }
        QVERIFY(ExportDrawing(dir.filePath(QStringLiteral("plot.txt")), [](QPainter&, const QRectF&) {})
                    .contains(QStringLiteral("debe terminar en .png o .svg")));

        tabs()->setCurrentIndex(0);
        Identify();
        tabs()->setCurrentIndex(2);
        QVERIFY(Label(panel(), "frequencySourceLabel")->text().contains(QStringLiteral("modelo identificado")));
    }

    // A negative Kp's margins read as a safe loop's; the tab says it is not.
    void anUnstableLoopIsSaidInRed() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        BeginIdleRun(*f());
        OpenPanel();
        tabs()->setCurrentIndex(2);
        TLabel* stability = Label(panel(), "stabilityLabel");
        QCOMPARE(stability->text(), QString());
        TypeInto(f()->KpValEdit, QStringLiteral("-2"));
        Click(f()->SetTuningBt);
        Ticks(8);
        QCOMPARE(stability->text(), QStringLiteral("Lazo inestable"));
        QCOMPARE(stability->palette().color(QPalette::WindowText), QColor(190, 0, 0));
        QVERIFY(Label(panel(), "marginsLabel")->text().startsWith(QStringLiteral("MG = ")));
        TypeInto(f()->KpValEdit, QStringLiteral("2"));
        Click(f()->SetTuningBt);
        Ticks(8);
        QCOMPARE(stability->text(), QString());
    }
};

QTEST_MAIN(TuningFreqPanelTest)
#include "tuningfreqpanel_test.moc"
