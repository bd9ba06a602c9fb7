#pragma once
// "Controlador": the controller's form beside its gains. The derivative on
// the error or on the measurement, its filter, the set-point weight of the P
// term, the anti-windup and bumpless changes, taken by the loop at "Aplicar"
// and from the next tick on. The lamp "Salida saturada" lights while the
// output is held at 0 or 100 %, so windup can be seen as it happens.
#include <optional>

#include "control/pid.h"
#include "ui/panels/floatingpanel.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace corvelan::ui {

class TLed;
class TMainForm;

class ControllerPanel : public FloatingPanel {
    Q_OBJECT
public:
    explicit ControllerPanel(TMainForm* form);

    // "Aplicar": every box is read first (operator's decimal mark); a bad one
    // is reported by name and nothing changes.
    void ApplyClick();
    // The boxes show what the loop runs.
    void ShowLoopOptions();
    // An exercise that fixes the form: nothing can be changed.
    void SetLocked(bool locked);
    // The lamp, at the display rate.
    void ShowSaturated(bool saturated);

    // The options the boxes hold, or the message that names the bad box.
    std::optional<QString> ReadOptions(PidOptions& out) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEnabled();

    TMainForm* form_;
    QRadioButton *dError_, *dPv_;
    QLineEdit *filter_, *weight_, *tracking_;
    QRadioButton *windupNone_, *windupConditional_, *windupBack_;
    QCheckBox* bumpless_;
    TSpeedButton* apply_;
    TLabel* formText_;
    TLed* saturated_;
    bool locked_ = false;
};

}  // namespace corvelan::ui
