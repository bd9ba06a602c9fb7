#pragma once
// The program's top-level window: a menu bar for the tools above the
// operator station (TMainForm), which keeps its own layout pixel for pixel,
// and the tools docked beside it (Workbench).
// This class only wires the tools to the station; their logic lives in their
// own units.
#include <QMainWindow>
#include <memory>

#include "run/livemetrics.h"
#include "ui/station/mainform.h"

class QAction;
class QMenu;

namespace corvelan::ui {

class MetricsPanel;
class ExerciseSession;
class PlantPanel;
class RelayPanel;
class ControllerPanel;
class TuningFreqPanel;
class BoardPanel;
class EnlargedGraphWindow;
class ManualWindow;
class Workbench;

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

    TMainForm* Form = nullptr;  // the client area
    Workbench* Bench = nullptr;  // the docks around it
    MetricsPanel* Metrics = nullptr;
    PlantPanel* Plant = nullptr;
    RelayPanel* Relay = nullptr;
    ControllerPanel* Controller = nullptr;
    TuningFreqPanel* TuningFreq = nullptr;
    BoardPanel* Board = nullptr;  // the RC board as the plant
    EnlargedGraphWindow* Enlarged = nullptr;  // the graph in its own window
    run::LiveStepMetrics LiveMetrics;
    ExerciseSession* Exercise = nullptr;  // the open exercise, if any

    QMenu *FileMenu = nullptr, *ViewMenu = nullptr, *ToolsMenu = nullptr, *HelpMenu = nullptr;
    QAction *OpenExerciseAction = nullptr, *CloseExerciseAction = nullptr, *ReportAction = nullptr;
    QAction *ExportGraphAction = nullptr, *OpenLogFolderAction = nullptr, *QuitAction = nullptr;
    QAction *MetricsAction = nullptr, *CompareAction = nullptr, *AboutAction = nullptr, *StartStopAction = nullptr;
    QAction *PlantAction = nullptr, *RelayAction = nullptr, *ControllerAction = nullptr;
    QAction* TuningFreqAction = nullptr;
    QAction* BoardAction = nullptr;
    QAction* EnlargedGraphAction = nullptr;
    QAction* ResetLayoutAction = nullptr;
    QAction* ManualAction = nullptr;
    ManualWindow* Manual = nullptr;  // "Ayuda → Manual", made at its first opening

    // The folder the runs' files go to, created when it is the fallback.
    QString LogFolder() const;
    // The exported picture's caption: the run, and the newest step that starts
    // within the picture, as the picture shows it (held by "Pausa").
    QStringList ExportCaption();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void ExportGraph();
    // Ctrl+L: the file manager on the log folder, or a message with its path.
    void OpenLogFolder();
    // F1: the manual's window, shown and raised.
    void ShowManual();
    bool watching_ = false;
    run::LiveStepMetrics::Snapshot shownMetrics_;  // as of the graph's newest sample
};

}  // namespace corvelan::ui
