/*
 * Runs a callback at a fixed period on a dedicated thread and measures how evenly the calls came.
 * TimerSetEvent starts a timer and files it under an id; its thread sleeps to a deadline, records
 * the start, runs the callback and moves the deadline on. TimerKillEvent takes the timer out of
 * the registry, joins its thread and only then reads the figures, which TimerLastStats hands out.
 * One mutex guards the registry, the id counter and those last figures; a timer's own counters
 * have no lock and rely on the join.
 */
#include "hrtimer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/hrtimer_platform.h"

namespace corvelan {
namespace {

using detail::Ns;

// Deviation histogram in whole microseconds; the last bin collects the rest.
constexpr std::size_t kBins = 65536;

// The thread captures this, so the object must keep its address until Stop() has joined; the
// registry therefore holds it by pointer.
class PeriodicTimer {
public:
    PeriodicTimer(std::uint32_t intervalMs, TimerCallback callback, void* user)
        : interval_(static_cast<Ns>(intervalMs) * 1'000'000), callback_(callback), user_(user), hist_(kBins, 0) {}

    bool Start() {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    // Synchronous: after join no callback runs or begins.
    void Stop() noexcept {
        // The sleep is not interrupted: the thread sees the flag when it next wakes, so the join
        // can last about one interval.
        stop_.store(true, std::memory_order_release);
        if (thread_.joinable()) thread_.join();
    }

    TimerStats Stats() const noexcept {
        TimerStats s;
        s.periods = periods_;
        s.latePeriods = late_;
        s.skippedPeriods = skipped_;
        s.realtime = realtime_;
        if (periods_ > 1) {
            // n starts enclose n - 1 periods: 101 starts spread over 1000 ms give a mean of 10 ms.
            s.meanPeriodMs = static_cast<double>(lastStart_ - firstStart_) / static_cast<double>(periods_ - 1) / 1e6;
        }
        if (periods_ > 0) {
            s.driftMs = static_cast<double>(lastStart_ - lastDeadline_) / 1e6;
        }
        const std::uint64_t samples = periods_ > 0 ? periods_ - 1 : 0;
        s.p50Us = Percentile(samples, 0.50);
        s.p99Us = Percentile(samples, 0.99);
        s.p999Us = Percentile(samples, 0.999);
        s.maxUs = static_cast<double>(maxDevNs_) / 1000.0;
        return s;
    }

private:
    double Percentile(std::uint64_t samples, double q) const noexcept {
        if (samples == 0) return 0.0;
        // Nearest rank: for 101 samples and q = 0.50 this is ceil(50.5), the 51st smallest
        // deviation.
        const auto rank = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(samples)));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < kBins; ++i) {
            seen += hist_[i];
            if (seen >= rank) {
                // The last bin has no upper edge, so the largest deviation stands in for it.
                return i + 1 == kBins ? static_cast<double>(maxDevNs_) / 1000.0 : static_cast<double>(i);
            }
        }
        return static_cast<double>(maxDevNs_) / 1000.0;
    }

    void Run() noexcept {
        detail::TimerWait wait;
        realtime_ = wait.Realtime();
        const Ns maxLag = std::max<Ns>(interval_, static_cast<Ns>(kTimerMaxCatchUpMs) * 1'000'000);
        Ns deadline = detail::MonotonicNs() + interval_;
        while (true) {
            wait.SleepUntil(deadline);
            if (stop_.load(std::memory_order_acquire)) break;
            Ns now = detail::MonotonicNs();
            Ns lag = now - deadline;
            if (lag > maxLag) {
                // Woken long after the deadline (a suspend, say): drop the
                // missed periods and follow the clock again.
                const Ns missed = lag / interval_;
                // With a 10 ms interval and a lag of 2345 ms, 234 periods are dropped and the
                // deadline moves 2340 ms; the 5 ms left do not count as late.
                skipped_ += static_cast<std::uint64_t>(missed);
                deadline += missed * interval_;
                lag = now - deadline;
            }
            if (lag >= interval_) ++late_;
            Record(now, deadline);
            callback_(user_);
            // Steps from the deadline, not from now, so one late wake-up does not shift the later
            // ones. After a shorter delay the missed periods run back to back until the deadline
            // is ahead again.
            deadline += interval_;
        }
    }

    void Record(Ns start, Ns deadline) noexcept {
        if (periods_ == 0) {
            firstStart_ = start;
        } else {
            // Measured from start to start, so a late call followed by a punctual one gives two
            // deviations.
            Ns dev = (start - lastStart_) - interval_;
            if (dev < 0) dev = -dev;
            maxDevNs_ = std::max(maxDevNs_, dev);
            const auto bin = static_cast<std::size_t>(dev / 1000);
            ++hist_[std::min(bin, kBins - 1)];
        }
        lastStart_ = start;
        lastDeadline_ = deadline;
        ++periods_;
    }

    const Ns interval_;
    const TimerCallback callback_;
    void* const user_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Written by the timer thread only; read after Stop() has joined it.
    std::vector<std::uint32_t> hist_;
    std::uint64_t periods_ = 0, late_ = 0, skipped_ = 0;
    Ns firstStart_ = 0, lastStart_ = 0, lastDeadline_ = 0, maxDevNs_ = 0;
    bool realtime_ = false;
};

std::mutex registryLock;
std::map<std::uint32_t, std::unique_ptr<PeriodicTimer>> registry;
std::uint32_t nextId = 1;
TimerStats lastStats;

}  // namespace

std::uint32_t TimerGetMinPeriod() noexcept { return 1; }

std::uint32_t TimerSetEvent(std::uint32_t intervalMs, std::uint32_t /*resolutionMs*/, TimerCallback callback,
                            void* user) noexcept {
    if (intervalMs == 0 || callback == nullptr) return 0;
    try {
        auto timer = std::make_unique<PeriodicTimer>(intervalMs, callback, user);
        std::lock_guard guard(registryLock);
        std::uint32_t id = nextId++;
        // 0 tells the caller of a failure, so the counter skips it on wrapping.
        if (id == 0) id = nextId++;
        if (!timer->Start()) return 0;
        registry.emplace(id, std::move(timer));
        return id;
    } catch (...) {
        return 0;
    }
}

void TimerKillEvent(std::uint32_t id) noexcept {
    std::unique_ptr<PeriodicTimer> timer;
    {
        std::lock_guard guard(registryLock);
        auto it = registry.find(id);
        if (it == registry.end()) return;
        timer = std::move(it->second);
        registry.erase(it);
    }
    // Joined without the lock, because a callback still running may itself call TimerLastStats and
    // would otherwise deadlock.
    timer->Stop();
    const TimerStats stats = timer->Stats();
    std::lock_guard guard(registryLock);
    lastStats = stats;
}

bool TimerLastStats(TimerStats& out) noexcept {
    std::lock_guard guard(registryLock);
    out = lastStats;
    return lastStats.periods > 0;
}

}  // namespace corvelan
