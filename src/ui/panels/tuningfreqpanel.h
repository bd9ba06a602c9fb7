#pragma once
// "Sintonía y frecuencia": identifies the plant (an open-loop step in manual
// mode, or the last relay experiment's model), compares the tuning rules on
// that model with their predicted margins, and shows the current tuning's
// loop in frequency (Bode and Nyquist, margins marked). The analysis is the
// Qt-free unit's; the panel records, asks and draws.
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
#include "ui/panels/floatingpanel.h"

class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace corvelan::ui {

class TMainForm;
class FrequencyPlot;

// The step test's record: the output (before the dead time) and pv of every
// tick from the tick before the record was asked for, handed on to the next
// observer. Lock-free: the timer thread writes samples and publishes their
// count with the record's number; the window reads what was published.
class StepRecorder final : public TickObserver {
public:
    static constexpr std::size_t Capacity = 30000;  // 300 s of 10 ms ticks

    explicit StepRecorder(TickObserver* next);
    // Timer thread; never waits or allocates.
    void OnLoopTick(const TickRecord& record) noexcept override;
    // Window thread: a new record from the next tick on, whose first sample
    // is the tick before it (the steady state the step leaves).
    void Start() noexcept;
    void Stop() noexcept { recording_.store(false, std::memory_order_release); }
    bool Recording() const noexcept { return recording_.load(std::memory_order_acquire); }
    // Window thread: the samples published so far of the record last started.
    std::size_t Copy(std::vector<double>& out, std::vector<double>& pv) const;

private:
    TickObserver* next_;
    std::unique_ptr<double[]> out_, pv_;
    std::uint32_t started_ = 0;  // window thread: the last record asked for
    std::atomic<std::uint32_t> requested_{0};
    std::atomic<bool> recording_{false};
    std::atomic<std::uint64_t> published_{0};  // record number << 32 | samples
    // Timer thread.
    std::uint32_t seen_ = 0;
    std::size_t count_ = 0;
    double lastOut_ = 0, lastPv_ = 0;
    bool hasLast_ = false;
};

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
    // "Usar" on a row: the rule's tuning into the station's boxes, applied.
    void UseRow(int row);
    // The frequency tab from the loop as it is now.
    void RefreshFrequency();

    const std::optional<analysis::FopdtModel>& Model() const noexcept { return model_; }
    const analysis::RuleTable& Rules() const noexcept { return rules_; }

    // The loop's true plant (stages, K, gain, dead time). When an exercise
    // hides the plant, this is the one place that must stop answering.
    static std::optional<analysis::PlantSpec> TruePlant(ControlLoop& loop);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildIdentifyTab(QWidget* tab);
    void BuildRulesTab(QWidget* tab);
    void BuildFrequencyTab(QWidget* tab);
    void SetModel(const analysis::FopdtModel& model, std::optional<double> rmse, bool fromRelay);
    void FillRules();
    void ShowError(const QString& text);
    void Export(FrequencyPlot* plot, const QString& stem);
    void FollowRecord();
    analysis::LoopSpec CurrentLoop(const analysis::PlantSpec& plant);

    TMainForm* form_;
    StepRecorder recorder_;
    QTabWidget* tabs_;
    QLineEdit* target_;
    TSpeedButton *step_, *identify_, *relayModel_, *exportBode_, *exportNyquist_;
    TLabel *identifyStatus_, *modelLabel_, *rulesNote_, *frequencySource_, *marginsLabel_;
    QTableWidget* table_;
    FrequencyPlot *response_, *bode_, *nyquist_;

    std::optional<analysis::FopdtModel> model_;
    std::optional<analysis::UltimatePoint> relayUltimate_;  // with a relay model
    analysis::RuleTable rules_;
    std::size_t triedAt_ = 0;  // samples at the last automatic try
    std::optional<analysis::LoopSpec> shownLoop_;
};

}  // namespace corvelan::ui
