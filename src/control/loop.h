#pragma once
// The closed loop without a window: the loop state shared by the timer thread
// and the window thread, the loop lock, the periodic timer and the control
// tick. The window (or the headless simulator) owns one ControlLoop; the tick
// tells it of each tick through a TickSink.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "control/loopmeters.h"
#include "control/pid.h"
#include "control/plant.h"
#include "control/relay.h"
#include "core/capacitor.h"
#include "core/clock.h"
#include "core/hrtimer.h"
#include "core/spinlock.h"

namespace corvelan {

// Dead-time ticks for a delay: deadTimeMs / intervalMs rounded to the
// nearest, ties to even, at most DelayLineCapacity.
std::uint32_t DeadTimeTicks(std::uint32_t deadTimeMs, std::uint32_t intervalMs) noexcept;

// One tick as an observer sees it.
struct TickRecord {
    std::uint64_t k;  // 1-based tick of this run (restarts at ResetRateStatistics)
    double request;   // the set-point limiter's requested level as this tick saw it
    double sp, pv, out;  // as written to SpVal, InVal, OuVal (out before the dead time)
    double load;         // %, the plant's load this tick's input carried
    // %, the standard deviation of the measurement noise in this tick's pv:
    // the step metrics judge their bands through it.
    double measNoise = 0;
    // The controller was in manual mode: the output was the operator's, and
    // pv owes nothing to a controller's work this tick.
    bool manual = false;
};

// Sees every tick that passed its entry test. Called on the timer thread: it
// must not wait, block or allocate.
class TickObserver {
public:
    virtual void OnLoopTick(const TickRecord& record) noexcept = 0;

protected:
    ~TickObserver() = default;
};

// Receives the tick's notification (the window's WM_LOOPTICK) with its trend
// code, once per tick that passed its entry test. Called on the timer thread:
// it must not wait, block or allocate.
class TickSink {
public:
    virtual void PostLoopTick(int trend) noexcept = 0;

protected:
    ~TickSink() = default;
};

// A plant outside the program (the RC board): the tick takes its pv from
// Step and hands the output to SetInput, in place of the loop's own plant.
// Called on the thread that runs the tick: it must not wait, block or
// allocate (whoever drives the tick fetches the measurement before it).
class ExternalPlant {
public:
    // The measurement of this tick.
    virtual PlantStepResult Step() noexcept = 0;
    // The output for the plant, after the dead time; returns the load it
    // carried.
    virtual double SetInput(double input) noexcept = 0;

protected:
    ~ExternalPlant() = default;
};

// Sets the pace of the ticks in place of the periodic timer (the RC board,
// whose frames are the clock). Start begins calling the loop's tick from a
// thread of its own; Stop returns when no tick runs or will begin.
class TickClock {
public:
    virtual void Start() noexcept = 0;
    virtual void Stop() noexcept = 0;

protected:
    ~TickClock() = default;
};

// What the tick display copies under the loop lock.
struct DisplaySnapshot {
    double SpVal = 0, InVal = 0, OuVal = 0;
    std::uint32_t PeriodMs = 0;  // the error's last period
    double ErrPro = 0, ErrInt = 0, ErrDer = 0;
    double Kp = 0, Ki = 0, Kd = 0;
    bool Saturated = false;  // the last tick's output was clamped at 0 or 100
};

struct RateSnapshot {
    std::uint32_t UsedCycle = 0;
    double UsedTime = 0;  // us, mean tick duration
};

class ControlLoop {
public:
    // clock: the stopwatch counter and tick count; nullptr for the system's.
    explicit ControlLoop(const ClockSource* clock = nullptr);
    // Stops the timer before anything is freed.
    ~ControlLoop();
    ControlLoop(const ControlLoop&) = delete;
    ControlLoop& operator=(const ControlLoop&) = delete;

