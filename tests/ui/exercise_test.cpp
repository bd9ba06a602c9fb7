// Exercises in the window: a teacher's file opened through "Archivo", the
// plant and the tuning it sets (and locks), its schedule played on the real
// timer with the goals decided in the panel, "Cerrar ejercicio" back to the
// defaults, and the PDF report.
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <charconv>

#include "exercise/exercise.h"
#include "windowfixture.h"
#include "tinydisk.h"
#include "ui/panels/exercisepanel.h"
#include "ui/shell/exercisesession.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

namespace {

// 3 s on the real timer: manual at 0 -> 50 %, automatic at 1.5 s -> 20 %.
// The integral bound of step 1 is met by any response; step 2 cannot rise
// in 10 ms through a plant of Thau 1000 ms.
const char* const kFastFile = R"(titulo = "Prueba rápida"
enunciado = "Dos escalones en tres segundos."

[planta]
k = 0.01
limitador = false

[sintonia]
kp = 1
ti_ms = 1000
td_ms = 0

[corrida]
segundos = 3

[[escalon]]
t_s = 0
sp = 50
modo = "manual"

[[escalon]]
t_s = 1.5
sp = 20
modo = "automatico"

[[objetivo]]
escalon = 1
iae_max = 1000.5

[[objetivo]]
escalon = 2
subida_max_ms = 10
)";

// The dead-time example in 6 s: two steps, the second with the first run's
// integral, trend and dead-time line all far from rest.
const char* const kDeadTimeFile = R"(titulo = "PI con tiempo muerto, corto"
enunciado = "Dos escalones."

[planta]
k = 0.01
tiempo_muerto_ms = 200

[sintonia]
kp = 2.0
ti_ms = 800
td_ms = 0

[corrida]
segundos = 6

[[escalon]]
t_s = 0
sp = 60

[[escalon]]
t_s = 3
sp = 30

[[objetivo]]
escalon = 1
sobrepaso_max = 10
)";

// A step's metrics as the simulator's --metrics row prints them (shortest
// round-trip numbers, an empty field for a measure that has no value).
QString MetricsRow(const analysis::SegmentMetrics& m) {
    QStringList fields;
    const auto put = [&fields](std::optional<double> v) {
        char buf[32];
        fields << (v ? QString::fromLatin1(buf, static_cast<int>(std::to_chars(buf, buf + sizeof buf, *v).ptr - buf))
                     : QString());
    };
    for (double v : {m.tMs, m.from, m.to}) put(v);
    for (const std::optional<double>& v : {m.riseMs, m.peakMs, m.overshootPct, m.settlingMs}) put(v);
    for (double v : {m.iae, m.ise, m.itae}) put(v);
    fields << (m.kind == analysis::SegmentKind::Load ? QStringLiteral("load") : QStringLiteral("step"));
    for (const std::optional<double>& v : {m.maxDev, m.recoveryMs}) put(v);
    for (double v : {m.tv, m.maxDu}) put(v);
    return fields.join(QLatin1Char(','));
}

double LoopKp(TMainForm& f) {
    f.Loop.LockLoop();
    const double kp = f.Loop.Kp;
    f.Loop.UnlockLoop();
    return kp;
}

// Types the path into a file dialog and accepts it. (selectFile leaves the
// name box alone while it has the focus.)
void Answer(QWidget* dialog, const QString& path) {
    Find<QLineEdit>(dialog, "fileNameEdit")->setText(path);
    static_cast<QDialog*>(dialog)->accept();
}

QStringList GoalLines(ExercisePanel* panel) {
    QStringList lines;
    for (std::size_t i = 0; panel->GoalLine(i) != nullptr; ++i) lines << panel->GoalLine(i)->text();
    return lines;
}

}  // namespace

class ExerciseTest : public WindowTest {
    Q_OBJECT

private:
    QTemporaryDir tmp_;

    ExercisePanel* Panel() { return w_->Exercise->Panel(); }

    QString Write(const QString& name, const QByteArray& text) {
        const QString path = QDir(tmp_.path()).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
        f.write(text);
        return path;
    }

