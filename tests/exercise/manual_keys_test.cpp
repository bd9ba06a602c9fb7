// The manual's table of exercise keys against the reader's own list: every
// key the reader takes is documented, and the table names no key it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "exercise/exercise.h"

namespace corvelan::exercise {
namespace {

// The first column's key of each row of the table under "## Claves del
// archivo": "| `planta.k` | …".
std::set<std::string> ManualKeys() {
    std::ifstream in(std::string(CORVELAN_MANUAL) + "/ejercicios.md");
    EXPECT_TRUE(in.good());
    std::set<std::string> keys;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.starts_with("## ")) inSection = line == "## Claves del archivo";
        if (!inSection || !line.starts_with("| `")) continue;
        const std::size_t end = line.find('`', 3);
        if (end != std::string::npos) keys.insert(line.substr(3, end - 3));
    }
    return keys;
}

TEST(ManualKeys, TheTableIsTheReadersList) {
    const std::set<std::string> manual = ManualKeys();
    ASSERT_FALSE(manual.empty());
    std::set<std::string> reader;
    for (const std::string& key : ExerciseKeyNames()) {
        reader.insert(key);
        EXPECT_TRUE(manual.contains(key)) << key << " is accepted by the reader but not in the manual's table";
    }
    for (const std::string& key : manual) {
        EXPECT_TRUE(reader.contains(key)) << key << " is in the manual's table but the reader refuses it";
    }
}

}  // namespace
}  // namespace corvelan::exercise
