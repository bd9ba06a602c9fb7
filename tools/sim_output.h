#pragma once
// corvelan-sim's standard output, written through one checked path: a row
// that cannot be written (a full disk, a closed or broken output) is never
// lost without a word. Also the program's exit statuses, listed in --help.
#include <string_view>

namespace corvelan::sim {

inline constexpr int kExitOk = 0;
// The run's own failure: a goal failed, the relay gave up, an identification
// failed, a class row was skipped, a realtime row was lost.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadInput = 2;
// The output could not be written (or flushed, or closed).
inline constexpr int kExitNoOutput = 3;

// Writes text to stdout; false, and remembered, when it could not.
bool WriteOut(std::string_view text) noexcept;

// Flushes stdout so far; false, and remembered, when it could not.
bool FlushOut() noexcept;

// The last step of the program: flushes and closes stdout. When a write
// failed on the way, says so on stderr in one line and returns
// kExitNoOutput; else status.
int FinishOutput(int status) noexcept;

}  // namespace corvelan::sim
