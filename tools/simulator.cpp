/*
 * Drives a control loop and its plant tick by tick and turns the results into CSV text. The
 * constructor applies the options to the loop and builds a schedule counted in ticks; a run then
 * arms the player with that schedule, advances the loop and disarms the player. Deterministic runs
 * step a manual clock on the calling thread, while a realtime run ticks in the timer's callback
 * and passes rows to the caller through a ring. The Append functions add to the caller's string,
 * and their column order must match the header functions beside them.
 */
#include "simulator.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

#include "control/tuning.h"
#include "core/looprate.h"
#include "core/random.h"
#include "run/relayestimate.h"

namespace corvelan::sim {

// The manual clock and its source are declared ahead of loop_ in the class, so both are already
// constructed when loop_ receives the pointer.
Simulator::Simulator(const SimOptions& options)
    : options_(options), manualSource_(manual_.Source()), loop_(options.realtime ? nullptr : &manualSource_) {
    // The window's start-up: seed, loop rate, loop state, elements, tuning.
    RandomSeed(options_.seed);
    loop_.Setup();
    loop_.SetSink(this);
    // The plant and the limiter are created here because the setters below go straight through the
    // pointers that Plant() and SetpointLimiter() return.
    loop_.CreatePlant();
    loop_.CreateSetpointLimiter();
    loop_.Plant()->SetK(options_.plantK);
    loop_.Plant()->SetNoise(options_.noise);
    loop_.Plant()->SetStages(options_.stages);
    loop_.Plant()->SetGain(options_.plantGain);
    loop_.Plant()->SetMeasNoise(options_.measNoise);
    loop_.SetDeadTimeMs(options_.deadTimeMs);
    loop_.SetpointLimiter()->SetK(options_.noLimit ? 1.0 : 0.1);
    // Explicit gains are taken as a pair: kd is dereferenced whenever ki is set, so options that
    // carry ki must carry kd too. Without ki both are derived from kp and the two times.
    if (options_.ki) {
        loop_.ApplyTuning(options_.kp, *options_.ki, *options_.kd, options_.tiMs, options_.tdMs);
    } else {
        const DerivedGains g = DeriveGains(options_.kp, options_.tiMs, options_.tdMs);
        loop_.ApplyTuning(options_.kp, g.Ki, g.Kd, options_.tiMs, options_.tdMs);
    }
    // After the first tuning, as the operator picks a form once the program
    // is up; the parser and the reader kept every option in its range.
    loop_.SetControllerOptions(options_.controller);
    // The step test runs open loop: the output follows the limited set point.
    loop_.SetAuto(!options_.manual && options_.identify != SimOptions::Identify::Step);

    ticks_ = RunTicks(options_.seconds);
    // A ready-made schedule replaces everything below: the events are not read, no default step is
    // added and no sort is done here.
    if (options_.schedule) {
        schedule_ = *options_.schedule;
    } else {
        // Without a step the set point goes to 50 % before the first tick.
        const bool anyStep = std::any_of(options_.events.begin(), options_.events.end(),
                                         [](const SimEvent& e) { return e.kind == SimEvent::Kind::Setpoint; });
        // Load and mode events do not count as steps, so a run with a single load event still gets
        // the 50 % step at tick 0.
        if (!anyStep) schedule_.push_back({0, run::RunEntry::Kind::Setpoint, 50, true});
        for (const SimEvent& e : options_.events) {
            const run::RunEntry::Kind kind = e.kind == SimEvent::Kind::Setpoint ? run::RunEntry::Kind::Setpoint
                                             : e.kind == SimEvent::Kind::Load   ? run::RunEntry::Kind::Load
                                                                                : run::RunEntry::Kind::Mode;
            // Ticks are numbered from 1, and an entry's number is the tick it follows. An event
            // with EventTick 1 is stored at 0, the same place as the default step, ahead of the
            // first tick.
            schedule_.push_back({EventTick(e.timeS) - 1, kind, e.value, e.autoMode});
        }
        run::SortSchedule(schedule_);
    }
    loop_.SetTickObserver(&player_);
}

std::vector<analysis::SegmentMetrics> Simulator::RunMetrics() {
    StepTicks(true, [](std::uint64_t) {});
    return player_.TakeSegments();
}

// The recorder takes the player's place as tick observer for this run and is handed the player;
// the player is put back before returning. A second call destroys the earlier recorder, so a
// reference from a previous call must not be used after it.
const run::StepRecorder& Simulator::RunRecord() {
    recorder_ = std::make_unique<run::StepRecorder>(&player_, static_cast<std::size_t>(ticks_));
    loop_.SetTickObserver(recorder_.get());
    recorder_->Start();
    StepTicks(false, [](std::uint64_t) {});
    recorder_->Stop();
    loop_.SetTickObserver(&player_);
    return *recorder_;
}

// The loop's values come from one ReadDisplay snapshot, and p, i and d are each gain times its
// error term: Kp 2 with ErrPro 3 gives p = 6. The trend is separate, stored by PostLoopTick.
SimRow Simulator::Row(std::uint64_t tick) noexcept {
    const DisplaySnapshot s = loop_.ReadDisplay();
    return SimRow{tick,          s.SpVal,         s.InVal,   s.OuVal,
                  s.Kp * s.ErrPro, s.Ki * s.ErrInt, s.Kd * s.ErrDer, lastTrend_.load(std::memory_order_relaxed),
                  s.PeriodMs};
}

void Simulator::RealtimeTick(void* user) noexcept {
    auto* self = static_cast<Simulator*>(user);
    ControlLoop& loop = self->loop_;
    // RunRealtime enables the timer before it sets Running, so callbacks in between return here
    // without using up a tick.
    if (!loop.Running.load(std::memory_order_acquire) || !loop.HRTimer.IsStarted.load(std::memory_order_acquire)) {
        return;
    }
    // The waiting thread may notice the end some 20 ms late; callbacks until then must not run the
    // loop past ticks_.
    if (self->rtTick_ >= self->ticks_) return;
    const std::uint64_t k = ++self->rtTick_;
    loop.LoopTimerCallback();
    // With every = 10 rows come from ticks 10, 20 and so on, the same ticks RunDeterministic
    // reports.
    if (k % self->options_.every == 0) {
        // The timer thread neither waits nor allocates: a full ring loses the
        // row and counts it.
        const std::uint64_t head = self->rtHead_.load(std::memory_order_relaxed);
        // Head and tail only grow, so their difference is the number of rows held. With head 16384
        // and tail 0 the ring is full; once tail reaches 1, slot 0 may be written again. The
        // acquire pairs with the release in drain, so a slot is reused only after the sink has
        // returned.
        if (head - self->rtTail_.load(std::memory_order_acquire) < kRingRows) {
            self->rtRing_[head % kRingRows] = self->Row(k);
            // The release publishes the row written just above to the thread that loads rtHead_
            // with acquire.
            self->rtHead_.store(head + 1, std::memory_order_release);
        } else {
            self->rtLost_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // Polled, not notified: a notify may take a lock inside the library.
    if (k == self->ticks_) self->rtDone_.store(true, std::memory_order_release);
}

std::uint64_t Simulator::RunRealtime(const std::function<void(const SimRow* rows, std::size_t n)>& sink,
                                     TimerStats& stats) {
    rtRing_ = std::make_unique<SimRow[]>(kRingRows);
    rtHead_ = 0;
    rtTail_ = 0;
    rtLost_ = 0;
    rtTick_ = 0;
    // A run of zero ticks starts out done, since RealtimeTick would return early and never set the
    // flag.
    rtDone_ = ticks_ == 0;
    // Hands over what the ring holds, in at most two runs of slots; a slot is
    // freed only after the sink has taken it.
    const auto drain = [&] {
        const std::uint64_t head = rtHead_.load(std::memory_order_acquire);
        std::uint64_t tail = rtTail_.load(std::memory_order_relaxed);
        while (tail != head) {
            const std::size_t first = static_cast<std::size_t>(tail % kRingRows);
            // Stops at the end of the array so the sink gets adjacent rows. With tail 16380 and
            // head 16390 the first pass hands over 4 rows and the second, from slot 0, the other
            // 6.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(head - tail, kRingRows - first));
            sink(&rtRing_[first], n);
            tail += n;
            rtTail_.store(tail, std::memory_order_release);
        }
    };
    player_.Arm(schedule_, ticks_, loop_, false);
    loop_.SetTimerCallback(&Simulator::RealtimeTick, this);
    loop_.ResetRateStatistics();
    loop_.EnableHRTimer(true);
    loop_.Running = true;
    // A timer ID of 0 ends the wait as well, because without callbacks rtDone_ would stay false.
    while (loop_.HRTimer.ID != 0 && !rtDone_.load(std::memory_order_acquire)) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    loop_.EnableHRTimer(false);
    loop_.Running = false;
    player_.Disarm();
    // Collects the rows added since the last pass of the wait; it has to come before the ring is
    // released.
    drain();
    TimerLastStats(stats);
    rtRing_.reset();
    return rtLost_.load(std::memory_order_relaxed);
}

RelaySnapshot Simulator::RunRelay() {
    loop_.StartRelay(options_.relayD, options_.relayH);
    // The experiment gives up by itself after 60 s (three times that at most
    // once it has moved its centre or shrunk its swing); the bound only
    // guards against a loop that would never let it.
    const auto bound = static_cast<std::uint64_t>(
        std::ceil((RelayExperiment::GiveUpMs * RelayExperiment::MaxRunFactor + 1000.0) / loop_.HRTimer.Interval));
    // The bound replaces ticks_ here, so the length set in the options does not limit the
    // experiment. With 60 s, a factor of 3 and an interval of 10 ms it is (180000 + 1000) / 10 =
    // 18100 ticks.
    player_.Arm(schedule_, bound, loop_, false);
    RelaySnapshot relay = loop_.ReadRelay();
    // If the experiment is not running after StartRelay, no tick is stepped and the estimate is
    // made from this first snapshot.
    if (relay.State == RelayState::Running) {
        run::StepRun(
            loop_, manual_, bound, [&](std::uint64_t k) { return pacer_ == nullptr || pacer_->BeforeTick(k); },
            [&](std::uint64_t k) {
                const bool more = pacer_ == nullptr || pacer_->AfterTick(k);
                // Read even when the pacer asks to stop, so the snapshot used after the run
                // includes the last tick.
                relay = loop_.ReadRelay();
                return more && relay.State == RelayState::Running;
            });
    }
    player_.Disarm();
    return run::RelayEstimate(relay, loop_.HRTimer.Interval);
}

// A negative fitStages selects the first-order fit; 0 already selects the ladder. The interval and
// DeltaT come from the simulator, so the record must be from that same simulator.
analysis::IdentifyResult IdentifyRecord(Simulator& simulator, const run::StepRecorder& record, int fitStages) {
    const std::uint32_t interval = simulator.Loop().HRTimer.Interval;
    const double deltaT = simulator.Loop().DeltaT;
    return fitStages < 0 ? analysis::IdentifyStep(record.Out(), record.Pv(), deltaT, interval)
                         : analysis::IdentifyStep(record.Out(), record.Pv(), deltaT, interval, fitStages);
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
void PutOptional(std::string& out, const std::optional<double>& v) {
    if (v) Put(out, *v);
}
}  // namespace

void AppendCsvRow(std::string& out, const SimRow& r, std::uint32_t intervalMs) {
    PutInt(out, r.tick);
    out.push_back(',');
    // This is nominal time, tick times interval in 64 bits, so tick 3 at 10 ms gives 30.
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

const char* MetricsHeader() noexcept {
    return "t_ms,from,to,rise_ms,peak_ms,overshoot_pct,settling_ms,iae,ise,itae,kind,max_dev,recovery_ms,tv,max_du\n";
}

void AppendMetricsRow(std::string& out, const analysis::SegmentMetrics& m) {
    Put(out, m.tMs);
    for (double v : {m.from, m.to}) {
        out.push_back(',');
        Put(out, v);
    }
    // An undefined value still gets its comma, which keeps the later columns in place.
    for (const std::optional<double>& v : {m.riseMs, m.peakMs, m.overshootPct, m.settlingMs}) {
        out.push_back(',');
        PutOptional(out, v);
    }
    for (double v : {m.iae, m.ise, m.itae}) {
        out.push_back(',');
        Put(out, v);
    }
    out += m.kind == analysis::SegmentKind::Load ? ",load" : ",step";
    for (const std::optional<double>& v : {m.maxDev, m.recoveryMs}) {
        out.push_back(',');
        PutOptional(out, v);
    }
    for (double v : {m.tv, m.maxDu}) {
        out.push_back(',');
        Put(out, v);
    }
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

const char* IdentifyCsvHeader() noexcept { return "method,gain,t_ms,l_ms,rmse\n"; }
const char* IdentifyStagesCsvHeader() noexcept { return "method,gain,t_ms,l_ms,rmse,stages\n"; }

// Closes the line after rmse, so it fills the five-column header, not the one with stages.
void AppendIdentifyRow(std::string& out, const char* method, const analysis::FopdtModel& model,
                       std::optional<double> rmse) {
    out += method;
    for (double v : {model.gain, model.tMs, model.lMs}) {
        out.push_back(',');
        Put(out, v);
    }
    out.push_back(',');
    PutOptional(out, rmse);
    out.push_back('\n');
}

const char* RulesCsvHeader() noexcept { return "rule,type,kp,ti_ms,td_ms\n"; }

void AppendRuleRow(std::string& out, const analysis::RuleRow& row) {
    out += analysis::RuleName(row.rule);
    out.push_back(',');
    out += analysis::KindName(row.kind);
    out.push_back(',');
    Put(out, row.kp);
    // A missing time leaves its field empty: kp 2 and ti 100 without td end the row as 2,100, with
    // nothing after the last comma.
    for (const std::optional<std::uint32_t>& v : {row.tiMs, row.tdMs}) {
        out.push_back(',');
        if (v) PutInt(out, *v);
    }
    out.push_back('\n');
}

const char* MarginsCsvHeader() noexcept { return "gm,pm_deg,ms,wc_rad_s,w180_rad_s,stable\n"; }

// The caller decides stable; it is not derived from the margins here. With only pm 60, ms 1.5 and
// wc 2 defined, a stable loop gives ,60,1.5,2,,1.
void AppendMarginsRow(std::string& out, const analysis::Margins& m, bool stable) {
    PutOptional(out, m.gainMargin);
    out.push_back(',');
    PutOptional(out, m.phaseMarginDeg);
    out.push_back(',');
    Put(out, m.ms);
    for (const std::optional<double>& v : {m.wc, m.w180}) {
        out.push_back(',');
        PutOptional(out, v);
    }
    out += stable ? ",1\n" : ",0\n";
}

}  // namespace corvelan::sim
