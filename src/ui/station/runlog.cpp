/*
 * Turns readings given in tenths into semicolon-separated rows and appends them in batches to a
 * CSV file named after the start of the run. AddRow gathers rows in LogStrList and has SaveStrLog
 * write them when a batch is full. Rows that still cannot be written in EndRun move to held_ with
 * their file path, and later saves try them before newer rows. EndRun has to precede the next
 * BeginRun, or rows still in LogStrList would go to the new file.
 */
#include "runlog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/fileerrors.h"
#include "core/formats.h"

namespace corvelan::ui {

namespace fs = std::filesystem;

LocalTime SystemLocalTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &secs);
#else
    localtime_r(&secs, &tm);
#endif
    // tm counts years from 1900 and months from 0. The remainder is negative for a clock before
    // 1970, so -250 becomes 750.
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min,         tm.tm_sec,     static_cast<int>(ms < 0 ? ms + 1000 : ms)};
}

namespace {

// Pads with zeros but never cuts: at width 2, 7 gives 07 and 123 stays 123.
void AppendDigits(std::string& out, int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += buf;
}

std::FILE* OpenAppend(const std::string& path) {
#ifdef _WIN32
    // Binary mode keeps each newline a single byte on Windows too.
    return _wfopen(fs::u8path(path).c_str(), L"ab");
#else
    return std::fopen(path.c_str(), "ab");
#endif
}

// Paths are UTF-8 text here; Windows wants them widened.
fs::path NativePath(const std::string& path) {
#ifdef _WIN32
    return fs::path(std::u8string(path.begin(), path.end()));
#else
    return fs::path(path);
#endif
}

// Accepts both kinds of slash on every platform; a path without one comes back whole.
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The C standard does not oblige the stdio calls to set errno, so a failure may leave it at 0; the
// fallback then gives the reason.
std::string ErrnoText(int err, const char* fallback) {
    return err != 0 ? SystemErrorReason(err) : std::string(fallback);
}

}  // namespace

std::string RunLog::BuildRow(const LocalTime& t, std::int32_t spTenths, std::int32_t pvTenths,
                             std::int32_t outTenths) {
    const std::string& ts = GetFormatSettings().TimeSeparator;
    std::string row;
    row.reserve(48);
    AppendDigits(row, t.year, 4);
    row += '-';
    AppendDigits(row, t.month, 2);
    row += '-';
    AppendDigits(row, t.day, 2);
    row += ';';
    AppendDigits(row, t.hour, 2);
    row += ts;
    AppendDigits(row, t.minute, 2);
    row += ts;
    AppendDigits(row, t.second, 2);
    row += '.';
    AppendDigits(row, t.millisecond, 3);
    for (std::int32_t v : {spTenths, pvTenths, outTenths}) {
        row += ';';
        // Dividing by 10.0 keeps the tenth: 248 is passed on as 24.8, where integer division would
        // give 24.
        row += FormatF1(v / 10.0);
    }
    return row;
}

// A run begun on 2024-03-05 at 14:07:09 gets 240305140709.csv.
std::string RunLog::FileName(const LocalTime& t) {
    std::string name;
    AppendDigits(name, t.year % 100, 2);
    AppendDigits(name, t.month, 2);
    AppendDigits(name, t.day, 2);
    AppendDigits(name, t.hour, 2);
    AppendDigits(name, t.minute, 2);
    AppendDigits(name, t.second, 2);
    return name + ".csv";
}

void RunLog::BeginRun() {
    const std::string name = FileName(Clock());
    // The folder and name are joined as they are, so LogDir and FallbackDir must end in a
    // separator.
    LogFile = LogDir + name;
    if (FallbackDir.empty() || CanCreateIn(LogDir)) return;
    std::error_code ec;
    fs::create_directories(NativePath(FallbackDir), ec);
    // Neither folder takes files: the rows wait, held, for LogDir as before.
    if (CanCreateIn(FallbackDir)) LogFile = FallbackDir + name;
}

// With a FallbackDir set, this probes the disk on each call, so the answer can differ from the
// folder BeginRun chose.
std::string RunLog::ActiveDir() const {
    if (FallbackDir.empty() || CanCreateIn(LogDir)) return LogDir;
    return FallbackDir;
}

// Finds out by really creating and removing a small file. A name already taken is passed over, up
// to eight times, and the x mode refuses a file that appeared after the check instead of emptying
// it.
bool RunLog::CanCreateIn(const std::string& dir) {
    static unsigned serial = 0;
    std::error_code ec;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path probe = NativePath(dir + ".corvelan-probe-" +
                                          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                                          "-" + std::to_string(++serial));
        if (fs::exists(probe, ec)) continue;
#ifdef _WIN32
        std::FILE* f = _wfopen(probe.c_str(), L"wbx");
#else
        std::FILE* f = std::fopen(probe.c_str(), "wbx");
#endif
        if (f == nullptr) return false;
        std::fclose(f);
        fs::remove(probe, ec);
        return true;
    }
    return false;
}

