#pragma once
// The main window: the operator station. Carries the loop (through
// ControlLoop), every control of the layout by its name, and the handlers.
// Everything here runs on the window thread; the timer thread reaches it only
// through LoopTickPoster.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "control/loop.h"
#include "ui/graph/runcaption.h"
#include "ui/graph/trendgraph.h"
#include "ui/platform/tickposter.h"
#include "ui/platform/widgets.h"
#include "ui/station/tuningboxes.h"

class QSocketNotifier;
class QTimer;

namespace corvelan::ui {

class TProgressCyl;
class TLed;
class TrendGraph;
class PanelDrag;
class RunLog;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- The loop (state, lock, timer, RC elements) ----
    ControlLoop Loop;

    // ---- Window fields ----
    // Tick messages since the last display update (0 to 3): every fourth
    // message updates the display.
    std::uint8_t DisplayPhase = 0;
    // What the last display update showed, for the tools that follow it
    // without taking the loop lock again.
    DisplaySnapshot LastDisplay;

    // ---- Handlers (bound by the layout) ----
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void StartBtClick(QObject* sender);
    void TunEditChange(QObject* sender);
    void AutoKCheckClick(QObject* sender);
    void SetTuningBtClick(QObject* sender);
    // "Aplicar"'s work: parses every box, applies the set and returns true,
    // or shows the error naming the box and returns false, changing nothing.
    bool ApplyTuningBoxes();
    // Asked by "Activar" before anything changes; false keeps the loop
    // stopped. Empty: every start goes ahead.
    std::function<bool()> BeforeRunStart;
    // The hint of "Activar" while a typed tuning waits for "Aplicar" and the
    // loop is stopped; a tool that applies it at the start says so here.
    QString PendingTuningHint =
        QStringLiteral("Los valores escritos aún no se usan: se aplican con el primer «Aplicar» después de «Activar».");
    // Shows or clears that hint as the pending flag and the run stand.
    void ShowPendingTuning();
    void ZnShowBtClick(QObject* sender);
    void ZnCloseBtClick(QObject* sender);
    void ZnCalculateBtClick(QObject* sender);
    // A tuning into the tuning boxes, applied, as the calculator's "Utilizar"
    // does: Kp with five decimals in the operator's separator, TI and TD in
    // whole ms; a term the type lacks has its gain and time set to 0.
    void UseTuning(double kp, std::optional<std::uint32_t> tiMs, std::optional<std::uint32_t> tdMs);
    void CheckClick(QObject* sender);
    void SpeedLabelClick(QObject* sender);
    void SPTrackChange(QObject* sender);
    void SpJumpBtClick(QObject* sender);
    void SetPointThauCheckClick(QObject* sender);
    void NoiseTrackChange(QObject* sender);
    void ThauBtClick(QObject* sender);
    void AutoBtClick(QObject* sender);
    void PeriodBtClick(QObject* sender);
    void ErrorBtClick(QObject* sender);
    void AboutBtClick(QObject* sender);
    void AboutCloseBtClick(QObject* sender);
    void PanelMouseDown(QObject* sender, QMouseEvent* event);
    void LabelMouseDown(QObject* sender, QMouseEvent* event);
    // WM_LOOPTICK: one queued tick notification with its trend code.
    void WMLoopTick(int trend);
    // Hands every queued tick notification to WMLoopTick, oldest first.
    void DrainTicks();
    const LoopTickPoster& TickPoster() const { return poster_; }
    LoopTickPoster& TickPoster() { return poster_; }

