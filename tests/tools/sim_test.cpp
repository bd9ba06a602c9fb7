#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim_options.h"
#include "simulator.h"

namespace corvelan::sim {
namespace {

struct RunResult {
    int exitCode = -1;
    std::string out;
};

// Runs the real binary; stderr is dropped, or with stderrOnly read in place
// of stdout.
RunResult RunSim(const std::string& args, bool stderrOnly = false) {
    RunResult r;
    const std::string cmd =
        std::string(CORVELAN_SIM_PATH) + " " + args + (stderrOnly ? " 2>&1 >/dev/null" : " 2>/dev/null");
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(SimOptions, ParsesEveryOption) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions({"--seconds", "2.5", "--kp", "3", "--ti", "0400", "--td", "0", "--ki", "1.5",
                                 "--kd", "0.25", "--plant-k", "0.065", "--noise", "10", "--seed",
                                 "18446744073709551615", "--no-limit", "--manual", "--step", "1=20",
                                 "--step", "0.5=100", "--mode", "2=auto", "--every", "7", "--realtime",
                                 "--dead-time", "5000"},
                                o, error))
        << error;
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.kp, 3);
    EXPECT_EQ(o.tiMs, 400u);
    EXPECT_EQ(o.tdMs, 0u);
    EXPECT_EQ(*o.ki, 1.5);
    EXPECT_EQ(*o.kd, 0.25);
    EXPECT_EQ(o.plantK, 0.065);
    EXPECT_EQ(o.noise, 10);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    EXPECT_TRUE(o.noLimit && o.manual && o.realtime);
    ASSERT_EQ(o.events.size(), 3u);
    EXPECT_EQ(o.events[1].value, 100);
    EXPECT_EQ(o.events[2].kind, SimEvent::Kind::Mode);
    EXPECT_TRUE(o.events[2].autoMode);
    EXPECT_EQ(o.every, 7u);
    EXPECT_EQ(o.deadTimeMs, 5000u);
    EXPECT_FALSE(o.relay);

    ASSERT_TRUE(ParseSimOptions({"--relay-h", "0", "--relay", "--relay-d", "100"}, o, error)) << error;
    EXPECT_TRUE(o.relay);
    EXPECT_EQ(o.relayD, 100);
    EXPECT_EQ(o.relayH, 0);
    EXPECT_EQ(o.deadTimeMs, 0u);
}

