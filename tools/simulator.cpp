#include "simulator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "control/tuning.h"
#include "core/looprate.h"
#include "core/random.h"

namespace corvelan::sim {

Simulator::Simulator(const SimOptions& options)
    : options_(options), manualSource_(manual_.Source()), loop_(options.realtime ? nullptr : &manualSource_) {
    // The window's start-up: seed, loop rate, loop state, elements, tuning.
    RandomSeed(options_.seed);
    loop_.Setup();
    loop_.SetSink(this);
    loop_.CreatePlant();
    loop_.CreateSetpointLimiter();
    loop_.Plant()->SetK(options_.plantK);
    loop_.Plant()->SetNoise(options_.noise);
    loop_.SetDeadTimeMs(options_.deadTimeMs);
    loop_.SetpointLimiter()->SetK(options_.noLimit ? 1.0 : 0.1);
    if (options_.ki) {
        loop_.ApplyTuning(options_.kp, *options_.ki, *options_.kd, options_.tiMs, options_.tdMs);
    } else {
        const DerivedGains g = DeriveGains(options_.kp, options_.tiMs, options_.tdMs);
        loop_.ApplyTuning(options_.kp, g.Ki, g.Kd, options_.tiMs, options_.tdMs);
    }
    loop_.SetAuto(!options_.manual);

    ticks_ = static_cast<std::uint64_t>(std::nearbyint(options_.seconds * LoopFreq));
    const bool anyStep = std::any_of(options_.events.begin(), options_.events.end(),
                                     [](const SimEvent& e) { return e.kind == SimEvent::Kind::Setpoint; });
    if (!anyStep) events_.push_back({1, SimEvent{0, SimEvent::Kind::Setpoint, 50, true}});
    for (const SimEvent& e : options_.events) {
        events_.push_back({static_cast<std::uint64_t>(std::nearbyint(e.timeS * LoopFreq)) + 1, e});
    }
    std::stable_sort(events_.begin(), events_.end(),
                     [](const PendingEvent& a, const PendingEvent& b) { return a.tick < b.tick; });
}

void Simulator::ApplyEvents(std::uint64_t tick) noexcept {
    while (nextEvent_ < events_.size() && events_[nextEvent_].tick <= tick) {
        const SimEvent& e = events_[nextEvent_++].event;
        if (e.kind == SimEvent::Kind::Setpoint) {
            loop_.SetpointLimiter()->SetLevel(e.value);
        } else {
            loop_.SetAuto(e.autoMode);
        }
    }
}

SimRow Simulator::Row(std::uint64_t tick) noexcept {
    const DisplaySnapshot s = loop_.ReadDisplay();
    return SimRow{tick,          s.SpVal,         s.InVal,   s.OuVal,
                  s.Kp * s.ErrPro, s.Ki * s.ErrInt, s.Kd * s.ErrDer, lastTrend_.load(std::memory_order_relaxed),
                  s.ErrPerMax};
}

void Simulator::RealtimeTick(void* user) noexcept {
    auto* self = static_cast<Simulator*>(user);
    ControlLoop& loop = self->loop_;
    if (!loop.Running.load(std::memory_order_acquire) || !loop.HRTimer.IsStarted.load(std::memory_order_acquire)) {
        return;
    }
    if (self->rtTick_ >= self->ticks_) return;
    const std::uint64_t k = ++self->rtTick_;
    self->ApplyEvents(k);
    loop.LoopTimerCallback();
    if (k % self->options_.every == 0) self->rtRows_.push_back(self->Row(k));  // capacity reserved
    if (k == self->ticks_) {
        self->rtDone_.store(true, std::memory_order_release);
        self->rtDone_.notify_one();
    }
}

std::vector<SimRow> Simulator::RunRealtime(TimerStats& stats) {
    rtRows_.clear();
    rtRows_.reserve(static_cast<std::size_t>(ticks_ / options_.every));
    rtTick_ = 0;
    rtDone_ = ticks_ == 0;
    loop_.SetTimerCallback(&Simulator::RealtimeTick, this);
    loop_.ResetRateStatistics();
    loop_.EnableHRTimer(true);
    loop_.Running = true;
    if (loop_.HRTimer.ID != 0) rtDone_.wait(false, std::memory_order_acquire);
    loop_.EnableHRTimer(false);
    loop_.Running = false;
    TimerLastStats(stats);
    return std::move(rtRows_);
}

RelaySnapshot Simulator::RunRelay() {
    loop_.StartRelay(options_.relayD, options_.relayH);
    loop_.ResetRateStatistics();
    loop_.HRTimer.IsStarted = true;  // stepped directly, no timer
    loop_.Running = true;
    // The experiment gives up by itself after 60 s; the bound only guards
    // against a loop that would never let it.
    const auto bound = static_cast<std::uint64_t>(std::ceil(61000.0 / loop_.HRTimer.Interval));
    RelaySnapshot relay = loop_.ReadRelay();
    for (std::uint64_t k = 1; k <= bound && relay.State == RelayState::Running; ++k) {
        ApplyEvents(k);
        manual_.AdvanceMs(loop_.HRTimer.Interval);
        loop_.LoopTimerCallback();
        relay = loop_.ReadRelay();
    }
    loop_.Running = false;
    loop_.HRTimer.IsStarted = false;
    return relay;
}

const char* CsvHeader() noexcept { return "tick,t_ms,sp,pv,out,p,i,d,trend,period_ms\n"; }

namespace {
void Put(std::string& out, double v) {
    char buf[32];
    out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}
template <typename Int>
void PutInt(std::string& out, Int v) {
    char buf[32];
    out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}
}  // namespace

void AppendCsvRow(std::string& out, const SimRow& r, std::uint32_t intervalMs) {
    PutInt(out, r.tick);
    out.push_back(',');
    PutInt(out, r.tick * intervalMs);
    for (double v : {r.sp, r.pv, r.out, r.p, r.i, r.d}) {
        out.push_back(',');
        Put(out, v);
    }
    out.push_back(',');
    PutInt(out, r.trend);
    out.push_back(',');
    PutInt(out, r.periodMs);
    out.push_back('\n');
}

const char* RelayCsvHeader() noexcept { return "ku,pu_ms,ku_df,cycles,amplitude\n"; }

void AppendRelayRow(std::string& out, const RelaySnapshot& relay) {
    Put(out, relay.Ku);
    out.push_back(',');
    Put(out, relay.PuMs);
    out.push_back(',');
    Put(out, relay.KuDf);
    out.push_back(',');
    PutInt(out, relay.Cycles);
    out.push_back(',');
    Put(out, relay.Amplitude);
    out.push_back('\n');
}

}  // namespace corvelan::sim