    // ---- Trend graph and run log (mainform_graphlog.cpp) ----
    void SetupGraphAndLog();  // FormCreate: surfaces, background, lists, log fields
    void FreeGraphAndLog();   // FormDestroy
    void ClearGraphDisplay(); // shows the bare background (first showing, run stop)
    void ClearHistory();      // run stop
    // A tool whose run's picture must stay on the screen after the stop sets
    // this: the stop keeps the graph and its history, and the next start (or
    // ReleaseHeldGraph) clears them as the stop would have.
    bool KeepGraphAtStop = false;
    void ReleaseHeldGraph();
    void GraphStep(double spVal, double inVal, double ouVal);  // tick display: append unless paused, redraw
    void LogRowStep();        // tick display: one row while "Guardar" is down
    void BeginRunLog();       // run start: names the run's file from the start time
    void EndRunLog();         // run stop, after the timer stopped
    void CloseRunLog();       // window closing: the run's rows are written or held
    // Window closing with rows that could not be written: asks the operator
    // (retry, another folder, or discard) until none is left.
    bool ResolveHeldRows();
    // No one to ask (a signal, the window destroyed from outside): held rows
    // go to the fallback folder, and stderr says where.
    void SaveHeldRowsUnattended();
    TrendGraph* Graph = nullptr;
    RunLog* Log = nullptr;
    // The trace switches as the operator set them.
    TraceSwitches GraphSwitches() const;
    // The previous run's traces beneath the current ones, or not.
    void ShowPreviousRun(bool on);
    // What a picture of the run says about it (no step metrics: the caller's).
    RunFacts CurrentRunFacts();
    // "Guardar" turns red, with the reason as its hint, while recorded rows
    // cannot be written; these are its look and hint from the layout.
    void ShowLogState();
    QPalette SaveBtPalette;
    bool SaveBtOwnPalette = false;
    QString SaveBtHint;
    bool SaveBtWarning = false;

    // Ends the program as a close does, without asking: the run stops, every
    // row is written (held rows to the fallback folder), the window closes
    // and the application quits with status 0.
    void ShutDownUnattended();
    bool ShuttingDownUnattended() const { return unattended_; }
    // The top-level window's close: FormClose, then the held rows are
    // settled with the operator. The window containing this one calls it.
    void CloseQuery();

    void CreatePlant();
    void FreePlant();
    // ThauLabel and its hint from the plant's K; "oculta" while the plant is
    // hidden.
    void UpdateThauLabel();
    // A hidden plant (an exercise's, drawn per student): ThauLabel and the
    // noise's label say "oculta", and the time-constant buttons and the
    // noise slider are disabled, so nothing on the station shows or moves it.
    void SetPlantHidden(bool hidden);
    bool PlantHidden() const noexcept { return plantHidden_; }
    // The locked tuning keys (TuningKeyBit). While any is locked the
    // calculator's "Utilizar" stays out, and a rule's "Usar" goes ahead only
    // when it leaves the locked boxes as they are.
    unsigned LockedTuningKeys() const noexcept { return lockedKeys_; }
    void CreateSetpointLimiter();
    void FreeSetpointLimiter();

    // ---- What the rest of the window asks of the station (mainform_calls.cpp) ----
    // The tools call these with values; the station keeps its widgets to itself.
    struct PlantSettings {
        double k = 0.01;               // per stage
        int stages = 1;
        double gain = 1;
        double measNoise = 0;          // standard deviation, %
        std::uint32_t deadTimeMs = 0;
        double noise = 0;              // the disturbance, %
        bool limiter = true;           // the set-point limiter on
    };
    // The plant as a tool sets it, its load removed: the noise through its
    // slider (one position is 0.05 %; a hidden plant's taken whole, off the
    // grid) and the limiter through its check box.
    void SetPlant(const PlantSettings& p);
    // A tuning into the boxes and applied, as start-up does: Kp, TI and TD
    // shown, "Auto" set (Ki and Kd derived, or shown as given), "Aplicar"
    // from the code.
    void ShowTuning(const TuningValues& v, bool autoGains);
    // Locks the boxes of the keys (TuningKeyBit); while any is locked "Auto"
    // and the calculator's "Utilizar" are off, and with every key locked
    // "Aplicar" too. 0 gives them back as they were.
    void LockTuningKeys(unsigned keys);
    // A tuning typed since the last "Aplicar".
    bool TuningPending() const noexcept { return Tuning->Pending(); }
    // What the tuning boxes show (Kp, TI, TD, Ki, Kd) and "Auto": a tool
    // compares its tuning with the locked ones before UseTuning.
    struct TuningTexts {
        QString kp, tiMs, tdMs, ki, kd;
        bool autoGains = true;
    };
    TuningTexts ShownTuningTexts() const;
    // The set point the slider can show: the nearest half percent in its range.
    double SetpointOnSlider(double setpoint) const;
    // The slider and its label show level; the loop is not told.
    void ShowSetpoint(double level);
    // The control-mode button and its lamp show the mode; the loop is not told.
    void ShowMode(bool automatic);
    bool AutomaticMode() const;
    bool LimiterOn() const;
    // The run caption names the RC board as the plant: its name, port and
    // the ADC input read; an empty name gives the simulated plant back.
    void ShowBoardPlant(const std::string& name, const std::string& port = {}, int channel = 0);
    bool OnBoard() const noexcept { return !boardName_.empty(); }
    // As "Detener", when a run goes on.
    void StopRun();
    // "Activar" or "Detener", as the button stands.
    void StartOrStopRun();
    // The operator's move of the slider to target, in its half percents
    // (halves away from zero): the loop follows. SetpointSliderAt tells
    // whether it stands there already; MoveSetpoint returns the level shown.
    bool SetpointSliderAt(double target) const;
    double MoveSetpoint(double target);
    // "Pausa" holds the graph.
    bool GraphPaused() const;
    // The calculator with Ku and Pu typed in, in front (opened as "SL" opens it).
    void OpenCalculator(const QString& ku, const QString& pu);
    // The about panel, opened unless it is open.
    void ShowAbout();
    // A run that repeats the simulator's: fresh elements with the plant's
    // settings (K, stages, gain, noise, measurement noise) and the limiter as
    // set, no load, and the controller's memory cleared.
    void RestartFromRest();

