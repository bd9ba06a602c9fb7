// An exercise with a hidden plant in the window: the student's identifier
// asked on opening, the plant drawn as corvelan-sim --reveal draws it, and
// nothing on the station or the plant panel showing it; a tuning with some
// keys fixed; the report naming the identifier instead of the plant.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/formats.h"
#include "exercise/exercise.h"
#include "windowfixture.h"
#include "ui/panels/plantpanel.h"
#include "ui/shell/exercisesession.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

namespace {

const QString kHidden = QStringLiteral(CORVELAN_EXAMPLES "/planta_oculta.toml");

void AnswerFile(QWidget* dialog, const QString& path) {
    Find<QLineEdit>(dialog, "fileNameEdit")->setText(path);
    static_cast<QDialog*>(dialog)->accept();
}

}  // namespace

class HiddenPlantTest : public WindowTest {
    Q_OBJECT

private:
    QTemporaryDir tmp_;


    // "Abrir ejercicio…" on path, the identifier typed into its dialog (a
    // null id cancels it); returns what the dialog showed at first.
    QString OpenAs(const QString& path, const QString& id) {
        QString shown;
        WhenModal("OpenExerciseDialog", [path, id, &shown](QWidget* d) {
            AnswerFile(d, path);
            WhenModal("StudentIdDialog", [id, &shown](QWidget* s) {
                auto* edit = Find<QLineEdit>(s, "StudentIdEdit");
                shown = edit->text();
                if (id.isNull()) {
                    static_cast<QDialog*>(s)->reject();
                    return;
                }
                edit->setText(id);
                static_cast<QDialog*>(s)->accept();
            });
        });
        w_->OpenExerciseAction->trigger();
        return shown;
    }

    void ExpectPlant(const exercise::ExercisePlant& p) {
        const TPlant* plant = F().Loop.Plant();
        QCOMPARE(plant->GetK(), p.k);
        QCOMPARE(F().Loop.GetDeadTimeMs(), p.deadTimeMs);
        QCOMPARE(plant->GetStages(), p.stages);
        QCOMPARE(plant->GetGain(), p.gain);
        QCOMPARE(plant->GetNoise(), p.noise);
        QCOMPARE(plant->GetMeasNoise(), p.measNoise);
    }

private slots:
    void init() {
        QVERIFY(OpenWindow());
    }
    void cleanup() { w_.reset(); }

