// libFuzzer target: the class file's reader (corvelan-sim --grade) and the
// roster's (--roster) on any bytes. Every row or listed student they keep
// names a student the exercise's check accepts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exercise/classfile.h"
#include "exercise/exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvelan::exercise;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ClassRow> rows;
    std::vector<std::string> faults, refused;
    std::string error;
    if (ParseClassFile(text, "fuzz.csv", rows, faults, error, &refused)) {
        for (const ClassRow& row : rows) {
            if (StudentFault(row.student)) __builtin_trap();
        }
        (void)LookAlikeWarnings(rows, "fuzz.csv");
    }
    std::vector<RosterEntry> roster;
    if (ParseRoster(text, "fuzz.txt", roster, error)) {
        for (const RosterEntry& e : roster) {
            if (StudentFault(e.student)) __builtin_trap();
        }
        if (!rows.empty() && !roster.empty()) (void)ClosestListed(roster, rows.front().student);
    }
    return 0;
}
