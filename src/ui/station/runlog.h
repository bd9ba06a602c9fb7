#pragma once
// The CSV run log: one row per display update while "Guardar" is down,
// gathered in memory and appended to the run's file in batches of 126 and
// at the stop. No recorded row is dropped: rows that cannot be written stay
// pending (with the file they belong to) and go first at the next write.
// Window thread only; nothing here is shared with the timer thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace corvelan::ui {

struct LocalTime {
    int year = 0, month = 0, day = 0;  // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The local date and time of the system clock.
LocalTime SystemLocalTime();

class RunLog {
public:
    static constexpr int BatchRows = 126;  // rows per periodic write

    // Rows of the current run not yet written, oldest first, without LF.
    std::vector<std::string> LogStrList;
    // The current run's file; empty outside a run.
    std::string LogFile;
    // Folder of the files, ending with a path separator.
    std::string LogDir;
    // Where a run's file goes when LogDir cannot take a new file at the run's
    // start (a read-only install); created when needed. Ends with a path
    // separator; empty: no fallback.
    std::string FallbackDir;
    // Rows added since the last periodic write: 0..125.
    int LogCnt = 0;
    // Where row times and file names come from; replaceable for tests.
    std::function<LocalTime()> Clock = SystemLocalTime;

    // Run start: names the run's file from the start time in LogDir, or in
    // FallbackDir when LogDir cannot take a new file; writes no row.
    void BeginRun();
    // Row step: one row from the newest samples (tenths of a percent); every
    // 126th row writes the pending rows. Returns true when it wrote (or
    // tried to).
    bool AddRow(std::int32_t spTenths, std::int32_t pvTenths, std::int32_t outTenths);
    // Writes rows held from earlier runs, each to its own file, then the
    // current rows to LogFile. Rows that fail stay pending. True when
    // nothing is left pending.
    bool SaveStrLog();
    // Run stop (after the timer stopped): writes every pending row of this
    // run to this run's file, whether "Guardar" is still down or not; what
    // cannot be written is held with its file name for a later write.
    void EndRun();

    // "2024-05-16;14:30:05.123;50.0;48.7;62.3" with the locale's time and
    // decimal separators.
    static std::string BuildRow(const LocalTime& t, std::int32_t spTenths, std::int32_t pvTenths,
                                std::int32_t outTenths);
    // "yymmddhhnnss.csv"
    static std::string FileName(const LocalTime& t);

    // The last write attempt left rows unwritten; FailureText says why, for
    // the operator ("No se puede escribir <file>: <reason>").
    bool Failing() const { return failing_; }
    const std::string& FailureText() const { return failure_; }
    // Every row still waiting for its file, this run's and earlier ones'.
    std::size_t PendingRows() const;
    // The folder the next run's file goes to (LogDir, or the fallback).
    std::string ActiveDir() const;
    // The files that rows are waiting for, oldest first, each once.
    std::vector<std::string> PendingFiles() const;
    // Writes every pending row into dir (ending with a path separator) under
    // its own file's name, in order. Rows that fail stay pending with their
    // first file; false when any is left. Outside a run only.
    bool SavePendingTo(const std::string& dir);
    // Drops every pending row. Outside a run only; the operator's choice.
    void DiscardPending();

    // A file can be created in dir (which ends with a path separator): asks
    // the file system by creating and removing a probe file, since neither
    // permission bits nor access() tell it for root or read-only mounts.
    static bool CanCreateIn(const std::string& dir);

    struct Batch {
        std::string file;
        std::vector<std::string> rows;
    };
    // Rows of finished runs whose last write failed, oldest first.
    const std::deque<Batch>& HeldBatches() const { return held_; }

private:
    // Appends whole rows or nothing: a failed or short write is cut back to
    // the file's length before it.
    static bool AppendRows(const std::string& path, const std::vector<std::string>& rows, std::string& reason);
    void NoteFailure(const std::string& path, const std::string& reason);

    std::deque<Batch> held_;
    bool failing_ = false;
    std::string failure_;
};

}  // namespace corvelan::ui
