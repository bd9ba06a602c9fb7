/*
 * Fits a first-order model with dead time to a recorded set-point step, or takes it from the last
 * relay experiment, then compares tuning rules on it and draws the loop's frequency response. Both
 * ways end in SetModel, which refills the rules table and redraws the frequency tab. A model
 * belongs to the plant it was measured on: FollowPlant compares that plant with the loop's and
 * calls Forget when they differ, so the step, identify, relay and "Usar" handlers call it first.
 * Without a model the frequency tab uses the loop's own plant, unless an exercise hides it.
 */
#include "tuningfreqpanel.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>

#include "analysis/stability.h"
#include "control/tuning.h"
#include "core/formats.h"
#include "core/looprate.h"
#include "exercise/exercise.h"
#include "exercise/fixedtuning.h"
#include "run/linearloop.h"
#include "ui/graph/frequencyplot.h"
#include "ui/platform/savedialog.h"
#include "ui/station/mainform.h"
#include "ui/platform/messagebox.h"
#include "texts/controltexts.h"

namespace corvelan::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
const QString kDash = QStringLiteral("—");

QString IdentifyHint() {
    return TuningFreqPanel::tr("Pase a control manual con el circuito activo, elija el Set Point final y pulse "
                               "«Escalón y registro».");
}

// The values are compared exactly, with no tolerance: the smallest change of gain or k makes it
// another plant, and with it the model is dropped.
bool SamePlant(const analysis::PlantSpec& a, const analysis::PlantSpec& b) {
    return a.gain == b.gain && a.k == b.k && a.stages == b.stages && a.deadTicks == b.deadTicks;
}

// The station's lock bits are an exercise's fijos bits.
static_assert(kKeyKp == 1u << static_cast<unsigned>(exercise::TuningKey::Kp) &&
              kKeyTi == 1u << static_cast<unsigned>(exercise::TuningKey::TiMs) &&
              kKeyTd == 1u << static_cast<unsigned>(exercise::TuningKey::TdMs) &&
              kKeyKi == 1u << static_cast<unsigned>(exercise::TuningKey::Ki) &&
              kKeyKd == 1u << static_cast<unsigned>(exercise::TuningKey::Kd));

// The keys as the station's boxes name them: "TD", "Kp y TD".
QString KeyNames(unsigned keys) {
    // Position k names bit k of the mask, so the order must stay that of the asserts above.
    static const char* const names[exercise::kTuningKeyCount] = {"Kp", "TI", "TD", "Ki", "Kd"};
    QStringList list;
    for (int k = 0; k < exercise::kTuningKeyCount; ++k) {
        if ((keys & (1u << k)) != 0) list << QLatin1String(names[k]);
    }
    // No key gives an empty text and a single key its bare name; the "y" below needs at least two.
    // A mask of 5 (bits 0 and 2) gives "Kp y TD", and 7 gives "Kp, TI y TD".
    if (list.size() < 2) return list.join(QString());
    const QString last = list.takeLast();
    return TuningFreqPanel::tr("%1 y %2").arg(list.join(QStringLiteral(", ")), last);
}

// MG, MF and Ms as the table shows them.
QStringList MarginCells(const analysis::Margins& m) {
    // The order must match the MG, MF and Ms headings of SetRuleColumns. A margin the loop does
    // not have is shown as a dash, not as zero.
    return {m.gainMargin ? Q(FormatF2(*m.gainMargin)) : kDash,
            m.phaseMarginDeg ? Q(FormatF1(*m.phaseMarginDeg)) : kDash, Q(FormatF2(m.ms))};
}

QString RuleText(analysis::TuningRule rule) {
    switch (rule) {
        case analysis::TuningRule::ZnStep:
            return TuningFreqPanel::tr("Ziegler–Nichols (escalón)");
        case analysis::TuningRule::CohenCoon:
            return QStringLiteral("Cohen–Coon");
        case analysis::TuningRule::Simc:
            return QStringLiteral("SIMC");
        case analysis::TuningRule::Amigo:
            return QStringLiteral("AMIGO");
        case analysis::TuningRule::Lambda:
            return QStringLiteral("Lambda");
        case analysis::TuningRule::ZnUltimate:
            return TuningFreqPanel::tr("Ziegler–Nichols (sensibilidad límite)");
        case analysis::TuningRule::TyreusLuyben:
            return QStringLiteral("Tyreus–Luyben");
    }
    return QString();
}

// Whole milliseconds, for display only: 499.6 reads "500 ms", while the model keeps its full
// value.
QString Ms(double ms) { return QString::number(std::llround(ms)) + QStringLiteral(" ms"); }

