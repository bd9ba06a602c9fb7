// corvelan-sim in English: --lang, or an English LANGUAGE / LC_MESSAGES,
// turns its messages, help and --table to English; the CSV stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "sim_run.h"

namespace corvelan::sim::test {
namespace {

const std::string kExample = std::string(CORVELAN_EXAMPLES) + "/primer_orden.toml";

// The help is written in English: --lang en leaves it as it is, and --lang
// is no option of its own for the line's rules (help wins over a bad value).
TEST(SimLanguage, HelpInEnglish) {
    const RunResult plain = RunSim("--help");
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out.rfind("usage: corvelan-sim", 0), 0u);
    for (const char* args : {"--lang en --help", "--help --lang en", "--lang xx --help", "--lang es -h"}) {
        const RunResult r = RunSim(args);
        EXPECT_EQ(r.exitCode, 0) << args;
        EXPECT_EQ(r.out, plain.out) << args;
        EXPECT_TRUE(r.err.empty()) << args;
    }
}

TEST(SimLanguage, ErrorLinesFollowLangThenTheEnvironment) {
    struct Case {
        std::string env, args, line;
    };
    const Case cases[] = {
        {"", "--lang en --seconds x", "corvelan-sim: --seconds 'x': is not a number\n"},
        {"", "--seconds x", "corvelan-sim: --seconds 'x': no es un número\n"},
        {"LANGUAGE=en_GB:en ", "--seconds x", "corvelan-sim: --seconds 'x': is not a number\n"},
        {"LANGUAGE= LC_MESSAGES=en_US.UTF-8 ", "--kp 1 --kp 2",
         "corvelan-sim: option '--kp': given twice (only --step, --mode and --load may be repeated)\n"},
        {"LANGUAGE=en ", "--lang es --seconds x", "corvelan-sim: --seconds 'x': no es un número\n"},
        {"LANGUAGE=fr ", "--seconds x", "corvelan-sim: --seconds 'x': no es un número\n"},
        {"LANGUAGE=fr LC_MESSAGES=en_US.UTF-8 ", "--seconds x", "corvelan-sim: --seconds 'x': no es un número\n"},
        // The option's own value refused: in the environment's language.
        {"LANGUAGE=en ", "--lang de", "corvelan-sim: --lang 'de': must be es or en\n"},
        {"", "--lang en --stages 9", "corvelan-sim: --stages '9': out of range (1 to 4)\n"},
        {"", "--seconds 2 --lang", "corvelan-sim: --lang '': falta el valor\n"},
        {"", "--lang en --lang es --seconds x", "corvelan-sim: --seconds 'x': no es un número\n"},
        {"", "--lang en --exercise /no/such.toml --seconds 3",
         "corvelan-sim: --seconds: not with --exercise (the exercise sets the plant, the run’s length, its steps "
         "and its modes)\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunSim(c.args, c.env);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_EQ(r.err, c.line) << c.env << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
    // A fault found past the line's reading: the file's hidden plant.
    const std::string hidden = std::string(CORVELAN_EXAMPLES) + "/planta_oculta.toml";
    const RunResult r = RunSim("--lang en --exercise " + hidden);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "corvelan-sim: --exercise: " + hidden +
                         " has a hidden plant (planta.oculta = true): give --student ID, or --grade FILE for the "
                         "class\n");
}

TEST(SimLanguage, TableInEnglishCsvUnchanged) {
    const RunResult en = RunSim("--lang en --exercise " + kExample + " --table");
    ASSERT_LE(en.exitCode, 1) << en.err;
    EXPECT_EQ(en.out.rfind("goal", 0), 0u) << en.out;
    EXPECT_NE(en.out.find("segment"), std::string::npos);
    EXPECT_NE(en.out.find("step 1"), std::string::npos);
    EXPECT_NE(en.out.find(" goals ("), std::string::npos);
    EXPECT_EQ(en.out.find("objetivo"), std::string::npos);
    const RunResult es = RunSim("--exercise " + kExample + " --table");
    EXPECT_EQ(es.out.rfind("objetivo", 0), 0u) << es.out;
    // The CSV is for programs: the same bytes in either language.
    EXPECT_EQ(RunSim("--lang en --exercise " + kExample).out, RunSim("--exercise " + kExample).out);
}

}  // namespace
}  // namespace corvelan::sim::test