// Held files come first, then the current one. A held batch and the current run can share a file,
// so duplicates are dropped.
std::vector<std::string> RunLog::PendingFiles() const {
    std::vector<std::string> files;
    auto add = [&files](const std::string& f) {
        if (!f.empty() && std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
    };
    for (const Batch& b : held_) add(b.file);
    if (!LogStrList.empty()) add(LogFile);
    return files;
}

bool RunLog::SavePendingTo(const std::string& dir) {
    if (!LogStrList.empty() && !LogFile.empty()) {
        held_.push_back(Batch{LogFile, std::move(LogStrList)});
        // A moved-from vector has no guaranteed content; clear makes it empty for the next rows.
        LogStrList.clear();
    }
    failing_ = false;
    failure_.clear();
    std::set<std::string> blocked;
    std::string reason;
    for (auto it = held_.begin(); it != held_.end();) {
        // Only the base name is kept, so batches from different folders can share a target;
        // blocked therefore goes by target. A batch that fails keeps its original path for the
        // next SaveStrLog.
        const std::string target = dir + BaseName(it->file);
        if (blocked.count(target) == 0 && AppendRows(target, it->rows, reason)) {
            it = held_.erase(it);
            continue;
        }
        if (blocked.insert(target).second && !reason.empty()) NoteFailure(target, reason);
        reason.clear();
        ++it;
    }
    return held_.empty();
}

// LogFile stays set, so a run in progress goes on logging with a fresh batch.
void RunLog::DiscardPending() {
    held_.clear();
    LogStrList.clear();
    LogCnt = 0;
    failing_ = false;
    failure_.clear();
}

bool RunLog::AddRow(std::int32_t spTenths, std::int32_t pvTenths, std::int32_t outTenths) {
    LogStrList.push_back(BuildRow(Clock(), spTenths, pvTenths, outTenths));
    // Counting from 0 with BatchRows at 10, nine calls return false and the tenth saves. True
    // means that a save was tried, not that it worked; after a failure the next try from here
    // comes a full batch later.
    if (LogCnt < BatchRows - 1) {
        ++LogCnt;
        return false;
    }
    LogCnt = 0;
    SaveStrLog();
    return true;
}

std::size_t RunLog::PendingRows() const {
    std::size_t n = LogStrList.size();
    for (const Batch& b : held_) n += b.rows.size();
    return n;
}

// Keeps only the first failure of a save; the save methods reset failing_ before they start.
void RunLog::NoteFailure(const std::string& path, const std::string& reason) {
    if (!failing_) failure_ = "No se puede escribir " + path + ": " + reason;
    failing_ = true;
}

bool RunLog::SaveStrLog() {
    const bool current = !LogFile.empty() && !LogStrList.empty();
    // With nothing that can be written, the last failure text is kept. The result is false if rows
    // are waiting without a file.
    if (held_.empty() && !current) return LogStrList.empty();
    failing_ = false;
    failure_.clear();
    // A file whose earlier rows failed takes no later rows this time, so
    // that its rows stay in order (two runs in the same second share one).
    std::set<std::string> blocked;
    std::string reason;
    for (auto it = held_.begin(); it != held_.end();) {
        if (blocked.count(it->file) == 0 && AppendRows(it->file, it->rows, reason)) {
            it = held_.erase(it);
            continue;
        }
        // Only the first failure of a file is reported; a batch skipped because its file is
        // blocked has no reason of its own.
        if (blocked.insert(it->file).second && !reason.empty()) NoteFailure(it->file, reason);
        reason.clear();
        ++it;
    }
    if (current) {
        if (blocked.count(LogFile) == 0 && AppendRows(LogFile, LogStrList, reason)) {
            LogStrList.clear();
        } else if (!reason.empty()) {
            NoteFailure(LogFile, reason);
        }
    }
    return held_.empty() && LogStrList.empty();
}

void RunLog::EndRun() {
    SaveStrLog();
    if (!LogStrList.empty() && !LogFile.empty()) {
        // Joining the last batch for the same file keeps the rows in order and under one entry.
        if (!held_.empty() && held_.back().file == LogFile) {
            auto& rows = held_.back().rows;
            rows.insert(rows.end(), LogStrList.begin(), LogStrList.end());
        } else {
            held_.push_back(Batch{LogFile, std::move(LogStrList)});
        }
        LogStrList.clear();
    }
    // Rows added from here on have no file and wait in LogStrList until BeginRun names one.
    LogFile.clear();
}

bool RunLog::AppendRows(const std::string& path, const std::vector<std::string>& rows, std::string& reason) {
    std::string text;
    std::size_t size = 0;
    for (const std::string& r : rows) size += r.size() + 1;
    text.reserve(size);
    for (const std::string& r : rows) {
        text += r;
        text += '\n';
    }
    std::error_code ec;
    const bool existed = fs::is_regular_file(fs::status(path, ec));
    std::uintmax_t before = 0;
    if (existed) {
        // The length has to be known before writing, as it is the point to cut back to. If it
        // cannot be read, nothing is written.
        before = fs::file_size(path, ec);
        if (ec) {
            reason = ec.message();
            return false;
        }
    }
    errno = 0;
    std::FILE* f = OpenAppend(path);
    if (f == nullptr) {
        reason = ErrnoText(errno, "no se puede abrir");
        return false;
    }
    errno = 0;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), f);
    // Saved at once, because the flush and close below may change errno. Both are checked too:
    // fwrite may only fill a buffer, and a full disk can show up later.
    int err = errno;
    const bool flushed = std::fflush(f) == 0;
    if (!flushed && err == 0) err = errno;
    const bool closed = std::fclose(f) == 0;
    if (!closed && err == 0) err = errno;
    if (written == text.size() && flushed && closed) return true;
    // Never leave half a row at the end: cut back to the length before.
    if (existed) {
        // The caller keeps the rows and writes them all again, so leftovers would appear twice. A
        // 1200 byte file that grew to 1500 goes back to 1200; one that did not exist before is
        // removed.
        fs::resize_file(path, before, ec);
    } else {
        fs::remove(path, ec);
    }
    reason = ErrnoText(err, "escritura incompleta");
    return false;
}

}  // namespace corvelan::ui
