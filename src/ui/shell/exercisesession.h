#pragma once
// An exercise played on the station: "Abrir ejercicio…" sets the plant and
// the tuning from a teacher's file, "Activar" plays its set-point schedule
// tick by tick, each step is measured as its own segment, and the goals are
// decided as their steps end. "Cerrar ejercicio" returns to free play.
//
// The schedule runs on the timer thread (run::RunPlayer, a tick observer, as
// in the simulator): a step written at the end of tick n is seen by tick
// n + 1 exactly, however late the window learns of the ticks. The window
// thread only follows: the slider, the control-mode button, the goal lines
// and the run's end.
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/step_metrics.h"
#include "control/loop.h"
#include "core/spinlock.h"
#include "exercise/checker.h"
#include "exercise/exercise.h"
#include "run/player.h"
#include "run/schedule.h"
#include "ui/graph/graphexport.h"
#include "ui/graph/runcaption.h"

class QWidget;

namespace corvelan::ui {

class TMainForm;
class ExercisePanel;

// Where "Abrir ejercicio…" starts while no exercise has been opened: the
// examples installed with the program (appDir/../share/corvelan-rc/ejemplos),
// else, in a build tree, the source tree's examples; "" when neither exists.
QString ExamplesFolder(const QString& appDir);

class ExerciseSession : public QObject {
    Q_OBJECT
public:
    // The panel is a child of the station; next is the tick observer the
    // player hands every tick to first.
    ExerciseSession(TMainForm* form, TickObserver* next, QObject* parent = nullptr);
    ~ExerciseSession() override;

    // To install as the loop's tick observer.
    TickObserver& Observer() noexcept { return player_; }
    ExercisePanel* Panel() const noexcept { return panel_; }

    // Reads the file and, if it is good, sets the station up for it and
    // shows the panel. On a bad file returns the reader's Spanish message
    // and changes nothing. A run in progress is stopped first. A hidden
    // plant first asks for the student's identifier (AskStudentId), unless
    // SetStudentId gave one; cancelled, it returns false with error empty.
    bool Open(const QString& path, QString& error);
    // As Open, from an exercise already read; a hidden plant is drawn for
    // student.
    void Load(const exercise::Exercise& ex, const QString& student = QString());
    // The identifier the next hidden exercise opens with, without asking
    // (the demo's CORVELAN_DEMO_STUDENT); empty asks again.
    void SetStudentId(const QString& id) { presetStudentId_ = id; }
    // Whose plant the open exercise runs; empty for a plant that is not hidden.
    const QString& StudentId() const noexcept { return studentId_; }
    // Free play with the program's defaults; hides the panel.
    void Close();
    // Whether the RC board is connected: an exercise on the real plant
    // (planta.real) opens only then.
    std::function<bool()> BoardConnected;
    // The open exercise runs on the RC board.
    bool OnRealPlant() const noexcept { return ex_ && ex_->plant.real; }

    // "Abrir ejercicio…": the file dialog, then Open; a bad file's message
    // in a box over parent.
    void AskAndOpen(QWidget* parent);
    // "Informe…": the save dialog, then SaveReport; a failure in a box.
    void AskAndSaveReport(QWidget* parent, const QString& folder);
    // Writes the PDF report of the last run; an empty text or why not.
    QString SaveReport(const QString& path, int* pages = nullptr) const;
    // Shows the text in a warning box named name over parent; the box does
    // not block the loop.
    static void ShowError(QWidget* parent, const QString& text, const char* name);

    bool IsOpen() const noexcept { return ex_.has_value(); }
    // Whose reports these are, as "Informe…" would ask.
    void SetStudent(const QString& name, const QString& group) {
        student_ = name;
        group_ = group;
    }
    // The open exercise fixes the controller's form.
    bool ControllerLocked() const noexcept { return ex_.has_value() && ex_->controller.locked; }
    const exercise::Exercise* Current() const noexcept { return ex_ ? &*ex_ : nullptr; }
    bool Playing() const noexcept { return playing_; }
    // A run of this exercise has ended and none is going on.
    bool CanReport() const noexcept { return ex_.has_value() && hasResult_ && !playing_; }
    // The goals as last decided.
    const std::vector<exercise::GoalCheck>& Checks() const noexcept { return checks_; }
    // Each step's metrics in the last run; unset for a step not decided.
    const std::vector<std::optional<analysis::SegmentMetrics>>& StepResults() const noexcept { return stepMetrics_; }
    // "3 de 4 objetivos cumplidos", or the run's state while it goes on.
    QString StatusText() const;

signals:
    // Opened, closed, a run began or ended: the menu's entries follow.
    void stateChanged();
    // The exercise set the plant (opened or closed), or its schedule changed
    // the load: the plant panel follows.
    void plantChanged();
    void loadChanged(double load);
    // The open exercise hides its plant, or no longer does: the plant panel
    // follows (PlantPanel::SetHidden).
    void plantHidden(bool hidden);
    // An exercise was opened (for its student) or closed: what a tool learnt
    // of the plant before is another plant's, perhaps another student's.
    void exerciseChanged();

private:
    // "Activar"'s question: a tuning typed since the last "Aplicar" is
    // applied first; false, with the error shown, when a box is wrong.
    bool ApplyTypedTuning();
    void OnRunStarting();
    void OnDisplayUpdated();
    void OnRunStopped();
    // The station locks the fixed tuning keys (ExerciseTuning::fixed, every
    // key for a locked tuning).
    void LockKeys(unsigned fixed);
    void ApplyTuning(const exercise::ExerciseTuning& t);
    void ApplyPlant(const exercise::ExercisePlant& p);
    void FollowSteps();
    void Decide(exercise::RunProgress progress);

    TMainForm* form_;
    ExercisePanel* panel_;
    run::RunPlayer player_;
    std::optional<exercise::Exercise> ex_;
    // ex_'s segments, read at every display update of a run.
    std::vector<exercise::ExerciseSegment> segments_;
    run::Schedule schedule_;  // the steps on the slider's half-percent grid
    unsigned fixed_ = 0;  // the tuning keys the student may not change
    QString stationHint_;  // the station's own hint for a pending tuning
    QString exerciseFolder_;  // the open exercise file's folder
    QString reportFolder_;    // where the last report was saved
    bool playing_ = false;
    bool hasResult_ = false;
    exercise::RunProgress progress_ = exercise::RunProgress::Running;
    std::size_t followed_ = 0;  // steps the window has shown
    std::size_t decidedShown_ = 0;
    std::vector<exercise::GoalCheck> checks_;
    // The loop's linear part over the run: unstable once any tuning it ran
    // with was, from "Activar" to each decision.
    exercise::LoopFigures loopFigures_;
    std::vector<std::optional<analysis::SegmentMetrics>> stepMetrics_;  // of the last run
    RunFacts startFacts_, endFacts_;
    GraphPlot runPlot_;  // the last run, whole
    QString lastFolder_;
    // Whose reports these are, as typed at the last "Informe…".
    QString student_, group_;
    double plantK_ = 0.01;
    bool limiter_ = true;
    QString studentId_, presetStudentId_;
    exercise::ExercisePlant drawn_;  // the open exercise's plant, as drawn for the student
};

}  // namespace corvelan::ui
