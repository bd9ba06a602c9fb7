// libFuzzer target: the class file's reader (corvelan-sim --grade) on any
// bytes. Every row it keeps names a student the exercise's check accepts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exercise/exercise.h"
#include "sim_grade.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<corvelan::sim::ClassRow> rows;
    std::vector<std::string> faults;
    std::string error;
    if (!corvelan::sim::ParseClassFile(text, "fuzz.csv", rows, faults, error)) return 0;
    for (const corvelan::sim::ClassRow& row : rows) {
        if (corvelan::exercise::StudentFault(row.student)) __builtin_trap();
    }
    return 0;
}
