#pragma once
// The real corvelan-sim binary, run through the shell for the tests of its
// command-line contract, and the text helpers those tests share.
#include <string>
#include <string_view>
#include <vector>

namespace corvelan::sim::test {

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs CORVELAN_SIM_PATH with args (shell words), stdout through a pipe and
// stderr into a file. env is put before the command (e.g. "LC_ALL=C ").
RunResult RunSim(const std::string& args, const std::string& env = "");

// A refused run: exit code 2, nothing on stdout, and one line on stderr that
// starts with `start` and holds `mention`. A `start` ending in '\n' is the
// whole line.
void ExpectRefused(const RunResult& r, std::string_view start, std::string_view mention = {});

std::string ReadFile(const std::string& path);
std::vector<std::string> Lines(const std::string& text);
// CSV fields; a trailing comma gives a last empty field.
std::vector<std::string> Split(const std::string& line);

}  // namespace corvelan::sim::test
