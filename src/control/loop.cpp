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
    ErrTotalBak = ErrPro = ErrDer = 0;
    ErrToUp = false;
    ErrPer = ErrPerMax = 0;
    ErrCurBak = 0;
    DeltaT = SetupLoopRate(minPeriod, HRTimer);
    deadTicks_.store(DeadTimeTicks(deadTimeMs_.load(std::memory_order_relaxed), LoopInterval),
                     std::memory_order_relaxed);
    Watch.StopwatchInit();
}

void ControlLoop::CreatePlant() {
    CapacTh = std::make_unique<TCapac>();
    CapacTh->SetLevel(0);
    CapacTh->SetAutoDischarge(false);
}

void ControlLoop::FreePlant() noexcept { CapacTh.reset(); }

void ControlLoop::CreateSetpointLimiter() {
    SetpointTh = std::make_unique<TCapac>();
    SetpointTh->SetLevel(0);
    SetpointTh->SetAutoDischarge(false);
    SetpointTh->SetK(0.1);
}

void ControlLoop::FreeSetpointLimiter() noexcept { SetpointTh.reset(); }

void ControlLoop::SetTimerCallback(TimerCallback callback, void* user) noexcept {
    timerCallback_ = callback;
    timerUser_ = user;
}

void ControlLoop::TimerTrampoline(void* user) noexcept { static_cast<ControlLoop*>(user)->LoopTimerCallback(); }

void ControlLoop::EnableHRTimer(bool enable) noexcept {
    if (enable) {
        if (HRTimer.IsStarted) return;
        HRTimer.ID = TimerSetEvent(HRTimer.Interval, HRTimer.Resolution, timerCallback_, timerUser_);
        HRTimer.IsStarted = true;
    } else {
        if (!HRTimer.IsStarted) return;
        if (HRTimer.ID != 0) {
            TimerKillEvent(HRTimer.ID);
            HRTimer.ID = 0;
        }
        HRTimer.IsStarted = false;
    }
}

void ControlLoop::ResetRateStatistics() noexcept {
    FFpsCount = 0;
    FTick = clock_->TickCount(clock_->ctx);
    UTime = 0;
    runTick_ = 0;
    delayTicks_ = DelayUnfilled;
    std::lock_guard guard(FCriticalSection1);
    UsedCycle = 0;
    UsedTime = 0;
}

void ControlLoop::ClearOutputs() noexcept {
    SpVal = InVal = OuVal = 0;
}

void ControlLoop::ApplyTuning(double kp, double ki, double kd, std::uint32_t tiMs, std::uint32_t tdMs) noexcept {
    std::lock_guard guard(FCriticalSection1);
    Kp = kp;
    Ki = ki;
    Kd = kd;
    TI = tiMs;
    TD = tdMs;
    ErrCurBak = 0;
    ErrInt = 0;
    ++TuningGen;
}

void ControlLoop::SetAuto(bool value) noexcept {
    std::lock_guard guard(FCriticalSection1);
    Auto = value;
}

bool ControlLoop::SetDeadTimeMs(std::uint32_t ms) noexcept {
    if (ms > MaxDeadTimeMs) return false;
    deadTimeMs_.store(ms, std::memory_order_relaxed);
    deadTicks_.store(DeadTimeTicks(ms, LoopInterval), std::memory_order_relaxed);
    return true;
}

bool ControlLoop::StartRelay(double d, double h) noexcept {
    if (!(d > 0 && d <= 100) || !(h >= 0 && h < 100)) return false;
    std::lock_guard guard(FCriticalSection1);
    ++relayCommandGen_;
    relayCommand_ = RelayCommand{true, d, h};
    // Shown as running at once; the next tick begins it.
    relayPublished_ = RelaySnapshot{};
    relayPublished_.State = RelayState::Running;
    return true;
}

void ControlLoop::CancelRelay() noexcept {
    std::lock_guard guard(FCriticalSection1);
    if (relayPublished_.State != RelayState::Running) return;
    ++relayCommandGen_;
    relayCommand_ = RelayCommand{};
    relayPublished_.State = RelayState::Idle;
    relayPublished_.Message = RelayCancelledText;
    // The PID restarts as after "Aplicar", also over a tick in progress.
    ErrCurBak = 0;
    ErrInt = 0;
    ++TuningGen;
}

RelaySnapshot ControlLoop::ReadRelay() noexcept {
    std::lock_guard guard(FCriticalSection1);
    return relayPublished_;
}

void ControlLoop::RestartDelayLine(std::uint32_t ticks, double level) noexcept {
    delayTicks_ = ticks;
    delayPos_ = 0;
    for (std::uint32_t i = 0; i < ticks; ++i) delayLine_[i] = level;
}

DisplaySnapshot ControlLoop::ReadDisplay() noexcept {
    std::lock_guard guard(FCriticalSection1);
    return DisplaySnapshot{SpVal, InVal, OuVal, ErrPerMax, ErrPro, ErrInt, ErrDer, Kp, Ki, Kd};
}

RateSnapshot ControlLoop::ReadRate() noexcept {
    std::lock_guard guard(FCriticalSection1);
    return RateSnapshot{UsedCycle, UsedTime};
}

