#pragma once
// The closed loop without a window: the loop state shared by the timer thread
// and the window thread, the loop lock, the periodic timer and the control
// tick. The window (or the headless simulator) owns one ControlLoop.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "control/pid.h"
#include "control/plant.h"
#include "control/relay.h"
#include "core/capacitor.h"
#include "core/clock.h"
#include "core/hrtimer.h"
#include "core/spinlock.h"

namespace corvelan {

// WM_LOOPTICK: the tick's notification to the window, posted once per tick
// that passed its entry test.
inline constexpr std::uint32_t WM_LOOPTICK = 0x0401;

// The plant's transport delay: 0 to 5000 ms, whole ticks. The loop never runs
// faster than its nominal 100 Hz, so 500 slots hold the longest delay.
inline constexpr std::uint32_t MaxDeadTimeMs = 5000;
inline constexpr std::size_t DelayLineCapacity = MaxDeadTimeMs / 10;

// Dead-time ticks for a delay: deadTimeMs / intervalMs rounded to the
// nearest, ties to even, at most DelayLineCapacity.
std::uint32_t DeadTimeTicks(std::uint32_t deadTimeMs, std::uint32_t intervalMs) noexcept;

// One tick as an observer sees it.
struct TickRecord {
    std::uint64_t k;  // 1-based tick of this run (restarts at ResetRateStatistics)
    double request;   // the set-point limiter's requested level as this tick saw it
    double sp, pv, out;  // as written to SpVal, InVal, OuVal (out before the dead time)
    double load;         // %, the plant's load this tick's input carried
};

// Sees every tick that passed its entry test. Called on the timer thread: it
// must not wait, block or allocate.
class TickObserver {
public:
    virtual void OnLoopTick(const TickRecord& record) noexcept = 0;

protected:
    ~TickObserver() = default;
};

// Receives the tick's notification. Called on the timer thread: it must not
// wait, block or allocate.
class TickSink {
public:
    virtual void PostLoopTick(int trend) noexcept = 0;

protected:
    ~TickSink() = default;
};

// What the tick display copies under the loop lock.
struct DisplaySnapshot {
    double SpVal = 0, InVal = 0, OuVal = 0;
    std::uint32_t ErrPerMax = 0;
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
    TPlant* Plant() const noexcept { return CapacTh.get(); }
    TCapac* SetpointLimiter() const noexcept { return SetpointTh.get(); }

    // ---- Loop lock; any thread; never nested with an element's lock ----
    void LockLoop() noexcept { FCriticalSection1.lock(); }
    void UnlockLoop() noexcept { FCriticalSection1.unlock(); }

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

    // ---- Loop state, in declared order ----
    // Timer thread during a run; written by the window thread only at run start.
    std::uint32_t FTick = 0;
    std::uint32_t FFpsCount = 0;
    THRTimer HRTimer;
    // Written by the window thread, read by the tick's entry test.
    std::atomic<bool> Running{false};
    SpinLock FCriticalSection1;
    // Locked.
    double Kp = 0, Ki = 0, Kd = 0;
    std::uint32_t TI = 0, TD = 0;  // ms, as entered
    double SpVal = 0, InVal = 0, OuVal = 0;
    bool Auto = true;
    // Timer thread only.
    double ErrTotalBak = 0;
    // Locked.
    bool ErrToUp = false;
    std::uint32_t ErrPer = 0;     // ms
    std::uint32_t ErrPerMax = 0;  // ms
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
    // Timer thread only.
    double UTime = 0;  // us, tick durations summed in the current window
    // Fixed at set-up.
    double DeltaT = 0.01;  // s
    std::unique_ptr<TCapac> SetpointTh;
    std::unique_ptr<TPlant> CapacTh;

    Stopwatch Watch;  // timer thread after Setup

private:
    static void TimerTrampoline(void* user) noexcept;
    void RestartDelayLine(std::uint32_t ticks, double level) noexcept;

    struct RelayCommand {
        bool start = false;  // false: cancel
        double d = 0, h = 0;
    };

    const ClockSource* clock_;
    TickSink* sink_ = nullptr;
    TickObserver* observer_ = nullptr;
    MidTickHook midTickHook_ = nullptr;
    void* midTickUser_ = nullptr;

    // Dead time: written by the window thread, read by the tick.
    std::atomic<std::uint32_t> deadTimeMs_{0};
    std::atomic<std::uint32_t> deadTicks_{0};
    // The delay line; timer thread only (ResetRateStatistics marks it unfilled
    // while no tick runs).
    static constexpr std::uint32_t DelayUnfilled = 0xFFFFFFFFu;
    std::array<double, DelayLineCapacity> delayLine_{};
    std::uint32_t delayTicks_ = DelayUnfilled;  // the length in use
    std::uint32_t delayPos_ = 0;

    // Relay: the window's last command and the published state; locked.
    std::uint32_t relayCommandGen_ = 0;
    RelayCommand relayCommand_;
    RelaySnapshot relayPublished_;
    // Timer thread only.
    std::uint32_t relayGenSeen_ = 0;
    RelayExperiment relay_;

    // Ticks of this run; timer thread (reset at run start).
    std::uint64_t runTick_ = 0;
    TimerCallback timerCallback_;
    void* timerUser_;
};

}  // namespace corvelan
