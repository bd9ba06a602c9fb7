#pragma once
// "Análisis de respuesta": the current segment's metrics (rise, peak,
// overshoot, settling, IAE, ISE, ITAE; a load change's largest deviation and
// recovery; the output's total variation and largest move) and the last five
// segments, in the operator's number format, "—" while a value is undefined.
#include <array>

#include "ui/panels/floatingpanel.h"
#include "run/livemetrics.h"

namespace corvelan::ui {

class MetricsPanel : public FloatingPanel {
    Q_OBJECT
public:
    explicit MetricsPanel(QWidget* parent);
    // Window thread, at the display rate.
    void Show(const run::LiveStepMetrics::Snapshot& s);
    // No run: every value reads "—".
    void Clear();

private:
    TLabel* step_;
    // rise, peak, overshoot, settling, IAE, ISE, ITAE, deviation, recovery,
    // total variation, largest move
    std::array<TLabel*, 11> values_{};
    std::array<TLabel*, run::LiveStepMetrics::kHistory> history_{};
};

}  // namespace corvelan::ui