    // "Abrir ejercicio…" with the dialog answered by path.
    void OpenThroughMenu(const QString& path) {
        WhenModal("OpenExerciseDialog", [path](QWidget* d) { Answer(d, path); });
        w_->OpenExerciseAction->trigger();
    }

    // Starts a run and waits until it stops by itself.
    void PlayToTheEnd() {
        Click(F().StartBt);
        QVERIFY(F().Loop.Running);
        QTRY_VERIFY_WITH_TIMEOUT(!F().Loop.Running, 20000);
    }

    void CheckDefaults() {
        QCOMPARE(F().Loop.Plant()->GetK(), 0.01);
        QCOMPARE(F().ThauLabel->text(), QStringLiteral("1000ms"));
        QCOMPARE(F().Loop.GetDeadTimeMs(), 0u);
        QCOMPARE(F().NoiseTrack->value(), F().NoiseTrack->maximum());
        QCOMPARE(F().Loop.Plant()->GetNoise(), 0.0);
        QVERIFY(F().SetPointThauCheck->isChecked());
        QCOMPARE(F().Loop.SetpointLimiter()->GetK(), 0.1);
        QCOMPARE(LoopKp(F()), 8.0);
        QCOMPARE(F().TIValEdit->text(), QStringLiteral("400"));
        QCOMPARE(F().TDValEdit->text(), QStringLiteral("100"));
        QVERIFY(F().AutoKCheck->isChecked());
        QVERIFY(F().KpValEdit->isEnabled());
        QVERIFY(F().AutoKCheck->isEnabled());
        QVERIFY(!F().KiValEdit->isEnabled());
        QVERIFY(F().ZnUseCheck->isEnabled());
    }

private slots:
    void init() {
        QVERIFY(OpenWindow());
    }
    void cleanup() { w_.reset(); }

