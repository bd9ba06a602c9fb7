// What the manual and the README copy from the program must be what the
// program does: the simulator's help block, the README's pasted
// [controlador] block with every key at its default, its key table and its
// list of options.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "exercise/exercise.h"
#include "sim_options.h"
#include "sim_run.h"

namespace corvelan::sim {
using test::RunResult;
using test::RunSim;
namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first fenced block of kind `fence` ("```text") after the line that
// contains `after`; "" when there is none.
std::string BlockAfter(const std::string& text, const std::string& after, const std::string& fence) {
    const std::size_t at = text.find(after);
    if (at == std::string::npos) return "";
    const std::size_t open = text.find(fence + "\n", at);
    if (open == std::string::npos) return "";
    const std::size_t from = open + fence.size() + 1;
    const std::size_t close = text.find("```", from);
    return close == std::string::npos ? "" : text.substr(from, close - from);
}

TEST(ManualCopies, TheHelpBlockIsWhatHelpPrints) {
    const RunResult help = RunSim("--help");
    ASSERT_EQ(help.exitCode, 0);
    const std::string manual = ReadWhole(std::string(CORVELAN_MANUAL) + "/simulador.md");
    EXPECT_EQ(BlockAfter(manual, "`corvelan-sim --help` imprime", "```text"), help.out)
        << "docs/manual/simulador.md's help block no longer matches corvelan-sim --help";
}

TEST(ManualCopies, TheReadmesControllerDefaultsAreRead) {
    const std::string readme = ReadWhole(std::string(CORVELAN_MANUAL) + "/../../README.md");
    const std::string block = BlockAfter(readme, "Every key, with its default", "```toml");
    ASSERT_NE(block.find("[controlador]"), std::string::npos);
    // An example without a [controlador] of its own, with the block pasted at its end.
    const std::string base = ReadWhole(std::string(CORVELAN_EXAMPLES) + "/primer_orden.toml");
    ASSERT_EQ(base.find("[controlador]"), std::string::npos);
    const std::string file = base + "\n" + block;
    exercise::Exercise ex;
    std::string error;
    EXPECT_TRUE(exercise::ParseExercise(file, "README.md", ex, error)) << error;
}

// The README's table of exercise keys is the reader's list, one key a row.
TEST(ManualCopies, TheReadmesKeyTableIsTheReadersList) {
    const std::string readme = ReadWhole(std::string(CORVELAN_MANUAL) + "/../../README.md");
    const std::size_t start = readme.find("| key | required (default) | value |");
    ASSERT_NE(start, std::string::npos);
    std::set<std::string> table;
    std::istringstream in(readme.substr(start));
    std::string line;
    while (std::getline(in, line) && line.starts_with("|")) {
        if (!line.starts_with("| `")) continue;
        table.insert(line.substr(3, line.find('`', 3) - 3));
    }
    std::set<std::string> reader;
    for (const std::string& key : exercise::ExerciseKeyNames()) {
        reader.insert(key);
        EXPECT_TRUE(table.contains(key)) << key << " is accepted by the reader but not in the README's table";
    }
    for (const std::string& key : table) {
        EXPECT_TRUE(reader.contains(key)) << key << " is in the README's table but the reader refuses it";
    }
}

// The README's section on the simulator names every option the line takes.
TEST(ManualCopies, TheReadmeNamesEveryOption) {
    const std::string readme = ReadWhole(std::string(CORVELAN_MANUAL) + "/../../README.md");
    const std::size_t from = readme.find("## The headless simulator");
    const std::size_t to = readme.find("\n## ", from + 1);
    ASSERT_NE(from, std::string::npos);
    const std::string section = readme.substr(from, to - from);
    for (const std::string& name : SimOptionNames()) {
        EXPECT_NE(section.find("`" + name), std::string::npos) << name << " is not in the README's simulator section";
    }
}

}  // namespace
}  // namespace corvelan::sim
