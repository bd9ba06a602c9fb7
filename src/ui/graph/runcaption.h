#pragma once
// The lines that say what a picture of a run shows: when, the tuning, the
// plant and the last step's metrics. Shared by the graph export and the
// exercise report. Numbers in the operator's format.
#include <QDateTime>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "analysis/step_metrics.h"
#include "control/pid.h"

namespace corvelan::ui {

struct RunFacts {
    QDateTime when;
    double kp = 0, ki = 0, kd = 0;
    std::uint32_t tiMs = 0, tdMs = 0;
    bool autoGains = true;  // Ki and Kd derived from TI and TD ("Auto")
    PidOptions controller;  // the controller's form
    std::uint32_t thauMs = 0;
    double noisePct = 0;
    std::uint32_t deadTimeMs = 0;
    int stages = 1;
    double plantGain = 1;
    double measNoisePct = 0;
    bool plantHidden = false;  // an exercise's hidden plant: the caption does not give it
    // The plant line of a run on the RC board (texts::BoardPlantCaption); empty
    // on the simulated plant.
    QString boardPlant;
    std::optional<analysis::SegmentMetrics> lastStep;
};

QStringList RunCaption(const RunFacts& facts);

}  // namespace corvelan::ui
