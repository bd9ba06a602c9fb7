#pragma once
// An exercise's fixed tuning keys against a tool that writes a whole tuning
// into the station's boxes (a rule's "Usar"): the tool may go ahead unless it
// would change a fixed key. A P or PI rule writes 0 into TD, and a P rule
// into TI, so a key fixed at 0 leaves those rules free.
#include <cstdint>
#include <optional>
#include <string>

namespace corvelan::exercise {

// The tuning boxes' texts as they stand (Kp, TI, TD, Ki, Kd), and "Auto".
struct TuningBoxTexts {
    std::string kp, tiMs, tdMs, ki, kd;
    bool autoGains = true;
};

// The keys among fixed (bit 1 << TuningKey) whose box would hold another
// value once the tuning kp, tiMs, tdMs is written as the station writes it:
// Kp through its five-decimal text in the operator's separator, a term the
// rule lacks as 0, "Auto" checked and Ki, Kd derived and shown with five
// decimals. Values are compared as the boxes read them. A fixed box that does
// not read counts as changed, and so does a fixed Ki or Kd while "Auto" is
// unchecked: from then on it would follow TI or TD.
unsigned FixedKeysChanged(unsigned fixed, const TuningBoxTexts& now, double kp, std::optional<std::uint32_t> tiMs,
                          std::optional<std::uint32_t> tdMs);

}  // namespace corvelan::exercise