    void examplesSetThePlantAndTheTuning_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("k");
        QTest::addColumn<QString>("kHint");  // the Thau label's hint
        QTest::addColumn<uint>("deadMs");
        QTest::addColumn<int>("noisePos");  // NoiseTrack: 200 is none, one position 0.05 %
        QTest::addColumn<bool>("limiter");
        QTest::addColumn<double>("kp");
        QTest::addColumn<double>("ki");
        QTest::addColumn<bool>("autoGains");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("firstGoal");
        QTest::newRow("dead time") << "tiempo_muerto.toml" << 0.01 << "K=0.01" << 200u << 200 << true << 2.0 << 2.5 << true
                                   << false << "Escalón 1 · sobrepaso ≤ 10 %: pendiente";
        QTest::newRow("noise") << "ruido.toml" << 0.01 << "K=0.01" << 0u << 200 << true << 8.0 << 20.0 << true << false
                               << "Escalón 1 · IAE ≤ 24 %·s: pendiente";
        QTest::newRow("fixed gains, locked") << "ganancias_fijas.toml" << 0.02 << "K=0.02" << 0u << 200 << false << 6.0 << 30.0
                                             << false << true << "Escalón 1 · subida ≤ 500 ms: pendiente";
    }

    // Each example through the menu: plant, tuning as "Aplicar" took it,
    // the lock, the panel; "Cerrar ejercicio" returns to the defaults.
    void examplesSetThePlantAndTheTuning() {
        QFETCH(QString, file);
        QFETCH(double, k);
        QFETCH(QString, kHint);
        QFETCH(uint, deadMs);
        QFETCH(int, noisePos);
        QFETCH(bool, limiter);
        QFETCH(double, kp);
        QFETCH(double, ki);
        QFETCH(bool, autoGains);
        QFETCH(bool, locked);
        QFETCH(QString, firstGoal);
        QVERIFY(!w_->CloseExerciseAction->isEnabled());
        QVERIFY(!w_->ReportAction->isEnabled());

        OpenThroughMenu(QDir(QStringLiteral(CORVELAN_EXAMPLES)).filePath(file));
        QVERIFY(w_->Exercise->IsOpen());
        QVERIFY(w_->CloseExerciseAction->isEnabled());
        QVERIFY(!w_->ReportAction->isEnabled());  // no run yet

        QCOMPARE(F().Loop.Plant()->GetK(), k);
        QCOMPARE(F().ThauLabel->toolTip(), Local(kHint));
        QCOMPARE(F().Loop.GetDeadTimeMs(), deadMs);
        QCOMPARE(F().NoiseTrack->value(), noisePos);
        QCOMPARE(F().Loop.Plant()->GetNoise(), (200 - noisePos) / 20.0);
        QCOMPARE(F().SetPointThauCheck->isChecked(), limiter);
        QCOMPARE(F().Loop.SetpointLimiter()->GetK(), limiter ? 0.1 : 1.0);
        QCOMPARE(LoopKp(F()), kp);
        QCOMPARE(F().KiValEdit->text(), Local(QString::number(ki, 'f', 1)));
        F().Loop.LockLoop();
        const double loopKi = F().Loop.Ki;
        F().Loop.UnlockLoop();
        QCOMPARE(loopKi, ki);
        QCOMPARE(F().AutoKCheck->isChecked(), autoGains);

        for (QWidget* c : std::initializer_list<QWidget*>{F().KpValEdit, F().TIValEdit, F().TDValEdit,
                                                          F().AutoKCheck}) {
            QCOMPARE(c->isEnabled(), !locked);
        }
        QCOMPARE(F().KiValEdit->isEnabled(), !locked && !autoGains);
        QVERIFY(!F().SetTuningBt->isEnabled());
        QCOMPARE(F().ZnUseCheck->isEnabled(), !locked);

        QVERIFY(Panel()->isVisible());
        QCOMPARE(Label(Panel(), "ExercisePanelTitle")->text(), QStringLiteral("Ejercicio"));
        QCOMPARE(Panel()->findChild<QLabel*>(QStringLiteral("ExerciseTitleLabel"))->text(),
                 QString::fromStdString(w_->Exercise->Current()->title));
        QCOMPARE(GoalLines(Panel()).value(0), firstGoal);

        if (locked) {
            // A run (with a box edited from outside) keeps the tuning locked.
            F().SetTuningBt->Tag = 1;
            Click(F().StartBt);
            QVERIFY(!F().SetTuningBt->isEnabled());
            QVERIFY(!F().KpValEdit->isEnabled());
            Click(F().StartBt);
            QVERIFY(!F().SetTuningBt->isEnabled());
            QVERIFY(!F().AutoKCheck->isEnabled());
        }

        w_->CloseExerciseAction->trigger();
        QVERIFY(!w_->Exercise->IsOpen());
        QVERIFY(!Panel()->isVisible());
        QVERIFY(!w_->CloseExerciseAction->isEnabled());
        CheckDefaults();
    }

    // A bad file: the reader's message with file, line and column, and
    // nothing changes, also with another exercise open.
    void badFileChangesNothing() {
        OpenThroughMenu(QDir(QStringLiteral(CORVELAN_EXAMPLES)).filePath(QStringLiteral("tiempo_muerto.toml")));
        QVERIFY(w_->Exercise->IsOpen());
        const QString bad = Write(QStringLiteral("malo.toml"), "titulo = \"x\"\n[planta]\nk = 1\n");
        OpenThroughMenu(bad);
        QTRY_VERIFY(OpenErrorBox() != nullptr);
        QCOMPARE(OpenErrorBox()->objectName(), QStringLiteral("ExerciseErrorBox"));
        const QString text = TakeErrorText();
        QVERIFY2(text.startsWith(bad + QStringLiteral(":3:5: planta.k")), qPrintable(text));
        QCOMPARE(w_->Exercise->Current()->title, std::string("PI con tiempo muerto"));
        QCOMPARE(LoopKp(F()), 2.0);
        QCOMPARE(F().Loop.GetDeadTimeMs(), 200u);
        QVERIFY(Panel()->isVisible());
    }

    // The fast file to its end on the real timer, in a comma locale: the
    // steps land on their ticks, the mode and the slider follow, and the
    // verdicts read in the panel.
    void runsToItsEndAndDecides() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        OpenThroughMenu(Write(QStringLiteral("rapido.toml"), kFastFile));
        QVERIFY(w_->Exercise->IsOpen());
        QCOMPARE(Panel()->Summary()->text(), QStringLiteral("«Activar» empieza el ejercicio (3 s)."));
        // Whatever the slider and the mode were, the run starts as the file says.
        F().SPTrack->setValue(0);
        Click(F().StartBt);
        QVERIFY(F().Loop.Running);
        QVERIFY(!F().AutoBt->isChecked());  // step 1 at 0 s: manual
        QCOMPARE(F().SPTrack->value(), 100);
        QCOMPARE(GoalLines(Panel()), QStringList({"Escalón 1 · IAE ≤ 1000,5 %·s: pendiente",
                                                  "Escalón 2 · subida ≤ 10 ms: pendiente"}));
        QVERIFY(!w_->ReportAction->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!F().Loop.Running, 20000);

        QCOMPARE(F().StartBt->text(), QStringLiteral("Activar"));
        QVERIFY(F().AutoBt->isChecked());
        QCOMPARE(F().SPTrack->value(), 160);
        const QStringList lines = GoalLines(Panel());
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("Escalón 1 · IAE ≤ 1000,5 %·s: cumple (")), qPrintable(lines.value(0)));
        QVERIFY2(lines.value(0).endsWith(QStringLiteral(" %·s)")) && lines.value(0).contains(QLatin1Char(',')),
                 qPrintable(lines.value(0)));
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("Escalón 2 · subida ≤ 10 ms: no cumple (")), qPrintable(lines.value(1)));
        QCOMPARE(Panel()->GoalLine(0)->palette().color(QPalette::WindowText), QColor(0, 120, 0));
        QCOMPARE(Panel()->GoalLine(1)->palette().color(QPalette::WindowText), QColor(190, 0, 0));
        QCOMPARE(Panel()->Summary()->text(), QStringLiteral("1 de 2 objetivos cumplidos"));
        QVERIFY(w_->ReportAction->isEnabled());

        // Each step is its own segment, starting on the tick after its time.
        const auto& steps = w_->Exercise->StepResults();
        QCOMPARE(steps.size(), std::size_t{2});
        QVERIFY(steps[0] && steps[1]);
        QCOMPARE(steps[0]->k0, std::uint64_t{1});
        QCOMPARE(steps[0]->ticks, std::uint64_t{150});
        QCOMPARE(steps[1]->k0, std::uint64_t{151});
        QCOMPARE(steps[1]->tMs, 1500.0);
        QCOMPARE(steps[1]->ticks, std::uint64_t{150});
        QCOMPARE(steps[1]->to, 20.0);
        // Manual: the plant alone from rest, 0 -> 50 % with Thau 1 s.
        QVERIFY(steps[0]->from == 0.0);

        // The run's picture stays beside the verdicts until the next run;
        // closing the exercise clears it as a stop would have.
        QVERIFY(!F().Graph->InputList.Empty());
        QVERIFY(F().Graph->RenderBmp() != F().Graph->BackBmp());
        w_->CloseExerciseAction->trigger();
        QVERIFY(F().Graph->InputList.Empty());
        QVERIFY(F().Graph->RenderBmp() == F().Graph->BackBmp());
    }

    // Every run of an exercise starts from rest: the second run measures what
    // the first did, and both what the simulator's run of the file does.
    void everyRunRepeatsTheSimulator() {
        const QString path = Write(QStringLiteral("tiempo_muerto_corto.toml"), kDeadTimeFile);
        QStringList expected;
#if !defined(__SANITIZE_THREAD__)
        // Under ThreadSanitizer a process that forks after the loop's timer
        // thread ran is stopped: there the second run is held to the first.
        QProcess sim;
        sim.start(QStringLiteral(CORVELAN_SIM_PATH), {QStringLiteral("--exercise"), path, QStringLiteral("--metrics")});
        QVERIFY(sim.waitForFinished(30000));
        QCOMPARE(sim.exitCode(), 0);
        expected = QString::fromUtf8(sim.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(expected.value(0), QStringLiteral("t_ms,from,to,rise_ms,peak_ms,overshoot_pct,settling_ms,iae,ise,itae,kind,max_"
                                                   "dev,recovery_ms,tv,max_du"));
        expected.removeFirst();
        QCOMPARE(expected.size(), 2);
#endif

        OpenThroughMenu(path);
        for (int run = 1; run <= 2; ++run) {
            PlayToTheEnd();
            QStringList rows;
            for (const auto& step : w_->Exercise->StepResults()) {
                QVERIFY(step);
                rows << MetricsRow(*step);
            }
            if (expected.isEmpty()) expected = rows;
            QCOMPARE(rows, expected);
        }
    }

    // A tuning typed while stopped: an exercise applies it at "Activar" (a
    // wrong box stops the start and is named); outside exercises "Activar"
    // runs the applied tuning and its hint says the typed one waits.
    void activarAppliesTheTypedTuningInAnExercise() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        OpenThroughMenu(Write(QStringLiteral("rapido.toml"), kFastFile));
        TypeInto(F().TIValEdit, QStringLiteral("x"));
        Click(F().StartBt);
        QVERIFY(!F().Loop.Running);
        QCOMPARE(TakeErrorText(), QStringLiteral("'x' is not a valid integer value\n\nCasilla TI"));
        QCOMPARE(LoopKp(F()), 1.0);

        TypeInto(F().KpValEdit, QStringLiteral("3,5"));
        TypeInto(F().TIValEdit, QStringLiteral("1500"));
        QCOMPARE(F().StartBt->toolTip(), QStringLiteral("«Activar» aplica primero los valores escritos."));
        Click(F().StartBt);
        QVERIFY(F().Loop.Running);
        QCOMPARE(LoopKp(F()), 3.5);
        F().Loop.LockLoop();
        const std::uint32_t ti = F().Loop.TI;
        F().Loop.UnlockLoop();
        QCOMPARE(ti, 1500u);
        QCOMPARE(F().KpValEdit->text(), QStringLiteral("3,5"));
        QVERIFY(!F().SetTuningBt->isEnabled());
        QCOMPARE(F().StartBt->toolTip(), QString());
        Click(F().StartBt);

        w_->CloseExerciseAction->trigger();
        TypeInto(F().KpValEdit, QStringLiteral("3"));
        QCOMPARE(F().StartBt->toolTip(),
                 QStringLiteral("Los valores escritos aún no se usan: se aplican con el primer «Aplicar» después de «Activar»."));
        Click(F().StartBt);
        QVERIFY(F().Loop.Running);
        QCOMPARE(LoopKp(F()), 8.0);
        QVERIFY(F().SetTuningBt->isEnabled());
        QCOMPARE(F().StartBt->toolTip(), QString());
        Click(F().StartBt);
    }

    // A tuning that makes the loop unstable fails every goal, even one its
    // run met, and says why.
    void anUnstableLoopFailsEveryGoal() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        OpenThroughMenu(Write(QStringLiteral("rapido.toml"), kFastFile));
        TypeInto(F().KpValEdit, QStringLiteral("-1,5"));
        PlayToTheEnd();
        QCOMPARE(LoopKp(F()), -1.5);
        QCOMPARE(GoalLines(Panel()), QStringList({"Escalón 1 · IAE ≤ 1000,5 %·s: no cumple: el lazo es inestable",
                                                  "Escalón 2 · subida ≤ 10 ms: no cumple: el lazo es inestable"}));
        QCOMPARE(Panel()->GoalLine(0)->palette().color(QPalette::WindowText), QColor(190, 0, 0));
        QCOMPARE(Panel()->Summary()->text(), QStringLiteral("0 de 2 objetivos cumplidos"));
        // The next run with a working tuning is judged on its own.
        TypeInto(F().KpValEdit, QStringLiteral("1"));
        PlayToTheEnd();
        QVERIFY2(GoalLines(Panel()).value(0).contains(QStringLiteral(": cumple (")), qPrintable(GoalLines(Panel()).value(0)));
    }

    // Stopped by the operator before the second step: nothing decided.
    void stoppedEarlyHasNoData() {
        OpenThroughMenu(Write(QStringLiteral("rapido.toml"), kFastFile));
        Click(F().StartBt);
        QTest::qWait(300);
        Click(F().StartBt);
        QVERIFY(!F().Loop.Running);
        QCOMPARE(GoalLines(Panel()), QStringList({"Escalón 1 · IAE ≤ 1000.5 %·s: sin datos",
                                                  "Escalón 2 · subida ≤ 10 ms: sin datos"}));
        QCOMPARE(Panel()->Summary()->text(), QStringLiteral("Detenido antes del final: 0 de 2 objetivos cumplidos"));
        QCOMPARE(Panel()->GoalLine(0)->palette().color(QPalette::WindowText), QColor(100, 100, 100));
    }

    // "Informe…" over a good report on a full disk: the old report stays
    // whole, nothing else is left, and the message says why.
    void reportOnAFullDiskKeepsTheOldOne() {
        TinyDisk disk(512);
        if (!disk.Ok()) QSKIP("mounting a tmpfs needs root");
        QByteArray file(kFastFile);
        file.replace("segundos = 3", "segundos = 1");
        file.replace("t_s = 1.5", "t_s = 0.5");
        OpenThroughMenu(Write(QStringLiteral("lleno.toml"), file));
        PlayToTheEnd();
        const QString path = disk.FilePath(QStringLiteral("keep.pdf"));
        QCOMPARE(w_->Exercise->SaveReport(path), QString());
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray old = pdf.readAll();
        pdf.close();
        QVERIFY(old.startsWith("%PDF-") && old.trimmed().endsWith("%%EOF"));
        QVERIFY(disk.Fill());
        const QStringList before = disk.Files();
        QCOMPARE(w_->Exercise->SaveReport(path),
                 QStringLiteral("No se puede guardar «%1»: no queda espacio en el disco").arg(path));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(pdf.readAll(), old);
        QCOMPARE(disk.Files(), before);
    }

    // "Informe…" starts beside the exercise file, then where the last report
    // went; the report counts its one step in good Spanish.
    void reportDialogStartsBesideTheExercise() {
        const QByteArray file = "titulo = \"Uno\"\nenunciado = \"Un escalón.\"\n[corrida]\nsegundos = 1\n"
                                "[[escalon]]\nt_s = 0\nsp = 50\n[[objetivo]]\nescalon = 1\niae_max = 1000\n";
        QDir(tmp_.path()).mkpath(QStringLiteral("clase"));
        QDir(tmp_.path()).mkpath(QStringLiteral("informes"));
        const QString folder = QDir(tmp_.path()).filePath(QStringLiteral("clase"));
        const QString elsewhere = QDir(tmp_.path()).filePath(QStringLiteral("informes"));
        OpenThroughMenu(Write(QStringLiteral("clase/uno.toml"), file));
        QVERIFY(w_->Exercise->IsOpen());
        PlayToTheEnd();

        // Answers the student's box, then notes where the file dialog starts
        // and saves to path (or cancels, with none).
        QString started;
        const auto report = [this, &started](const QString& path) {
            WhenModal("ReportStudentDialog", [](QWidget* d) {
                Find<QLineEdit>(d, "ReportStudentEdit")->setText(QStringLiteral("Ana"));
                static_cast<QDialog*>(d)->accept();
            });
            WhenModal("ReportDialog", [&started, path](QWidget* d) {
                started = static_cast<QFileDialog*>(d)->directory().absolutePath();
                if (path.isEmpty()) {
                    static_cast<QDialog*>(d)->reject();
                } else {
                    Answer(d, path);
                }
            });
            w_->ReportAction->trigger();
        };
        const QString first = QDir(elsewhere).filePath(QStringLiteral("a.pdf"));
        report(first);
        QCOMPARE(started, QDir(folder).absolutePath());
        QVERIFY(QFile::exists(first));
        report(QString());
        QCOMPARE(started, QDir(elsewhere).absolutePath());

#if !defined(__SANITIZE_THREAD__)
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) QSKIP("poppler-utils (pdftotext) is not installed");
        QProcess text;
        text.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), first, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(10000));
        const QString body = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(body.contains(QStringLiteral("· 1 escalón")), qPrintable(body.left(400)));
