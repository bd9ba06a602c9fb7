#pragma once
// The few system calls the tests make that differ between POSIX and Windows:
// a scratch folder, the process's number, and a skip for the rows Windows has
// no counterpart for (a FIFO, a symbolic link without privilege, /dev/full).
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>

#include <cstdlib>
#endif

#include <gtest/gtest.h>

namespace corvelan::test {

// A new empty folder: /tmp/PREFIX-XXXXXX on POSIX (mkdtemp), the same name
// in the user's temporary folder on Windows, with '/' between its parts so
// that tests may append "/file" and find it in messages. Empty on failure.
inline std::string MakeTempDir(const std::string& prefix) {
#ifdef _WIN32
    std::random_device seed;
    std::mt19937 random(seed());
    const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        for (int i = 0; i < 6; ++i) name += digits[random() % 36];
        std::error_code ec;
        const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) / name;
        if (!ec && std::filesystem::create_directory(dir, ec) && !ec) return dir.generic_string();
    }
    return {};
#else
    std::string path = "/tmp/" + prefix + "-XXXXXX";
    return ::mkdtemp(path.data()) != nullptr ? path : std::string();
#endif
}

inline int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

inline constexpr bool kWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

}  // namespace corvelan::test

// Leaves the test, skipped with the reason, on Windows only.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << (reason)
#else
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif
