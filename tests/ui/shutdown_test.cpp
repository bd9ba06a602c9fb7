// The ways out of the program and what becomes of the recorded rows: a
// window destroyed from outside, a close while rows cannot be written (the
// operator's three choices), a program folder nobody may write to, and the
// termination signals, on the real program.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <csignal>
#include <functional>

#include "formfixture.h"
#include "ui/station/runlog.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

namespace {

int RowsIn(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray data = f.readAll();
    return static_cast<int>(data.count('\n'));
}

void ClickIn(QWidget* box, const char* button) { Find<QPushButton>(box, button)->click(); }

}  // namespace

class ShutdownTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp_;

    QString Dir(const QString& name) {
        const QString dir = QDir(tmp_.path()).filePath(name);
        QDir().mkpath(dir);
        return dir;
    }

    // A path under a plain file: no one, root included, can create it.
    QString Blocked(const QString& name) {
        const QString blocker = QDir(tmp_.path()).filePath(name);
        QFile b(blocker);
        b.open(QIODevice::WriteOnly);
        return blocker + QStringLiteral("/sub");
    }

    // "Guardar" down and an idle run that has recorded rows display updates.
    static void Record(TMainForm& f, const QString& dir, int rows) {
        f.Log->LogDir = (dir + QLatin1Char('/')).toStdString();
        Click(Button(&f, "SaveBt"));
        f.BeginRunLog();
        BeginIdleRun(f);
        for (int i = 0; i < 4 * rows; ++i) f.WMLoopTick(0);
    }

