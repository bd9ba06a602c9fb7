// The CSV run log on its own: row text under point and comma locales, the
// 126-row batches and the write at the stop, appending to a shared file, and
// that no recorded row is lost when the file cannot be written (real
// failures that hold for root too), and a read-back with Python's csv module.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "core/formats.h"
#include "formfixture.h"
#include "ui/station/runlog.h"

#ifdef __linux__
#include <sys/resource.h>
#endif

using corvelan::GetFormatSettings;
using corvelan::ui::LocalTime;
using corvelan::ui::RunLog;

namespace {

// Sets the process-wide separators for one test and restores them.
class Separators : corvelan::test::DecimalSeparatorScope {
public:
    Separators(const char* decimal, const char* time) : DecimalSeparatorScope(decimal) {
        GetFormatSettings().TimeSeparator = time;
    }
};

// 2024-05-16 plus a millisecond count; every reading moves it on by 40 ms,
// one display update.
struct FakeClock {
    long long ms = (14 * 3600 + 30 * 60 + 5) * 1000LL + 123;
    long long step = 40;
    LocalTime operator()() {
        LocalTime t{2024, 5, 16, 0, 0, 0, 0};
        t.millisecond = static_cast<int>(ms % 1000);
        t.second = static_cast<int>(ms / 1000 % 60);
        t.minute = static_cast<int>(ms / 60000 % 60);
        t.hour = static_cast<int>(ms / 3600000 % 24);
        ms += step;
        return t;
    }
};

QByteArray ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The set-point column of every line, checking the line shape on the way.
QList<int> SetPointColumn(const std::string& path) {
    const QByteArray data = ReadAll(path);
    QList<int> out;
    if (data.isEmpty()) return out;
    if (!data.endsWith('\n') || data.contains('\r')) return {-1};
    for (const QByteArray& line : data.chopped(1).split('\n')) {
        const QList<QByteArray> cols = line.split(';');
        if (cols.size() != 5) return {-2};
        out.append(qRound(cols[2].toDouble() * 10));
    }
    return out;
}

// The share of a widget's pixels that read as red.
double RedShare(QWidget* w) {
    const QImage img = w->grab().toImage();
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qRed(c) > 180 && qRed(c) - qGreen(c) > 60 && qRed(c) - qBlue(c) > 60) ++red;
        }
    return double(red) / (img.width() * img.height());
}

QList<int> Range(int from, int to) {  // from .. to - 1
    QList<int> r;
    for (int i = from; i < to; ++i) r.append(i);
    return r;
}

}  // namespace

class RunLogTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    FakeClock clock_;

    std::string Dir() const { return QDir(tmp_.path()).filePath(QString()).toStdString(); }

    // A log in a fresh folder of the temporary dir, on the fake clock.
    RunLog MakeLog(const QString& sub) {
        QDir(tmp_.path()).mkpath(sub);
        RunLog log;
        log.LogDir = (QDir(tmp_.path()).filePath(sub) + "/").toStdString();
        log.Clock = [this] { return clock_(); };
        return log;
    }

    // Rows with set points first .. first + count - 1 (tenths).
    static void AddRows(RunLog& log, int first, int count) {
        for (int i = first; i < first + count; ++i) log.AddRow(i, 500, 1000);
    }

private slots:
    void init() {
        QVERIFY(tmp_.isValid());
        clock_ = FakeClock{};
    }

    void rowText_data() {
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QList<int>>("tenths");
        QTest::addColumn<QString>("row");
        QTest::newRow("point") << "." << ":" << QList<int>{500, 487, 623} << "2024-05-16;14:30:05.123;50.0;48.7;62.3";
        QTest::newRow("comma") << "," << ":" << QList<int>{500, 487, 623} << "2024-05-16;14:30:05.123;50,0;48,7;62,3";
        QTest::newRow("dotted time") << "," << "." << QList<int>{1000, 0, 5}
                                     << "2024-05-16;14.30.05.123;100,0;0,0;0,5";
        QTest::newRow("full and empty") << "." << ":" << QList<int>{1000, 0, 0} << "2024-05-16;14:30:05.123;100.0;0.0;0.0";
        QTest::newRow("below zero") << "." << ":" << QList<int>{-3, 1003, 999} << "2024-05-16;14:30:05.123;-0.3;100.3;99.9";
    }
    void rowText() {
        QFETCH(QString, decimal);
        QFETCH(QString, time);
        QFETCH(QList<int>, tenths);
        QFETCH(QString, row);
        Separators sep(decimal.toUtf8().constData(), time.toUtf8().constData());
        QCOMPARE(QString::fromStdString(RunLog::BuildRow(clock_(), tenths[0], tenths[1], tenths[2])), row);
        const LocalTime early{2024, 1, 2, 3, 4, 5, 6};
        // Every field below ten (or a hundred) keeps its leading zeros.
        const QString zero = QStringLiteral("0") + decimal + QStringLiteral("0");
        QCOMPARE(QString::fromStdString(RunLog::BuildRow(early, 0, 0, 0)),
                 QStringLiteral("2024-01-02;03") + time + QStringLiteral("04") + time + QStringLiteral("05.006;") + zero +
                     QLatin1Char(';') + zero + QLatin1Char(';') + zero);
        QCOMPARE(QString::fromStdString(RunLog::FileName(early)), QStringLiteral("240102030405.csv"));
    }

    void fileNamedFromTheStartTime() {
        RunLog log = MakeLog("name");
        log.BeginRun();
        QCOMPARE(QString::fromStdString(log.LogFile), QString::fromStdString(log.LogDir + "240516143005.csv"));
        log.EndRun();
        QVERIFY(log.LogFile.empty());
        QVERIFY(!QFile::exists(QString::fromStdString(log.LogDir + "240516143005.csv")));  // nothing recorded
    }

    // Rows go out in batches of 126 and at the stop; the file appears at
    // the first write.
    void batchesAndStop_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("linesAfterEachBatch");
        QTest::newRow("100 rows") << 100 << QList<int>{};
        QTest::newRow("300 rows") << 300 << QList<int>{126, 252};
        QTest::newRow("252 rows") << 252 << QList<int>{126, 252};
    }
    void batchesAndStop() {
        QFETCH(int, rows);
        QFETCH(QList<int>, linesAfterEachBatch);
        RunLog log = MakeLog(QStringLiteral("batch%1").arg(rows));
        log.BeginRun();
        const std::string file = log.LogFile;
        QList<int> seen;
        for (int i = 0; i < rows; ++i) {
            if (log.AddRow(i, 0, 0)) seen.append(static_cast<int>(SetPointColumn(file).size()));
            if (i < 125) QVERIFY(!QFile::exists(QString::fromStdString(file)));
        }
        QCOMPARE(seen, linesAfterEachBatch);
        QCOMPARE(log.LogCnt, rows % 126);
        log.EndRun();
        QCOMPARE(SetPointColumn(file), Range(0, rows));
        QCOMPARE(log.PendingRows(), std::size_t{0});
        QVERIFY(!log.Failing());
    }

    void counterCarriesIntoNextRun() {
        RunLog log = MakeLog("carry");
        log.BeginRun();
        AddRows(log, 0, 100);
        log.EndRun();
        QCOMPARE(log.LogCnt, 100);
        clock_.ms += 10'000;
        log.BeginRun();
        const std::string second = log.LogFile;
        AddRows(log, 0, 25);
        QVERIFY(!QFile::exists(QString::fromStdString(second)));
        QVERIFY(log.AddRow(25, 0, 0));  // the 126th row since the last periodic write
        QCOMPARE(SetPointColumn(second), Range(0, 26));
        log.EndRun();
    }

    void twoRunsInOneSecondShareTheFile() {
        RunLog log = MakeLog("same");
        clock_.step = 0;  // every reading in the same second
        log.BeginRun();
        const std::string file = log.LogFile;
        AddRows(log, 0, 130);
        log.EndRun();
        log.BeginRun();
        QCOMPARE(log.LogFile, file);
        AddRows(log, 130, 70);
        log.EndRun();
        QCOMPARE(SetPointColumn(file), Range(0, 200));
    }

    // "Guardar" released before the stop: the rows recorded so far belong
    // to this run and are written at its stop, not to the next run's file.
    void rowsPendingAtStopGoToTheirRun() {
        RunLog log = MakeLog("released");
        log.BeginRun();
        const std::string first = log.LogFile;
        AddRows(log, 0, 50);
        log.EndRun();  // "Guardar" is up by now; the rows are written anyway
        QCOMPARE(SetPointColumn(first), Range(0, 50));
        clock_.ms += 60'000;
        log.BeginRun();
        const std::string second = log.LogFile;
        AddRows(log, 1000, 76);
        log.EndRun();
        QCOMPARE(SetPointColumn(first), Range(0, 50));
        QCOMPARE(SetPointColumn(second), Range(1000, 1076));
    }

    // The folder is a regular file: nothing can be created in it, even as
    // root. The failed batch stays, the operator is told, and once the
    // folder exists every row arrives once, in order.
    void unwritableFolderKeepsTheBatch() {
        const QString blocker = QDir(tmp_.path()).filePath("blocked");
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        RunLog log;
        log.Clock = [this] { return clock_(); };
        log.LogDir = (blocker + "/").toStdString();
        log.BeginRun();
        const std::string file = log.LogFile;
        AddRows(log, 0, 126);
        QVERIFY(log.Failing());
        QCOMPARE(QString::fromStdString(log.FailureText()),
                 QString::fromStdString("No se puede escribir " + file + ": una parte de la ruta no es una carpeta"));
        QCOMPARE(log.LogStrList.size(), std::size_t{126});
        AddRows(log, 126, 126);  // the second batch fails as well, behind the first
        QCOMPARE(log.LogStrList.size(), std::size_t{252});
        QVERIFY(QFile::remove(blocker));
        QVERIFY(QDir().mkpath(blocker));
        AddRows(log, 252, 126);
        QVERIFY(!log.Failing());
        QVERIFY(log.FailureText().empty());
        AddRows(log, 378, 10);
        log.EndRun();
        QCOMPARE(SetPointColumn(file), Range(0, 388));
    }

    // The file name exists as a directory when the run stops: the rows are
    // held with that file's name; the next run writes its own file, and the
    // held rows reach the first file once it can be written.
    void failedStopWriteIsHeldForItsFile() {
        RunLog log = MakeLog("held");
        log.BeginRun();
        const std::string first = log.LogFile;
        QVERIFY(QDir().mkpath(QString::fromStdString(first)));
        AddRows(log, 0, 40);
        log.EndRun();
        QVERIFY(log.Failing());
        QCOMPARE(log.HeldBatches().size(), std::size_t{1});
        QCOMPARE(log.HeldBatches().front().file, first);
        QCOMPARE(log.PendingRows(), std::size_t{40});
        QVERIFY(log.LogStrList.empty());

        clock_.ms += 120'000;
        log.BeginRun();
        const std::string second = log.LogFile;
        QVERIFY(second != first);
        AddRows(log, 500, 86);  // with LogCnt 40 from the first run: a write now
        QCOMPARE(SetPointColumn(second), Range(500, 586));
        QVERIFY2(log.Failing(), "the first run's rows are still unwritten");
        QCOMPARE(log.PendingRows(), std::size_t{40});

        QVERIFY(QDir().rmdir(QString::fromStdString(first)));
        AddRows(log, 586, 4);
        log.EndRun();
        QVERIFY(!log.Failing());
        QCOMPARE(log.PendingRows(), std::size_t{0});
        QCOMPARE(SetPointColumn(first), Range(0, 40));
        QCOMPARE(SetPointColumn(second), Range(500, 590));
    }

    // Two runs of the same second whose writes both fail: once the file can
    // be written, the first run's rows come before the second's.
    void heldRowsKeepTheirOrderInASharedFile() {
        RunLog log = MakeLog("order");
        clock_.step = 0;
        log.BeginRun();
        const std::string file = log.LogFile;
        QVERIFY(QDir().mkpath(QString::fromStdString(file)));
        AddRows(log, 0, 10);
        log.EndRun();
        log.BeginRun();
        AddRows(log, 10, 10);
        log.EndRun();
        QCOMPARE(log.HeldBatches().size(), std::size_t{1});  // one file, one batch
        QVERIFY(QDir().rmdir(QString::fromStdString(file)));
        log.BeginRun();
        AddRows(log, 20, 5);
        log.EndRun();
        QCOMPARE(SetPointColumn(file), Range(0, 25));
        QVERIFY(!log.Failing());
    }

    // A write that stops part-way (the file-size limit, which binds root
    // too) is cut back to whole rows and kept pending.
    void shortWriteIsCutBackToWholeRows() {
#ifndef __linux__
        QSKIP("needs RLIMIT_FSIZE");
#else
        RunLog log = MakeLog("short");
        log.BeginRun();
        const std::string file = log.LogFile;
        AddRows(log, 0, 126);
        const QByteArray firstBatch = ReadAll(file);
        QCOMPARE(SetPointColumn(file).size(), 126);

        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(firstBatch.size() + 100);  // mid-row of the next batch
        QVERIFY(setrlimit(RLIMIT_FSIZE, &tight) == 0);
        AddRows(log, 126, 126);
        const bool failingDuring = log.Failing();
        const std::string reason = log.FailureText();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        const QByteArray during = ReadAll(file);

        QVERIFY(failingDuring);
        QVERIFY2(reason.find(file) != std::string::npos, reason.c_str());
        QCOMPARE(during, firstBatch);  // no half row left behind
        QCOMPARE(log.LogStrList.size(), std::size_t{126});
        AddRows(log, 252, 48);
        log.EndRun();
        QVERIFY(!log.Failing());
        QCOMPARE(SetPointColumn(file), Range(0, 300));
#endif
    }

    // Through the real window: while the folder cannot take the file,
    // "Guardar" turns red and says why, keeping its caption; once the
    // folder is there the rows arrive and the button looks as before.
    void windowWarnsWhileRowsCannotBeWritten() {
        using namespace corvelan::ui;
        using namespace corvelan::ui::testing;
        auto form = ShownForm();
        corvelan::ui::TMainForm* f = form.get();
        TSpeedButton* save = Button(f, "SaveBt");
        const QString hint = save->toolTip();
        const QPalette palette = save->palette();
        const double normal = RedShare(save);

        const QString blocker = QDir(tmp_.path()).filePath("winblock");
        {
            QFile b(blocker);
            QVERIFY(b.open(QIODevice::WriteOnly));
        }
        f->Log->LogDir = (blocker + "/").toStdString();
        f->Log->FallbackDir = f->Log->LogDir;  // no way out either
        f->Log->Clock = [this] { return clock_(); };
        Click(save);
        QVERIFY(save->isChecked());
        f->BeginRunLog();
        BeginIdleRun(*f);
        auto displayUpdates = [f](int n) {
            for (int i = 0; i < 4 * n; ++i) f->WMLoopTick(0);
        };
        displayUpdates(130);
        QVERIFY(f->Log->Failing());
        QCOMPARE(save->text(), QStringLiteral("Guardar"));
        QVERIFY2(save->toolTip().startsWith("No se puede escribir " + blocker), qPrintable(save->toolTip()));
        QVERIFY2(RedShare(save) > 0.3, qPrintable(QString::number(RedShare(save))));  // down: red through the dither
        QCOMPARE(normal, 0.0);
        Click(save);
        QVERIFY2(RedShare(save) > 0.5, qPrintable(QString::number(RedShare(save))));  // up: red face
        Click(save);

        QVERIFY(QFile::remove(blocker));
        QVERIFY(QDir().mkpath(blocker));
        displayUpdates(122);  // the 252nd row writes
        QVERIFY(!f->Log->Failing());
        QCOMPARE(save->toolTip(), QStringLiteral("Grabando en ") + QString::fromStdString(f->Log->LogFile));
        QCOMPARE(save->palette(), palette);
        QCOMPARE(RedShare(save), 0.0);
        displayUpdates(8);
        EndIdleRun(*f);
        f->EndRunLog();
        QCOMPARE(save->toolTip(), hint);  // no longer recording
        QCOMPARE(SetPointColumn(f->Log->LogDir + "240516143005.csv").size(), 260);
    }

    // A real run: rows recorded before "Guardar" was released reach the
    // file at "Detener"; rows of a run closed with the window reach theirs.
    void windowRunsKeepEveryRow() {
        using namespace corvelan::ui;
        using namespace corvelan::ui::testing;
        const QString dir = QDir(tmp_.path()).filePath("winrun");
        QVERIFY(QDir().mkpath(dir));
        auto form = ShownForm();
        corvelan::ui::TMainForm* f = form.get();
        f->Log->LogDir = (dir + "/").toStdString();
        TSpeedButton* save = Button(f, "SaveBt");
        TSpeedButton* start = Button(f, "StartBt");

        Click(save);
        Click(start);
        const std::string first = f->Log->LogFile;
        QTRY_VERIFY_WITH_TIMEOUT(f->Log->LogStrList.size() >= 10, 5000);
        Click(save);  // up: recording stops, the rows so far stay pending
        const std::size_t recorded = f->Log->LogStrList.size();
        QTest::qWait(200);
        QCOMPARE(f->Log->LogStrList.size(), recorded);
        Click(start);
        QCOMPARE(SetPointColumn(first).size(), static_cast<qsizetype>(recorded));
        QCOMPARE(f->Log->PendingRows(), std::size_t{0});

        QTest::qWait(1100);  // the next run gets a file of its own
        Click(save);
        Click(start);
        const std::string second = f->Log->LogFile;
        QVERIFY(second != first);
        QTRY_VERIFY_WITH_TIMEOUT(f->Log->LogStrList.size() >= 5, 5000);
        const std::size_t pending = f->Log->LogStrList.size();
        f->close();
        QCOMPARE(SetPointColumn(second).size(), static_cast<qsizetype>(pending));
        QCOMPARE(SetPointColumn(first).size(), static_cast<qsizetype>(recorded));
    }

    // A spreadsheet user's reading: Python's csv module with ";" and the
    // locale's decimal mark. Last of all: under ThreadSanitizer a process
    // that has started a child can start no thread afterwards (the timer's).
    void readsBackWithACsvReader_data() {
        QTest::addColumn<QString>("decimal");
        QTest::newRow("point") << ".";
        QTest::newRow("comma") << ",";
    }
    void readsBackWithACsvReader() {
        QFETCH(QString, decimal);
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty()) QSKIP("python3 is not installed");
        Separators sep(decimal.toUtf8().constData(), ":");
        RunLog log = MakeLog(QStringLiteral("csv") + (decimal == "," ? "comma" : "point"));
        log.BeginRun();
        const int values[][3] = {{500, 487, 623}, {1000, 0, 5}, {0, 1000, 999}, {333, 334, 1}};
        for (const auto& v : values) log.AddRow(v[0], v[1], v[2]);
        log.EndRun();

        const char* script = R"(
import csv, sys
with open(sys.argv[1], newline='') as f:
    for row in csv.reader(f, delimiter=';'):
        nums = [float(v.replace(sys.argv[2], '.')) for v in row[2:]]
        print(len(row), row[0], row[1], ' '.join('%.1f' % n for n in nums))
)";
        QProcess p;
        p.start(python, {"-c", script, QString::fromStdString(log.LogDir + "240516143005.csv"), decimal});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const QStringList expected{
            "5 2024-05-16 14:30:05.163 50.0 48.7 62.3",
            "5 2024-05-16 14:30:05.203 100.0 0.0 0.5",
            "5 2024-05-16 14:30:05.243 0.0 100.0 99.9",
            "5 2024-05-16 14:30:05.283 33.3 33.4 0.1",
        };
        QCOMPARE(lines, expected);
    }
};

QTEST_MAIN(RunLogTest)
#include "runlog_test.moc"
