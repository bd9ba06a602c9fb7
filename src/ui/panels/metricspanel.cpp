/*
 * Turns a snapshot of step metrics into captions. The constructor makes one caption and value pair
 * for each entry of kRows, then the history lines, and ends in Clear so that the panel starts with
 * dashes. Show rewrites all the labels from the snapshot it is given and keeps nothing between
 * calls, while the wording and number formats come from the texts functions.
 */
#include "metricspanel.h"

#include "texts/runtexts.h"

namespace corvelan::ui {

namespace {

const QString kDash = QStringLiteral("—");

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString StepText(const analysis::SegmentMetrics& m) { return Q(texts::StepText(m)); }
QString MsText(const std::optional<double>& ms) { return Q(texts::MsText(ms)); }
QString PercentText(const std::optional<double>& pct) { return Q(texts::PercentText(pct)); }
QString IntegralText(double value, const char* unit) { return Q(texts::IntegralText(value, unit)); }

// Wide enough for the longest line of "Últimos": a load change late in a
// long run, with its deviation and recovery.
constexpr int kWidth = 340;

// The object name of a value label and the text shown beside it; the caption label takes the same
// name with "Caption" added, as in "MetricsRiseLabelCaption".
struct Row {
    const char* name;
    const char* caption;
};
// The order is a contract: entry i labels values_[i], and Show writes its figures by fixed index,
// so a row moved here must move there as well. QT_TRANSLATE_NOOP only marks a text for
// translation; the constructor's tr() looks it up when the panel is built.
constexpr Row kRows[] = {
    {"MetricsRiseLabel", QT_TRANSLATE_NOOP("corvelan::ui::MetricsPanel", "Subida")},
    {"MetricsPeakLabel", QT_TRANSLATE_NOOP("corvelan::ui::MetricsPanel", "Pico")},
    {"MetricsOvershootLabel", QT_TRANSLATE_NOOP("corvelan::ui::MetricsPanel", "Sobrepaso")},
    {"MetricsSettlingLabel", QT_TRANSLATE_NOOP("corvelan::ui::MetricsPanel", "Establecimiento")},
    {"MetricsIaeLabel", "IAE"},
    {"MetricsIseLabel", "ISE"},
    {"MetricsItaeLabel", "ITAE"},
    {"MetricsMaxDevLabel", QT_TRANSLATE_NOOP("corvelan::ui::MetricsPanel", "Desv. máxima")},
    {"MetricsRecoveryLabel", QT_TRANSLATE_NOOP("corvelan::ui::MetricsPanel", "Recuperación")},
    {"MetricsTvLabel", QT_TRANSLATE_NOOP("corvelan::ui::MetricsPanel", "Variación total")},
    {"MetricsMaxDuLabel", QT_TRANSLATE_NOOP("corvelan::ui::MetricsPanel", "Salto máximo")},
};

QString SegmentCaption(const analysis::SegmentMetrics& m) {
    return (m.kind == analysis::SegmentKind::Load ? MetricsPanel::tr("Perturbación: %1")
                                                  : MetricsPanel::tr("Escalón: %1"))
        .arg(StepText(m));
}

}  // namespace

MetricsPanel::MetricsPanel(QWidget* parent)
    : FloatingPanel(parent, "MetricsPanel", tr("Análisis de respuesta"), QSize(kWidth, 326)) {
    step_ = AddLabel("MetricsStepLabel", QRect(10, kBodyTop + 2, kWidth - 20, 13));
    int y = kBodyTop + 20;
    // The loop is bounded by values_, so kRows must have at least as many entries. Rows start at
    // 52 and are 16 px apart; after 11 of them y is 228, which puts the bevel at 230 and the
    // history caption at 231.
    for (std::size_t i = 0; i < values_.size(); ++i, y += 16) {
        AddLabel((std::string(kRows[i].name) + "Caption").c_str(), QRect(10, y, 95, 13),
                 tr("%1:").arg(tr(kRows[i].caption)));
        values_[i] = AddLabel(kRows[i].name, QRect(110, y, kWidth - 120, 13));
    }
    auto* bevel = new TBevel(this);
    bevel->setObjectName(QStringLiteral("MetricsHistoryBevel"));
    bevel->place(1, y + 2, width() - 2, 2);
    // Tahoma's ascent leaves no room for the accent of a capital: the text
    // starts 4 px into the label, and the accent is drawn above it.
    TLabel* history = AddLabel("MetricsHistoryCaption", QRect(10, y + 3, kWidth - 20, 19),
                               tr("Últimos (sobrepaso o desv., establ. o recup.):"));
    history->setContentsMargins(0, 4, 0, 0);
    y += 24;
    for (std::size_t i = 0; i < history_.size(); ++i, y += 15) {
        // The name is a temporary string that lives until the end of this statement, and AddLabel
        // copies it into the object name before then.
        history_[i] = AddLabel(("MetricsHistory" + std::to_string(i)).c_str(), QRect(10, y, kWidth - 20, 13));
        history_[i]->setMaxFitWidth(kWidth - 20);
        history_[i]->setAutoSize(true);
    }
    Clear();
}

void MetricsPanel::Clear() {
    step_->setCaption(tr("Escalón: %1").arg(kDash));
    for (TLabel* l : values_) l->setCaption(kDash);
    for (TLabel* l : history_) l->setCaption(QString());
}

void MetricsPanel::Show(const run::LiveStepMetrics::Snapshot& s) {
    // Without a segment the current and last fields are not read; the panel goes back to its
    // dashes and empty history.
    if (!s.hasSegment) {
        Clear();
        return;
    }
    const analysis::SegmentMetrics& m = s.current;
    step_->setCaption(SegmentCaption(m));
    // In manual mode the figures of a controller's work say so instead.
    const auto controlled = [&m](const std::string& figure) { return Q(texts::ControlledText(m, figure)); };
    values_[0]->setCaption(controlled(texts::MsText(m.riseMs)));
    values_[1]->setCaption(controlled(texts::PeakText(m)));
    values_[2]->setCaption(controlled(texts::PercentText(m.overshootPct)));
    values_[3]->setCaption(controlled(texts::MsText(m.settlingMs)));
    values_[4]->setCaption(IntegralText(m.iae, "%·s"));
    values_[5]->setCaption(IntegralText(m.ise, "%²·s"));
    values_[6]->setCaption(IntegralText(m.itae, "%·s²"));
    values_[7]->setCaption(PercentText(m.maxDev));
    values_[8]->setCaption(MsText(m.recoveryMs));
    values_[9]->setCaption(PercentText(m.tv));
    values_[10]->setCaption(PercentText(m.maxDu));
    for (std::size_t i = 0; i < history_.size(); ++i) {
        if (i >= s.lastCount) {
            history_[i]->setCaption(QString());
            continue;
        }
        const analysis::SegmentMetrics& h = s.last[i];
        // A load change lists its largest deviation and recovery instead.
        const bool load = h.kind == analysis::SegmentKind::Load;
        // Only a step made in manual mode is reduced to the manual text. A load change keeps its
        // deviation and recovery even then, so the kind is tested before the flag.
        if (!load && h.manual) {
            history_[i]->setCaption(StepText(h) + QStringLiteral(": ") + Q(std::string(texts::kManual)));
            continue;
        }
        history_[i]->setCaption(StepText(h) + QStringLiteral(": ") + PercentText(load ? h.maxDev : h.overshootPct) +
                                QStringLiteral(", ") + MsText(load ? h.recoveryMs : h.settlingMs));
    }
}

}  // namespace corvelan::ui
