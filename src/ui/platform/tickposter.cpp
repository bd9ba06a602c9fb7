/*
 * Carries trend codes between two threads without a lock. The posting side fills a slot and then
 * publishes it through head_; the draining side copies slots out and then frees them through
 * tail_, so each index has a single writer. The descriptor only says that something is due, while
 * the codes wait in the ring. A reader should acknowledge first and drain afterwards: a wake-up
 * that arrives in between then leaves the descriptor readable.
 */
#include "tickposter.h"

#include <chrono>

#if CORVELAN_TICK_FD
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/eventfd.h>
#endif
#endif

namespace corvelan::ui {

LoopTickPoster::LoopTickPoster() {
#if CORVELAN_TICK_FD
#if defined(__linux__)
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    fds_[0] = fds_[1] = fd;
#else
    if (::pipe(fds_) == 0) {
        for (int fd : fds_) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    } else {
        fds_[0] = fds_[1] = -1;
    }
#endif
#endif
}

LoopTickPoster::~LoopTickPoster() {
#if CORVELAN_TICK_FD
    if (fds_[0] >= 0) ::close(fds_[0]);
    // On Linux both entries hold one descriptor. Closing it twice could close another file that
    // had been given the same number.
    if (fds_[1] >= 0 && fds_[1] != fds_[0]) ::close(fds_[1]);
#endif
}

std::int64_t LoopTickPoster::SteadyNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LoopTickPoster::Wake() noexcept {
    // Stamped before the write, so that a window thread woken at once already finds the time of
    // this wake-up.
    lastWakeNs_.store(SteadyNs(), std::memory_order_release);
    wakeups_.fetch_add(1, std::memory_order_relaxed);
#if CORVELAN_TICK_FD
    if (fds_[1] < 0) return;
#if defined(__linux__)
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fds_[1], &one, sizeof one);
#else
    // A full pipe already holds a wake-up; the byte can go.
    const char one = 1;
    [[maybe_unused]] const auto written = ::write(fds_[1], &one, 1);
#endif
#endif
}

void LoopTickPoster::PostLoopTick(int trend) noexcept {
    posted_.fetch_add(1, std::memory_order_relaxed);
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    // Unsigned subtraction stays right when the indices wrap: head 2 and tail 4294967294 give 4
    // queued codes.
    const std::uint32_t queued = head - tail_.load(std::memory_order_acquire);
    if (queued >= kRingSize) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Shifted by one so that -1 fits an unsigned byte: -1, 0 and 1 are stored as 0, 1 and 2, and
    // Drain takes the one off again.
    ring_[head % kRingSize] = static_cast<std::uint8_t>(trend + 1);
    head_.store(head + 1, std::memory_order_release);

    bool due = false;
    if (++group_ == kGroup) {
        group_ = 0;
        due = true;
    }
    // A window that missed its wake-ups (or a phase that slipped) is still
    // woken once the queue grows.
    if (queued + 1 == kHighWater) due = true;
    if (due) Wake();
}

void LoopTickPoster::AcknowledgeWake() noexcept {
#if CORVELAN_TICK_FD
    if (fds_[0] < 0) return;
#if defined(__linux__)
    std::uint64_t count = 0;
    [[maybe_unused]] const auto got = ::read(fds_[0], &count, sizeof count);
#else
    char buf[64];
    while (::read(fds_[0], buf, sizeof buf) > 0) {
    }
#endif
#endif
}

int LoopTickPoster::Drain(int* trends, int max) noexcept {
    if (max <= 0) return 0;
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    const std::uint32_t available = head_.load(std::memory_order_acquire) - tail;
    const std::uint32_t n = available < static_cast<std::uint32_t>(max) ? available : static_cast<std::uint32_t>(max);
    for (std::uint32_t i = 0; i < n; ++i) trends[i] = static_cast<int>(ring_[(tail + i) % kRingSize]) - 1;
    // Released only after the copy, so the timer thread cannot reuse a slot that is still being
    // read.
    tail_.store(tail + n, std::memory_order_release);
    return static_cast<int>(n);
}

}  // namespace corvelan::ui
