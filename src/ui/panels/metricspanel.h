#pragma once
// "Análisis de respuesta": the current step's metrics (rise, peak,
// overshoot, settling, IAE, ISE, ITAE) and the last five steps, in the
// operator's number format, "—" while a value is undefined.
#include <array>

#include "ui/panels/floatingpanel.h"
#include "ui/panels/livemetrics.h"

namespace corvelan::ui {

class MetricsPanel : public FloatingPanel {
    Q_OBJECT
public:
    explicit MetricsPanel(QWidget* parent);
    // Window thread, at the display rate.
    void Show(const LiveStepMetrics::Snapshot& s);
    // No run: every value reads "—".
    void Clear();

private:
    TLabel* step_;
    std::array<TLabel*, 7> values_{};  // rise, peak, overshoot, settling, IAE, ISE, ITAE
    std::array<TLabel*, LiveStepMetrics::kHistory> history_{};
};

}  // namespace corvelan::ui
