#pragma once
// "Planta": the plant's dead time, set by the operator, and its K and time
// constant as the station's time-constant buttons leave them (read-only
// here). A new dead time reaches the plant at the next tick, running or not.
#include "ui/panels/floatingpanel.h"

class QSpinBox;

namespace corvelan::ui {

class TMainForm;

class PlantPanel : public FloatingPanel {
    Q_OBJECT
public:
    explicit PlantPanel(TMainForm* form);

    QSpinBox* DeadTimeSpin() const { return deadTime_; }
    // Reads the loop's dead time and the plant's K and Thau into the panel.
    void Refresh();
    // An exercise's hidden plant: every value reads "oculta" (the dead-time
    // box gives way to the label "PlantDeadTimeHiddenLabel") and nothing can
    // be changed; false shows the plant again.
    void SetHidden(bool hidden);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TMainForm* form_;
    QSpinBox* deadTime_;
    TLabel* thau_;
    TLabel* k_;
    // K of the last Thau shown: Thau is measured again only when K changed,
    // not at every display update.
    double shownK_ = -1;
    bool hidden_ = false;
    TLabel* deadTimeHidden_ = nullptr;  // made the first time the plant is hidden
};

}  // namespace corvelan::ui
