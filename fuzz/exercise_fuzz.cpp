// libFuzzer target: the exercise reader on any bytes. It must answer with an
// exercise or a message, never crash, hang or read out of bounds (the fuzz
// preset builds it with AddressSanitizer and UBSan).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exercise/exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    corvelan::exercise::Exercise ex;
    std::string error;
    if (!corvelan::exercise::ParseExercise(text, "fuzz.toml", ex, error) && error.empty()) __builtin_trap();
    return 0;
}