    // ---- Set-up; window thread, before any run ----
    // Loop rate from the timer service's minimum period; initial loop state;
    // stopwatch. minPeriodMs < 0 asks the service.
    void Setup(std::int64_t minPeriodMs = -1);
    std::uint32_t GetMinTimerResolution() const noexcept;
    void SetSink(TickSink* sink) noexcept { sink_ = sink; }
    // Called at the end of every tick, before the sink. Window thread, only
    // while the timer is stopped; nullptr removes it.
    void SetTickObserver(TickObserver* observer) noexcept { observer_ = observer; }
    // Tests only: called in every tick between its snapshot and its
    // write-back, with no lock held, so that a command can land mid-tick.
    // Window thread, only while the timer is stopped; nullptr removes it.
    using MidTickHook = void (*)(void* user) noexcept;
    void SetMidTickHook(MidTickHook hook, void* user) noexcept {
        midTickHook_ = hook;
        midTickUser_ = user;
    }

    void CreatePlant();
    void FreePlant() noexcept;
    void CreateSetpointLimiter();
    void FreeSetpointLimiter() noexcept;
    TPlant* Plant() const noexcept { return plant_.get(); }
    // Ticks step plant instead of the loop's own one; nullptr goes back to
    // it. Only while no tick runs.
    void SetExternalPlant(ExternalPlant* plant) noexcept { external_ = plant; }
    TCapac* SetpointLimiter() const noexcept { return limiter_.get(); }
    // EnableHRTimer starts and stops clock in place of the periodic timer;
    // nullptr goes back to the timer. Only while neither runs.
    void SetTickClock(TickClock* clock) noexcept { tickClock_ = clock; }
    TickClock* GetTickClock() const noexcept { return tickClock_; }

    // ---- Loop lock; any thread; never nested with an element's lock ----
    void LockLoop() noexcept { LoopLock.lock(); }
    void UnlockLoop() noexcept { LoopLock.unlock(); }

    // ---- Timer; window thread ----
    // Starts or stops the periodic timer. The stop is synchronous: on return
    // no tick runs or will begin.
    void EnableHRTimer(bool enable) noexcept;
    // The tick the timer calls, replaceable for a driver that wraps the tick
    // (the headless simulator); defaults to LoopTimerCallback.
    void SetTimerCallback(TimerCallback callback, void* user) noexcept;

    // ---- Run lifecycle; window thread ----
    // Run start: resets the one-second statistics and the tick numbering, and
    // has the first tick refill the dead-time line. Call before
    // EnableHRTimer(true).
    void ResetRateStatistics() noexcept;
    // Zeroes SpVal, InVal, OuVal and clears Saturated without the lock; only
    // after the timer stopped.
    void ClearOutputs() noexcept;
    // The controller's memory as a fresh loop has it: the integral, the
    // previous error and pv, the derivative filter, the manual flag and the
    // trend and period memory. The gains and the form stay. Only while the
    // timer is stopped; a run that must repeat the headless simulator's
    // starts with this and ResetRateStatistics (which empties the dead-time
    // line).
    void ClearControllerMemory() noexcept;

    // ---- Operator writes; window thread; take the loop lock for the copy ----
    // Stores a tuning set and restarts the integral and the derivative memory
    // (ErrInt, ErrCurBak, DFilt); with bumpless changes on, it rescales
    // ErrInt to keep the I term under the new Ki and keeps the derivative
    // memory. Either survives a tick in progress.
    void ApplyTuning(double kp, double ki, double kd, std::uint32_t tiMs, std::uint32_t tdMs) noexcept;
    void SetAuto(bool value) noexcept;
    // The controller's form from the next tick on; resets nothing. False, and
    // nothing changes, unless ValidPidOptions.
    bool SetControllerOptions(const PidOptions& options) noexcept;

    // ---- Dead time; window thread, at any time; no lock ----
    // The next tick hands the plant the output of round(ms / LoopInterval)
    // ticks before; a change refills the line with the last value that left
    // it for the plant (before the plant's gain and load). False, and nothing changes, above MaxDeadTimeMs.
    bool SetDeadTimeMs(std::uint32_t ms) noexcept;
    std::uint32_t GetDeadTimeMs() const noexcept { return deadTimeMs_.load(std::memory_order_relaxed); }

