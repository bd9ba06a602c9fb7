#include "runcaption.h"

#include <QLocale>

#include "texts/runtexts.h"

namespace corvelan::ui {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QStringList RunCaption(const RunFacts& f) {
    QStringList lines;
    lines << QStringLiteral("Corvelan RC, ") + QLocale().toString(f.when, QLocale::ShortFormat);
    lines << Q(texts::TuningCaption(f.kp, f.ki, f.kd, f.tiMs, f.tdMs, f.autoGains));
    if (const std::string form = texts::ControllerCaption(f.controller); !form.empty()) lines << Q(form);
    lines << (!f.boardPlant.isEmpty() ? f.boardPlant
              : f.plantHidden         ? QStringLiteral("Planta: oculta")
                            : Q(texts::PlantCaption(f.thauMs, f.noisePct, f.deadTimeMs, f.stages, f.plantGain,
                                                    f.measNoisePct)));
    if (f.lastStep) lines << Q(texts::StepCaption(*f.lastStep));
    return lines;
}

}  // namespace corvelan::ui
