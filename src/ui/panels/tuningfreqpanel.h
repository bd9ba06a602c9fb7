#pragma once
// "Sintonía y frecuencia": identifies the plant (an open-loop step in manual
// mode, or the last relay experiment's model), compares the tuning rules on
// that model with their predicted margins, and shows the current tuning's
// loop in frequency (Bode and Nyquist, margins marked). The analysis is the
// Qt-free unit's; the panel records, asks and draws. What it identified
// belongs to one plant: a change of the plant, the exercise or the student
// forgets it.
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/frequency.h"
#include "analysis/identify.h"
#include "analysis/tuning_rules.h"
#include "control/loop.h"
#include "run/steprecorder.h"
#include "ui/panels/floatingpanel.h"

class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace corvelan::ui {

class TMainForm;
class FrequencyPlot;

class TuningFreqPanel : public FloatingPanel {
    Q_OBJECT
public:
    // next: the tick observer the recorder hands every tick on to.
    TuningFreqPanel(TMainForm* form, TickObserver* next);

    TickObserver& Recorder() noexcept { return recorder_; }

    // "Escalón y registro": in manual mode with the run active, starts the
    // record and moves the set point to the box's value.
    void StepClick();
    // "Identificar": fits the record so far; says why not, in Spanish.
    void IdentifyClick();
    // "Modelo del último relé": the relay experiment's g, T and L.
    void RelayModelClick();
    // "Usar" on a row: the rule's tuning into the station's boxes, applied
    // as "Aplicar" applies it (without a step with "Cambios sin salto");
    // refused when it would change a key the exercise fixes.
    void UseRow(int row);
    // The frequency tab from the loop as it is now.
    void RefreshFrequency();
    // Drops the model, the step record and everything drawn or computed from
    // them, as if the panel had just been made.
    void Forget();

    const std::optional<analysis::FopdtModel>& Model() const noexcept { return model_; }
    const analysis::RuleTable& Rules() const noexcept { return rules_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildIdentifyTab(QWidget* tab);
    void BuildRulesTab(QWidget* tab);
    void BuildFrequencyTab(QWidget* tab);
    void SetModel(const analysis::FopdtModel& model, std::optional<double> rmse, bool fromRelay);
    void FillRules();
    // The rules table's columns: the model's margins, and the true plant's
    // beside them when it is not hidden.
    void SetRuleColumns(bool withPlant);
    // Forgets when the loop's plant is no longer the one the record or the
    // model came from; notes the plant a relay experiment runs on.
    void FollowPlant();
    void ShowError(const QString& text);
    void Export(FrequencyPlot* plot, const QString& stem);
    void FollowRecord();

    TMainForm* form_;
    run::StepRecorder recorder_;
    QTabWidget* tabs_;
    QLineEdit* target_;
    TSpeedButton *step_, *identify_, *relayModel_, *exportBode_, *exportNyquist_;
    TLabel *identifyStatus_, *modelLabel_, *ladderLabel_, *rulesNote_, *useStatus_, *frequencySource_, *marginsLabel_;
    // "Lazo inestable" in red beside the margins, which then read as they are.
    TLabel* stabilityLabel_;
    QTableWidget* table_;
    FrequencyPlot *response_, *bode_, *nyquist_;

    std::optional<analysis::FopdtModel> model_;
    std::optional<analysis::UltimatePoint> relayUltimate_;  // with a relay model
    analysis::RuleTable rules_;
    std::size_t triedAt_ = 0;  // samples at the last automatic try
    bool hasRecord_ = false;   // the recorder's samples are this plant's
    // The plant the record or the model is of; unset with neither.
    std::optional<analysis::PlantSpec> plantOfModel_;
    // The plant the relay experiment last ran on, as seen while it ran.
    std::optional<analysis::PlantSpec> relayPlant_;
    std::optional<analysis::LoopSpec> shownLoop_;
};

}  // namespace corvelan::ui
