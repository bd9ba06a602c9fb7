#include "exercisesession.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

#include "core/formats.h"
#include "core/looprate.h"
#include "core/random.h"
#include "run/goals.h"
#include "run/linearloop.h"
#include "texts/runtexts.h"
#include "ui/graph/graphexport.h"
#include "ui/graph/trendgraph.h"
#include "ui/panels/exercisepanel.h"
#include "ui/shell/studentdialog.h"
#include "ui/station/mainform.h"

namespace corvelan::ui {

using exercise::ControlMode;
using exercise::GoalState;
using exercise::Metric;
using exercise::RunProgress;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// An exercise's fijos bits are the station's key bits.
static_assert(kKeyKp == 1u << static_cast<unsigned>(exercise::TuningKey::Kp) &&
              kKeyTi == 1u << static_cast<unsigned>(exercise::TuningKey::TiMs) &&
              kKeyTd == 1u << static_cast<unsigned>(exercise::TuningKey::TdMs) &&
              kKeyKi == 1u << static_cast<unsigned>(exercise::TuningKey::Ki) &&
              kKeyKd == 1u << static_cast<unsigned>(exercise::TuningKey::Kd) &&
              kAllKeys == (1u << exercise::kTuningKeyCount) - 1);

unsigned FixedOf(const exercise::ExerciseTuning& t) { return t.locked ? kAllKeys : t.fixed; }

// A display sample every fourth tick.
double SampleMs() { return 4.0 * LoopInterval; }

}  // namespace

// ---------------------------------------------------------------------------
// Window-thread half

ExerciseSession::ExerciseSession(TMainForm* form, TickObserver* next, QObject* parent)
    : QObject(parent), form_(form), panel_(new ExercisePanel(form)), player_(next) {
    connect(form_, &TMainForm::runStarting, this, [this] { OnRunStarting(); });
    connect(form_, &TMainForm::displayUpdated, this, [this] { OnDisplayUpdated(); });
    connect(form_, &TMainForm::runStopped, this, [this] { OnRunStopped(); });
    form_->BeforeRunStart = [self = QPointer<ExerciseSession>(this)] {
        return self == nullptr || self->ApplyTypedTuning();
    };
    stationHint_ = form_->PendingTuningHint;
}

bool ExerciseSession::ApplyTypedTuning() {
    // The boxes show the tuning that runs: what was typed while stopped is
    // applied now, as "Aplicar" would, or the run does not start.
    if (!ex_ || fixed_ == kAllKeys || !form_->TuningPending()) return true;
    return form_->ApplyTuningBoxes();
}

ExerciseSession::~ExerciseSession() = default;

bool ExerciseSession::Open(const QString& path, QString& error) {
    exercise::Exercise ex;
    std::string message;
    if (!exercise::LoadExerciseFile(std::filesystem::path(QFile::encodeName(path).toStdString()), ex, message)) {
        error = Q(message);
        return false;
    }
    // Checked as the simulator checks it, before anything changes: a refused
    // file leaves the open exercise, the plant and the tuning as they were.
    if (const std::optional<std::string> fault = exercise::TuningFault(ex.tuning)) {
        error = Q(path.toStdString() + ": " + *fault);
        return false;
    }
    if (ex.plant.real && !(BoardConnected && BoardConnected())) {
        error = tr("%1: el ejercicio se corre en la placa real (planta.real = true); conecte la placa "
                   "antes en Herramientas → Placa…")
                    .arg(Q(path.toStdString()));
        return false;
    }
    QString student;
    if (ex.hidden) {
        // Each student's plant is drawn for their identifier.
        student = presetStudentId_;
        if (student.isEmpty()) {
            student = studentId_;
            if (!AskStudentId(form_->window(), student)) {
                error.clear();
                return false;
            }
        }
    }
    Load(ex, student);
    exerciseFolder_ = QFileInfo(path).absolutePath();
    return true;
}

