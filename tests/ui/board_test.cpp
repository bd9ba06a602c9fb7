// "Herramientas → Placa…" on the emulated board (the firmware in simavr,
// its UART a pseudo-terminal): the board's frames drive the station's loop,
// the run caption names the board, the lamp follows it, and a board that
// falls silent stops the run with its message, keeping the log's rows.
// Without simavr or the AVR tool chain the runs on the board are skipped.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextStream>
#include <signal.h>

#include <cstdlib>

#include "board/emulated_board.h"
#include "ui/panels/boardpanel.h"
#include "ui/shell/exercisesession.h"
#include "ui/station/runlog.h"
#include "windowfixture.h"

using namespace corvelan::ui;
using namespace corvelan::ui::testing;
using corvelan::testing::BoardEmulatorAvailable;
using corvelan::testing::EmulatedBoard;

class BoardTest : public WindowTest {
    Q_OBJECT

private:
    QTemporaryDir tmp_;

    BoardPanel* board() { return w_->Board; }
    TLed* lamp() { return Find<TLed>(w_.get(), "BoardLamp"); }

    // Through the panel as the operator does: the menu entry, the port
    // typed in its box, "Conectar".
    bool ConnectTo(const std::string& path) {
        Find<QAction>(w_.get(), "BoardAction")->trigger();
        if (!board()->isVisible()) return false;
        QComboBox* ports = Find<QComboBox>(w_.get(), "BoardPortBox");
        ports->setEditText(QString());
        QTest::keyClicks(ports->lineEdit(), QString::fromStdString(path));
        Click(Button(w_.get(), "BoardConnectBt"));
        return board()->Connected();
    }

    int CsvRows(const std::string& file) {
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        int rows = 0;
        QTextStream in(&f);
        for (QString line; in.readLineInto(&line);) rows += line.isEmpty() ? 0 : 1;
        return rows;
    }

private slots:
    void init() { QVERIFY(OpenWindow()); }
    void cleanup() { w_.reset(); }