QString ModelText(const analysis::FopdtModel& m) {
    return QStringLiteral("g = ") + Q(FormatF3(m.gain)) + QStringLiteral("   T = ") + Ms(m.tMs) +
           QStringLiteral("   L = ") + Ms(m.lMs);
}

// "2 etapas   g = 1,000   T = 500 ms por etapa   L = 200 ms   ajuste (RMS) = 0,012 %".
QString LadderText(const analysis::StepFit& fit) {
    const analysis::FopdtModel& m = fit.model;
    // Two whole sentences, because with several stages T is the time constant of each one and the
    // text must say so. The last % has no digit after it, so arg leaves it in place as the unit.
    return (fit.stages == 1
                ? TuningFreqPanel::tr("%1 etapa   g = %2   T = %3   L = %4   ajuste (RMS) = %5 %")
                : TuningFreqPanel::tr("%1 etapas   g = %2   T = %3 por etapa   L = %4   ajuste (RMS) = %5 %"))
        .arg(QString::number(fit.stages), Q(FormatF3(m.gain)), Ms(m.tMs), Ms(m.lMs), Q(FormatF3(fit.rmse)));
}

TSpeedButton* Button(QWidget* parent, const char* name, QRect place, const QString& text) {
    auto* b = new TSpeedButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    b->setText(text);
    return b;
}

TLabel* Label(QWidget* parent, const char* name, QRect place, const QString& text = QString()) {
    auto* l = new TLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    l->setCaption(text);
    return l;
}

}  // namespace

TuningFreqPanel::TuningFreqPanel(TMainForm* form, TickObserver* next)
    : FloatingPanel(form, "TuningFreqPanel", tr("Sintonía y frecuencia"), QSize(640, 500)),
      form_(form),
      recorder_(next) {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tuningTabs"));
    tabs_->setGeometry(6, kBodyTop + 4, width() - 12, height() - kBodyTop - 10);
    auto* identifyTab = new QWidget;
    identifyTab->setObjectName(QStringLiteral("identifyTab"));
    auto* rulesTab = new QWidget;
    rulesTab->setObjectName(QStringLiteral("rulesTab"));
    auto* frequencyTab = new QWidget;
    frequencyTab->setObjectName(QStringLiteral("frequencyTab"));
    tabs_->addTab(identifyTab, tr("Identificar"));
    tabs_->addTab(rulesTab, tr("Reglas"));
    // This page has index 2, which the displayUpdated handler below tests by number; a change in
    // the order of the tabs must be made there too.
    tabs_->addTab(frequencyTab, tr("Frecuencia"));
    BuildIdentifyTab(identifyTab);
    BuildRulesTab(rulesTab);
    BuildFrequencyTab(frequencyTab);

    connect(tabs_, &QTabWidget::currentChanged, this, [this] { RefreshFrequency(); });
    connect(form_, &TMainForm::displayUpdated, this, [this] {
        // Runs even while the panel is hidden, so that a change of plant drops the model and the
        // plant under a running relay experiment is noted.
        FollowPlant();
        if (!isVisible()) return;
        // Only a visible panel tries the automatic fit. Hiding the panel does not stop the
        // recorder, and the next update after it is shown again takes up the whole record.
        FollowRecord();
        if (tabs_->currentIndex() == 2) RefreshFrequency();
    });
    connect(form_, &TMainForm::runStopped, this, [this] {
        // Without this a stop of the circuit would overwrite the status of a finished
        // identification.
        if (!recorder_.Recording()) return;
        recorder_.Stop();
        identifyStatus_->setCaption(tr("Registro detenido con el circuito: pulse Identificar para "
                                       "ajustar lo registrado."));
    });
    connect(form_, &TMainForm::plantKChanged, this, [this] { FollowPlant(); });
    // There is no model yet, so this only sets the headings and the note that asks for one. The
    // tabs must have been built by now.
    FillRules();
}