void ExerciseSession::Load(const exercise::Exercise& ex, const QString& student) {
    form_->StopRun();
    LockKeys(0);
    ex_ = ex;
    studentId_ = ex.hidden ? student : QString();
    drawn_ = exercise::DrawPlant(ex, studentId_.toStdString());
    // The loop takes the set point the slider can show.
    schedule_ = run::ScheduleOf(ex, [this](double sp) { return form_->SetpointOnSlider(sp); });
    form_->SetPlantHidden(ex.hidden.has_value());
    ApplyPlant(drawn_);
    emit plantHidden(ex.hidden.has_value());
    ApplyTuning(ex.tuning);
    form_->Loop.SetControllerOptions(ex.controller.options);
    LockKeys(FixedOf(ex.tuning));
    // The verdicts are read beside the run's picture, until the next run.
    form_->KeepGraphAtStop = true;
    form_->PendingTuningHint = tr("«Activar» aplica primero los valores escritos.");
    form_->ShowPendingTuning();

    hasResult_ = false;
    progress_ = RunProgress::Running;
    segments_ = ex.Segments();
    stepMetrics_.assign(segments_.size(), std::nullopt);
    checks_ = exercise::CheckGoalsSoFar(ex, 0, RunProgress::Running, {});
    runPlot_ = GraphPlot{};
    panel_->ShowExercise(ex, checks_);
    panel_->ShowChecks(checks_, StatusText());
    panel_->Open();
    emit exerciseChanged();
    emit stateChanged();
}

void ExerciseSession::Close() {
    form_->StopRun();
    ex_.reset();
    segments_.clear();
    schedule_.clear();
    LockKeys(0);
    studentId_.clear();
    exerciseFolder_.clear();
    form_->SetPlantHidden(false);
    // The program's own start values.
    ApplyPlant(exercise::ExercisePlant{});
    emit plantHidden(false);
    form_->ShowTuning(TuningValues{kStartKp, 0, 0, kStartTiMs, kStartTdMs}, true);
    form_->Loop.SetControllerOptions(PidOptions{});
    form_->PendingTuningHint = stationHint_;
    form_->ShowPendingTuning();
    form_->KeepGraphAtStop = false;
    form_->ReleaseHeldGraph();
    hasResult_ = false;
    checks_.clear();
    stepMetrics_.clear();
    runPlot_ = GraphPlot{};
    panel_->hide();
    emit exerciseChanged();
    emit stateChanged();
}

void ExerciseSession::ApplyPlant(const exercise::ExercisePlant& p) {
    form_->SetPlant(TMainForm::PlantSettings{p.k, p.stages, p.gain, p.measNoise, p.deadTimeMs, p.noise, p.limiter});
    emit plantChanged();
}

void ExerciseSession::ApplyTuning(const exercise::ExerciseTuning& t) {
    form_->ShowTuning(TuningValues{t.kp, t.ki, t.kd, t.tiMs, t.tdMs}, t.autoGains);
}

void ExerciseSession::LockKeys(unsigned fixed) {
    form_->LockTuningKeys(fixed);
    fixed_ = fixed;
}

void ExerciseSession::OnRunStarting() {
    if (!ex_) return;
    TMainForm& f = *form_;
    // Every run of an exercise starts from rest, as the simulator's run
    // does, on the plant as it stands (the student may have changed K).
    f.RestartFromRest();
    emit loadChanged(0);
    if (ex_->seed) RandomSeed(*ex_->seed);
    plantK_ = f.Loop.Plant()->GetK();
    limiter_ = f.LimiterOn();

    // Automatic control unless the first step says otherwise; set point 0
    // until the first step.
    f.Loop.SetAuto(true);
    f.ShowMode(true);
    f.ShowSetpoint(0);
    player_.Arm(schedule_, ex_->RunTicks(), f.Loop, true);
    followed_ = 0;
    FollowSteps();
    // "Activar" enables a pending "Aplicar"; a locked tuning keeps it off.
    if (fixed_ != 0) LockKeys(fixed_);

    playing_ = true;
    hasResult_ = false;
    progress_ = RunProgress::Running;
    decidedShown_ = 0;
    startFacts_ = f.CurrentRunFacts();
    loopFigures_ = run::LoopFiguresOf(run::LinearLoopOf(f.Loop));
    stepMetrics_.assign(segments_.size(), std::nullopt);
    runPlot_ = GraphPlot{};
    checks_ = exercise::CheckGoalsSoFar(*ex_, 0, RunProgress::Running, {});
    panel_->ShowChecks(checks_, StatusText());
    emit stateChanged();
}