TEST(SimOptions, RejectsBadInputNamingOptionAndValue) {
    struct Case {
        std::vector<std::string> args;
        const char* mention;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--kp"}, "--kp"},
        {{"--kp", "1,5"}, "1,5"},
        {{"--kp", "nan"}, "nan"},
        {{"--kp", "inf"}, "inf"},
        {{"--kp", "1e999"}, "1e999"},
        {{"--seconds", "0"}, "--seconds"},
        {{"--seconds", "-1"}, "--seconds"},
        {{"--ti", "-5"}, "-5"},
        {{"--ti", "99999999999"}, "99999999999"},
        {{"--td", "1.5"}, "1.5"},
        {{"--plant-k", "0.066"}, "0.066"},
        {{"--plant-k", "0"}, "--plant-k"},
        {{"--noise", "10.5"}, "10.5"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--step", "5"}, "--step"},
        {{"--step", "1=101"}, "1=101"},
        {{"--step", "x=1"}, "x=1"},
        {{"--step", "-1=5"}, "-1=5"},
        {{"--mode", "1=semi"}, "1=semi"},
        {{"--every", "0"}, "--every"},
        {{"--ki", "1"}, "--kd"},
        {{"--kd", "1"}, "--ki"},
        {{"--dead-time", "5001"}, "5001"},
        {{"--dead-time", "-1"}, "-1"},
        {{"--dead-time", "1.5"}, "1.5"},
        {{"--dead-time"}, "--dead-time"},
        {{"--relay", "--relay-d", "0"}, "--relay-d"},
        {{"--relay", "--relay-d", "100.5"}, "100.5"},
        {{"--relay", "--relay-h", "-0.5"}, "-0.5"},
        {{"--relay", "--relay-h", "100"}, "--relay-h"},
        {{"--relay", "--relay-h", "x"}, "x"},
        {{"--relay-d", "5"}, "without --relay"},
        {{"--relay", "--realtime"}, "--realtime"},
    };
    for (const Case& c : cases) {
        SimOptions o;
        std::string error;
        EXPECT_FALSE(ParseSimOptions(c.args, o, error)) << c.args[0];
        EXPECT_NE(error.find(c.mention), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

TEST(SimBinary, BadInputExitsTwoWithNothingOnStdout) {
    for (const char* args : {"--kp abc", "--step 3", "--ki 2", "--frobnicate", "--dead-time 6000", "--relay-h 1"}) {
        const RunResult r = RunSim(args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_TRUE(r.out.empty()) << args;
    }
}

// Reference runs, reviewed once by hand against the worked examples (the
// first row of the default run: sp 5, P 40, I 1, D limited to 100, output 100).
TEST(SimBinary, MatchesReferenceRuns) {
    struct Case {
        const char* args;
        const char* file;
    };
    const Case cases[] = {
        {"--seconds 10 --every 50", "sim_default.csv"},
        {"--seconds 8 --step 2.5=20 --mode 4=manual --mode 6=auto --every 40", "sim_steps_modes.csv"},
        {"--seconds 3 --noise 10 --seed 42 --plant-k 0.02 --no-limit --kp 2 --ki 1.5 --kd 0.1 --every 30",
         "sim_noise_seed.csv"},
    };
    for (const Case& c : cases) {
        const std::string expected = ReadFile(std::string(CORVELAN_TEST_DATA) + "/" + c.file);
        // No dead time is the loop as it always was, bit for bit.
        for (const std::string& args : {std::string(c.args), std::string(c.args) + " --dead-time 0"}) {
            const RunResult r = RunSim(args);
            ASSERT_EQ(r.exitCode, 0) << args;
            EXPECT_EQ(r.out, expected) << args;
        }
    }
}

TEST(SimBinary, DeadTimeDelaysThePlantsInput) {
    // In manual mode the output is the set point; with --no-limit it steps at
    // once, and the plant's level starts to move a dead time later.
    const RunResult r = RunSim("--seconds 0.4 --manual --no-limit --dead-time 200");
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    int firstRise = 0;
    for (int tick = 1; std::getline(lines, line); ++tick) {
        const std::size_t pv = line.find(',', line.find(',', line.find(',') + 1) + 1) + 1;
        if (firstRise == 0 && line.compare(pv, 2, "0,") != 0) firstRise = tick;
    }
    // Output 50 from tick 1; handed to the plant at tick 21; seen in pv at tick 22.
    EXPECT_EQ(firstRise, 22);
}

TEST(SimBinary, RelayPrintsOneRowOfEstimates) {
    const RunResult r = RunSim("--relay --dead-time 200");
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.out);
    std::string header, row, extra;
    std::getline(lines, header);
    std::getline(lines, row);
    EXPECT_EQ(header, "ku,pu_ms,ku_df,cycles,amplitude");
    EXPECT_FALSE(std::getline(lines, extra)) << "one row";
    double ku, pu, kuDf, a;
    int cycles;
    ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf,%d,%lf", &ku, &pu, &kuDf, &cycles, &a), 5) << row;
    // The loop's ultimate point with 200 ms of dead time (see the relay tests).
    EXPECT_NEAR(ku, 8.27, 0.01);
    EXPECT_NEAR(pu, 761.3, 0.5);
    EXPECT_NEAR(kuDf, 4 * 20 / (3.141592653589793 * std::sqrt(a * a - 0.25)), 1e-9) << "d 20, h 0.5";
    EXPECT_GE(cycles, 3);

    // A larger swing, a wider band, a set point of 60: the same loop.
    const RunResult other = RunSim("--relay --relay-d 10 --relay-h 1 --step 0=60 --dead-time 200");
    ASSERT_EQ(other.exitCode, 0);
    ASSERT_EQ(std::sscanf(other.out.c_str() + other.out.find('\n') + 1, "%lf,%lf", &ku, &pu), 2);
    EXPECT_NEAR(ku, 8.27, 0.01);
    EXPECT_NEAR(pu, 761.3, 0.5);
}

TEST(SimBinary, RelayThatGivesUpExitsOneWithOneLine) {
    EXPECT_EQ(RunSim("--relay --relay-h 40").exitCode, 1);
    EXPECT_TRUE(RunSim("--relay --relay-h 40").out.empty());
    const RunResult err = RunSim("--relay --relay-h 40", true);
    EXPECT_EQ(err.out, "corvelan-sim: --relay: El relé no completó tres ciclos en 60 s: aumente d o reduzca h.\n");
}

TEST(SimBinary, RowsFollowTheTickAndStepRules) {
    const RunResult r = RunSim("--seconds 0.05 --step 0.02=40");
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "tick,t_ms,sp,pv,out,p,i,d,trend,period_ms");
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 5u) << "ticks = round(S x LoopFreq)";
    // The step at 0.02 s applies before tick round(0.02 x 100) + 1 = 3.
    EXPECT_EQ(rows[1].substr(0, 9), "2,20,0,0,");
    EXPECT_EQ(rows[2].substr(0, 7), "3,30,4,") << "the limiter closes a tenth of the gap to 40";
}

TEST(Simulator, DeterministicRunIsRepeatable) {
    SimOptions o;
    o.seconds = 2;
    o.noise = 5;
    o.seed = 9;
    std::string a, b;
    {
        Simulator s(o);
        s.RunDeterministic([&](const SimRow& row) { AppendCsvRow(a, row, 10); });
    }
    {
        Simulator s(o);
        s.RunDeterministic([&](const SimRow& row) { AppendCsvRow(b, row, 10); });
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 200);
}

}  // namespace
}  // namespace corvelan::sim
