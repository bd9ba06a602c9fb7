#include "mainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>

#include "control/calculator.h"
#include "control/tuning.h"
#include "core/formats.h"
#include "core/looprate.h"
#include "core/random.h"
#include "ui/graph/graphcursor.h"
#include "ui/graph/trendgraph.h"
#include "ui/platform/led.h"
#include "ui/platform/progresscyl.h"
#include "ui/platform/shutdown.h"
#include "ui/station/paneldrag.h"
#include "ui/station/runlog.h"
#include "ui/platform/messagebox.h"

namespace corvelan::ui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QString Percent(const std::string& number) { return Q(number) + QLatin1Char('%'); }

// Gauge position for a percentage: one step is half a percent, rounded to
// the nearest with ties to even. Bounded first so that no value can overflow
// the int; the gauge itself clamps to its range.
int GaugePosition(double percent) {
    const double r = std::nearbyint(percent * 2.0);
    if (!(r > -1e6)) return -1000000;
    if (r > 1e6) return 1000000;
    return static_cast<int>(r);
}

int TagOf(QObject* sender) {
    if (auto* b = qobject_cast<TSpeedButton*>(sender)) return b->Tag;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tick notification

void TMainForm::DrainTicks() {
    poster_.AcknowledgeWake();
    int trends[64];
    for (;;) {
        const int n = poster_.Drain(trends, 64);
        for (int i = 0; i < n; ++i) WMLoopTick(trends[i]);
        if (n < 64) break;
    }
}

void TMainForm::DiscardQueuedTicks() {
    poster_.AcknowledgeWake();
    int trends[64];
    while (poster_.Drain(trends, 64) > 0) {
    }
}

void TMainForm::BeginPanelDrag(QWidget* panel, QMouseEvent* event) {
    if (panel == nullptr || event == nullptr) return;
    panel->raise();
    event->accept();
    panelDrag_->Begin(panel, event->globalPosition());
}

// ---------------------------------------------------------------------------
// Window life

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    BuildLayout();
    FormCreate();
    // After the layout's own handlers, so that a tool sees what they did.
    connect(AutoBt, &QToolButton::toggled, this, &TMainForm::modeChanged);
    for (TSpeedButton* b : {ThauUpBt, ThauDwBt}) connect(b, &QToolButton::clicked, this, &TMainForm::plantKChanged);
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
        // As the top-level window, a window destroyed from outside ends the
        // program as a close would; inside another window, that one watches.
        if (isWindow()) {
            auto* watcher = new WindowLossWatcher(this);
            // Queued: the loss is noticed in the middle of Qt's own teardown
            // of the native window.
            connect(watcher, &WindowLossWatcher::windowLost, this, [this] { ShutDownUnattended(); },
                    Qt::QueuedConnection);
        }
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    CloseQuery();
    QWidget::closeEvent(event);
}

void TMainForm::CloseQuery() {
    FormClose();
    if (!unattended_) ResolveHeldRows();
    if (auto* watcher = window()->findChild<WindowLossWatcher*>()) watcher->SetClosing();
}

void TMainForm::ShutDownUnattended() {
    if (unattended_) return;
    unattended_ = true;
    FormClose();
    SaveHeldRowsUnattended();
    if (QWidget* top = window()) {
        if (auto* watcher = top->findChild<WindowLossWatcher*>()) watcher->SetClosing();
        top->close();
    }
    QCoreApplication::quit();
}

void TMainForm::FormCreate() {
    RandomSeed(RandomSeedFromClock());
    Loop.Running = false;
    SetupGraphAndLog();
    // Loop state, loop rate, timer record, TrendBand and the stopwatch.
    Loop.Setup();
    DisplayPhase = 0;
    // A display sample every fourth tick.
    if (Graph != nullptr) AttachGraphCursor(*Graph, 4.0 * LoopInterval);

    panelDrag_ = new PanelDrag(this);
    Loop.SetSink(&poster_);
    if (poster_.WakeFd() >= 0) {
        tickNotifier_ = new QSocketNotifier(poster_.WakeFd(), QSocketNotifier::Read, this);
        connect(tickNotifier_, &QSocketNotifier::activated, this, [this] { DrainTicks(); });
    } else {
        // As often as the display work comes.
        tickPoll_ = new QTimer(this);
        tickPoll_->setInterval(static_cast<int>(LoopInterval * LoopTickPoster::kGroup));
        connect(tickPoll_, &QTimer::timeout, this, [this] { DrainTicks(); });
        tickPoll_->start();
    }
}