    void drawnForTheStudentAndHidden() {
        exercise::Exercise ex;
        std::string error;
        QVERIFY2(exercise::LoadExerciseFile(kHidden.toStdString(), ex, error), error.c_str());
        QCOMPARE(OpenAs(kHidden, QStringLiteral(" ana ")), QString());
        QVERIFY(w_->Exercise->IsOpen());
        QCOMPARE(w_->Exercise->StudentId(), QStringLiteral("ana"));
        const exercise::ExercisePlant ana = exercise::DrawPlant(ex, "ana");
        ExpectPlant(ana);
#if !defined(__SANITIZE_THREAD__)
        // The simulator draws the same plant for the same identifier.
        QProcess sim;
        sim.start(QStringLiteral(CORVELAN_SIM_PATH),
                  {QStringLiteral("--exercise"), kHidden, QStringLiteral("--student"), QStringLiteral("ana"),
                   QStringLiteral("--reveal")});
        QVERIFY(sim.waitForFinished(30000));
        QCOMPARE(sim.exitCode(), 0);
        const QStringList row = QString::fromUtf8(sim.readAllStandardOutput()).split(QLatin1Char('\n')).value(1).split(
            QLatin1Char(','));
        QCOMPARE(row.size(), 8);
        QCOMPARE(row[0], QStringLiteral("ana"));
        QCOMPARE(row[1], QString::fromStdString(ShortestDouble(F().Loop.Plant()->GetK())));
        QCOMPARE(row[2], QString::number(F().Loop.GetDeadTimeMs()));
        QCOMPARE(row[3], QString::fromStdString(ShortestDouble(F().Loop.Plant()->GetNoise())));
        QCOMPARE(row[4], QString::number(F().Loop.Plant()->GetStages()));
        QCOMPARE(row[5], QString::fromStdString(ShortestDouble(F().Loop.Plant()->GetGain())));
#endif

        // Nothing on the station shows it or moves it.
        QCOMPARE(F().ThauLabel->text(), QStringLiteral("oculta"));
        QCOMPARE(F().ThauLabel->toolTip(), QString());
        QCOMPARE(F().NoiseLabel->text(), QStringLiteral("oculta"));
        QVERIFY(!F().ThauUpBt->isEnabled());
        QVERIFY(!F().ThauDwBt->isEnabled());
        QVERIFY(!F().NoiseTrack->isEnabled());
        w_->PlantAction->trigger();
        QVERIFY(w_->Plant->isVisible());
        QCOMPARE(Label(w_->Plant, "PlantThauLabel")->text(), QStringLiteral("oculta"));
        QCOMPARE(Label(w_->Plant, "PlantKLabel")->text(), QStringLiteral("oculta"));
        QCOMPARE(Label(w_->Plant, "PlantDeadTimeHiddenLabel")->text(), QStringLiteral("oculta"));
        QVERIFY(Label(w_->Plant, "PlantDeadTimeHiddenLabel")->isVisible());
        QVERIFY(!w_->Plant->DeadTimeSpin()->isVisible());
        // Display updates during a run leave it hidden.
        Click(F().StartBt);
        QTest::qWait(300);
        QCOMPARE(Label(w_->Plant, "PlantKLabel")->text(), QStringLiteral("oculta"));
        QCOMPARE(F().ThauLabel->text(), QStringLiteral("oculta"));
        ExpectPlant(ana);
        Click(F().StartBt);

        // The file fixes td_ms: that box alone, with "Auto" and "Utilizar".
        QVERIFY(F().KpValEdit->isEnabled());
        QVERIFY(F().TIValEdit->isEnabled());
        QVERIFY(!F().TDValEdit->isEnabled());
        QVERIFY(!F().AutoKCheck->isEnabled());
        QVERIFY(!F().ZnUseCheck->isEnabled());

        // Opened again: asked again, from the last identifier; the same
        // student gets the same plant, another one another.
        QCOMPARE(OpenAs(kHidden, QStringLiteral("ana")), QStringLiteral("ana"));
        ExpectPlant(ana);
        OpenAs(kHidden, QStringLiteral("luis"));
        ExpectPlant(exercise::DrawPlant(ex, "luis"));
        QVERIFY(F().Loop.Plant()->GetK() != ana.k);

        // Back to free play: the plant shows again.
        w_->CloseExerciseAction->trigger();
        QCOMPARE(F().ThauLabel->text(), QStringLiteral("1000ms"));
        QVERIFY(F().ThauUpBt->isEnabled());
        QVERIFY(F().NoiseTrack->isEnabled());
        QVERIFY(F().TDValEdit->isEnabled());
        QVERIFY(F().AutoKCheck->isEnabled());
        QVERIFY(F().ZnUseCheck->isEnabled());
        QCOMPARE(Label(w_->Plant, "PlantKLabel")->text(), Local(QStringLiteral("0.01")));
        QVERIFY(w_->Plant->DeadTimeSpin()->isVisible());
        QVERIFY(!Label(w_->Plant, "PlantDeadTimeHiddenLabel")->isVisible());
    }

    // Cancelled: nothing opens and nothing is said.
    void cancelledOpensNothing() {
        OpenAs(kHidden, QString());
        QVERIFY(!w_->Exercise->IsOpen());
        QCOMPARE(OpenErrorBox(), nullptr);
        QCOMPARE(F().ThauLabel->text(), QStringLiteral("1000ms"));
    }

    // The report names the identifier, not the plant.
    void reportCarriesTheIdentifier() {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) QSKIP("poppler-utils (pdftotext) is not installed");
        QFile source(kHidden);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray text = source.readAll();
        text.replace("segundos = 20", "segundos = 1");
        const QString path = QDir(tmp_.path()).filePath(QStringLiteral("oculta.toml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        OpenAs(path, QStringLiteral("ana"));
        Click(F().StartBt);
        QTRY_VERIFY_WITH_TIMEOUT(!F().Loop.Running, 10000);
        const QString pdf = QDir(tmp_.path()).filePath(QStringLiteral("informe.pdf"));
        QCOMPARE(w_->Exercise->SaveReport(pdf), QString());
#if defined(__SANITIZE_THREAD__)
        QSKIP("pdftotext is not run under ThreadSanitizer");
#endif
        QProcess toText;
        toText.start(pdftotext, {pdf, QStringLiteral("-")});
        QVERIFY(toText.waitForFinished(10000));
        const QString report = QString::fromUtf8(toText.readAllStandardOutput());
        // (pdftotext gives "fi" as its ligature.)
        QVERIFY2(report.contains(QStringLiteral("Planta: oculta, la del identi")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("cador «ana»")), qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("Thau")), qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("tiempo muerto")), qPrintable(report));
    }
};

QTEST_MAIN(HiddenPlantTest)
#include "hidden_plant_test.moc"