#endif
    }

    void reportIsAPdf_data() {
        QTest::addColumn<int>("statementWords");
        QTest::addColumn<int>("pages");
        QTest::newRow("short statement") << 6 << 1;
        QTest::newRow("long statement") << 600 << 2;
    }

    // "Informe…" after a run: an A4 PDF with the title and the verdicts as
    // text, of one page, or two when the statement is long.
    void reportIsAPdf() {
        QFETCH(int, statementWords);
        QFETCH(int, pages);
        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdfinfo.isEmpty() || pdftotext.isEmpty()) QSKIP("poppler-utils (pdfinfo, pdftotext) are not installed");

        QByteArray file(kFastFile);
        QByteArray statement;
        for (int i = 0; i < statementWords; ++i) statement += "palabra" + QByteArray::number(i) + ' ';
        file.replace("Dos escalones en tres segundos.", statement.trimmed());
        file.replace("segundos = 3", "segundos = 1");
        file.replace("t_s = 1.5", "t_s = 0.5");
        OpenThroughMenu(Write(QStringLiteral("informe.toml"), file));
        PlayToTheEnd();

        const QString path = QDir(tmp_.path()).filePath(QStringLiteral("informe-%1.pdf").arg(pages));
        const auto student = [](const QString& name, const QString& group) {
            WhenModal("ReportStudentDialog", [name, group](QWidget* d) {
                Find<QLineEdit>(d, "ReportStudentEdit")->setText(name);
                Find<QLineEdit>(d, "ReportGroupEdit")->setText(group);
                static_cast<QDialog*>(d)->accept();
            });
        };
        student(QStringLiteral("Ana Pérez"), QStringLiteral("2ºB"));
        WhenModal("ReportDialog", [path](QWidget* d) { Answer(d, path); });
        w_->ReportAction->trigger();
        // Asked again at the next report, from what was typed.
        QString remembered;
        WhenModal("ReportStudentDialog", [&remembered](QWidget* d) {
            remembered = Find<QLineEdit>(d, "ReportStudentEdit")->text();
            static_cast<QDialog*>(d)->reject();
        });
        w_->ReportAction->trigger();
        QCOMPARE(remembered, QStringLiteral("Ana Pérez"));
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
#if defined(__SANITIZE_THREAD__)
        // The loop's timer thread has run: ThreadSanitizer stops a process
        // that forks after that, and QProcess forks.
        QSKIP("pdfinfo and pdftotext are not run under ThreadSanitizer");