void TMainForm::FormShow() {
    resize(775, 655);
    ClearGraphDisplay();

    ResetValueReadouts();
    NoiseLabel->setCaption(Percent(FormatF2(0)));

    KpValEdit->setText(Q(FormatF5(kStartKp)));
    TIValEdit->setText(QString::number(kStartTiMs));
    TDValEdit->setText(QString::number(kStartTdMs));
    // Applied at once, although "Aplicar" is disabled: a disabled button's
    // click() does nothing, so the handler is called directly.
    SetTuningBtClick(SetTuningBt);

    ResetPeriodReadouts();
    bool isAuto;
    {
        std::lock_guard guard(Loop.LoopLock);
        isAuto = Loop.Auto;
    }
    AutoBt->setChecked(isAuto);

    CreatePlant();
    CreateSetpointLimiter();
    StartPanel->setFocus();
}

void TMainForm::FormClose() {
    if (Loop.HRTimer.IsStarted) Loop.EnableHRTimer(false);
    DiscardQueuedTicks();
    // The rows of a run closed without "Detener" still reach the file.
    CloseRunLog();
}

void TMainForm::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // No tick may run while anything below is freed.
    if (Loop.HRTimer.IsStarted) Loop.EnableHRTimer(false);
    Loop.SetSink(nullptr);
    delete tickNotifier_;  // before the poster closes the pipe it watches
    tickNotifier_ = nullptr;
    delete tickPoll_;
    tickPoll_ = nullptr;
    if (panelDrag_ != nullptr) panelDrag_->End();
    FreeSetpointLimiter();
    FreePlant();
    FreeGraphAndLog();
}

void TMainForm::CreatePlant() {
    Loop.CreatePlant();
    UpdateThauLabel();
}

void TMainForm::FreePlant() { Loop.FreePlant(); }

void TMainForm::CreateSetpointLimiter() { Loop.CreateSetpointLimiter(); }

void TMainForm::FreeSetpointLimiter() { Loop.FreeSetpointLimiter(); }

void TMainForm::ResetValueReadouts() {
    SpValLabel->setCaption(Percent(FormatF1(0)));
    SpVal2Label->setCaption(SpValLabel->text());
    InValLabel->setCaption(Percent(FormatF1(0)));
    OuValLabel->setCaption(Percent(FormatF1(0)));
}

void TMainForm::ResetPeriodReadouts() {
    PeriodLabel->setCaption(tr("Período: %1 ms").arg(0));
    FreqLabel->setCaption(tr("Frecuencia: %1 Hz").arg(Q(FormatF1(0))));
}

// ---------------------------------------------------------------------------
// Run start and stop

void TMainForm::StartBtClick(QObject*) {
    if (!Loop.Running) {
        // The tick steps both elements; they exist from the first showing on.
        if (Loop.Plant() == nullptr || Loop.SetpointLimiter() == nullptr) return;
        if (BeforeRunStart && !BeforeRunStart()) return;
        StartBt->setText(tr("Detener"));
        if (Tuning->Pending()) {
            Tuning->SetPending(false);
            SetTuningBt->setEnabled(true);
        }
        ShowPendingTuning();
        BeginRunLog();
        ReleaseHeldGraph();
        if (Graph != nullptr) Graph->BeginRunRecording();
        StartLed->setLedOn(true);
        StartLed->Tag = 0;
        AutoLed->setLedOn(AutoBt->isChecked());
        Loop.ResetRateStatistics();
        poster_.SetPhase(DisplayPhase);
        emit runStarting();
        Loop.EnableHRTimer(true);
        // Only now: a tick that fires before this does nothing.
        Loop.Running = true;
        return;
    }

    StartBt->setText(tr("Activar"));
    // Returns only when no tick runs any more.
    Loop.EnableHRTimer(false);
    DiscardQueuedTicks();
    EndRunLog();
    StartLed->setLedOn(false);
    AutoLed->setLedOn(false);
    SpValBar->setPosition(0);
    InValBar->setPosition(0);
    OuValBar->setPosition(0);
    ResetValueReadouts();
    ResetPeriodReadouts();
    if (KeepGraphAtStop) {
        graphHeld_ = true;
    } else {
        ClearGraphDisplay();
    }
    if (Graph != nullptr) Graph->EndRunRecording();
    UpLed->setLedOn(false);
    ZrLed->setLedOn(false);
    DwLed->setLedOn(false);
    FrecUpdateLabel->setCaption(QString());
    ProcTimeLabel->setCaption(QString());
    if (!graphHeld_) ClearHistory();
    Loop.ClearOutputs();
    if (TPlant* plant = Loop.Plant()) plant->SetLevel(0);
    Loop.Running = false;
    ShowPendingTuning();
    emit runStopped();
}