void TuningFreqPanel::BuildIdentifyTab(QWidget* tab) {
    Label(tab, "stepTargetCaption", QRect(8, 12, 95, 15), tr("Set Point final:"));
    target_ = new QLineEdit(tab);
    target_->setObjectName(QStringLiteral("stepTargetEdit"));
    target_->setGeometry(104, 8, 50, 21);
    target_->setText(QStringLiteral("60"));
    target_->setToolTip(tr("Adónde salta el Set Point en el ensayo, en %"));
    Label(tab, "stepTargetUnit", QRect(158, 12, 14, 15), QStringLiteral("%"));
    step_ = Button(tab, "stepButton", QRect(180, 8, 130, 22), tr("Escalón y registro"));
    step_->setToolTip(tr("En control manual con el circuito activo: mueve el Set Point y registra "
                         "salida y medida en cada ciclo"));
    identify_ = Button(tab, "identifyButton", QRect(316, 8, 90, 22), tr("Identificar"));
    identify_->setToolTip(tr("Ajusta el modelo de primer orden con tiempo muerto a lo registrado"));
    relayModel_ = Button(tab, "relayModelButton", QRect(412, 8, 200, 22), tr("Modelo del último relé"));
    identifyStatus_ = Label(tab, "identifyStatusLabel", QRect(8, 38, 604, 30), IdentifyHint());
    identifyStatus_->setWordWrap(true);
    modelLabel_ = Label(tab, "modelLabel", QRect(8, 72, 604, 15), tr("Modelo: —"));
    QFont bold = modelLabel_->font();
    bold.setBold(true);
    modelLabel_->setFont(bold);
    ladderLabel_ = Label(tab, "ladderLabel", QRect(8, 90, 604, 15), tr("Escalera: —"));
    ladderLabel_->setToolTip(tr("El ajuste de 1 a 4 etapas RC iguales con ganancia y tiempo muerto que "
                                "deja menos residuo; las reglas usan el modelo de primer orden"));
    response_ = new FrequencyPlot(FrequencyPlot::Kind::Response, tab);
    response_->setObjectName(QStringLiteral("responsePlot"));
    response_->setGeometry(8, 110, 604, 304);

    connect(step_, &QToolButton::clicked, this, [this] { StepClick(); });
    connect(identify_, &QToolButton::clicked, this, [this] { IdentifyClick(); });
    connect(relayModel_, &QToolButton::clicked, this, [this] { RelayModelClick(); });
}

