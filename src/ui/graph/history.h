#pragma once
// The graph's sample stores: the scrolling history and the recording of a
// whole run. Window thread only.
#include <cstdint>
#include <span>
#include <vector>

namespace corvelan::ui {

// A fixed-capacity history, newest first. Index 0 is the newest sample; an
// insert beyond the capacity drops the oldest. Storage is allocated once.
class HistoryList {
public:
    explicit HistoryList(int capacity);
    int Count() const noexcept { return count_; }
    bool Empty() const noexcept { return count_ == 0; }
    int Capacity() const noexcept { return static_cast<int>(buf_.size()); }
    // i in 0 .. Count() - 1.
    std::int32_t operator[](int i) const noexcept {
        int k = head_ + i;
        if (k >= Capacity()) k -= Capacity();
        return buf_[static_cast<std::size_t>(k)];
    }
    void Insert0(std::int32_t v) noexcept;
    void Clear() noexcept { count_ = 0; }

private:
    std::vector<std::int32_t> buf_;
    int head_ = 0;
    int count_ = 0;
};

// The display samples of one run, oldest first: sample i was taken i display
// updates after "Activar". Tenths of a percent, like the history. Storage for
// Capacity samples is allocated once; a longer run keeps its first hour.
class RunRecording {
public:
    static constexpr int HourAt25PerSecond = 90000;
    explicit RunRecording(int capacity = HourAt25PerSecond);
    int Count() const noexcept { return count_; }
    bool Empty() const noexcept { return count_ == 0; }
    bool Full() const noexcept { return count_ == Capacity(); }
    int Capacity() const noexcept { return static_cast<int>(sp_.size()); }
    std::span<const std::int32_t> SetPoint() const noexcept { return {sp_.data(), static_cast<std::size_t>(count_)}; }
    std::span<const std::int32_t> Input() const noexcept { return {in_.data(), static_cast<std::size_t>(count_)}; }
    std::span<const std::int32_t> Output() const noexcept { return {ou_.data(), static_cast<std::size_t>(count_)}; }
    // Returns the new sample's index in the run, -1 when full.
    int Append(std::int32_t sp, std::int32_t in, std::int32_t ou) noexcept;
    void Clear() noexcept { count_ = 0; }

private:
    std::vector<std::int32_t> sp_, in_, ou_;
    int count_ = 0;
};

}  // namespace corvelan::ui
