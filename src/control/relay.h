#pragma once
// Relay auto-tuning (the Åström–Hägglund experiment): a relay with hysteresis
// takes the controller's place, the loop settles into a limit cycle, and the
// cycle gives the loop's ultimate gain and period. Qt-free.
//
// The plain describing-function estimate neglects the harmonics and the lag
// the hysteresis adds; on this plant it is 12 to 33 % low. So the cycle is
// also solved exactly for a unit-gain first-order lag with dead time (the
// plant's own form), and Ku and Pu are those of that model in this sampled
// loop. The dead time comes from sums over each half cycle, not from how near
// the extremes come to the output: with a dead time of many time constants
// the level stops short of the output by the plant's dead band, or wanders
// about it by the noise, and that distance no longer measures the delay.
#include <complex>
#include <cstdint>
#include <optional>

namespace corvelan {

enum class RelayState : std::uint8_t { Idle, Running, Done, GaveUp };

// How an experiment ended, or was given up or cancelled; src/texts words it.
enum class RelayOutcome : std::uint8_t {
    None,              // still running, or never started
    Done,              // a stable cycle and a model
    DoneWithoutModel,  // a stable cycle, Ku and Pu by the describing function
    Cancelled,
    SwingWithinBand,   // d does not exceed h
    OutOfReach,        // the set point moved where the swing cannot follow
    NoSwitch,          // no switch in 60 s
    TooSlow,           // cycles too slow for the 60 s (NeededMs says how slow)
    Unsteady,          // the cycle did not settle in 60 s
    LevelShort,        // the output at its end of the range, the level cannot reach an edge of the band
};

// What the window copies under the loop lock.
struct RelaySnapshot {
    RelayState State = RelayState::Idle;
    std::uint32_t Cycles = 0;  // full cycles counted (down-switch to down-switch)
    double PeriodMs = 0;       // the last full cycle
    double Amplitude = 0;      // %, the last full cycle: half the peak-to-peak swing of InVal
    // Filled when the experiment is done:
    double Ku = 0;     // of the identified model in this sampled loop
    double PuMs = 0;   // likewise
    double KuDf = 0;   // describing function: 4 d / (pi sqrt(a^2 - h^2)), a the last Amplitude
    double TauMs = 0;  // identified model: time constant
    double DelayMs = 0;  // identified model: dead time
    double Gain = 0;     // identified model: process gain (1 when within GainUnitBand of it)
    // Given up because the cycles are too slow for the 60 s: about how long
    // from the start three cycles would take (ms), or, with NeededAtLeast
    // (not one cycle complete), the least it could be. 0 otherwise.
    double NeededMs = 0;
    // Given up: how long the experiment ran (ms), 60 s unless it moved its
    // centre or shrank its swing; 0 while it runs.
    double RunMs = 0;
    bool NeededAtLeast = false;
    // Filled with a stable cycle: the relay's output (U) and the level (Y)
    // over the last cycle (the last two when they alternate a tick apart) as
    // Fourier sums at the cycle's harmonics,
    //   X[m] = sum over the ticks k of x[k] exp(-j m Theta k),
    // m = 0 the plain sums. A linear plant that repeats the cycle gives
    // Y[m] = P(exp(j m Theta)) U[m] for its tick-by-tick response P, so the
    // plant's frequency response can be read at these points whatever its
    // form. Theta in radians per tick; 0 when not filled.
    static constexpr int Harmonics = 6;
    // The stages of the ladder that fits these best (run::RelayEstimate
    // fills it), 0 when none was fitted.
    int Stages = 0;
    double Theta = 0;
    std::complex<double> U[Harmonics + 1] = {};
    std::complex<double> Y[Harmonics + 1] = {};
    // LevelShort: the edge of the band the level cannot reach (%), and the
    // output that could not carry it there (0 or 100 %).
    double ShortEdge = 0;
    double ShortOutput = 0;
    // NoSwitch: the level was still on its way at the end (a slow plant
    // started away from the band), and its last value (%).
    bool LevelMoving = false;
    double LastLevel = 0;
    // The relay's centre: the set point's requested level at the start, moved
    // when the level stayed short of an edge of the band.
    double Bias = 0;
    // Set when the experiment ends, gives up or is cancelled.
    RelayOutcome Outcome = RelayOutcome::None;
};

// Why a relay cannot start, with the figures the words need.
struct RelayRefusal {
    enum class Kind : std::uint8_t {
        SwingWithinBand,  // d does not exceed h, wherever the set point is
        CannotGoBelow,    // the level would have to fall below setPoint - h, under the output's 0 %
        CannotGoAbove,    // the level would have to rise above setPoint + h, over the output's 100 %
        LevelNeverAbove,  // with the output at 100 % the plant's level stays at or under setPoint + h
        LevelNeverBelow,  // with the output at 0 % it stays at or over setPoint - h
        GainWithinBand,   // the level's swing, gain x d, does not exceed h
    } kind;
    double d, h, setPoint;
    double gain = 1;  // the plant's process gain (GainWithinBand)
};

// Why a relay of swing d and hysteresis h (percent) cannot cycle around the
// set point setPoint (the set-point limiter's requested level, which the tick
// takes as the bias); nullopt when it can. The output, bias +/- d clamped to
// 0..100, must carry the level past both edges of the band setPoint +/- h. A
// swing clamped on one side still cycles (unevenly, and the model allows for
// it), so only a band the output cannot reach is refused.
std::optional<RelayRefusal> RelayStartRefusal(double d, double h, double setPoint) noexcept;

// Why no output of 0 to 100 % can carry the level of a plant of process gain
// `gain` and load `load` (%, added to the output) past both edges of the band
// setPoint +/- h: the relay moves its centre, but not beyond the output's
// range. nullopt when some output can. The level is the plant's, 0 to 100 %.
// The swing of the level around its centre is gain x d: with it no wider than
// h the level never leaves the band, however long the relay runs.
std::optional<RelayRefusal> RelayReachRefusal(double gain, double load, double d, double h, double setPoint) noexcept;

// One experiment. Timer thread only: the tick steps it and the window reads
// copies of its snapshot. Never allocates.
class RelayExperiment {
public:
    // The cycle must repeat within this share, in period and amplitude.
    static constexpr double Agreement = 0.02;
    static constexpr std::uint32_t MinCycles = 3;
    static constexpr double GiveUpMs = 60000;
    // A move of the centre starts the 60 s again, up to this many in all.
    static constexpr std::uint64_t MaxRunFactor = 3;
    // A gain estimate within this share of 1 is taken as 1, and the fit runs
    // on the relay's own levels as it did before the plant had a gain: the
    // noise alone moves two cycles' estimate by up to about 1 %, and the
    // unit-gain fit of a plant of gain 1.01 is within 0.1 % in Ku and Pu.
    static constexpr double GainUnitBand = 0.01;
    // A half cycle is taken as stuck, the level short of the band's edge for
    // good, when it has lasted StuckFactor times the longest half so far (or
    // FirstHalfMs without one) and the level has come to rest: over the last
    // StuckWindowMs, or the longest half if longer, it moved by less than
    // StuckProgress of the distance left to the edge, after the dead time.
    // The centre then moves to the output that would hold the set point by
    // the gain the level at rest shows (by d toward the edge without one),
    // within 0..100, and a gain above 1 shrinks the swing; stuck again at the
    // end of the range, the experiment gives up (LevelShort).
    static constexpr double StuckFactor = 3;
    static constexpr double FirstHalfMs = 20000;
    static constexpr double StuckWindowMs = 5000;
    static constexpr double StuckProgress = 0.05;
    static constexpr double MaxDeadMs = 5000;  // the dead-time line's longest

