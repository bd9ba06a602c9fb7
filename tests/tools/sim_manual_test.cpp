// What the manual and the README copy from the program must be what the
// program does: the simulator's help block, and the README's pasted
// [controlador] block with every key at its default.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "exercise/exercise.h"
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

}  // namespace
}  // namespace corvelan::sim
