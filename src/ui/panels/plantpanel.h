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
};

}  // namespace corvelan::ui
