// Student identifiers from the command line and from a class file: what the
// exercise's check refuses never reaches stdout, and a name typed with its
// accent apart is refused rather than made a second student.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "sim_run.h"
#include "support/portable.h"

namespace corvelan::sim {
using test::Lines;
using test::RunResult;
using test::RunSim;
namespace {

const std::string kHidden = std::string(CORVELAN_EXAMPLES) + "/planta_oculta.toml";

// The identifier's bytes as a shell word (octal escapes through printf).
std::string Word(const std::string& bytes) {
    std::string escaped;
    for (unsigned char c : bytes) {
        const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                               static_cast<char>('0' + (c & 7)), 0};
        escaped += digits;
    }
    return "\"$(printf '" + escaped + "')\"";
}

TEST(SimStudent, IdentifiersTheCheckRefusesAreNeverPrinted) {
    const struct {
        std::string id;
        const char* quoted;  // as the message quotes it
        const char* why;
    } cases[] = {
        {"a\xC0\xAF", "a??", "no es texto UTF-8"},
        {"a\xE0\x80\xAF", "a???", "no es texto UTF-8"},
        {"a\xED\xA0\x80", "a???", "no es texto UTF-8"},
        {"a\xF4\x90\x80\x80", "a????", "no es texto UTF-8"},
        {"a\xC2\x9B" "2J", "a?2J", "tiene caracteres de control"},
        {"ajose\xCC\x81", "ajose\xCC\x81", "lleva un acento escrito aparte de su letra (U+0301)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A Windows command line is UTF-16: bytes that are no UTF-8 cannot
        // reach the program as they are.
        if (corvelan::test::kWindows && std::string_view(c.why) == "no es texto UTF-8") continue;
        for (const char* mode : {" --reveal", " --table", ""}) {
            const RunResult r = RunSim("--exercise " + kHidden + " --student " + Word(c.id) + mode);
            test::ExpectRefused(r, "corvelan-sim: --student 'a", c.why);
            // Quoted as '?' where a byte is no character or a control.
            EXPECT_NE(r.err.find("'" + std::string(c.quoted) + "'"), std::string::npos) << r.err;
        }
    }
    const RunResult composed = RunSim("--exercise " + kHidden + " --student " + Word("jos\xC3\xA9") + " --reveal");
    ASSERT_EQ(composed.exitCode, 0) << composed.err;
    EXPECT_TRUE(Lines(composed.out).at(1).starts_with("jos\xC3\xA9,")) << composed.out;
}

// In a class file the same identifiers are rows told and skipped, and the
// decomposed one does not become a second student beside the composed one.
TEST(SimStudent, AClassRowWithABadIdentifierIsSkipped) {
    const std::string dir = corvelan::test::MakeTempDir("corvelan-student");
    ASSERT_FALSE(dir.empty());
    const std::string cls = dir + "/clase.csv";
    std::ofstream(cls, std::ios::binary) << "alumno,kp,ti_ms,td_ms\n"
                                            "jos\xC3\xA9,1,1000,0\n"
                                            "jose\xCC\x81,1,1000,0\n"
                                            "b\xED\xA0\x80,1,1000,0\n"
                                            "c\xC2\x85,1,1000,0\n";
    const RunResult r = RunSim("--exercise " + kHidden + " --grade " + cls);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> err = Lines(r.err);
    ASSERT_EQ(err.size(), 3u) << r.err;
    EXPECT_NE(err[0].find(":3: "), std::string::npos) << err[0];
    EXPECT_NE(err[0].find("U+0301"), std::string::npos) << err[0];
    EXPECT_NE(err[1].find(":4: "), std::string::npos) << err[1];
    EXPECT_NE(err[2].find(":5: "), std::string::npos) << err[2];
    for (const std::string& line : Lines(r.out)) {
        EXPECT_TRUE(line.empty() || line.starts_with("alumno,") || line.starts_with("jos\xC3\xA9,")) << line;
    }
}

// A class path that is no regular file is named as the class list it should
// be, not as an exercise; a pipe is never waited on.
TEST(SimStudent, AClassPathThatIsNoFileIsNamedAsAClassList) {
    const std::string dir = corvelan::test::MakeTempDir("corvelan-student");
    ASSERT_FALSE(dir.empty());
#ifdef _WIN32
    // No FIFO on Windows: the device names are what would block, or read as
    // an empty file.
    const std::string notAFile = ": es un nombre que Windows reserva para un dispositivo (CON, PRN, AUX, NUL, "
                                 "COM1…COM9, LPT1…LPT9) y no se puede leer como lista de la clase\n";
    const std::string fifo = dir + "/con.csv";
    const std::string null = "NUL";
#else
    const std::string fifo = dir + "/clase.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string notAFile =
        ": no es un archivo normal (una tubería, un dispositivo o un socket no se pueden leer como lista de la clase)\n";
    const std::string null = "/dev/null";
#endif
    test::ExpectRefused(RunSim("--exercise " + kHidden + " --grade " + fifo), fifo + notAFile);
    test::ExpectRefused(RunSim("--exercise " + kHidden + " --grade " + null), null + notAFile);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvelan::sim