void TuningFreqPanel::BuildRulesTab(QWidget* tab) {
    // Nine columns are five for the rule, three for the margins and one for the button;
    // SetRuleColumns makes them twelve when the real plant is shown beside the model.
    table_ = new QTableWidget(0, 9, tab);
    table_->setObjectName(QStringLiteral("rulesTable"));
    table_->setGeometry(4, 4, 612, 330);
    table_->verticalHeader()->setVisible(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    SetRuleColumns(false);
    table_->verticalHeader()->setDefaultSectionSize(20);
    useStatus_ = Label(tab, "useStatusLabel", QRect(6, 338, 608, 28));
    useStatus_->setWordWrap(true);
    useStatus_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rulesNote_ = Label(tab, "rulesNoteLabel", QRect(6, 368, 608, 60));
    rulesNote_->setWordWrap(true);
    rulesNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TuningFreqPanel::SetRuleColumns(bool withPlant) {
    QStringList headers{tr("Regla"), tr("Tipo"), QStringLiteral("Kp"),
                        tr("TI [ms]"), tr("TD [ms]")};
    std::vector<int> widths;
    if (withPlant) {
        // Narrower, so that both sets of margins and "Usar" fit the panel.
        headers << tr("MG\nmodelo") << tr("MF [°]\nmodelo") << tr("Ms\nmodelo") << tr("MG\nreal")
                << tr("MF [°]\nreal") << tr("Ms\nreal");
        // One width per heading, the button's column included: twelve here, nine below. They add
        // up to 586 and 590 pixels, within the table's 612.
        widths = {146, 30, 52, 44, 44, 38, 40, 38, 38, 40, 38, 38};
    } else {
        headers << tr("MG") << tr("MF [°]") << QStringLiteral("Ms");
        widths = {196, 36, 62, 56, 56, 44, 48, 42, 50};
    }
    // The last column has no name and holds the "Usar" buttons; FillRules finds it as the last
    // one, so new columns must go before it.
    headers << QString();
    // The count has to be set before the labels, since the table takes labels only for columns it
    // already has.
    table_->setColumnCount(static_cast<int>(headers.size()));
    table_->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) table_->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

void TuningFreqPanel::BuildFrequencyTab(QWidget* tab) {
    frequencySource_ = Label(tab, "frequencySourceLabel", QRect(8, 6, 604, 15));
    marginsLabel_ = Label(tab, "marginsLabel", QRect(8, 24, 272, 15));
    QFont bold = marginsLabel_->font();
    bold.setBold(true);
    marginsLabel_->setFont(bold);
    stabilityLabel_ = Label(tab, "stabilityLabel", QRect(284, 24, 104, 15));
    stabilityLabel_->setFont(bold);
    // The label is blank while the loop is stable, so the red shows only with the warning that
    // RefreshFrequency writes.
    QPalette red = stabilityLabel_->palette();
    red.setColor(QPalette::WindowText, QColor(190, 0, 0));
    stabilityLabel_->setPalette(red);
    exportBode_ = Button(tab, "exportBodeButton", QRect(392, 20, 106, 22), tr("Exportar Bode…"));
    exportNyquist_ = Button(tab, "exportNyquistButton", QRect(502, 20, 112, 22), tr("Exportar Nyquist…"));
    bode_ = new FrequencyPlot(FrequencyPlot::Kind::Bode, tab);
    bode_->setObjectName(QStringLiteral("bodePlot"));
    bode_->setGeometry(4, 46, 320, 370);
    nyquist_ = new FrequencyPlot(FrequencyPlot::Kind::Nyquist, tab);
    nyquist_->setObjectName(QStringLiteral("nyquistPlot"));
    nyquist_->setGeometry(328, 46, 288, 370);
    connect(exportBode_, &QToolButton::clicked, this, [this] { Export(bode_, QStringLiteral("bode-")); });
    connect(exportNyquist_, &QToolButton::clicked, this, [this] { Export(nyquist_, QStringLiteral("nyquist-")); });
}

void TuningFreqPanel::ShowError(const QString& text) {
    OpenMessageBox(this, QMessageBox::Critical, text, "TuningFreqErrorBox");
}

void TuningFreqPanel::StepClick() {
    // Has to run before plantOfModel_ is overwritten below; otherwise a model of an earlier plant
    // would pass for one of the present plant. The refusals that follow all return before the
    // recorder starts, so a refused click leaves the earlier record as it is.
    FollowPlant();
    const TCapac* limiter = form_->Loop.SetpointLimiter();
    if (!form_->Loop.Running.load() || form_->AutomaticMode() || limiter == nullptr) {
        ShowError(tr("El ensayo de escalón se hace en lazo abierto: active el circuito y pase a control "
                     "manual antes de pulsar «Escalón y registro»."));
        return;
    }
    if (form_->Loop.ReadRelay().State == RelayState::Running) {
        ShowError(tr("El ensayo de relé está en curso: espere a que termine o cancélelo."));
        return;
    }
    double target = 0;
    // ParseGainText returns something true when it refuses the text. Both ends, 0 and 100, are
    // accepted.
    if (ParseGainText(target_->text().toStdString(), target) || !(target >= 0 && target <= 100)) {
        ShowError(tr("'%1' no es un Set Point válido: escriba un valor de 0 a 100 %.\n\nCasilla Set Point final")
                      .arg(target_->text()));
        return;
    }
    // Through the station's slider, in its half percents, so that the station
    // shows the step it made.
    if (form_->SetpointSliderAt(target)) {
        ShowError(tr("El Set Point ya está en %1 %: elija otro valor para el escalón.").arg(Q(FormatF1(target))));
        return;
    }
    // The recorder starts before the set point moves, so that the record can hold the level before
    // the step; FollowRecord finds the step as the first output that differs from the first one
    // recorded.
    recorder_.Start();
    hasRecord_ = true;
    // Set although the model does not exist yet: if the plant changes during the recording,
    // FollowPlant then forgets the record, which would mix two plants.
    plantOfModel_ = run::PlantSpecOf(form_->Loop);
    triedAt_ = 0;
    // The level the station really set, which may differ from the typed one because the slider
    // moves in half percents; the status shows this one.
    const double level = form_->MoveSetpoint(target);
    identifyStatus_->setCaption(
        tr("Registrando desde el escalón a %1 %. Se ajusta solo cuando basta lo registrado, o pulse Identificar.")
            .arg(Q(FormatF1(level))));
}

void TuningFreqPanel::FollowRecord() {
    if (!recorder_.Recording()) return;
    std::vector<double> u, y;
    const std::size_t n = recorder_.Copy(u, y);
    // A full recorder can gain nothing by waiting, so it skips both the pause between tries and
    // the wait for 5 T.
    const bool full = n >= recorder_.Capacity();
    // A fit a second of record, until the record is long enough for it.
    if (!full && n < triedAt_ + 100) return;
    // The next try comes 100 ticks later: after one at 250 ticks the calls return early until 350.
    // This keeps the fit from running at every display update.
    triedAt_ = n;
    const analysis::IdentifyResult result = analysis::IdentifyStep(u, y, form_->Loop.DeltaT, LoopInterval);
    // The fit's own minimum is the dead time and 3 T; alone it ends a ladder's
    // record before the level has settled, and the gain comes out high. The
    // automatic end waits for 5 T; the button fits at any time.
    std::size_t stepTick = 0;
    while (stepTick < n && u[stepTick] == u.front()) ++stepTick;
    // Time since the output first moved, not since the record began. With 420 ticks and the step
    // at tick 20 it is 400 ticks; if the output never moved, stepTick reaches n and the time is 0.
    const double afterStepMs = static_cast<double>(n - stepTick) * LoopInterval;
    // With L = 200 ms and T = 500 ms the automatic end waits for 200 + 5 × 500 = 2700 ms after the
    // step. IdentifyClick then fits the record again and shows the result.
    if (full || (result && afterStepMs >= result.fit.model.lMs + 5 * result.fit.model.tMs)) {
        IdentifyClick();
        return;
    }
    identifyStatus_->setCaption(
        tr("Registrando: %1 s.").arg(Q(FormatF1(static_cast<double>(n) * LoopInterval / 1000))));
}

// Serves both the button and the automatic end of FollowRecord. A failed fit shows the record
// without a model curve and returns before the recorder is stopped, so recording can go on and the
// button can be pressed again; a model found earlier stays in force.
void TuningFreqPanel::IdentifyClick() {
    FollowPlant();
    std::vector<double> u, y;
    // A forgotten record stays in the recorder until the next one starts.
    const std::size_t n = hasRecord_ ? recorder_.Copy(u, y) : 0;
    if (n == 0) {
        identifyStatus_->setCaption(tr("Todavía no hay registro: pulse «Escalón y registro» en control "
                                       "manual."));
        return;
    }
    const analysis::IdentifyResult result = analysis::IdentifyStep(u, y, form_->Loop.DeltaT, LoopInterval);
    ResponsePicture picture;
    picture.output = u;
    picture.measured = y;
    picture.tickMs = LoopInterval;
    if (!result) {
        const QString error = QString::fromUtf8(texts::IdentifyErrorText(result.error));
        identifyStatus_->setCaption(
            result.error == analysis::IdentifyError::TooShort
                ? tr("No se pudo identificar: %1 (unos %2 s tras el escalón; siga registrando).")
                      .arg(error, Q(FormatF1(result.neededMs / 1000)))
                : tr("No se pudo identificar: %1.").arg(error));
        response_->SetResponse(picture);
        return;
    }
    // Stopped only now that a fit has succeeded; a running recorder would make FollowRecord fit
    // again and replace the result.
    recorder_.Stop();
    // The model is driven by the recorded output and starts from the first measured level, so its
    // curve can be laid over the measurement.
    picture.model = analysis::ModelResponse(result.fit, u, y.front(), form_->Loop.DeltaT);
    // The ladder beside it, drawn where it is more than the first-order model.
    const analysis::IdentifyResult ladder = analysis::IdentifyStep(u, y, form_->Loop.DeltaT, LoopInterval, 0);
    // The ladder is only extra information: if its fit fails the label goes back to the dash and
    // the first-order model is used all the same.
    if (ladder) {
        ladderLabel_->setCaption(tr("Escalera: %1").arg(LadderText(ladder.fit)));
        if (ladder.fit.stages > 1) {
            picture.ladder = analysis::ModelResponse(ladder.fit, u, y.front(), form_->Loop.DeltaT);
            picture.ladderStages = ladder.fit.stages;
        }
    } else {
        ladderLabel_->setCaption(tr("Escalera: —"));
    }
    response_->SetResponse(picture);
    identifyStatus_->setCaption(
        tr("Ensayo de escalón: %1 s registrados. El modelo (trazo rojo) sobre la medida (verde).")
            .arg(Q(FormatF1(static_cast<double>(n) * LoopInterval / 1000))));
    // The false tells SetModel that the figures are not the relay's, which drops any Ku and Pu
    // kept from an earlier experiment.
    SetModel(result.fit.model, result.fit.rmse, false);
}

void TuningFreqPanel::RelayModelClick() {
    FollowPlant();
    const RelaySnapshot s = form_->Loop.ReadRelay();
    // A finished experiment may still have no model, which shows as a time constant that is not
    // above zero.
    if (s.State != RelayState::Done || !(s.TauMs > 0)) {
        identifyStatus_->setCaption(tr("No hay modelo del relé: termine un ensayo de relé con un ciclo "
                                       "estable (Herramientas → Autoajuste por relé)."));
        return;
    }
    const std::optional<analysis::PlantSpec> plant = run::PlantSpecOf(form_->Loop);
    // relayPlant_ is the plant FollowPlant last noted while an experiment was running. Forget
    // clears it, so after a change of plant an old result is refused even if the former settings
    // come back.
    if (!relayPlant_ || !plant || !SamePlant(*relayPlant_, *plant)) {
        identifyStatus_->setCaption(tr("El último ensayo de relé es de otra planta (o de antes de cambiar "
                                       "de ejercicio o de alumno): repítalo (Herramientas → Autoajuste por "
                                                   "relé)."));
        return;
    }
    // A recording still under way would later end in a fit and replace the relay's model with the
    // step's.
    recorder_.Stop();
    response_->SetResponse(ResponsePicture{});
    ladderLabel_->setCaption(tr("Escalera: —"));
    identifyStatus_->setCaption(
        tr("Modelo del último ensayo de relé: Ku = %1, Pu = %2.").arg(Q(FormatF5(s.Ku)), Ms(s.PuMs)));
    // Must be set before SetModel, which fills the rules at once and takes Ku and Pu from here.
    // The true in that call keeps them.
    relayUltimate_ = analysis::UltimatePoint{s.Ku, s.PuMs};
    SetModel(analysis::FopdtModel{s.Gain, s.TauMs, s.DelayMs}, std::nullopt, true);
}

void TuningFreqPanel::SetModel(const analysis::FopdtModel& model, std::optional<double> rmse, bool fromRelay) {
    model_ = model;
    // Ties the model to the plant of this moment; from here on FollowPlant drops it at the first
    // difference.
    plantOfModel_ = run::PlantSpecOf(form_->Loop);
    if (!fromRelay) relayUltimate_.reset();
    modelLabel_->setCaption(rmse ? tr("Modelo: %1   ajuste (RMS) = %2 %").arg(ModelText(model), Q(FormatF3(*rmse)))
                                 : tr("Modelo: %1").arg(ModelText(model)));
    FillRules();
    // Forces a redraw even if the numbers of the loop are the same, because the captions also say
    // whether the model or the real plant is shown.
    shownLoop_.reset();
    RefreshFrequency();
}

void TuningFreqPanel::FillRules() {
    // Removes the old rows with their buttons first, since those carry row numbers that belong to
    // the former rules.
    table_->setRowCount(0);
    // The true plant beside the model, where no exercise hides it.
    const std::optional<analysis::PlantSpec> real =
        form_->PlantHidden() ? std::nullopt : run::PlantSpecOf(form_->Loop);
    SetRuleColumns(real.has_value());
    if (!model_) {
        // With the rules emptied, UseRow finds no row to apply.
        rules_ = {};
        rulesNote_->setCaption(tr("Identifique la planta (pestaña Identificar) para comparar las reglas."));
        return;
    }
    analysis::RuleInputs in;
    in.model = model_;
    // Ku and Pu: the relay's own with its model, else the model's ultimate point.
    const analysis::PlantSpec plant = analysis::PlantFromModel(*model_, form_->Loop.DeltaT, LoopInterval);
    // May stay empty when the model has no ultimate point; the note below then leaves Ku and Pu
    // out.
    in.ultimate = relayUltimate_ ? relayUltimate_ : analysis::PlantUltimate(plant, form_->Loop.DeltaT);
    rules_ = analysis::ComputeRules(in);

    // Read once, so that all rows are predicted with the same derivative filter.
    const PidOptions form = form_->Loop.ReadControllerOptions();
    table_->setRowCount(static_cast<int>(rules_.rows.size()));
    const int useColumn = table_->columnCount() - 1;
    for (int i = 0; i < static_cast<int>(rules_.rows.size()); ++i) {
        const analysis::RuleRow& r = rules_.rows[static_cast<std::size_t>(i)];
        // A rule without TI or TD passes 0 for it here, while its cell shows a dash.
        const DerivedGains g = DeriveGains(r.kp, r.tiMs.value_or(0), r.tdMs.value_or(0));
        analysis::LoopSpec spec;
        spec.plant = plant;
        spec.controller = analysis::ControllerSpec{r.kp, g.Ki, g.Kd, form.FilterMs > 0, static_cast<double>(form.FilterMs)};
        spec.deltaT = form_->Loop.DeltaT;
        QStringList cells{RuleText(r.rule), QString::fromLatin1(analysis::KindName(r.kind)), Q(FormatF5(r.kp)),
                          r.tiMs ? QString::number(*r.tiMs) : kDash, r.tdMs ? QString::number(*r.tdMs) : kDash};
        cells << MarginCells(analysis::ComputeMargins(spec));
        if (real) {
            // Only the plant is exchanged: the second set of margins is for the same gains and
            // filter, so a difference between the two sets comes from the model.
            spec.plant = *real;
            cells << MarginCells(analysis::ComputeMargins(spec));
        }
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Rule and type stay on the left; from the third column on the cells are figures and
            // line up on the right.
            if (c >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The narrower column may cut the rule's name short.
            if (c == 0 && real) item->setToolTip(cells[c]);
            table_->setItem(i, c, item);
        }
        auto* use = new TSpeedButton;
        use->setObjectName(QStringLiteral("useRuleButton_") + QString::fromLatin1(analysis::RuleName(r.rule)) +
                           QStringLiteral("_") + QString::fromLatin1(analysis::KindName(r.kind)));
        use->setText(tr("Usar"));
        use->setToolTip(tr("Lleva esta sintonía a las casillas y la aplica"));
        // The button keeps the row's index, not the rule. That holds because the rows and rules_
        // are replaced together, in this method.
        connect(use, &QToolButton::clicked, this, [this, i] { UseRow(i); });
        table_->setCellWidget(i, useColumn, use);
    }
    const QString ultimate =
        in.ultimate ? (relayUltimate_ ? tr("Ku = %1 y Pu = %2 del ensayo de relé.")
                                      : tr("Ku = %1 y Pu = %2 del modelo."))
                          .arg(Q(FormatF3(in.ultimate->ku)), Ms(in.ultimate->puMs))
                    : QString();
    QString note;
    if (real) {
        note = tr("Márgenes de cada sintonía: los «modelo», previstos sobre el modelo identificado; los "
                  "«real», sobre la planta del circuito, que no está oculta.");
        if (in.ultimate) note += QStringLiteral(" ") + ultimate;
    } else {
        note = in.ultimate ? tr("Márgenes previstos sobre el modelo; %1").arg(ultimate)
                           : tr("Márgenes previstos sobre el modelo.");
    }
    // A rule that could not be computed has no row; it gets a line of its own in the note with the
    // reason.
    for (const analysis::RuleRefusal& refusal : rules_.refusals) {
        note += QStringLiteral("\n") + RuleText(refusal.rule) + QStringLiteral(": ") + Q(refusal.reason) + QStringLiteral(".");
    }
    rulesNote_->setCaption(note);
}

void TuningFreqPanel::UseRow(int row) {
    FollowPlant();
    // FollowPlant may just have dropped the model and emptied the rules, in which case the clicked
    // row no longer exists.
    if (row < 0 || row >= static_cast<int>(rules_.rows.size())) return;
    const analysis::RuleRow& r = rules_.rows[static_cast<std::size_t>(row)];
    const QString rule = RuleText(r.rule) + QStringLiteral(" ") + QString::fromLatin1(analysis::KindName(r.kind));
    // The check compares the rule with the texts now in the boxes, and only for the keys the
    // exercise fixes. One changed fixed key stops the whole row: the free values are not applied
    // on their own.
    if (const unsigned locked = form_->LockedTuningKeys(); locked != 0) {
        const TMainForm::TuningTexts t = form_->ShownTuningTexts();
        const unsigned changed = exercise::FixedKeysChanged(
            locked, exercise::TuningBoxTexts{S(t.kp), S(t.tiMs), S(t.tdMs), S(t.ki), S(t.kd), t.autoGains}, r.kp,
            r.tiMs, r.tdMs);
        if (changed != 0) {
            useStatus_->setCaption(tr("No se aplica %1: cambiaría %2, que el ejercicio fija. Elija otra regla o "
                                      "escriba los valores libres en las casillas.")
                                       .arg(rule, KeyNames(changed)));
            return;
        }
    }
    // As "Aplicar": with "Cambios sin salto" the loop keeps the I term.
    const bool bumpless = form_->Loop.ReadControllerOptions().Bumpless;
    // UseTuning reports nothing back here; TuningPending, asked below, tells whether the station
    // took the values.
    form_->UseTuning(r.kp, r.tiMs, r.tdMs);
    shownLoop_.reset();
    RefreshFrequency();
    if (form_->TuningPending()) {
        // The station has said why in its own box.
        useStatus_->setCaption(tr("No se aplicó %1.").arg(rule));
        return;
    }
    QString applied = tr("Aplicada: %1, Kp = %2").arg(rule, Q(FormatF5(r.kp)));
    if (r.tiMs) applied += QStringLiteral(", TI = ") + Ms(*r.tiMs);
    if (r.tdMs) applied += QStringLiteral(", TD = ") + Ms(*r.tdMs);
    useStatus_->setCaption(applied + (bumpless ? tr(" (cambio sin salto).") : QStringLiteral(".")));
}

// Returns the panel to its state before any identification. The order matters: the model is
// cleared before FillRules and RefreshFrequency, which would otherwise show it again.
void TuningFreqPanel::Forget() {
    recorder_.Stop();
    hasRecord_ = false;
    triedAt_ = 0;
    model_.reset();
    relayUltimate_.reset();
    // Also ends the comparison in FollowPlant, which would otherwise call this method again at
    // every display update.
    plantOfModel_.reset();
    relayPlant_.reset();
    identifyStatus_->setCaption(IdentifyHint());
    modelLabel_->setCaption(tr("Modelo: —"));
    ladderLabel_->setCaption(tr("Escalera: —"));
    response_->SetResponse(ResponsePicture{});
    useStatus_->setCaption(QString());
    FillRules();
    shownLoop_.reset();
    RefreshFrequency();
}

void TuningFreqPanel::FollowPlant() {
    const std::optional<analysis::PlantSpec> plant = run::PlantSpecOf(form_->Loop);
    // A loop that no longer has a plant counts as a change too. With plantOfModel_ empty there is
    // nothing to protect and no comparison is made.
    if (plantOfModel_ && !(plant && SamePlant(*plant, *plantOfModel_))) Forget();
    // Comes after Forget, which clears relayPlant_: an experiment running on the new plant is
    // noted again straight away.
    if (form_->Loop.ReadRelay().State == RelayState::Running) relayPlant_ = plant;
}

namespace {
// Decides whether the drawn picture still holds, so a value added to the loop's description must
// be compared here as well, or a change in it would leave the old curves on screen.
bool SameLoop(const analysis::LoopSpec& a, const analysis::LoopSpec& b) {
    return SamePlant(a.plant, b.plant) && a.controller.kp == b.controller.kp &&
           a.controller.ki == b.controller.ki && a.controller.kd == b.controller.kd &&
           a.controller.filter == b.controller.filter && a.controller.tfMs == b.controller.tfMs && a.deltaT == b.deltaT;
}
}  // namespace

void TuningFreqPanel::RefreshFrequency() {
    std::optional<analysis::PlantSpec> plant;
    QString source;
    if (model_) {
        // A model goes before the real plant even where the plant is not hidden, so the curves
        // match the "modelo" margins of the table.
        plant = analysis::PlantFromModel(*model_, form_->Loop.DeltaT, LoopInterval);
        source = tr("Sintonía actual sobre el modelo identificado (%1)").arg(ModelText(*model_));
    } else if (!form_->PlantHidden() && (plant = run::PlantSpecOf(form_->Loop))) {
        source = tr("Sintonía actual sobre la planta real (sin modelo identificado)");
    }
    if (!plant) {
        // An exercise's hidden plant is the student's to identify.
        frequencySource_->setCaption(form_->PlantHidden()
                                         ? tr("La planta está oculta: identifíquela primero.")
                                         : tr("Sin planta que analizar."));
        // Otherwise the same loop, once it came back, would be taken as already drawn and the
        // plots would stay empty.
        shownLoop_.reset();
        bode_->SetPicture(FrequencyPicture{});
        nyquist_->SetPicture(FrequencyPicture{});
        marginsLabel_->setCaption(QString());
        stabilityLabel_->setCaption(QString());
        return;
    }
    // The gains the tick uses, not the boxes' text: what runs is what is drawn.
    const analysis::LoopSpec spec = run::LinearLoopOf(form_->Loop, *plant);
    // Display updates call this while the tab is open; with nothing changed, the curves are not
    // computed again. A caller that needs the captions renewed has to reset shownLoop_ first.
    if (shownLoop_ && SameLoop(*shownLoop_, spec)) return;
    shownLoop_ = spec;
    const DisplaySnapshot s = form_->Loop.ReadDisplay();
    const QString caption = QStringLiteral("Kp = ") + Q(FormatF3(s.Kp)) + QStringLiteral("  Ki = ") + Q(FormatF3(s.Ki)) +
                            QStringLiteral(" 1/s  Kd = ") + Q(FormatF3(s.Kd)) + QStringLiteral(" s") +
                            (spec.controller.filter ? QStringLiteral("  Tf = ") + Ms(spec.controller.tfMs) : QString()) +
                            (model_ ? tr("; modelo ") : tr("; planta real"));
    const FrequencyPicture picture = PictureOfLoop(spec, caption);
    bode_->SetPicture(picture);
    nyquist_->SetPicture(picture);
    frequencySource_->setCaption(source);
    const analysis::Margins& m = picture.margins;
    marginsLabel_->setCaption(tr("MG = %1   MF = %2   Ms = %3")
                                  .arg(m.gainMargin ? Q(FormatF2(*m.gainMargin)) : kDash,
                                       m.phaseMarginDeg ? Q(FormatF1(*m.phaseMarginDeg)) + QStringLiteral("°") : kDash,
                                       Q(FormatF2(m.ms))));
    stabilityLabel_->setCaption(analysis::LoopStable(spec) ? QString() : tr("Lazo inestable"));
}

void TuningFreqPanel::Export(FrequencyPlot* plot, const QString& stem) {
    // An empty path means that no file was chosen, and nothing is written.
    const QString path = AskExportPath(this, "ExportFrequencyDialog", stem);
    if (path.isEmpty()) return;
    const QString error =
        ExportDrawing(path, [plot](QPainter& painter, const QRectF& target) { plot->Draw(painter, target); });
    // An empty text from ExportDrawing is success; anything else is the message to show.
    if (!error.isEmpty()) ShowExportError(this, error);
}

void TuningFreqPanel::showEvent(QShowEvent* event) {
    FloatingPanel::showEvent(event);
    FollowPlant();
    // Display updates refill the table only when the model is dropped, so a filter changed in the
    // meantime, or a plant hidden or shown by an exercise, reaches the margins here.
    FillRules();
    shownLoop_.reset();
    RefreshFrequency();
}

}  // namespace corvelan::ui