// ---------------------------------------------------------------------------
// Tick display

void TMainForm::WMLoopTick(int trend) {
    // Also drops the notifications still queued when a run stopped.
    if (!Loop.Running || !Loop.HRTimer.IsStarted) return;

    UpLed->setLedOn(trend == 1);
    ZrLed->setLedOn(trend == 0);
    DwLed->setLedOn(trend == -1);

    if (++DisplayPhase != 4) return;
    DisplayPhase = 0;

    const DisplaySnapshot s = Loop.ReadDisplay();
    LastDisplay = s;

    SpValBar->setPosition(GaugePosition(s.SpVal));
    // Texts in UTF-8 (short enough for std::string's own buffer): a label
    // whose text did not change costs no string at all.
    const std::string sp = FormatF1(s.SpVal) + '%';
    SpValLabel->setCaptionUtf8(sp);
    SpVal2Label->setCaptionUtf8(sp);
    InValBar->setPosition(GaugePosition(s.InVal));
    InValLabel->setCaptionUtf8(FormatF1(s.InVal) + '%');
    OuValBar->setPosition(GaugePosition(s.OuVal));
    OuValLabel->setCaptionUtf8(FormatF1(s.OuVal) + '%');

    ErrProLabel->setCaptionUtf8(FormatF1(s.ErrPro * s.Kp));
    ErrIntLabel->setCaptionUtf8(FormatF1(s.ErrInt * s.Ki));
    ErrDerLabel->setCaptionUtf8(FormatF1(s.ErrDer * s.Kd));

    if (PeriodPanel->isVisibleTo(this)) {
        // Built again only when the period (or the decimal separator) changed:
        // a new period comes at most once a period of the error.
        const std::string& separator = GetFormatSettings().DecimalSeparator;
        const std::uint64_t key = s.PeriodMs | std::uint64_t{std::hash<std::string>{}(separator)} << 32;
        if (!PeriodLabel->captionKeyed(key) || !FreqLabel->captionKeyed(key)) {
            PeriodLabel->setCaptionKeyed(tr("Período: %1 ms").arg(s.PeriodMs), key);
            const std::string freq = s.PeriodMs != 0 ? FormatF2(1000.0 / s.PeriodMs) : FormatF1(0);
            FreqLabel->setCaptionKeyed(tr("Frecuencia: %1 Hz").arg(Q(freq)), key);
        }
    }

    GraphStep(s.SpVal, s.InVal, s.OuVal);
    LogRowStep();

    const RateSnapshot r = Loop.ReadRate();
    FrecUpdateLabel->setCaptionUtf8(std::to_string(r.UsedCycle) + " Hz");
    // The loop times itself in microseconds: a tick takes far less than a
    // millisecond.
    ProcTimeLabel->setCaptionUtf8(FormatF2(r.UsedTime) + " µs");

    if (StartLed->Tag == 12) {
        StartLed->setLedOn(!StartLed->ledOn());
        StartLed->Tag = 0;
    } else {
        ++StartLed->Tag;
    }
    emit displayUpdated();
}

// ---------------------------------------------------------------------------
// Tuning

void TMainForm::ShowConversionError(const std::string& message, const QString& boxName) {
    QString text = Q(message);
    // An empty box gives "'' is not a valid ..."; the line below says which.
    if (!boxName.isEmpty()) text += QStringLiteral("\n\n") + tr("Casilla %1").arg(boxName);
    // The handler returns and the window keeps following the loop.
    OpenMessageBox(this, QMessageBox::Critical, text, "ConversionErrorBox", QStringLiteral("Corvelan - RC"));
}

void TMainForm::TunEditChange(QObject*) {
    Tuning->SetPending(true);
    if (Loop.HRTimer.IsStarted) SetTuningBt->setEnabled(true);
    ShowPendingTuning();
}

