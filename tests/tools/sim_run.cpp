/*
 * Starts the simulator as a child process, waits for it to end and hands back its exit code,
 * stdout and stderr. Two builds of RunSim do this. The POSIX one lets the shell read the command
 * line; the Windows one splits and requotes the words itself, then passes them to CreateProcessW.
 * Stderr goes to a scratch file in both, so draining stdout cannot stall on it. The exit code
 * stays -1 when the child could not be started. The remaining functions check a refusal or cut the
 * captured text into lines and CSV fields.
 */
#include "sim_run.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/portable.h"

namespace corvelan::sim::test {

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& utf8) {
    // MultiByteToWideChar fails on a length of 0, so empty text returns early. Otherwise the first
    // call measures and the second fills; with an explicit length no terminator is counted.
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// printf's octal escapes ("\303\251"), as the tests spell bytes in a word.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            int value = 0;
            std::size_t j = i + 1;
            // Takes at most three octal digits: "\303" gives 3*64 + 0*8 + 3 = 195, the byte C3. A
            // backslash with no octal digit after it is kept as it is.
            for (; j < text.size() && j < i + 4 && text[j] >= '0' && text[j] <= '7'; ++j) value = value * 8 + (text[j] - '0');
            if (j > i + 1) {
                out.push_back(static_cast<char>(value));
                // The loop's ++i then lands on the first character after the digits.
                i = j - 1;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// The shell's words of the tests' command lines: blanks part them, '...'
// is literal, "..." too but for a "$(printf '...')" inside it.
std::vector<std::string> ShellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // Set by quotes even when they hold nothing, so '' still yields an empty argument. Pieces that
    // touch join into one word: a'b c' is "ab c".
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            word += line.substr(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == '"') {
            const std::size_t end = line.find('"', i + 1);
            std::string inner = line.substr(i + 1, end - i - 1);
            const std::string command = "$(printf '";
            if (inner.starts_with(command) && inner.ends_with("')")) {
                // The 2 drops the closing ') of the printf form.
                inner = Unescape(inner.substr(command.size(), inner.size() - command.size() - 2));
            }
            word += inner;
            i = end;
            inWord = true;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
        } else {
            // Backslashes are special only before a quote: the run already copied is doubled and
            // one more escapes the quote, so \" becomes \\\".
            if (c == L'"') out.append(slashes + 1, L'\\');
            slashes = 0;
        }
        out.push_back(c);
    }
    // A trailing run is doubled too, or the last backslash would escape the closing quote.
    out.append(slashes, L'\\');
    out.push_back(L'"');
    return out;
}

std::string ReadHandle(HANDLE file) {
    std::string text;
    // The child's inherited handle shares this file position, which its writes left at the end.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(file, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    return text;
}

HANDLE ScratchFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    GetTempFileNameW(folder, L"sim", 0, path);
    // Without an inheritable handle the child could not write here. The file is deleted once its
    // last handle is closed.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

// Started straight, not through cmd.exe: under Wine a second process per
// run doubles the cost of the simulator's tests. The environment's words
// ("LC_ALL=es_ES.UTF-8 ") are set for the child alone.
RunResult RunSim(const std::string& args, const std::string& env) {
    RunResult r;
    std::wstring line = Quoted(Wide(CORVELAN_SIM_PATH));
    for (const std::string& word : ShellWords(args)) line += L" " + Quoted(Wide(word));
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
    for (const std::string& word : ShellWords(env)) {
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos) continue;
        const std::wstring name = Wide(word.substr(0, eq));
        // The parent's own variables are changed, since the child gets a copy of them; the old
        // values are kept to be put back below.
        wchar_t old[32768];
        const DWORD n = GetEnvironmentVariableW(name.c_str(), old, 32768);
        saved.emplace_back(name, n > 0 ? std::optional<std::wstring>(std::wstring(old, n)) : std::nullopt);
        SetEnvironmentVariableW(name.c_str(), Wide(word.substr(eq + 1)).c_str());
    }
    HANDLE out = ScratchFile();
    HANDLE err = ScratchFile();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // The program is taken from the first word of the line, and the call may write into that
    // buffer, hence data() on a string of our own.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code)) r.exitCode = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        r.out = ReadHandle(out);
        r.err = ReadHandle(err);
    }
    // Closing deletes the scratch files, so it comes after both have been read.
    CloseHandle(out);
    CloseHandle(err);
    for (const auto& [name, value] : saved) {
        SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }
    return r;
}
#else
RunResult RunSim(const std::string& args, const std::string& env) {
    RunResult r;
    char errPath[] = "/tmp/corvelan-sim-err-XXXXXX";
    const int fd = mkstemp(errPath);
    if (fd < 0) return r;
    // Only the reserved name is needed; the shell reopens the file through 2>.
    close(fd);
    // env stands before the program, so the shell sets it for this command alone. Redirections
    // inside args, such as >/dev/full, work because the shell reads them.
    const std::string cmd = env + std::string(CORVELAN_SIM_PATH) + " " + args + " 2>" + errPath;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe != nullptr) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
        const int status = pclose(pipe);
        // pclose gives a wait status, not the exit code; a child ended by a signal counts as -1.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    r.err = ReadFile(errPath);
    unlink(errPath);
    return r;
}
#endif

// An empty mention is found at position 0, so leaving it out checks nothing more.
void ExpectRefused(const RunResult& r, std::string_view start, std::string_view mention) {
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.starts_with(start)) << r.err;
    EXPECT_NE(r.err.find(mention), std::string::npos) << r.err;
}

// Binary mode keeps line endings as stored, for comparing bytes. A file that cannot be opened
// reads as "".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A final newline adds no empty line, "a\nb\n" gives two, but blank lines in between are kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    // getline stops at the end without reporting an empty last field: "1,2," would give two fields
    // instead of three. An empty line gives none.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

}  // namespace corvelan::sim::test
