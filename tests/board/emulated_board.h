#pragma once
// The emulated board for a test: the harness started on the firmware, its
// pseudo-terminal's path read from its first line, its closing figures
// (emulated and real seconds) read from its stderr when it ends.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace corvelan::testing {

inline bool BoardEmulatorAvailable() {
    return std::string(CORVELAN_BOARD_HARNESS).size() > 0 && access(CORVELAN_BOARD_HARNESS, X_OK) == 0 &&
           access(CORVELAN_BOARD_FIRMWARE, R_OK) == 0;
}

class EmulatedBoard {
public:
    // args: the harness's options after the firmware.
    explicit EmulatedBoard(const std::vector<std::string>& args = {}) {
        std::vector<std::string> all = {CORVELAN_BOARD_HARNESS, CORVELAN_BOARD_FIRMWARE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        err_ = err[0];
        FILE* f = fdopen(out[0], "r");
        char line[256];
        if (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
            std::string s(line);
            if (s.rfind("pty: ", 0) == 0) path_ = s.substr(5, s.find('\n') - 5);
        }
        if (f != nullptr) std::fclose(f);
    }
    ~EmulatedBoard() { Stop(); }
    EmulatedBoard(const EmulatedBoard&) = delete;
    EmulatedBoard& operator=(const EmulatedBoard&) = delete;

    const std::string& Path() const { return path_; }
    pid_t Pid() const { return pid_; }

    // Ends the harness (SIGTERM, or sig) and returns its closing line.
    std::string Stop(int sig = SIGTERM) {
        if (pid_ > 0) {
            kill(pid_, sig);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (err_ >= 0) {
            char buf[512];
            ssize_t n;
            while ((n = read(err_, buf, sizeof buf)) > 0) stderr_.append(buf, static_cast<std::size_t>(n));
            close(err_);
            err_ = -1;
        }
        return stderr_;
    }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string path_;
    std::string stderr_;
};

}  // namespace corvelan::testing
