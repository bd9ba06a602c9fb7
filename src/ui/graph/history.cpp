/*
 * Writes samples into storage sized at construction: the history overwrites its oldest once full,
 * the run recording refuses more.
 */
#include "history.h"

#include <algorithm>

namespace corvelan::ui {

HistoryList::HistoryList(int capacity) : buf_(static_cast<std::size_t>(std::max(capacity, 1)), 0) {}

void HistoryList::Insert0(std::int32_t v) noexcept {
    // With capacity 4 and head 0 the sample goes into slot 3, the next into slot 2.
    head_ = head_ == 0 ? Capacity() - 1 : head_ - 1;
    buf_[static_cast<std::size_t>(head_)] = v;
    if (count_ < Capacity()) ++count_;
}

RunRecording::RunRecording(int capacity)
    : sp_(static_cast<std::size_t>(std::max(capacity, 1)), 0),
      in_(sp_.size(), 0),
      ou_(sp_.size(), 0) {}

int RunRecording::Append(std::int32_t sp, std::int32_t in, std::int32_t ou) noexcept {
    if (Full()) return -1;
    const auto k = static_cast<std::size_t>(count_);
    sp_[k] = sp;
    in_[k] = in;
    ou_[k] = ou;
    return count_++;
}

}  // namespace corvelan::ui
