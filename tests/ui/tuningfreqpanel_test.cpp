// "Herramientas → Sintonía y frecuencia…": a step test recorded tick by tick
// in manual mode and identified, a rule's "Usar" filling the tuning boxes,
// and the Bode and Nyquist plots with their margins. The loop is ticked by
// the test itself, so every run is the same.
#include <QFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "windowfixture.h"
#include "ui/graph/frequencyplot.h"
#include "ui/panels/tuningfreqpanel.h"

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
    void OpenPanel() {
        w_->TuningFreqAction->trigger();
        QVERIFY(panel()->isVisible());
    }
    // The step test on the default plant with 200 ms of dead time: from rest
    // to 50 %, 8 s of ticks, then "Identificar".
    void Identify() {
        QVERIFY(f()->Loop.SetDeadTimeMs(200));
        BeginManualRun();
        OpenPanel();
        Ticks(20);
        TypeInto(Edit(panel(), "stepTargetEdit"), QStringLiteral("50"));
        Click(Button(panel(), "stepButton"));
        QCOMPARE(TakeErrorText(), QString());
        QCOMPARE(f()->Loop.SetpointLimiter()->GetRequestedLevel(), 50.0);
        Ticks(800);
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
        QVERIFY(Find<QTableWidget>(panel(), "rulesTable")->rowCount() > 0);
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

        f()->LockTuningKeys(corvelan::ui::kKeyKp);
        tabs()->setCurrentIndex(1);
        const QString kp = Edit(f(), "KpValEdit")->text();
        Click(Button(Find<QTableWidget>(panel(), "rulesTable"), "useRuleButton_amigo_PI"));
        QCOMPARE(Edit(f(), "KpValEdit")->text(), kp);
        f()->LockTuningKeys(0);
        f()->SetPlantHidden(false);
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
};

QTEST_MAIN(TuningFreqPanelTest)
#include "tuningfreqpanel_test.moc"