    // Begins with the output at bias + d. d > 0 and h >= 0 in percent; bias:
    // the set point's requested level; intervalMs: the tick period. A start
    // RelayStartRefusal refuses runs and gives up.
    void Start(double d, double h, double bias, std::uint32_t intervalMs) noexcept;
    // Ends a running experiment: Idle, with the cancel message.
    void Cancel() noexcept;
    bool IsRunning() const noexcept { return snap_.State == RelayState::Running; }
    // One tick of a running experiment from this tick's set point and plant
    // level; returns the output, clamped to 0..100. The tick that finishes
    // the experiment still gets the relay's output.
    double Step(double sp, double pv) noexcept;
    const RelaySnapshot& Snapshot() const noexcept { return snap_; }

private:
    // A switch of the relay and the extreme of InVal that followed it (the
    // peak after a down-switch, the trough after an up-switch), both relative
    // to the bias, and the sum of InVal - bias over the ticks from this switch
    // up to the next (that one's tick excluded).
    struct Switch {
        std::uint64_t tick;
        double level;
        double extreme;
        double sum;
    };
    void CompleteCycle() noexcept;
    void Finish(bool pair) noexcept;  // pair: the last two cycles alternate
    void GiveUp(double sp) noexcept;
    bool Stuck(double sp, double pv) const noexcept;
    // Moves the centre toward the edge a stuck half cannot reach, or gives up.
    void MoveCentre(double sp) noexcept;
    void ShrinkSwing() noexcept;
    bool DrivesPastTheRange(std::uint64_t from, std::uint64_t to) noexcept;
    bool WaitForCycles() noexcept;
    void Restart() noexcept;

    double d_ = 0, h_ = 0, bias_ = 0;
    double high_ = 0, low_ = 0;  // the two outputs after the clamp
    double intervalMs_ = 10;
    std::uint64_t ticks_ = 0, giveUpTicks_ = 0;
    int overRange_ = 0;  // ticks running with the level past 0 or 100 %
    bool shrinkArmed_ = true;
    bool outputHigh_ = true;
    std::uint32_t downSwitches_ = 0;
    std::uint64_t lastDownTick_ = 0;
    // Where the half under way began (its switch, the start or the last move
    // of the centre), and the longest half that ended so far, in ticks.
    std::uint64_t halfStart_ = 0, longestHalf_ = 0;
    // The last five switches: two full cycles, oldest first.
    Switch switches_[5] = {};
    std::uint32_t switchCount_ = 0;  // stored, at most 5
    double prevPeriodMs_ = 0, prevAmplitude_ = 0;
    double prev2PeriodMs_ = 0, prev2Amplitude_ = 0;  // the cycle before the previous one
    double startBias_ = 0, startD_ = 0;
    // The output and the level of every tick, by tick modulo the length:
    // two cycles always fit within the 60 s.
    static constexpr std::uint64_t RecordTicks = 8192;
    double recU_[RecordTicks] = {};
    double recY_[RecordTicks] = {};
    void Harmonics(std::uint64_t from, std::uint64_t to, int cycles) noexcept;
    RelaySnapshot snap_;
};

// Ultimate gain and period (ms) of a P-only loop around a unit-gain
// first-order lag (time constant tauMs) with dead time delayMs, sampled and
// held every intervalMs as the tick does. False for a tauMs or intervalMs that
// is not positive and finite, or a negative delay. Any thread.
bool SampledLoopUltimate(double tauMs, double delayMs, double intervalMs, double& ku, double& puMs) noexcept;

}  // namespace corvelan
