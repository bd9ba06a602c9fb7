#pragma once
// "Planta": the plant's dead time, stages, process gain and measurement
// noise, set by the operator; a load applied and removed by hand; and the
// stage's K and time constant as the station's time-constant buttons leave
// them, with the model's total time (read-only here). Each setting reaches
// the plant at the next tick, running or not.
#include "ui/panels/floatingpanel.h"

class QLineEdit;
class QSpinBox;

namespace corvelan::ui {

class TMainForm;

class PlantPanel : public FloatingPanel {
    Q_OBJECT
public:
    explicit PlantPanel(TMainForm* form);

    QSpinBox* DeadTimeSpin() const { return deadTime_; }
    // Reads the loop's dead time and the plant's settings into the panel.
    void Refresh();
    // The load in force, as an exercise's schedule or a run's start left it.
    void ShowLoad(double load);
    // An exercise's hidden plant: every value reads "oculta" (the dead-time
    // box gives way to the label "PlantDeadTimeHiddenLabel") and nothing can
    // be changed; false shows the plant again.
    void SetHidden(bool hidden);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // "Aplicar": the gain and the measurement noise from their boxes.
    void ApplyClick();
    void ApplyLoadClick();
    void ShowError(const QString& text);
    // Rewrites a box from the plant unless the operator is typing in it.
    void ShowValue(QLineEdit* box, const QString& text);

    TMainForm* form_;
    QSpinBox* deadTime_;
    QSpinBox* stages_;
    QLineEdit* gain_;
    QLineEdit* measNoise_;
    QLineEdit* load_;
    TLabel* loadNow_;
    TLabel* thau_;
    TLabel* k_;
    TLabel* totalThau_;
    // K and stages of the last Thau shown: Thau is measured again only when
    // they changed, not at every display update.
    double shownK_ = -1;
    int shownStages_ = 0;
    bool hidden_ = false;
    TLabel* deadTimeHidden_ = nullptr;  // made the first time the plant is hidden
    TLabel* stagesHidden_ = nullptr;
};

}  // namespace corvelan::ui