    // The tuning boxes, their parsing and their pending flag.
    std::unique_ptr<TuningBoxes> Tuning;

    // ---- Controls, by their names ----
    TSpeedButton* AboutBt = nullptr;
    TPanel* StartPanel = nullptr;
    TPanel* ControlPanel = nullptr;
    TPanel* TuningPanel = nullptr;
    TPanel* GraphPanel = nullptr;
    TPanel* VariablesPanel = nullptr;
    TPanel* PeriodPanel = nullptr;
    TPanel* ErrorPanel = nullptr;
    TPanel* ZnPanel = nullptr;
    TPanel* AboutPanel = nullptr;

    TLed* StartLed = nullptr;
    TSpeedButton* StartBt = nullptr;

    TLabel* TuningHeader = nullptr;
    TSpeedButton* ZnShowBt = nullptr;
    TLabel *KpCaption = nullptr, *KiCaption = nullptr, *KdCaption = nullptr, *TICaption = nullptr, *TDCaption = nullptr;
    TLabel *TIUnitLabel = nullptr, *TDUnitLabel = nullptr;
    QLineEdit *KpValEdit = nullptr, *KiValEdit = nullptr, *KdValEdit = nullptr, *TIValEdit = nullptr,
              *TDValEdit = nullptr;
    QCheckBox* AutoKCheck = nullptr;
    TSpeedButton* SetTuningBt = nullptr;

    TLabel *ControlHeader = nullptr, *SpGaugeCaption = nullptr, *InGaugeCaption = nullptr, *OuGaugeCaption = nullptr;
    TProgressCyl *SpValBar = nullptr, *InValBar = nullptr, *OuValBar = nullptr;
    TLed *UpLed = nullptr, *ZrLed = nullptr, *DwLed = nullptr;
    TLabel *SpValLabel = nullptr, *InValLabel = nullptr, *OuValLabel = nullptr;

    TLabel *VariablesHeader = nullptr, *SpSliderCaption = nullptr, *NoiseSliderCaption = nullptr;
    QFrame *SliderDivider = nullptr, *CommandsDivider = nullptr;
    QSlider *SPTrack = nullptr, *NoiseTrack = nullptr;
    TSpeedButton *SpJump20UpBt = nullptr, *SpJump10UpBt = nullptr, *SpJumpUpBt = nullptr, *SpJumpDwBt = nullptr,
                 *SpJump10DwBt = nullptr, *SpJump20DwBt = nullptr;
    TSpeedButton* AutoBt = nullptr;
    TLed* AutoLed = nullptr;
    TSpeedButton *PeriodBt = nullptr, *ErrorBt = nullptr, *ThauUpBt = nullptr, *ThauDwBt = nullptr;
    TLabel *ThauCaption = nullptr, *ThauLabel = nullptr, *RateCaption = nullptr, *FrecUpdateLabel = nullptr;
    TLabel *SpVal2Label = nullptr, *NoiseLabel = nullptr, *LoopTimeCaption = nullptr, *ProcTimeLabel = nullptr;
    QCheckBox* SetPointThauCheck = nullptr;

