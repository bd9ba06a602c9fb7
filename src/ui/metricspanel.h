#pragma once
// "Análisis de respuesta": the current step's metrics (rise, peak,
// overshoot, settling, IAE, ISE, ITAE) and the last five steps, in the
// operator's number format, "—" while a value is undefined.
#include <array>

#include "floatingpanel.h"
#include "livemetrics.h"

namespace corvelan::ui {

class MetricsPanel : public FloatingPanel {
    Q_OBJECT
public:
    explicit MetricsPanel(QWidget* parent);
    // Window thread, at the display rate.
    void Show(const LiveStepMetrics::Snapshot& s);
    // No run: every value reads "—".
    void Clear();

    // Texts, shared with the graph's caption and the exercise report.
    static QString StepText(const analysis::SegmentMetrics& m);        // "0,0 → 50,0 % a 0,0 s"
    static QString MsText(const std::optional<double>& ms);            // "840 ms" or "—"
    static QString PercentText(const std::optional<double>& pct);      // "12,3 %" or "—"
    static QString IntegralText(double value, const char* unit);       // "12,35 %·s"

private:
    TLabel* step_;
    std::array<TLabel*, 7> values_{};  // rise, peak, overshoot, settling, IAE, ISE, ITAE
    std::array<TLabel*, LiveStepMetrics::kHistory> history_{};
};

}  // namespace corvelan::ui