#endif

        QProcess info;
        info.start(pdfinfo, {path});
        QVERIFY(info.waitForFinished(10000));
        const QString meta = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(meta.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))), qPrintable(meta));
        QVERIFY2(meta.contains(QStringLiteral("pts (A4)")), qPrintable(meta));
        QVERIFY(meta.contains(QStringLiteral("Title:           Prueba rápida")));

        QProcess text;
        text.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(10000));
        const QString body = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(body.startsWith(QStringLiteral("Alumno: Ana Pérez · Grupo: 2ºB")), qPrintable(body.left(80)));
        for (const char* expected : {"Prueba rápida", "Kp 1.0", "→ manual", "→ automático", "Métricas por escalón", "Tiempo [s]",
                                     "1 de 2 objetivos cumplidos", "Corvelan RC " CORVELAN_VERSION,
                                     "palabra0"}) {
            QVERIFY2(body.contains(QString::fromUtf8(expected)), expected);
        }
        QCOMPARE(body.contains(QStringLiteral("Página 2")), pages == 2);

        // The graph's words at least 8 pt: a word's box is about 1.2 times
        // its size, so "Tiempo" of the time axis stands at least 8 pt tall.
        QProcess boxes;
        boxes.start(pdftotext, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        QVERIFY(boxes.waitForFinished(10000));
        const QString html = QString::fromUtf8(boxes.readAllStandardOutput());
        const QRegularExpressionMatch word =
            QRegularExpression(QStringLiteral("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">Tiempo<"))
                .match(html);
        QVERIFY2(word.hasMatch(), qPrintable(html.left(400)));
        const double tall = word.captured(2).toDouble() - word.captured(1).toDouble();
        QVERIFY2(tall >= 8.0, qPrintable(QString::number(tall)));
    }
};

QTEST_MAIN(ExerciseTest)
#include "exercise_test.moc"
