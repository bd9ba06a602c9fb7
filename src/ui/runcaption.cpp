/*
 * Builds the text lines that describe a run: three in any case, and a fourth with the step's
 * figures when the facts hold a last step. The metric texts come from MetricsPanel's functions
 * rather than being formatted here.
 */
#include "runcaption.h"

#include <QLocale>

#include "core/formats.h"
#include "metricspanel.h"

namespace corvelan::ui {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QStringList RunCaption(const RunFacts& f) {
    QStringList lines;
    lines << QStringLiteral("Corvelan RC, ") + QLocale().toString(f.when, QLocale::ShortFormat);
    // The three gains go in with one call, which fills %1 to %3 together. Each later arg takes the
    // lowest mark left, so tiMs lands in %4 and tdMs in %5.
    lines << QStringLiteral("Kp %1 · Ki %2 · Kd %3 · TI %4 ms · TD %5 ms")
                 .arg(Q(FormatF5(f.kp)), Q(FormatF5(f.ki)), Q(FormatF5(f.kd)))
                 .arg(f.tiMs)
                 .arg(f.tdMs);
    QString plant = QStringLiteral("Planta: Thau %1 ms · ruido %2 %").arg(f.thauMs).arg(Q(FormatF1(f.noisePct)));
    if (f.deadTimeMs != 0) plant += QStringLiteral(" · tiempo muerto %1 ms").arg(f.deadTimeMs);
    lines << plant;
    if (f.lastStep) {
        const analysis::SegmentMetrics& m = *f.lastStep;
        lines << QStringLiteral("Escalón %1: subida %2, pico %3, sobrepaso %4, establecimiento %5, IAE %6")
                     .arg(MetricsPanel::StepText(m), MetricsPanel::MsText(m.riseMs), MetricsPanel::MsText(m.peakMs),
                          MetricsPanel::PercentText(m.overshootPct), MetricsPanel::MsText(m.settlingMs),
                          MetricsPanel::IntegralText(m.iae, "%·s"));
    }
    return lines;
}

}  // namespace corvelan::ui
