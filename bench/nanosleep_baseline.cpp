// The yardstick for the loop timer's jitter: a bare absolute-deadline
// clock_nanosleep loop with the same thread settings, reporting the same
// figures as corvelan-sim --realtime. Usage: nanosleep_baseline [seconds] [interval_ms]
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
// Reads the same clock that the sleep's deadlines are set on, so wake times and deadlines subtract
// directly.
long long NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}
}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    const long long interval = (argc > 2 ? std::atoll(argv[2]) : 10) * 1000000LL;
    // 30 s at 10 ms gives 3000 periods; a fraction is cut off.
    const long long periods = static_cast<long long>(seconds * 1e9 / static_cast<double>(interval));
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param param{};
    param.sched_priority = std::min(sched_get_priority_max(SCHED_FIFO), 40);
    // A refusal is not fatal: the run goes on under its existing scheduling and the result line
    // says realtime_priority=no.
    const bool rt = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;

    std::vector<long long> starts;
    // Reserved up front so that no reallocation falls inside the timed loop.
    starts.reserve(static_cast<std::size_t>(periods));
    long long deadline = NowNs() + interval;
    for (long long k = 0; k < periods; ++k) {
        timespec ts{static_cast<time_t>(deadline / 1000000000LL), static_cast<long>(deadline % 1000000000LL)};
        // A signal can end the sleep early; as the deadline is absolute, sleeping again does not
        // lengthen the period.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        }
        starts.push_back(NowNs());
        // Stepped from the previous deadline, not from the wake-up, so one late wake-up does not
        // shift the later ones.
        deadline += interval;
    }
    std::vector<double> dev;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        // In microseconds: a gap of 10.08 ms at a 10 ms interval counts as 80, and so does one of
        // 9.92 ms.
        dev.push_back(std::fabs(static_cast<double>(starts[i] - starts[i - 1] - interval)) / 1000.0);
    }
    std::sort(dev.begin(), dev.end());
    auto pct = [&](double q) {
        // Nearest rank: of 2999 sorted deviations, q = 0.99 gives ceil(2969.01) = 2970, hence
        // index 2969.
        return dev.empty() ? 0.0 : dev[std::min(dev.size() - 1, static_cast<std::size_t>(std::ceil(q * static_cast<double>(dev.size()))) - 1)];
    };
    const double mean = static_cast<double>(starts.back() - starts.front()) / static_cast<double>(starts.size() - 1) / 1e6;
    // The loop has already moved deadline one interval past the last wake-up's own, so that step
    // is taken back.
    const double drift = static_cast<double>(starts.back() - (deadline - interval)) / 1e6;
    std::printf("baseline: periods=%zu mean_ms=%.4f drift_ms=%.3f p50_us=%.0f p99_us=%.0f p999_us=%.0f max_us=%.0f "
                "realtime_priority=%s\n",
                starts.size(), mean, drift, pct(0.5), pct(0.99), pct(0.999), dev.empty() ? 0.0 : dev.back(),
                rt ? "yes" : "no");
    return 0;
}
