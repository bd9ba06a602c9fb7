#include "loop.h"

#include <mutex>

#include "core/looprate.h"

namespace corvelan {

std::uint32_t DeadTimeTicks(std::uint32_t deadTimeMs, std::uint32_t intervalMs) noexcept {
    if (intervalMs == 0) return 0;
    std::uint32_t ticks = deadTimeMs / intervalMs;
    const std::uint32_t twiceRest = deadTimeMs % intervalMs * 2;
    if (twiceRest > intervalMs || (twiceRest == intervalMs && ticks % 2 == 1)) ++ticks;
    return ticks < DelayLineCapacity ? ticks : static_cast<std::uint32_t>(DelayLineCapacity);
}

ControlLoop::ControlLoop(const ClockSource* clock)
    : clock_(clock != nullptr ? clock : &SystemClock()), timerCallback_(&TimerTrampoline), timerUser_(this) {
    Watch.clock = clock_;
}

ControlLoop::~ControlLoop() {
    // No tick may run while the elements below are freed.
    if (HRTimer.IsStarted) EnableHRTimer(false);
}

std::uint32_t ControlLoop::GetMinTimerResolution() const noexcept { return TimerGetMinPeriod(); }

void ControlLoop::Setup(std::int64_t minPeriodMs) {
    const std::uint32_t minPeriod =
        minPeriodMs < 0 ? GetMinTimerResolution() : static_cast<std::uint32_t>(minPeriodMs);
    SpVal = InVal = OuVal = 0;
    Auto = true;
    Trend = TrendMeter{};
    ErrPro = ErrDer = 0;
    Period = ErrorPeriod{};
    ErrCurBak = 0;
    PvBak = DFilt = 0;
    FromManual = Saturated = false;
    DeltaT = SetupLoopRate(minPeriod, HRTimer);
    deadTicks_.store(DeadTimeTicks(deadTimeMs_.load(std::memory_order_relaxed), LoopInterval),
                     std::memory_order_relaxed);
    Watch.StopwatchInit();
}

void ControlLoop::CreatePlant() {
    plant_ = std::make_unique<TPlant>();
    plant_->SetLevel(0);
}

void ControlLoop::FreePlant() noexcept { plant_.reset(); }

void ControlLoop::CreateSetpointLimiter() {
    limiter_ = std::make_unique<TCapac>();
    limiter_->SetLevel(0);
    limiter_->SetAutoDischarge(false);
    limiter_->SetK(0.1);
}

void ControlLoop::FreeSetpointLimiter() noexcept { limiter_.reset(); }

void ControlLoop::SetTimerCallback(TimerCallback callback, void* user) noexcept {
    timerCallback_ = callback;
    timerUser_ = user;
}

void ControlLoop::TimerTrampoline(void* user) noexcept { static_cast<ControlLoop*>(user)->LoopTimerCallback(); }

void ControlLoop::EnableHRTimer(bool enable) noexcept {
    if (enable) {
        if (HRTimer.IsStarted) return;
        if (tickClock_ != nullptr) {
            // The clock's first tick must pass the entry test.
            HRTimer.IsStarted = true;
            clockStarted_ = tickClock_;
            clockStarted_->Start();
            return;
        }
        HRTimer.ID = TimerSetEvent(HRTimer.Interval, HRTimer.Resolution, timerCallback_, timerUser_);
        HRTimer.IsStarted = true;
    } else {
        if (!HRTimer.IsStarted) return;
        if (clockStarted_ != nullptr) {
            clockStarted_->Stop();
            clockStarted_ = nullptr;
        }
        if (HRTimer.ID != 0) {
            TimerKillEvent(HRTimer.ID);
            HRTimer.ID = 0;
        }
        HRTimer.IsStarted = false;
    }
}

void ControlLoop::ResetRateStatistics() noexcept {
    Rate.Start(clock_->TickCount(clock_->ctx));
    runTick_ = 0;
    deadLine_.MarkUnfilled();
    std::lock_guard guard(LoopLock);
    UsedCycle = 0;
    UsedTime = 0;
}

void ControlLoop::ClearOutputs() noexcept {
    SpVal = InVal = OuVal = 0;
    Saturated = false;
}

void ControlLoop::ClearControllerMemory() noexcept {
    Trend = TrendMeter{};
    std::lock_guard guard(LoopLock);
    Period = ErrorPeriod{};
    ErrCurBak = ErrPro = ErrInt = ErrDer = 0;
    PvBak = DFilt = 0;
    FromManual = false;
}

void ControlLoop::ApplyTuning(double kp, double ki, double kd, std::uint32_t tiMs, std::uint32_t tdMs) noexcept {
    std::lock_guard guard(LoopLock);
    const bool bumpless = ControllerOptions.Bumpless;
    ErrInt = IntegralAfterApply(bumpless, ErrInt, Ki, ki);
    Kp = kp;
    Ki = ki;
    Kd = kd;
    TI = tiMs;
    TD = tdMs;
    ++TuningGen;
    if (!bumpless) {
        ErrCurBak = 0;
        DFilt = 0;
        ++DerivativeGen;
    }
}

void ControlLoop::SetAuto(bool value) noexcept {
    std::lock_guard guard(LoopLock);
    Auto = value;
}

bool ControlLoop::SetControllerOptions(const PidOptions& options) noexcept {
    if (!ValidPidOptions(options)) return false;
    std::lock_guard guard(LoopLock);
    ControllerOptions = options;
    return true;
}

PidOptions ControlLoop::ReadControllerOptions() noexcept {
    std::lock_guard guard(LoopLock);
    return ControllerOptions;
}

bool ControlLoop::SetDeadTimeMs(std::uint32_t ms) noexcept {
    if (ms > MaxDeadTimeMs) return false;
    deadTimeMs_.store(ms, std::memory_order_relaxed);
    deadTicks_.store(DeadTimeTicks(ms, LoopInterval), std::memory_order_relaxed);
    return true;
}

bool ControlLoop::StartRelay(double d, double h) noexcept {
    if (!(d > 0 && d <= 100) || !(h >= 0 && h < 100)) return false;
    std::lock_guard guard(LoopLock);
    relayCommands_.Post(RelayCommand{true, d, h});
    // Shown as running at once; the next tick begins it.
    relayPublished_ = RelaySnapshot{};
    relayPublished_.State = RelayState::Running;
    return true;
}

void ControlLoop::CancelRelay() noexcept {
    std::lock_guard guard(LoopLock);
    if (relayPublished_.State != RelayState::Running) return;
    relayCommands_.Post(RelayCommand{});
    relayPublished_.State = RelayState::Idle;
    relayPublished_.Outcome = RelayOutcome::Cancelled;
    // The PID restarts from cleared memory, also over a tick in progress.
    ErrCurBak = 0;
    ErrInt = 0;
    DFilt = 0;
    ++TuningGen;
    ++DerivativeGen;
}

RelaySnapshot ControlLoop::ReadRelay() noexcept {
    std::lock_guard guard(LoopLock);
    return relayPublished_;
}

DisplaySnapshot ControlLoop::ReadDisplay() noexcept {
    std::lock_guard guard(LoopLock);
    return DisplaySnapshot{SpVal, InVal, OuVal, Period.lastMs, ErrPro, ErrInt, ErrDer, Kp, Ki, Kd, Saturated};
}

RateSnapshot ControlLoop::ReadRate() noexcept {
    std::lock_guard guard(LoopLock);
    return RateSnapshot{UsedCycle, UsedTime};
}

void ControlLoop::LoopTimerCallback() noexcept {
    if (!Running.load(std::memory_order_acquire) || !HRTimer.IsStarted.load(std::memory_order_acquire)) return;
    Watch.StopwatchStart();

    // Step the limiter, then the plant. Their levels, and the requests, are
    // read back in the same hold of each element's lock: only this thread
    // changes the levels.
    double request;
    const double sp = limiter_->UpdateAndGetLevel(request);
    const PlantStepResult plant = external_ != nullptr ? external_->Step() : plant_->Step();
    const double pv = plant.pv;
    const std::uint32_t deadTicks = deadTicks_.load(std::memory_order_relaxed);

    PidGains gains;
    PidOptions options;
    PidMemory memory;
    double lastOut;
    bool isAuto;
    ErrorPeriod period;
    std::uint32_t gen, derivativeGen, relayGen;
    RelayCommand relayCommand;
    {
        std::lock_guard guard(LoopLock);
        gains = PidGains{Kp, Ki, Kd};
        options = ControllerOptions;
        memory = PidMemory{ErrInt, ErrCurBak, PvBak, DFilt, FromManual};
        lastOut = OuVal;
        isAuto = Auto;
        period = Period;
        gen = TuningGen;
        derivativeGen = DerivativeGen;
        relayGen = relayCommands_.posted;
        if (relayGen != relaySeen_) relayCommand = relayCommands_.last;
    }

    if (relayGen != relaySeen_) {
        relaySeen_ = relayGen;
        if (relayCommand.start) {
            relay_.Start(relayCommand.d, relayCommand.h, request, LoopInterval);
        } else {
            relay_.Cancel();
        }
    }

    double ep = 0, derivative = 0, out;
    bool saturated = false;
    int trend = 0;
    const bool relayTick = relay_.IsRunning();
    const bool wasManual = memory.FromManual;

    if (relayTick) {
        // The relay drives the plant; the PID's memory waits untouched and
        // restarts from cleared memory once the experiment has ended.
        out = relay_.Step(sp, pv);
        // Its pv serves a later derivative on the measurement; it is no
        // manual tick, so no bumpless start follows it.
        memory.PvBak = pv;
        memory.FromManual = false;
        if (!relay_.IsRunning()) {
            memory.ErrInt = 0;
            memory.ErrCurBak = 0;
            memory.DFilt = 0;
        }
    } else if (isAuto) {
        const PidStepResult r = PidStep(gains, options, memory, sp, pv, lastOut, DeltaT);
        memory = r.Memory;
        ep = r.ErrPro;
        derivative = r.ErrDer;
        out = r.Out;
        saturated = r.Saturated;
        const double e = r.E;
        const double u = r.U;

        period.Step(e, LoopInterval);
        trend = Trend.Step(u, TrendBand);
    } else {
        memory.ErrInt = 0;
        memory.ErrCurBak = 0;
        memory.DFilt = 0;
        memory.PvBak = pv;
        memory.FromManual = true;
        out = sp;
    }

    // The plant gets the output of deadTicks ticks before. A new length, or a
    // new run, starts the line full of the last value that left it.
    const double toPlant = deadLine_.Pass(out, deadTicks, plant.input);
    const double load = external_ != nullptr ? external_->SetInput(toPlant) : plant_->SetInput(toPlant);

    if (midTickHook_ != nullptr) midTickHook_(midTickUser_);

    {
        std::lock_guard guard(LoopLock);
        SpVal = sp;
        InVal = pv;
        OuVal = out;
        ErrPro = ep;
        ErrDer = derivative;
        Period = period;
        PvBak = memory.PvBak;
        Saturated = saturated;
        // An apply or a cancel that came in while this tick computed has
        // written the integral (and maybe restarted the derivative memory);
        // keep what it wrote. A bumpless start it interrupted is made again
        // on the next tick, from the new gains.
        if (gen == TuningGen) {
            ErrInt = memory.ErrInt;
            FromManual = memory.FromManual;
        } else {
            FromManual = memory.FromManual || wasManual;
        }
        if (derivativeGen == DerivativeGen) {
            ErrCurBak = memory.ErrCurBak;
            DFilt = memory.DFilt;
        }
        // A start or cancel that came in meanwhile has published its own state.
        if (relayTick && relayGen == relayCommands_.posted) relayPublished_ = relay_.Snapshot();
    }

    Watch.StopwatchStop();

    std::uint32_t closedTicks = 0;
    double meanUs = 0;
    // A first tick a second or more after the start closes an empty window:
    // nothing was timed, so the mean is 0.
    if (Rate.Tick(*clock_, Watch.StopwatchMs * 1000.0, closedTicks, meanUs)) {
        std::lock_guard guard(LoopLock);
        UsedCycle = closedTicks;
        UsedTime = meanUs;
    }

    ++runTick_;
    if (observer_ != nullptr) observer_->OnLoopTick(TickRecord{runTick_, request, sp, pv, out, load, plant.measNoise, !isAuto});
    if (sink_ != nullptr) sink_->PostLoopTick(trend);
}

}  // namespace corvelan