    TLabel* GraphHeader = nullptr;
    QCheckBox *SetPointCheck = nullptr, *InputCheck = nullptr, *OutputCheck = nullptr, *ErrorCheck = nullptr;
    TLabel *SetPointCurveLabel = nullptr, *InputCurveLabel = nullptr, *OutputCurveLabel = nullptr, *ErrorCurveLabel = nullptr;
    TSpeedButton *PauseBt = nullptr, *SaveBt = nullptr;
    QFrame* GraphFrame = nullptr;
    TPaintBox32* GraphPaint32 = nullptr;
    TLabel* SpeedLabel = nullptr;

    TLabel *PeriodLabel = nullptr, *FreqLabel = nullptr;

    TLabel *ErrProCaption = nullptr, *ErrProLabel = nullptr, *ErrIntCaption = nullptr, *ErrIntLabel = nullptr,
           *ErrDerCaption = nullptr, *ErrDerLabel = nullptr;

    TSpeedButton* ZnCloseBt = nullptr;
    TLabel* ZnLabel = nullptr;
    QFrame* ZnHeaderLine = nullptr;
    QRadioButton *ZnPRadio = nullptr, *ZnPiRadio = nullptr, *ZnPidRadio = nullptr;
    TLabel *ZnKpCaption = nullptr, *ZnKpLabel = nullptr, *ZnTiCaption = nullptr, *ZnTiLabel = nullptr;
    TLabel *ZnTdCaption = nullptr, *ZnTdLabel = nullptr;
    QLineEdit *ZnKuEdit = nullptr, *ZnPuEdit = nullptr;
    TLabel *ZnKuCaption = nullptr, *ZnPuCaption = nullptr, *ZnPuUnitLabel = nullptr;
    TSpeedButton* ZnCalculateBt = nullptr;
    QCheckBox* ZnUseCheck = nullptr;

    TSpeedButton* AboutCloseBt = nullptr;
    QFrame* AboutFrame = nullptr;
    QLabel* AboutImage = nullptr;
    TLabel *AboutTitle = nullptr, *AboutSubtitle = nullptr, *AboutPlantLabel = nullptr;

signals:
    // A run is about to start: no tick runs yet (tools reset their state).
    void runStarting();
    // A run has stopped: no tick runs any more.
    void runStopped();
    // One display update of a run is done (every fourth tick message).
    void displayUpdated();
    // The control-mode button changed (the operator, or a tool through ShowMode).
    void modeChanged(bool automatic);
    // A time-constant button was pressed; its handler has run.
    void plantKChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool plantHidden_ = false;
    std::string boardName_, boardPort_;  // the RC board the station runs on, if any
    int boardChannel_ = 0;
    unsigned lockedKeys_ = 0;
    bool znUseWasChecked_ = false;  // "Utilizar" as the operator left it before a lock

    bool graphHeld_ = false;  // a stopped run's picture is on the screen

    // Drops the notifications of a run that has stopped.
    void DiscardQueuedTicks();
    // The operator's conversion error, in a box that does not block the loop;
    // box names the entry box it came from ("TI" gives "Casilla TI").
    void ShowConversionError(const std::string& message, const QString& box = QString());
    void ResetValueReadouts();
    void ResetPeriodReadouts();
    // Starts a drag of a floating panel: front, then follow the mouse.
    void BeginPanelDrag(QWidget* panel, QMouseEvent* event);

    // Builds every control of the layout with its name, place, size, texts,
    // colours, initial state, tab and stacking order, and binds the handlers.
    void BuildLayout();

    LoopTickPoster poster_;
    QSocketNotifier* tickNotifier_ = nullptr;
    QTimer* tickPoll_ = nullptr;  // without a wake-up descriptor
    PanelDrag* panelDrag_ = nullptr;
    bool shown_ = false;
    bool destroyed_ = false;
    bool unattended_ = false;
};

}  // namespace corvelan::ui
