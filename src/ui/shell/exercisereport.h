#pragma once
// The report of an exercise's run as an A4 PDF: title, statement, date and
// time, the tuning and the plant, the whole run's graph with its axes, the
// metrics of each step, the goals with their verdicts, and the program's
// version at the foot of each page. Text is drawn as text, so it can be
// selected and searched. Window thread only.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "analysis/step_metrics.h"
#include "exercise/checker.h"
#include "exercise/exercise.h"
#include "ui/graph/graphexport.h"
#include "ui/graph/runcaption.h"

namespace corvelan::ui {

struct ExerciseReport {
    const exercise::Exercise* exercise = nullptr;
    QDateTime when;            // the run's start
    RunFacts start, end;       // the tuning and plant at the run's start and end
    double plantK = 0.01;
    bool limiter = true;
    GraphPlot plot;            // the whole run
    std::vector<std::optional<analysis::SegmentMetrics>> steps;  // per step; unset: not reached
    std::vector<exercise::GoalCheck> checks;
    QString summary;
    QString student, group;  // the report's first line; none when empty
    // A hidden plant's student identifier: the report names it in place of
    // the plant. Empty for a plant that is not hidden.
    QString studentId;
};

// Writes the report. Returns an empty text, or why it could not be written,
// in Spanish ("No se puede guardar «…»: …"); a file that fails is left as it
// was. pages, when given, receives the number of pages written.
QString SaveExerciseReport(const QString& path, const ExerciseReport& report, int* pages = nullptr);

}  // namespace corvelan::ui