void TMainForm::ShowPendingTuning() {
    // While stopped "Aplicar" stays off, and "Activar" runs the tuning
    // applied before: the hint tells why the boxes may differ.
    const bool pending = Tuning->Pending() && !Loop.Running;
    StartBt->setToolTip(pending ? PendingTuningHint : QString());
}

void TMainForm::SetTuningBtClick(QObject*) { ApplyTuningBoxes(); }

bool TMainForm::ApplyTuningBoxes() {
    // Everything is parsed before anything is written, so a bad box changes
    // nothing at all.
    const TuningBoxes::Reading r = Tuning->Read();
    if (!r.values) {
        ShowConversionError(r.error, r.box);
        return false;
    }
    const TuningValues& v = *r.values;
    Tuning->Show(v);
    Loop.ApplyTuning(v.kp, v.ki, v.kd, v.tiMs, v.tdMs);

    SetTuningBt->setEnabled(false);
    Tuning->SetPending(false);
    ShowPendingTuning();
    StartPanel->setFocus();
    return true;
}

void TMainForm::AutoKCheckClick(QObject*) {
    if (AutoKCheck->isChecked()) {
        KiValEdit->setEnabled(false);
        KdValEdit->setEnabled(false);
        const TuningBoxes::Reading r = Tuning->ReadDerived();
        if (!r.values) {
            ShowConversionError(r.error, r.box);
            return;
        }
        Tuning->ShowDerived(r.values->ki, r.values->kd);
    } else {
        // The texts stay: manual tuning starts from the last derived gains.
        KiValEdit->setEnabled(true);
        KdValEdit->setEnabled(true);
    }
    StartPanel->setFocus();
}

// ---------------------------------------------------------------------------
// Ultimate-sensitivity calculator

void TMainForm::ZnShowBtClick(QObject*) {
    if (ZnPanel->isHidden()) {
        ZnPanel->show();
        ZnPanel->raise();
        ZnKuEdit->setFocus();
    } else {
        ZnPanel->hide();
    }
}

void TMainForm::ZnCloseBtClick(QObject*) { ZnPanel->hide(); }

void TMainForm::ZnCalculateBtClick(QObject*) {
    ZnControllerType type;
    if (ZnPRadio->isChecked()) {
        type = ZnControllerType::P;
    } else if (ZnPiRadio->isChecked()) {
        type = ZnControllerType::PI;
    } else {
        type = ZnControllerType::PID;
    }

    // Ku and Pu are read and checked before the type matters; a negative
    // period or one whose times would not fit the tuning boxes is refused
    // like text that is no number: nothing is shown or transferred.
    ZnSettings zn;
    if (auto error = ZnCalculate(S(ZnKuEdit->text()), S(ZnPuEdit->text()), type, zn)) {
        double ku = 0;
        ShowConversionError(*error, ParseGainText(S(ZnKuEdit->text()), ku) ? QStringLiteral("Ku") : QStringLiteral("Pu"));
        return;
    }

    const QString dash = QStringLiteral("-");
    const QString unit = QStringLiteral(" [ms]");
    ZnKpLabel->setCaption(Q(FormatF5(zn.Kp)));
    ZnTiLabel->setCaption(type == ZnControllerType::P ? dash : QString::number(zn.TI) + unit);
    ZnTdLabel->setCaption(type == ZnControllerType::PID ? QString::number(zn.TD) + unit : dash);

    if (!ZnUseCheck->isChecked()) return;

    UseTuning(zn.Kp, type == ZnControllerType::P ? std::nullopt : std::optional<std::uint32_t>(zn.TI),
              type == ZnControllerType::PID ? std::optional<std::uint32_t>(zn.TD) : std::nullopt);
}

void TMainForm::UseTuning(double kp, std::optional<std::uint32_t> tiMs, std::optional<std::uint32_t> tdMs) {
    // The gain goes through the box's text: what is applied is what is shown.
    KpValEdit->setText(Q(FormatF5(kp)));
    const QString zero = QStringLiteral("0");
    if (tiMs) {
        TIValEdit->setText(QString::number(*tiMs));
    } else {
        KiValEdit->setText(zero);
        TIValEdit->setText(zero);
    }
    if (tdMs) {
        TDValEdit->setText(QString::number(*tdMs));
    } else {
        KdValEdit->setText(zero);
        TDValEdit->setText(zero);
    }
    if (!AutoKCheck->isChecked()) AutoKCheck->setChecked(true);
    AutoKCheckClick(AutoKCheck);
    SetTuningBt->setEnabled(true);
    Tuning->SetPending(true);
    SetTuningBt->click();
}

