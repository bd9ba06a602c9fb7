/*
 * Builds the caption line by line from the run's facts; the controller line is left out when its
 * text is empty, and the step line when no step is given.
 */
#include "runcaption.h"

#include <QCoreApplication>
#include <QLocale>

#include "texts/runtexts.h"

namespace corvelan::ui {

namespace {
// This file's words, translated in i18n/corvelan_en.ts.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(RunCaption)
};
}  // namespace

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QStringList RunCaption(const RunFacts& f) {
    QStringList lines;
    lines << Words::tr("Corvelan RC, %1").arg(QLocale().toString(f.when, QLocale::ShortFormat));
    lines << Q(texts::TuningCaption(f.kp, f.ki, f.kd, f.tiMs, f.tdMs, f.autoGains));
    if (const std::string form = texts::ControllerCaption(f.controller); !form.empty()) lines << Q(form);
    // A board plant's line comes first, even when plantHidden is set; the plant's parameters are
    // written out only when neither applies.
    lines << (!f.boardPlant.isEmpty() ? f.boardPlant
              : f.plantHidden         ? Words::tr("Planta: oculta")
                            : Q(texts::PlantCaption(f.thauMs, f.noisePct, f.deadTimeMs, f.stages, f.plantGain,
                                                    f.measNoisePct)));
    if (f.lastStep) lines << Q(texts::StepCaption(*f.lastStep));
    return lines;
}

}  // namespace corvelan::ui
