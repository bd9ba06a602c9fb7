#pragma once
// The process the loop controls: one to four equal RC stages in series, each
// buffered, behind a static gain, with a load added to the input and noise
// added to the measurement. One stage of gain 1, no load and no measurement
// noise is the single RC element exactly, draw for draw.
//
// The window thread changes the settings at any time; the tick steps the
// stages and hands in the next input. One leaf lock guards it all, held for
// one access or one step's arithmetic.
#include <array>
#include <cstdint>

#include "core/spinlock.h"

namespace corvelan {

// What one step of the plant gives the tick.
struct PlantStepResult {
    double pv;         // the last stage's level plus the measurement noise
    double input;      // the last input handed in, before the gain and the load
    double measNoise;  // %, the standard deviation of that noise
};

class TPlant {
public:
    static constexpr int MaxStages = 4;
    // A stage's K: the range the time-constant buttons move it in, one
    // button press (MinK) at a time.
    static constexpr double MinK = 0.001, MaxK = 0.065;
    static constexpr double MinGain = 0.1, MaxGain = 10.0;
    static constexpr double MaxLoad = 100.0;       // %, either sign
    static constexpr double MaxMeasNoise = 5.0;    // %, standard deviation

    TPlant() = default;
    TPlant(const TPlant&) = delete;
    TPlant& operator=(const TPlant&) = delete;

    // The last stage's own level, without the measurement noise.
    double GetLevel() const noexcept;
    // A direct write of the input (the run's stop writes 0): the first stage
    // heads for value itself, with no gain or load, and the dead-time line
    // will refill with it.
    void SetLevel(double value) noexcept;
    // The first stage's target as the last input left it.
    double GetRequestedLevel() const noexcept;
    // The process noise: disturbs the last stage's state, as on the element.
    double GetNoise() const noexcept;
    void SetNoise(double value) noexcept;
    // K of every stage.
    double GetK() const noexcept;
    void SetK(double value) noexcept;
    // Time constant of one stage in ms, as the element measures it.
    std::uint32_t MeasureThau() const noexcept;

    // Each false, and nothing changes, outside its range. A new stage starts
    // at the level of the stage before it, so a steady plant stays steady.
    int GetStages() const noexcept;
    bool SetStages(int stages) noexcept;
    double GetGain() const noexcept;
    bool SetGain(double gain) noexcept;
    // In force from the next input handed in.
    double GetLoad() const noexcept;
    bool SetLoad(double load) noexcept;
    double GetMeasNoise() const noexcept;
    bool SetMeasNoise(double sigma) noexcept;
    // Stage i's own level (0 = the first); 0 for a stage not in use.
    double GetStageLevel(int i) const noexcept;

    // One step: stages from the last to the first, each one uniform draw;
    // then, with measurement noise, two more for the Gaussian. Tick only.
    PlantStepResult Step() noexcept;
    // The input for the next step: gain x (input + load). Returns the load
    // used. Tick only.
    double SetInput(double input) noexcept;

private:
    mutable SpinLock lock_;
    std::array<double, MaxStages> level_{};
    double request_ = 0.0;  // the first stage's target
    double input_ = 0.0;    // the last input, before the gain and the load
    double noise_ = 0.0;
    double k_ = 0.01;
    int stages_ = 1;
    double gain_ = 1.0;
    double load_ = 0.0;
    double measNoise_ = 0.0;
};

}  // namespace corvelan
