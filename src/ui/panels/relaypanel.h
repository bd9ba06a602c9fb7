#pragma once
// "Autoajuste por relé": starts the relay experiment with the operator's
// swing d and hysteresis h, follows it at the display rate (cycles, last
// period and amplitude), and hands its Ku and Pu to the ultimate-sensitivity
// calculator. The experiment runs on the timer thread; the panel only sends
// commands and reads copies of its state.
#include <optional>

#include "control/relay.h"
#include "ui/panels/floatingpanel.h"

class QLineEdit;

namespace corvelan::ui {

class TMainForm;

class RelayPanel : public FloatingPanel {
    Q_OBJECT
public:
    explicit RelayPanel(TMainForm* form);

    // "Iniciar": d and h read from their boxes (operator's decimal mark,
    // blanks ignored); a bad box is reported by name, a set point the swing
    // cannot cycle around is refused with why, and nothing starts.
    void StartClick();
    // "Usar en calculadora": Ku and Pu into the calculator's boxes, the
    // calculator shown.
    void UseClick();
    // Reads the experiment's state into the panel.
    void Refresh();

    // The texts the panel shows, in the operator's number format.
    static QString StatusText(const RelaySnapshot& s);  // "Ciclos: 2   Período: 760 ms   Amplitud: 3,25 %"
    static QString KuText(double ku);                   // FormatF5, as the calculator's box takes it
    static QString PuText(double puMs);                 // whole milliseconds
    static QString StateText(const RelaySnapshot& s);   // "en curso", "terminado", ...

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Why a box's text cannot start the experiment, naming the box; nullopt
    // when value holds a usable number.
    std::optional<QString> ReadBox(QLineEdit* edit, const QString& box, bool isSwing, double& value) const;
    void UpdateButtons(const RelaySnapshot& s);
    RelaySnapshot ReadEstimate() const;

    TMainForm* form_;
    QLineEdit *d_, *h_;
    TSpeedButton *start_, *cancel_, *use_;
    TLabel *state_, *status_, *message_, *result_;
    bool runActive_ = false;
};

}  // namespace corvelan::ui