    // ---- Relay auto-tune; window thread; take the loop lock ----
    // Starts (or starts over) the relay experiment with output swing d and
    // hysteresis h, in percent. The next tick begins it, taking the set-point
    // limiter's requested level it sees as the bias; from then on the relay
    // drives the plant in place of the PID (and of manual mode) until it is
    // done, gives up or is cancelled, and the PID then restarts from cleared
    // integral and derivative memory. A stop of the timer does not end it.
    // False, and nothing changes, unless 0 < d <= 100 and 0 <= h < 100.
    bool StartRelay(double d, double h) noexcept;
    // Ends a running (or pending) experiment at once: Idle, and the PID
    // restarts from cleared integral and derivative memory. Does nothing to a
    // finished one.
    void CancelRelay() noexcept;
    RelaySnapshot ReadRelay() noexcept;

    // ---- Reads; any thread; take the loop lock for the copy ----
    DisplaySnapshot ReadDisplay() noexcept;
    RateSnapshot ReadRate() noexcept;
    PidOptions ReadControllerOptions() noexcept;

    // One control tick. Timer thread (or the driver of a deterministic run);
    // never two at once; no allocation; holds each lock only for a copy.
    void LoopTimerCallback() noexcept;

    // ---- Loop state ----
    // Timer thread during a run; started by the window thread at run start.
    RateMeter Rate;
    THRTimer HRTimer;
    // Written by the window thread, read by the tick's entry test.
    std::atomic<bool> Running{false};
    // The loop lock.
    SpinLock LoopLock;
    // Locked.
    double Kp = 0, Ki = 0, Kd = 0;
    std::uint32_t TI = 0, TD = 0;  // ms, as entered
    double SpVal = 0, InVal = 0, OuVal = 0;
    bool Auto = true;
    // Timer thread only.
    TrendMeter Trend;
    // Locked.
    ErrorPeriod Period;
    std::uint32_t UsedCycle = 0;  // ticks per second
    double UsedTime = 0;          // us, mean tick duration in the last closed window
    double ErrCurBak = 0;
    double ErrPro = 0;
    double ErrInt = 0;
    double ErrDer = 0;
    // The controller's further memory and form. Locked.
    double PvBak = 0;   // %, the previous tick's pv (every kind of tick)
    double DFilt = 0;   // % / s, the derivative filter's state
    bool FromManual = false;  // the previous tick was a manual one
    bool Saturated = false;   // the last tick's output was clamped at 0 or 100
    PidOptions ControllerOptions;
    // Count the applies and relay cancels that wrote ErrInt (TuningGen) and
    // those that also restarted ErrCurBak and DFilt (DerivativeGen). A tick
    // whose snapshot predates such a write keeps what the write left. Locked.
    std::uint32_t TuningGen = 0;
    std::uint32_t DerivativeGen = 0;
    // Fixed at set-up.
    double DeltaT = 0.01;  // s

    Stopwatch Watch;  // timer thread after Setup

private:
    static void TimerTrampoline(void* user) noexcept;

    // The set-point limiter (SetpointTh) and the plant (CapacTh).
    std::unique_ptr<TCapac> limiter_;
    std::unique_ptr<TPlant> plant_;
    ExternalPlant* external_ = nullptr;
    TickClock* tickClock_ = nullptr;
    TickClock* clockStarted_ = nullptr;  // the clock EnableHRTimer started, if it did
    const ClockSource* clock_;
    TickSink* sink_ = nullptr;
    TickObserver* observer_ = nullptr;
    MidTickHook midTickHook_ = nullptr;
    void* midTickUser_ = nullptr;

    // Dead time: written by the window thread, read by the tick.
    std::atomic<std::uint32_t> deadTimeMs_{0};
    std::atomic<std::uint32_t> deadTicks_{0};
    // Timer thread only (ResetRateStatistics marks it unfilled while no tick runs).
    DeadTimeLine deadLine_;

    // Relay: the window's commands and the published state; locked.
    RelayChannel relayCommands_;
    RelaySnapshot relayPublished_;
    // Timer thread only.
    std::uint32_t relaySeen_ = 0;  // the last command taken
    RelayExperiment relay_;

    // Ticks of this run; timer thread (reset at run start).
    std::uint64_t runTick_ = 0;
    TimerCallback timerCallback_;
    void* timerUser_;
};

}  // namespace corvelan
