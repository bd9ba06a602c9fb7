// corvelan-sim --device on the emulated board: a PI step run against the
// simulator's own run of the same RC (K = 1 - e^(-dT/RC)), the step
// identification's time constant, and a board that dies mid-run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/emulated_board.h"

namespace corvelan::testing {
namespace {

#define SKIP_WITHOUT_EMULATOR() \
    if (!BoardEmulatorAvailable()) GTEST_SKIP() << "simavr or the AVR tool chain is missing"

// The board's RC: 10 kOhm, 100 uF, sampled every 10 ms.
const double kBoardK = 1.0 - std::exp(-0.01 / 1.0);

// The runs that compare figures hold the emulated board for the trainer's
// answer to each frame (at most 100 ms) and let it run as fast as that
// allows: the trainer's scheduling on a busy machine is no part of the
// board's physics, and the board is the clock all the same.
std::vector<std::string> Lockstep(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--speed", "0", "--wait-reply", "100"};
    if (const char* env = std::getenv("CORVELAN_BOARD_ARGS")) {  // e.g. "--speed 1" to run as a board does
        std::istringstream in(env);
        args.clear();
        for (std::string a; in >> a;) args.push_back(a);
    }
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs corvelan-sim; with killAfter, sends sig to victim that long after the start.
Ran RunSim(const std::vector<std::string>& args, pid_t victim = -1, std::chrono::milliseconds killAfter = {},
           int sig = SIGKILL) {
    std::vector<std::string> all = {CORVELAN_SIM_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    char errName[] = "/tmp/corvelan-board-errXXXXXX";
    const int errFd = mkstemp(errName);
    int out[2];
    Ran r;
    if (errFd < 0 || pipe(out) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::thread killer;
    if (victim > 0) {
        killer = std::thread([=] {
            std::this_thread::sleep_for(killAfter);
            kill(victim, sig);
        });
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (killer.joinable()) killer.join();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    lseek(errFd, 0, SEEK_SET);
    while ((n = read(errFd, buf, sizeof buf)) > 0) r.err.append(buf, static_cast<std::size_t>(n));
    close(errFd);
    unlink(errName);
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) f.push_back(field);
    return f;
}

// An exercise file in a scratch file, removed with it.
class ExerciseFile {
public:
    explicit ExerciseFile(const std::string& text) {
        char name[] = "/tmp/corvelan-board-exXXXXXX.toml";
        const int fd = mkstemps(name, 5);
        if (fd < 0) return;
        path_ = name;
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) path_.clear();
        close(fd);
    }
    ~ExerciseFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A PI step with goals on its overshoot and settling; plant is the [planta]
// table's body.
std::string StepExercise(const std::string& plant) {
    return "titulo = \"En la placa\"\n[planta]\n" + plant +
           "[sintonia]\nkp = 1\nti_ms = 250\ntd_ms = 0\n[corrida]\nsegundos = 6\n[[escalon]]\nt_s = 0\nsp = 50\n"
           "[[objetivo]]\nescalon = 1\nsobrepaso_max = 50\nestablecimiento_max_ms = 5000\n";
}

// Without an emulator too: what cannot run on a board is refused before any
// port is opened, and a port that is none is told as such.
TEST(BoardSim, RefusesWhatTheBoardCannotDo) {
    const ExerciseFile real(StepExercise("real = true\n"));
    ASSERT_FALSE(real.Path().empty());
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{"--device", "/dev/corvelan-no-such-port"}, "corvelan-sim: --device: no se puede abrir el puerto /dev/corvelan-no-such-port: "},
        {{"--device", "/dev/null"}, "corvelan-sim: --device: el puerto /dev/null no es un puerto serie: "},
        {{"--device", "/dev/null", "--plant-k", "0.02"}, "corvelan-sim: --plant-k: not with --device (the plant is the board)"},
        {{"--device", "/dev/null", "--meas-noise", "1"}, "corvelan-sim: --meas-noise: not with --device"},
        {{"--device", "/dev/null", "--realtime"}, "corvelan-sim: --realtime: not with --device"},
        {{"--device", "/dev/null", "--stages", "3"}, "corvelan-sim: --stages: at most 2 with --device"},
        {{"--device", "/dev/null", "--margins"}, "corvelan-sim: --margins: not with --device"},
        {{"--device", "/dev/null", "--exercise", real.Path(), "--check"}, "corvelan-sim: --check: not with --device"},
        {{"--exercise", real.Path()},
         "corvelan-sim: --exercise: " + real.Path() + ": planta.real = true: el ejercicio se corre en la placa real; "
         "añada --device PUERTO"},
    };
    for (const Case& c : cases) {
        const Ran r = RunSim(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(BoardSim, PiStepWithinTwoPercentOfTheSimulatedRc) {
    SKIP_WITHOUT_EMULATOR();
    const std::vector<std::string> run = {"--seconds", "6", "--step", "0=50", "--kp", "1",
                                          "--ti", "250", "--td", "0", "--metrics"};
    EmulatedBoard emulated(Lockstep());
    std::vector<std::string> onBoard = {"--device", emulated.Path()};
    onBoard.insert(onBoard.end(), run.begin(), run.end());
    const Ran board = RunSim(onBoard);
    std::printf("%s", emulated.Stop().c_str());
    ASSERT_EQ(board.status, 0) << board.err;
    char k[32];
    std::snprintf(k, sizeof k, "%.17g", kBoardK);
    std::vector<std::string> simulated = {"--plant-k", k};
    simulated.insert(simulated.end(), run.begin(), run.end());
    const Ran sim = RunSim(simulated);
    ASSERT_EQ(sim.status, 0) << sim.err;

    const std::vector<std::string> header = Fields(Lines(sim.out).at(0));
    const std::vector<std::string> b = Fields(Lines(board.out).at(1));
    const std::vector<std::string> s = Fields(Lines(sim.out).at(1));
    ASSERT_EQ(b.size(), header.size());
    ASSERT_EQ(s.size(), header.size());
    const auto value = [&](const std::vector<std::string>& row, const char* name) {
        std::size_t i = 0;
        while (header[i] != name) ++i;
        return std::stod(row[i]);
    };
    // The step's own figures. ITAE, tv and max_du weigh the last ticks'
    // one-count flicker of the ADC and the output's answer to it, and are
    // only printed.
    for (const char* name : {"rise_ms", "overshoot_pct", "settling_ms", "iae", "ise", "peak_ms", "itae", "tv"}) {
        const double got = value(b, name), want = value(s, name);
        std::printf("%-14s board %-12.6g simulated %-12.6g %+.2f %%\n", name, got, want, (got / want - 1) * 100);
        if (std::string(name) == "peak_ms" || std::string(name) == "itae" || std::string(name) == "tv") continue;
        EXPECT_NEAR(got, want, 0.02 * std::fabs(want)) << name;
    }
    // The peak is flat at the top: any tick where the simulated pv is within
    // one ADC count (100/1023 %) of its peak is a peak the board may read.
    std::vector<std::string> rows(simulated.begin(), simulated.end() - 1);  // without --metrics
    const Ran trace = RunSim(rows);
    double top = 0;
    std::vector<std::pair<double, double>> pv;  // t_ms, pv
    for (const std::string& line : Lines(trace.out)) {
        if (line.starts_with("tick")) continue;
        const std::vector<std::string> f = Fields(line);
        pv.emplace_back(std::stod(f.at(1)), std::stod(f.at(3)));
        top = std::max(top, pv.back().second);
    }
    double first = 1e9, last = 0;
    for (const auto& [t, level] : pv) {
        if (level >= top - 100.0 / 1023) {
            first = std::min(first, t);
            last = std::max(last, t);
        }
    }
    std::printf("peak_ms within one count of the top: %g to %g ms\n", first, last);
    EXPECT_GE(value(b, "peak_ms"), 0.98 * first);
    EXPECT_LE(value(b, "peak_ms"), 1.02 * last);
    std::printf("%s", board.err.c_str());
    EXPECT_NE(board.err.find(", 0 perdidas, 0 líneas rechazadas"), std::string::npos) << board.err;
}

// An exercise on the real plant runs on the board, its goals judged as on
// the simulator's own run of the board's RC, within the same 2 %.
TEST(BoardSim, RunsAnExerciseOnTheBoard) {
    SKIP_WITHOUT_EMULATOR();
    const ExerciseFile real(StepExercise("real = true\n"));
    char k[32];
    std::snprintf(k, sizeof k, "%.17g", kBoardK);
    const ExerciseFile model(StepExercise("k = " + std::string(k) + "\n"));
    EmulatedBoard emulated(Lockstep());
    const Ran board = RunSim({"--device", emulated.Path(), "--exercise", real.Path()});
    std::printf("%s", emulated.Stop().c_str());
    const Ran sim = RunSim({"--exercise", model.Path()});
    ASSERT_EQ(sim.status, 0) << sim.err;
    EXPECT_EQ(board.status, 0) << board.err;
    const std::vector<std::string> b = Lines(board.out), s = Lines(sim.out);
    ASSERT_EQ(b.size(), 3u) << board.out << board.err;
    ASSERT_EQ(s.size(), 3u) << sim.out;
    EXPECT_EQ(b[0], "objetivo,escalon,metrica,limite,valor,cumple");
    for (std::size_t i = 1; i < 3; ++i) {
        const std::vector<std::string> got = Fields(b[i]), want = Fields(s[i]);
        ASSERT_EQ(got.size(), 6u) << b[i];
        EXPECT_EQ(got[2], want[2]);
        EXPECT_NEAR(std::stod(got[4]), std::stod(want[4]), 0.02 * std::fabs(std::stod(want[4]))) << got[2];
        EXPECT_EQ(got[5], "si") << b[i];
    }
}

TEST(BoardSim, StepIdentificationRecoversTheTimeConstant) {
    SKIP_WITHOUT_EMULATOR();
    EmulatedBoard emulated(Lockstep());
    const Ran r = RunSim({"--device", emulated.Path(), "--identify", "step", "--step", "1=60", "--seconds", "7"});
    std::printf("%s", emulated.Stop().c_str());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "method,gain,t_ms,l_ms,rmse");
    const std::vector<std::string> f = Fields(lines[1]);
    std::printf("%s\n", lines[1].c_str());
    EXPECT_NEAR(std::stod(f.at(2)), 1000.0, 20.0);  // RC = 1 s
    EXPECT_NEAR(std::stod(f.at(1)), 1.0, 0.02);
}

// Two stages on the board are not the trainer's two buffered ones: the second
// stage loads the first, so A1 follows the loaded ladder's two time
// constants, RC (3 -+ sqrt 5) / 2 = 2.618 s and 0.382 s.
TEST(BoardSim, TheSecondStageLoadsTheFirst) {
    SKIP_WITHOUT_EMULATOR();
    EmulatedBoard emulated(Lockstep({"--stages", "2"}));
    const Ran r = RunSim({"--device", emulated.Path(), "--stages", "2", "--manual", "--no-limit", "--step", "0=100",
                          "--seconds", "4", "--every", "50"});
    std::printf("%s", emulated.Stop().c_str());
    ASSERT_EQ(r.status, 0) << r.err;
    const double slow = (3 + std::sqrt(5.0)) / 2, fast = (3 - std::sqrt(5.0)) / 2;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 9u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        // The frame of tick k was read at (k - 1) x 10 ms; full duty from the first.
        const double t = (std::stod(f.at(1)) - 10) / 1000;
        const double loaded = 100 * (1 - (slow * std::exp(-t / slow) - fast * std::exp(-t / fast)) / (slow - fast));
        const double buffered = 100 * (1 - (1 + t) * std::exp(-t));
        std::printf("t %.2f s  board %.2f  loaded %.2f  buffered %.2f\n", t, std::stod(f.at(3)), loaded, buffered);
        EXPECT_NEAR(std::stod(f.at(3)), loaded, 0.3) << lines[i];
    }
}

// The board dies (killed) or freezes (stopped: no frame, the port still
// open) in mid-run: the run stops with its message, exit 1, and every tick
// run has its row.
TEST(BoardSim, ABoardThatStopsEndsTheRunAndKeepsItsRows) {
    SKIP_WITHOUT_EMULATOR();
    struct Case {
        int sig;
        const char* said;
    };
    for (const Case c : {Case{SIGKILL, "se ha cerrado"}, Case{SIGSTOP, "no envía medidas desde hace 200 ms"}}) {
        EmulatedBoard emulated;
        const Ran r = RunSim({"--device", emulated.Path(), "--seconds", "30", "--step", "0=50"}, emulated.Pid(),
                             std::chrono::milliseconds(1500), c.sig);
        if (c.sig == SIGSTOP) kill(emulated.Pid(), SIGCONT);
        emulated.Stop();
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_GT(lines.size(), 50u) << r.err;
        EXPECT_EQ(lines[0], "tick,t_ms,sp,pv,out,p,i,d,trend,period_ms");
        for (std::size_t i = 1; i < lines.size(); ++i) {
            ASSERT_EQ(Fields(lines[i]).at(0), std::to_string(i)) << "row " << i;
        }
        const std::string ran = "tras " + std::to_string(lines.size() - 1) + " ticks";
        EXPECT_NE(r.err.find(ran), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace corvelan::testing
