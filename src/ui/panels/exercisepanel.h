#pragma once
// "Ejercicio": the open exercise's title, its statement and one line per
// goal check ("Escalón 1 · sobrepaso ≤ 10 %"), each turning green "cumple"
// or red "no cumple" with its measured value once its step is decided, and
// a summary line at the bottom. The texts are shared with the report.
#include <QString>
#include <vector>

#include "exercise/checker.h"
#include "exercise/exercise.h"
#include "ui/panels/floatingpanel.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvelan::ui {

class ExercisePanel : public FloatingPanel {
    Q_OBJECT
public:
    explicit ExercisePanel(QWidget* parent);

    // Builds the lines of a newly opened exercise, every goal pending.
    void ShowExercise(const exercise::Exercise& ex, const std::vector<exercise::GoalCheck>& checks);
    // Colours and texts of the goal lines, and the summary.
    void ShowChecks(const std::vector<exercise::GoalCheck>& checks, const QString& summary);

    QLabel* GoalLine(std::size_t i) const { return i < goals_.size() ? goals_[i] : nullptr; }
    QLabel* Summary() const { return summary_; }

    // Verdict colours, shared with the report: green for a goal met, red for
    // one missed.
    static QColor StateColor(exercise::GoalState s);

private:
    QLabel* heading_;
    QLabel* statement_;
    QScrollArea* scroll_;
    QVBoxLayout* goalsLayout_;
    std::vector<QLabel*> goals_;
    QLabel* summary_;
};

}  // namespace corvelan::ui