// ---------------------------------------------------------------------------
// Operator commands

void TMainForm::SPTrackChange(QObject*) {
    if (TCapac* limiter = Loop.SetpointLimiter()) {
        limiter->SetLevel((SPTrack->maximum() - SPTrack->value()) / 2.0);
    }
}

void TMainForm::SpJumpBtClick(QObject* sender) {
    // The slider clamps and signals a change only when its position moves.
    SPTrack->setValue(SPTrack->value() - TagOf(sender));
}

void TMainForm::SetPointThauCheckClick(QObject*) {
    if (TCapac* limiter = Loop.SetpointLimiter()) limiter->SetK(SetPointThauCheck->isChecked() ? 0.1 : 1.0);
}

void TMainForm::NoiseTrackChange(QObject*) {
    const double noise = (NoiseTrack->maximum() - NoiseTrack->value()) / 20.0;
    NoiseLabel->setCaption(plantHidden_ ? tr("oculta") : Percent(FormatF1(noise)));
    if (TPlant* plant = Loop.Plant()) plant->SetNoise(noise);
}

void TMainForm::ThauBtClick(QObject* sender) {
    TPlant* plant = Loop.Plant();
    if (plant == nullptr) return;
    const double k = TagOf(sender) * TPlant::MinK + plant->GetK();
    if (k < LevelEpsilon || k > TPlant::MaxK + LevelEpsilon) return;
    plant->SetK(k);
    UpdateThauLabel();
}

void TMainForm::UpdateThauLabel() {
    if (plantHidden_) {
        ThauLabel->setCaption(tr("oculta"));
        ThauLabel->setToolTip(QString());
        return;
    }
    const TPlant* plant = Loop.Plant();
    if (plant == nullptr) return;
    ThauLabel->setCaption(QString::number(plant->MeasureThau()) + QStringLiteral("ms"));
    ThauLabel->setToolTip(QStringLiteral("K=") + Q(FormatF3(plant->GetK())));
}

void TMainForm::SetPlantHidden(bool hidden) {
    plantHidden_ = hidden;
    for (QWidget* w : {static_cast<QWidget*>(ThauUpBt), static_cast<QWidget*>(ThauDwBt),
                       static_cast<QWidget*>(NoiseTrack)}) {
        w->setEnabled(!hidden);
    }
    UpdateThauLabel();
    // The label only: the plant keeps the noise it was given.
    const double noise = (NoiseTrack->maximum() - NoiseTrack->value()) / 20.0;
    NoiseLabel->setCaption(hidden ? tr("oculta") : Percent(FormatF1(noise)));
}

void TMainForm::AutoBtClick(QObject*) {
    const bool down = AutoBt->isChecked();
    std::lock_guard guard(Loop.LoopLock);
    Loop.Auto = down;
    AutoLed->setLedOn(down);
}

void TMainForm::PeriodBtClick(QObject*) { PeriodPanel->setVisible(PeriodPanel->isHidden()); }

void TMainForm::ErrorBtClick(QObject*) { ErrorPanel->setVisible(ErrorPanel->isHidden()); }

void TMainForm::AboutBtClick(QObject*) {
    AboutPanel->setVisible(AboutPanel->isHidden());
    if (!AboutPanel->isHidden()) AboutPanel->raise();
}

void TMainForm::AboutCloseBtClick(QObject*) { AboutPanel->hide(); }

void TMainForm::PanelMouseDown(QObject* sender, QMouseEvent* event) {
    auto* panel = qobject_cast<QWidget*>(sender);
    if (panel == nullptr || event == nullptr) return;
    // Only the panel's free area: a press on one of its controls, frames or
    // other labels comes up here unaccepted and must not move the panel.
    if (panel->childAt(event->position().toPoint()) != nullptr) return;
    BeginPanelDrag(panel, event);
}

void TMainForm::LabelMouseDown(QObject* sender, QMouseEvent* event) {
    auto* label = qobject_cast<QWidget*>(sender);
    if (label == nullptr) return;
    BeginPanelDrag(label->parentWidget(), event);
}

}  // namespace corvelan::ui