void ControlLoop::LoopTimerCallback() noexcept {
    if (!Running.load(std::memory_order_acquire) || !HRTimer.IsStarted.load(std::memory_order_acquire)) return;
    Watch.StopwatchStart();

    // Step the limiter, then the plant. Their levels, and the requests, are
    // read back in the same hold of each element's lock: only this thread
    // changes the levels.
    double request, plantRequest;
    const double sp = SetpointTh->UpdateAndGetLevel(request);
    const double pv = CapacTh->UpdateAndGetLevel(plantRequest);
    const std::uint32_t deadTicks = deadTicks_.load(std::memory_order_relaxed);

    double kp, ki, kd, integral, errCurBak;
    bool isAuto, errToUp;
    std::uint32_t errPer, errPerMax, gen, relayGen;
    RelayCommand relayCommand;
    {
        std::lock_guard guard(FCriticalSection1);
        kp = Kp;
        ki = Ki;
        kd = Kd;
        integral = ErrInt;
        isAuto = Auto;
        errToUp = ErrToUp;
        errPer = ErrPer;
        errPerMax = ErrPerMax;
        errCurBak = ErrCurBak;
        gen = TuningGen;
        relayGen = relayCommandGen_;
        if (relayGen != relayGenSeen_) relayCommand = relayCommand_;
    }

    if (relayGen != relayGenSeen_) {
        relayGenSeen_ = relayGen;
        if (relayCommand.start) {
            relay_.Start(relayCommand.d, relayCommand.h, request, LoopInterval);
        } else {
            relay_.Cancel();
        }
    }

    double ep = 0, derivative = 0, out;
    int trend = 0;
    const bool relayTick = relay_.IsRunning();

    if (relayTick) {
        // The relay drives the plant; the PID's memory waits untouched and
        // restarts, as after "Aplicar", once the experiment has ended.
        out = relay_.Step(sp, pv);
        if (!relay_.IsRunning()) {
            integral = 0;
            errCurBak = 0;
        }
    } else if (isAuto) {
        const double e = sp - pv;
        ep = e;
        integral = integral + e * DeltaT;
        if (ki * integral > 100) {
            integral = 100 / ki;
        } else if (ki * integral < -100) {
            integral = -100 / ki;
        }
        derivative = (e - errCurBak) / DeltaT;
        if (kd * derivative > 100) {
            derivative = 100 / kd;
        } else if (kd * derivative < -100) {
            derivative = -100 / kd;
        }
        errCurBak = e;
        double u = kp * e + ki * integral + kd * derivative;
        if (u > 100) {
            u = 100;
        } else if (u < -100) {
            u = -100;
        }
        out = u;
        if (out > 100) out = 100;
        if (out < 0) out = 0;

        errPer = errPer + LoopInterval;
        if (e > LevelEpsilon) {
            if (!errToUp) {
                errToUp = true;
                errPerMax = errPer;
                errPer = 0;
            }
        } else if (e < -LevelEpsilon && errToUp) {
            errToUp = false;
        }

        if (u > ErrTotalBak + TrendBand) {
            trend = 1;
        } else if (u < ErrTotalBak - TrendBand) {
            trend = -1;
        }
        ErrTotalBak = u;
    } else {
        integral = 0;
        errCurBak = 0;
        out = sp;
    }

    // The plant gets the output of deadTicks ticks before. A new length, or a
    // new run, starts the line full of the plant's present request.
    double toPlant = out;
    if (deadTicks != delayTicks_) RestartDelayLine(deadTicks, plantRequest);
    if (deadTicks != 0) {
        toPlant = delayLine_[delayPos_];
        delayLine_[delayPos_] = out;
        if (++delayPos_ == deadTicks) delayPos_ = 0;
    }
    CapacTh->SetLevel(toPlant);

    {
        std::lock_guard guard(FCriticalSection1);
        SpVal = sp;
        InVal = pv;
        OuVal = out;
        ErrPro = ep;
        ErrDer = derivative;
        ErrToUp = errToUp;
        ErrPer = errPer;
        ErrPerMax = errPerMax;
        // An apply that came in while this tick computed has cleared the
        // integral and the derivative memory; keep its reset.
        if (gen == TuningGen) {
            ErrInt = integral;
            ErrCurBak = errCurBak;
        }
        // A start or cancel that came in meanwhile has published its own state.
        if (relayTick && relayGen == relayCommandGen_) relayPublished_ = relay_.Snapshot();
    }

    Watch.StopwatchStop();

    const std::uint32_t now = clock_->TickCount(clock_->ctx);
    if (now - FTick >= 1000) {
        FTick = clock_->TickCount(clock_->ctx);
        const std::uint32_t n = FFpsCount;
        FFpsCount = 1;
        {
            std::lock_guard guard(FCriticalSection1);
            UsedCycle = n;
            // A first tick a second or more after the start closes an empty
            // window: nothing was timed, so the mean is 0.
            UsedTime = n != 0 ? UTime / n : 0.0;
        }
        UTime = 0;
    } else {
        ++FFpsCount;
        UTime = UTime + Watch.StopwatchMs * 1000.0;
    }

    ++runTick_;
    if (observer_ != nullptr) observer_->OnLoopTick(TickRecord{runTick_, request, sp, pv, out});
    if (sink_ != nullptr) sink_->PostLoopTick(trend);
}

}  // namespace corvelan
