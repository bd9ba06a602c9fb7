// Where "Abrir ejercicio…" starts: the examples installed beside the program
// (BIN/../share/corvelan-rc/ejemplos), else the source tree's in a build
// tree; once an exercise has been opened, that exercise's folder.
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include "formfixture.h"
#include "ui/shell/exercisesession.h"
#include "ui/shell/mainwindow.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

class ExamplesFolderTest : public QObject {
    Q_OBJECT

private:
    // "Abrir ejercicio…": the folder its dialog starts in; then it opens path,
    // or is cancelled when path is empty.
    static QString DialogFolder(TMainWindow& w, const QString& path = QString()) {
        QString folder;
        WhenModal("OpenExerciseDialog", [&folder, path](QWidget* d) {
            auto* chooser = static_cast<QFileDialog*>(d);
            folder = chooser->directory().absolutePath();
            if (path.isEmpty()) {
                chooser->reject();
            } else {
                Find<QLineEdit>(d, "fileNameEdit")->setText(path);
                static_cast<QDialog*>(d)->accept();
            }
        });
        w.OpenExerciseAction->trigger();
        return folder;
    }

private slots:
    // An installed layout wins; without one the source tree's examples stand
    // in; with neither there is no start folder.
    void installedThenSourceExamples() {
        QTemporaryDir prefix;
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        const QString source = QDir(QStringLiteral(CORVELAN_EXAMPLES)).absolutePath();
        QCOMPARE(ExamplesFolder(bin), source);
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/corvelan-rc/ejemplos")));
        QCOMPARE(ExamplesFolder(bin), prefix.filePath(QStringLiteral("share/corvelan-rc/ejemplos")));
    }

    // The window's dialog starts in the examples until an exercise is opened,
    // and in that exercise's folder afterwards.
    void dialogStartsInTheExamples() {
        TMainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString examples = ExamplesFolder(QCoreApplication::applicationDirPath());
        QCOMPARE(examples, QDir(QStringLiteral(CORVELAN_EXAMPLES)).absolutePath());
        QCOMPARE(DialogFolder(w), examples);

        QTemporaryDir elsewhere;
        const QString copy = elsewhere.filePath(QStringLiteral("primer_orden.toml"));
        QVERIFY(QFile::copy(examples + QStringLiteral("/primer_orden.toml"), copy));
        DialogFolder(w, copy);
        QVERIFY(w.Exercise->IsOpen());
        QCOMPARE(DialogFolder(w), QDir(elsewhere.path()).absolutePath());
    }
};

QTEST_MAIN(ExamplesFolderTest)
#include "examples_folder_test.moc"