private slots:
    void initTestCase() { QVERIFY(tmp_.isValid()); }

    // The native window goes away under a recording run (as when the X
    // server destroys it): the run ends, its rows reach the file, the
    // window closes.
    void destroyedWindowEndsTheProgramAsACloseDoes() {
        auto form = ShownForm();
        TMainForm* f = form.get();
        const QString dir = Dir(QStringLiteral("destroyed"));
        Record(*f, dir, 50);
        const QString file = QString::fromStdString(f->Log->LogFile);
        QVERIFY(f->windowHandle() != nullptr);
        f->windowHandle()->destroy();
        QTRY_VERIFY(!f->Loop.HRTimer.IsStarted);
        QVERIFY(!f->isVisible());
        QCOMPARE(RowsIn(file), 50);
        QCOMPARE(f->Log->PendingRows(), std::size_t{0});
    }

    void closeWithHeldRowsAsksFirst_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("discard") << "HeldRowsDiscardBt";
        QTest::newRow("retry once the folder is there") << "HeldRowsRetryBt";
        QTest::newRow("another folder") << "HeldRowsFolderBt";
    }

    // Nothing is dropped without the operator's word.
    void closeWithHeldRowsAsksFirst() {
        QFETCH(QString, choice);
        auto form = ShownForm();
        TMainForm* f = form.get();
        const QString blocked = Blocked(QStringLiteral("held-") + choice);
        f->Log->FallbackDir.clear();
        Record(*f, blocked, 30);
        const QString name = QFileInfo(QString::fromStdString(f->Log->LogFile)).fileName();  // named at the run's start
        const QString other = Dir(QStringLiteral("other-") + choice);

        QString asked;
        int questions = 0;
        std::function<void(QWidget*)> answer = [&](QWidget* w) {
            ++questions;
            asked = static_cast<QMessageBox*>(w)->text();
            if (choice == QLatin1String("HeldRowsRetryBt")) {
                // The operator frees the way, then retries.
                QFile::remove(blocked.chopped(4));
                QDir().mkpath(blocked);
            } else if (choice == QLatin1String("HeldRowsFolderBt")) {
                WhenModal("HeldRowsFolderDialog", [&](QWidget* d) {
                    auto* chooser = static_cast<QFileDialog*>(d);
                    chooser->setDirectory(other);
                    chooser->selectFile(other);
                    static_cast<QDialog*>(chooser)->accept();
                });
            }
            ClickIn(w, choice.toLatin1().constData());
        };
        WhenModal("HeldRowsBox", answer);
        f->close();

        QCOMPARE(questions, 1);
        QVERIFY2(asked.contains(QStringLiteral("Quedan 30 filas")), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral("No se puede escribir")), qPrintable(asked));
        QCOMPARE(f->Log->PendingRows(), std::size_t{0});
        QVERIFY(!f->isVisible());
        if (choice == QLatin1String("HeldRowsRetryBt")) {
            QCOMPARE(RowsIn(QDir(blocked).filePath(name)), 30);
        } else if (choice == QLatin1String("HeldRowsFolderBt")) {
            QCOMPARE(RowsIn(QDir(other).filePath(name)), 30);
        } else {
            QVERIFY(QDir(other).isEmpty());
        }
    }

    // A program folder that cannot take files: the run records to the
    // documents folder, and "Guardar" says where.
    void unwritableProgramFolderRecordsToTheFallback() {
        auto form = ShownForm();
        TMainForm* f = form.get();
        const QString fallback = QDir(tmp_.path()).filePath(QStringLiteral("Documentos/Corvelan RC"));
        f->Log->FallbackDir = (fallback + QLatin1Char('/')).toStdString();
        Record(*f, Blocked(QStringLiteral("readonly-install")), 40);
        const QString file = QString::fromStdString(f->Log->LogFile);
        QVERIFY2(file.startsWith(fallback), qPrintable(file));
        QCOMPARE(Button(f, "SaveBt")->toolTip(), QStringLiteral("Grabando en ") + file);
        EndIdleRun(*f);
        f->EndRunLog();
        QCOMPARE(RowsIn(file), 40);
        QVERIFY(!f->Log->Failing());
    }

    // With no one to ask, held rows go to the fallback folder.
    void unattendedShutdownSavesHeldRowsToTheFallback() {
        auto form = ShownForm();
        TMainForm* f = form.get();
        f->Log->FallbackDir.clear();
        Record(*f, Blocked(QStringLiteral("unattended")), 20);
        const QString name = QFileInfo(QString::fromStdString(f->Log->LogFile)).fileName();  // named at the run's start
        const QString fallback = Dir(QStringLiteral("unattended-docs"));
        f->Log->FallbackDir = (fallback + QLatin1Char('/')).toStdString();
        f->ShutDownUnattended();
        QVERIFY(!f->isVisible());
        QCOMPARE(RowsIn(QDir(fallback).filePath(name)), 20);
        QCOMPARE(f->Log->PendingRows(), std::size_t{0});
    }

    void signalsEndTheProgramWithEveryRow_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int{SIGTERM};
        QTest::newRow("SIGINT") << int{SIGINT};
        QTest::newRow("SIGHUP") << int{SIGHUP};
    }

    // The real program, recording: a signal ends it with status 0 and every
    // display update's row in the file.
    void signalsEndTheProgramWithEveryRow() {
        QFETCH(int, signal);
        const QString bin = Dir(QStringLiteral("bin-") + QString::number(signal));
        const QString exe = QDir(bin).filePath(QStringLiteral("corvelan-rc"));
        QFile::remove(exe);
        QVERIFY(QFile::copy(QStringLiteral(CORVELAN_RC_PATH), exe));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CORVELAN_DEMO"), QStringLiteral("1"));
        env.insert(QStringLiteral("CORVELAN_DEMO_RECORD"), QStringLiteral("1"));
        env.insert(QStringLiteral("CORVELAN_TICK_STATS"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), Dir(QStringLiteral("home-") + QString::number(signal)));
        p.setProcessEnvironment(env);
        p.start(exe, {});
        QVERIFY(p.waitForStarted());
        // Recording has begun once the first batch of rows reached the file,
        // with more pending behind it.
        const QDir folder(bin);
        QTRY_VERIFY_WITH_TIMEOUT(!folder.entryList({QStringLiteral("*.csv")}).isEmpty(), 30000);
        QTest::qWait(1500);
        ::kill(static_cast<pid_t>(p.processId()), signal);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        const QStringList files = folder.entryList({QStringLiteral("*.csv")});
        QCOMPARE(files.size(), 1);
        const int rows = RowsIn(folder.filePath(files.first()));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("posted=(\\d+)")).match(err);
        QVERIFY2(m.hasMatch(), qPrintable(err));
        // One row per display update: every fourth tick from the first.
        const int posted = m.captured(1).toInt();
        // The stop may drop the last group still queued for the window.
        QVERIFY2(rows > 126, qPrintable(QString::number(rows)));
        QVERIFY2(rows == posted / 4 || rows == posted / 4 - 1,
                 qPrintable(QStringLiteral("%1 rows, %2 ticks").arg(rows).arg(posted)));
    }
};

QTEST_MAIN(ShutdownTest)
#include "shutdown_test.moc"