void ExerciseSession::FollowSteps() {
    const run::Schedule& entries = player_.Entries();
    const std::size_t applied = std::min(player_.EntriesApplied(), entries.size());
    // The loop has the orders already; the station only shows them.
    for (; followed_ < applied; ++followed_) {
        const run::RunEntry& e = entries[followed_];
        switch (e.kind) {
            case run::RunEntry::Kind::Load: emit loadChanged(e.value); break;
            case run::RunEntry::Kind::Setpoint: form_->ShowSetpoint(e.value); break;
            case run::RunEntry::Kind::Mode: form_->ShowMode(e.autoMode); break;
        }
    }
}

void ExerciseSession::OnDisplayUpdated() {
    if (!playing_) return;
    FollowSteps();
    const std::uint64_t ticks = player_.TicksRun();
    std::size_t decided = 0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (exercise::SegmentDecided(*ex_, segments_, i, ticks, RunProgress::Running)) decided = i + 1;
    }
    if (decided != decidedShown_) {
        decidedShown_ = decided;
        Decide(RunProgress::Running);
    }
    // The end, as "Detener" does; the ticks after it are not measured.
    if (ticks >= ex_->RunTicks()) form_->StopRun();
}

void ExerciseSession::OnRunStopped() {
    if (!playing_) return;
    playing_ = false;
    FollowSteps();
    player_.Disarm();
    const bool finished = player_.TicksRun() >= ex_->RunTicks();
    Decide(finished ? RunProgress::Finished : RunProgress::Stopped);
    endFacts_ = form_->CurrentRunFacts();

    // The run just recorded; it has no samples when stopped at once.
    const TrendGraph* graph = form_->Graph;
    if (graph != nullptr && !graph->RunRecordingActive() && player_.TicksRun() >= 4) {
        runPlot_ = PlotOfRun(graph->PreviousRun(), form_->GraphSwitches(), SampleMs());
        // At most the exercise's length: the window stops a few ticks late.
        const std::size_t keep = static_cast<std::size_t>((ex_->RunTicks() + 3) / 4);
        for (auto* trace : {&runPlot_.setPoint, &runPlot_.input, &runPlot_.output}) {
            if (trace->size() > keep) trace->resize(keep);
        }
        const std::size_t n = runPlot_.setPoint.size();
        runPlot_.lastTime_s = n > 1 ? static_cast<double>(n - 1) * runPlot_.sampleMs / 1000.0 : 0.0;
        // The schedule's switches of the control mode, where the run played them.
        for (const exercise::ExerciseStep& s : ex_->steps) {
            if (!s.mode || s.tick > player_.TicksRun()) continue;
            runPlot_.modes.push_back(
                {static_cast<double>(s.tick) * LoopInterval / 1000.0, *s.mode == exercise::ControlMode::Auto});
        }
    }
    hasResult_ = true;
    panel_->ShowChecks(checks_, StatusText());
    emit stateChanged();
}

void ExerciseSession::Decide(RunProgress progress) {
    progress_ = progress;
    const std::uint64_t ticks = player_.TicksRun();
    // The tuning may have changed since "Activar" ("Aplicar" during the run).
    loopFigures_.stable = loopFigures_.stable && run::LoopFiguresOf(run::LinearLoopOf(form_->Loop)).stable;
    checks_ = exercise::CheckGoalsSoFar(
        *ex_, ticks, progress,
        [this](int segment, Metric m) {
            return run::MetricOf(player_.Segment(static_cast<std::size_t>(segment - 1)), m);
        },
        &loopFigures_);
    for (std::size_t i = 0; i < stepMetrics_.size(); ++i) {
        if (exercise::SegmentDecided(*ex_, segments_, i, ticks, progress)) stepMetrics_[i] = player_.Segment(i);
    }
    panel_->ShowChecks(checks_, StatusText());
}

QString ExerciseSession::StatusText() const {
    if (!ex_) return {};
    if (playing_) return tr("En curso…");
    if (!hasResult_ && progress_ == RunProgress::Running) {
        return tr("«Activar» empieza el ejercicio (%1 s).").arg(Q(FormatFixed(ex_->seconds, 0, 2)));
    }
    const QString summary = QString::fromStdString(texts::SummaryText(checks_));
    return progress_ == RunProgress::Stopped ? tr("Detenido antes del final: %1").arg(summary) : summary;
}

}  // namespace corvelan::ui