    // Connected, the caption names the board; a run is ticked by its frames
    // alone (no periodic timer), each frame one tick; a silent board stops
    // the run within its 200 ms with the message, the rows reach the file,
    // the lamp goes out; disconnecting gives the simulated plant back.
    void framesDriveTheLoopAndSilenceStopsTheRun() {
        if (!BoardEmulatorAvailable()) QSKIP("simavr or the AVR tool chain is missing");
        EmulatedBoard emulated;
        QVERIFY(!emulated.Path().empty());
        QVERIFY(!lamp()->ledOn());
        QVERIFY2(ConnectTo(emulated.Path()), qPrintable(TakeErrorText()));
        QVERIFY(lamp()->ledOn());
        QCOMPARE(Button(w_.get(), "BoardConnectBt")->text(), QStringLiteral("Desconectar"));
        QVERIFY(Label(w_.get(), "BoardIdentityLabel")->text().contains(QStringLiteral("protocolo 1")));
        const QString plantLine = QStringLiteral("Planta: placa real «%1» en %2 · entrada A0")
                                      .arg(Label(w_.get(), "BoardIdentityLabel")->text().section(QStringLiteral(" · "), 0, 0),
                                           QString::fromStdString(emulated.Path()));
        QVERIFY2(w_->ExportCaption().contains(plantLine), qPrintable(w_->ExportCaption().join('\n')));

        f()->Log->LogDir = (tmp_.path() + "/").toStdString();
        Click(Button(f(), "SaveBt"));
        QSlider* sp = Slider(f(), "SPTrack");
        sp->setValue(sp->maximum() - 100);  // 50 %
        Click(Button(f(), "StartBt"));
        QVERIFY(f()->Loop.Running);
        const std::string logFile = f()->Log->LogFile;
        QCOMPARE(f()->Loop.HRTimer.ID, 0u);  // the periodic timer is not running
        QTest::qWait(3000);
        QVERIFY(f()->Loop.Running);
        // The board's RC charges towards the set point.
        QVERIFY2(f()->LastDisplay.InVal > 5.0, qPrintable(QString::number(f()->LastDisplay.InVal)));
        QVERIFY(lamp()->ledOn());
        const QString counts = Label(w_.get(), "BoardCountsLabel")->text();
        QVERIFY2(counts.startsWith(QStringLiteral("Tramas: ")) && counts.contains(QStringLiteral("perdidas: 0")),
                 qPrintable(counts));

        kill(emulated.Pid(), SIGSTOP);
        QTRY_VERIFY_WITH_TIMEOUT(!f()->Loop.Running, 2000);
        kill(emulated.Pid(), SIGCONT);
        auto* box = w_->findChild<QMessageBox*>(QStringLiteral("BoardStoppedBox"));
        QVERIFY(box != nullptr);
        QVERIFY2(box->text().contains(QStringLiteral("no envía medidas desde hace 200 ms")), qPrintable(box->text()));
        box->close();
        QCOMPARE(Button(f(), "StartBt")->text(), QStringLiteral("Activar"));
        QVERIFY(!lamp()->ledOn());
        QVERIFY(board()->Connected());  // silent, not gone: the operator may try again

        // Every frame was one tick, and every display update (each fourth
        // tick) a row that reached the file.
        const std::uint64_t ticks = board()->Ticks();
        QVERIFY2(ticks > 100, qPrintable(QString::number(ticks)));
        QCOMPARE(board()->Frames(), ticks);
        QCOMPARE(f()->Log->PendingRows(), std::size_t{0});
        const int rows = CsvRows(logFile);
        QVERIFY2(std::abs(rows - static_cast<int>(ticks / 4)) <= 2,
                 qPrintable(QStringLiteral("%1 rows, %2 ticks").arg(rows).arg(ticks)));

        Click(Button(w_.get(), "BoardConnectBt"));
        QVERIFY(!board()->Connected());
        QCOMPARE(Button(w_.get(), "BoardConnectBt")->text(), QStringLiteral("Conectar"));
        QVERIFY(!w_->ExportCaption().join('\n').contains(QStringLiteral("placa real")));
        QVERIFY(w_->ExportCaption().join('\n').contains(QStringLiteral("Planta: Thau")));
        // The simulated plant is ticked by the timer again.
        Click(Button(f(), "StartBt"));
        QVERIFY(f()->Loop.HRTimer.ID != 0u);
        Click(Button(f(), "StartBt"));
    }

    // A port where nothing answers: refused in Spanish, the station keeps
    // its simulated plant.
    void aPortWithoutABoardIsRefused() {
        QVERIFY(!ConnectTo(QDir(tmp_.path()).filePath("ttyACM9").toStdString()));
        const QString text = TakeErrorText();
        QVERIFY2(text.startsWith(QStringLiteral("No se puede conectar la placa: ")), qPrintable(text));
        QVERIFY(!lamp()->ledOn());
        QCOMPARE(f()->Loop.GetTickClock(), nullptr);
    }

    // An exercise on the real plant opens only with the board connected.
    void aRealExerciseNeedsTheBoard() {
        const QString file = QDir(tmp_.path()).filePath("real.toml");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("titulo = \"En la placa\"\n[planta]\nreal = true\n[corrida]\nsegundos = 5\n"
                      "[[escalon]]\nt_s = 0\nsp = 50\n");
        }
        QString error;
        QVERIFY(!w_->Exercise->Open(file, error));
        QVERIFY2(error.contains(QStringLiteral("placa real (planta.real = true)")), qPrintable(error));
        QVERIFY(!w_->Exercise->IsOpen());

        if (!BoardEmulatorAvailable()) QSKIP("simavr or the AVR tool chain is missing");
        EmulatedBoard emulated;
        QVERIFY2(ConnectTo(emulated.Path()), qPrintable(TakeErrorText()));
        QVERIFY2(w_->Exercise->Open(file, error), qPrintable(error));
        QVERIFY(w_->Exercise->OnRealPlant());
        // Disconnected, the exercise does not run on the simulated plant.
        Click(Button(w_.get(), "BoardConnectBt"));
        Click(Button(f(), "StartBt"));
        QVERIFY(!f()->Loop.Running);
        QVERIFY(w_->findChild<QMessageBox*>(QStringLiteral("BoardMissingBox")) != nullptr);
    }
};

QTEST_MAIN(BoardTest)
#include "board_test.moc"
