// The window around the station: the menu bar above a client area that keeps
// its layout, the shortcuts, where the tool panels open, the response-analysis
// panel, the comparison with the previous run and the graph's export.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QImage>
#include <QMenuBar>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include "windowfixture.h"
#include "ui/graph/trendgraph.h"
#include "ui/panels/metricspanel.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

class MainWindowTest : public WindowTest {
    Q_OBJECT

private:
    QTemporaryDir tmp_;

    QStringList Entries(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator()) out << a->text().remove(QLatin1Char('&'));
        }
        return out;
    }

private slots:
    void init() {
        QVERIFY(OpenWindow());
    }
    void cleanup() {
        if (w_->Form->Loop.HRTimer.IsStarted && w_->Form->Loop.HRTimer.ID == 0) EndIdleRun(*w_->Form);
        w_.reset();
    }

    // The station sits whole under the bar. On a screen with no room for a
    // column of panels beside it, the window is the station and the bar.
    void clientAreaKeepsItsPlaceUnderTheMenu() {
        const int bar = w_->menuBar()->height();
        QVERIFY(bar > 0);
        QCOMPARE(QRect(w_->Form->mapTo(w_.get(), QPoint(0, 0)), w_->Form->size()), QRect(0, bar, 775, 655));
        QVERIFY(!w_->Bench->Roomy());
        QCOMPARE(w_->size(), QSize(775, 655 + bar));
        QCOMPARE(w_->windowTitle(), QStringLiteral("Corvelan - Circuito RC"));
        QCOMPARE(Entries(w_->FileMenu),
                 QStringList({"Abrir ejercicio…", "Cerrar ejercicio", "Informe…", "Exportar gráfico…",
                              "Abrir carpeta de registros", "Salir"}));
        QCOMPARE(Entries(w_->ViewMenu), QStringList({"Análisis de respuesta", "Comparar con la corrida anterior", "Gráfico ampliado",
                              "Restablecer disposición", "Idioma"}));
        QCOMPARE(Entries(w_->HelpMenu), QStringList({"Manual", "Acerca de"}));
        QCOMPARE(w_->ExportGraphAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    }

    // F5 starts and stops a run as the button does; F1 is the manual's
    // (tests/ui/manual_test.cpp), "Acerca de" shows the about panel.
    void shortcuts() {
        QTest::keyClick(w_.get(), Qt::Key_F5);
        QVERIFY(w_->Form->Loop.Running);
        QCOMPARE(w_->Form->StartBt->text(), QStringLiteral("Detener"));
        QTest::keyClick(w_.get(), Qt::Key_F5);
        QVERIFY(!w_->Form->Loop.Running);
        QVERIFY(w_->Form->AboutPanel->isHidden());
        QCOMPARE(w_->ManualAction->shortcut(), QKeySequence(Qt::Key_F1));
        w_->AboutAction->trigger();
        QVERIFY(!w_->Form->AboutPanel->isHidden());
    }

    // A step of 0 -> 50 % whose response overshoots to 55 %: the panel shows
    // the current segment's figures in the operator's format.
    void metricsPanelShowsTheStep() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        w_->MetricsAction->trigger();
        QVERIFY(w_->Metrics->isVisible());
        QCOMPARE(Label(w_->Metrics, "MetricsOvershootLabel")->text(), QStringLiteral("—"));
        w_->LiveMetrics.Reset();
        for (std::uint64_t k = 1; k <= 300; ++k) {
            // Up to 55 by tick 100, then back to 50 from tick 150 on.
            const double pv = k <= 100 ? 0.55 * static_cast<double>(k) : k < 150 ? 55.0 : 50.0;
            w_->LiveMetrics.OnLoopTick(TickRecord{k, 50.0, 50.0, pv, 0.0, 0.0});
        }
        BeginIdleRun(*w_->Form);
        w_->Form->DisplayPhase = 3;
        w_->Form->WMLoopTick(0);  // a display update
        EndIdleRun(*w_->Form);
        QCOMPARE(Label(w_->Metrics, "MetricsOvershootLabel")->text(), QStringLiteral("10,0 %"));
        QCOMPARE(Label(w_->Metrics, "MetricsPeakLabel")->text(), QStringLiteral("1000,0 ms"));
        QCOMPARE(Label(w_->Metrics, "MetricsSettlingLabel")->text(), QStringLiteral("1500,0 ms"));
        QCOMPARE(Label(w_->Metrics, "MetricsStepLabel")->text(), QStringLiteral("Escalón: 0,0 → 50,0 % a 0,0 s"));
        // Closing the panel unchecks its entry.
        Click(Find<TSpeedButton>(w_->Metrics, "MetricsPanelCloseBt"));
        QVERIFY(!w_->MetricsAction->isChecked());
    }

    // A step taken in manual mode says so where the figures of a controller's
    // work would be, now and in "Últimos".
    void metricsPanelSaysManual() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        w_->MetricsAction->trigger();
        w_->LiveMetrics.Reset();
        // 0 -> 50 % in manual (pv rises to twice the step: a gain of 2), then
        // 50 -> 20 % in automatic from tick 301.
        std::uint64_t k = 1;
        for (; k <= 300; ++k) {
            const double pv = std::min(100.0, static_cast<double>(k));
            w_->LiveMetrics.OnLoopTick(TickRecord{k, 50.0, 50.0, pv, 50.0, 0.0, 0.0, true});
        }
        for (; k <= 600; ++k) w_->LiveMetrics.OnLoopTick(TickRecord{k, 20.0, 20.0, 20.0, 10.0, 0.0, 0.0, false});
        const auto display = [this] {
            BeginIdleRun(*w_->Form);
            w_->Form->DisplayPhase = 3;
            w_->Form->WMLoopTick(0);
            EndIdleRun(*w_->Form);
        };
        display();
        QCOMPARE(Label(w_->Metrics, "MetricsHistory0")->text(), QStringLiteral("0,0 → 50,0 % a 0,0 s: manual"));
        QVERIFY(Label(w_->Metrics, "MetricsOvershootLabel")->text() != QStringLiteral("manual"));
        w_->LiveMetrics.Reset();
        for (k = 1; k <= 200; ++k) {
            w_->LiveMetrics.OnLoopTick(TickRecord{k, 50.0, 50.0, std::min(100.0, static_cast<double>(k)), 50.0, 0.0, 0.0, true});
        }
        display();
        for (const char* name : {"MetricsRiseLabel", "MetricsPeakLabel", "MetricsOvershootLabel", "MetricsSettlingLabel"}) {
            QCOMPARE(Label(w_->Metrics, name)->text(), QStringLiteral("manual"));
        }
        QCOMPARE(Label(w_->Metrics, "MetricsIaeLabel")->text().right(3), QStringLiteral("%·s"));

    }

    // Real runs: a start with the set point where the plant stands lists no
    // empty step, and a start with the plant still charged from the last run
    // measures its first step from that charge; a rise without overshoot
    // has no peak time.
    void metricsPanelStepsOfRealRuns() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        TMainForm& f = *w_->Form;
        w_->MetricsAction->trigger();
        QCOMPARE(f.SPTrack->value(), f.SPTrack->maximum());  // 0 %
        Click(f.StartBt);
        QTest::qWait(700);
        f.SPTrack->setValue(f.SPTrack->maximum() - 100);  // 50 %
        QTest::qWait(1500);
        QTRY_COMPARE(Label(w_->Metrics, "MetricsStepLabel")->text().left(22), QStringLiteral("Escalón: 0,0 → 50,0 % "));
        QCOMPARE(Label(w_->Metrics, "MetricsHistory0")->text(), QString());
        Click(f.StartBt);

        const double charged = f.Loop.Plant()->GetLevel();
        QVERIFY2(charged > 10 && charged < 75, qPrintable(QString::number(charged)));
        f.SPTrack->setValue(f.SPTrack->maximum() - 160);  // 80 %
        Click(f.StartBt);
        QTest::qWait(300);
        const QString from = QString::number(charged, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
        QTRY_COMPARE(Label(w_->Metrics, "MetricsStepLabel")->text(),
                     QStringLiteral("Escalón: ") + from + QStringLiteral(" → 80,0 % a 0,0 s"));
        QCOMPARE(Label(w_->Metrics, "MetricsPeakLabel")->text(), QStringLiteral("sin sobrepaso"));
        Click(f.StartBt);
    }

    // Ctrl+L where no file manager answers (the offscreen platform opens no
    // URL): a message says so and shows the folder's path as selectable text.
    void logFolderWithoutAFileManager() {
        QTest::keySequence(w_.get(), QKeySequence(Qt::CTRL | Qt::Key_L));
        QMessageBox* box = OpenErrorBox();
        QVERIFY(box != nullptr);
        QCOMPARE(box->objectName(), QStringLiteral("LogFolderBox"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Corvelan RC"));
        QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(TakeErrorText(), QStringLiteral("No hay un gestor de archivos para abrir la carpeta de registros. "
                                                 "Los registros están en:\n\n") +
                                      QDir::toNativeSeparators(w_->LogFolder()));
    }


    void comparisonSwitchesTheGhost() {
        QVERIFY(!w_->Form->Graph->GhostVisible());
        w_->CompareAction->trigger();
        QVERIFY(w_->Form->Graph->GhostVisible());
        w_->CompareAction->trigger();
        QVERIFY(!w_->Form->Graph->GhostVisible());
    }

    // Double quotes in the typed name: the file gets exactly that name, in
    // the dialog's folder, and no other file is made.
    void aQuotedNameIsUsedAsTyped() {
        const QString dir = tmp_.path();
        const QString typed = QStringLiteral("dobles \"y\" fin.png");
        WhenModal("ExportGraphDialog", [dir, typed](QWidget* d) {
            auto* chooser = static_cast<QFileDialog*>(d);
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            for (int i = 0; i < 200 && chooser->directory().path() != dir; ++i) {
                chooser->setDirectory(dir);
                QCoreApplication::processEvents();
                QTest::qWait(5);
            }
            name->setText(typed);
            static_cast<QDialog*>(chooser)->accept();
        });
        w_->ExportGraphAction->trigger();
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList({typed}));
        QCOMPARE(QImage(QDir(dir).filePath(typed)).size(), QSize(1600, 900));
    }

    // The exported caption describes what the picture shows: the newest
    // step that starts within its 15 s, with the metrics "Pausa" holds.
    void exportCaptionDescribesThePicture() {
        TMainForm& f = *w_->Form;
        BeginIdleRun(f);
        f.Graph->BeginRunRecording();
        std::uint64_t k = 0;
        double pv = 0;
        const auto run = [&](double seconds, double request) {
            for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
                ++k;
                pv += (request - pv) * 0.01;
                w_->LiveMetrics.OnLoopTick(TickRecord{k, request, request, pv, 50, 0});
                WithLoopLocked(f, [&](ControlLoop& l) {
                    l.SpVal = request;
                    l.InVal = pv;
                    l.OuVal = 50;
                });
                f.WMLoopTick(0);
            }
        };
        const auto stepLine = [this]() -> QString {
            for (const QString& line : w_->ExportCaption()) {
                if (line.startsWith(QStringLiteral("Escalón"))) return line;
            }
            return {};
        };
        run(5, 50);
        QVERIFY2(stepLine().startsWith(QStringLiteral("Escalón 0.0 → 50.0 % a 0.0 s:")), qPrintable(stepLine()));
        // 20 s later the step has scrolled out of the picture.
        run(15, 50);
        QCOMPARE(stepLine(), QString());
        // A new step at 20 s, then "Pausa": the caption stays as shown while
        // the run's own metrics go on.
        run(0.5, 80);
        Click(Button(&f, "PauseBt"));
        const QString held = stepLine();
        QVERIFY2(held.startsWith(QStringLiteral("Escalón 50.0 → 80.0 % a 20.0 s:")), qPrintable(held));
        const double iaeHeld = w_->LiveMetrics.Read().current.iae;
        run(2, 80);
        QVERIFY(w_->LiveMetrics.Read().current.iae != iaeHeld);
        QCOMPARE(stepLine(), held);
        Click(Button(&f, "PauseBt"));
        run(0.04, 80);
        QVERIFY(stepLine() != held);
        EndIdleRun(f);
    }

    void exportThroughTheMenu_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "graph.png";
        QTest::newRow("svg") << "graph.svg";
    }

    // What the graph shows, saved with its axes through "Exportar gráfico…".
    void exportThroughTheMenu() {
        QFETCH(QString, name);
        BeginIdleRun(*w_->Form);
        for (int i = 0; i < 4 * 200; ++i) {
            WithLoopLocked(*w_->Form, [i](ControlLoop& l) {
                l.SpVal = 50;
                l.InVal = i < 400 ? i / 8.0 : 50;
                l.OuVal = 30;
            });
            w_->Form->WMLoopTick(0);
        }
        const QString path = QDir(tmp_.path()).filePath(name);
        const QString dir = tmp_.path();
        WhenModal("ExportGraphDialog", [dir, name, path](QWidget* d) {
            auto* chooser = static_cast<QFileDialog*>(d);
            // The dialog loads folders in the background and may rewrite its
            // name box meanwhile: choose again until it holds the path.
            // The whole path in the name box does not depend on the folder
            // the dialog has loaded so far.
            auto* edit = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            for (int i = 0; i < 200; ++i) {
                chooser->setDirectory(dir);
                chooser->selectFile(name);
                if (edit != nullptr) edit->setText(path);
                QCoreApplication::processEvents();
                if (chooser->selectedFiles().value(0) == path) break;
                QTest::qWait(5);
            }
            static_cast<QDialog*>(chooser)->accept();
        });
        w_->ExportGraphAction->trigger();
        EndIdleRun(*w_->Form);
        QVERIFY(QFile::exists(path));
        if (name.endsWith(QLatin1String(".png"))) {
            const QImage image(path);
            QCOMPARE(image.size(), QSize(1600, 900));
        } else {
            QSvgRenderer svg(path);
            QVERIFY(svg.isValid());
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            QVERIFY(text.contains("Tiempo [s]"));
            QVERIFY(text.contains("Kp 8.0"));
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
