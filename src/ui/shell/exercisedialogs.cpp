// The exercise session's dialogs: opening a file, the report and its
// save dialog, the message boxes.
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "ui/platform/messagebox.h"
#include "ui/platform/savedialog.h"
#include "ui/shell/exercisereport.h"
#include "ui/shell/exercisesession.h"
#include "ui/shell/studentdialog.h"

namespace corvelan::ui {

void ExerciseSession::ShowError(QWidget* parent, const QString& text, const char* name) {
    OpenMessageBox(parent, QMessageBox::Warning, text, name);
}

// Starts from the program's folder: for /opt/x/bin, cleanPath folds the ".." and gives
// /opt/x/share/corvelan-rc/ejemplos. A folder named at build time comes second. An empty result
// means that neither exists, and AskAndOpen then leaves the dialog's directory alone.
QString ExamplesFolder(const QString& appDir) {
    const QString installed =
        QDir::cleanPath(appDir + QStringLiteral("/../share/corvelan-rc/ejemplos"));
    if (QFileInfo(installed).isDir()) return installed;
#ifdef CORVELAN_SOURCE_EXAMPLES
    const QString source = QStringLiteral(CORVELAN_SOURCE_EXAMPLES);
    if (QFileInfo(source).isDir()) return source;
#endif
    return QString();
}

void ExerciseSession::AskAndOpen(QWidget* parent) {
    QFileDialog chooser(parent, tr("Abrir ejercicio"));
    chooser.setObjectName(QStringLiteral("OpenExerciseDialog"));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setNameFilter(tr("Ejercicios (*.toml)"));
    const QString start =
        !lastFolder_.isEmpty() ? lastFolder_ : ExamplesFolder(QCoreApplication::applicationDirPath());
    if (!start.isEmpty()) chooser.setDirectory(start);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    const QString path = chooser.selectedFiles().constFirst();
    // Remembered before the file is opened, so that after a faulty exercise the next dialog still
    // starts in the same folder. A cancelled dialog returns earlier and changes nothing.
    lastFolder_ = QFileInfo(path).absolutePath();
    QString error;
    // A failed Open that leaves the error empty ends without a box.
    if (!Open(path, error) && !error.isEmpty()) ShowError(parent, error, "ExerciseErrorBox");
}

void ExerciseSession::AskAndSaveReport(QWidget* parent, const QString& folder) {
    if (!CanReport()) return;
    // The student is asked before the file: when this returns false, no save dialog appears.
    if (!AskStudent(parent, student_, group_)) return;
    QFileDialog chooser(parent, tr("Informe"));
    chooser.setObjectName(QStringLiteral("ReportDialog"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setNameFilter(tr("Documento PDF (*.pdf)"));
    chooser.setDefaultSuffix(QStringLiteral("pdf"));
    // Where the last report went; else beside the exercise, where the class's
    // files are, when the student may write there; else the runs' folder.
    QString start = reportFolder_;
    if (start.isEmpty() && !exerciseFolder_.isEmpty() && QFileInfo(exerciseFolder_).isWritable()) {
        start = exerciseFolder_;
    }
    if (start.isEmpty()) start = folder;
    if (!start.isEmpty()) chooser.setDirectory(start);
    // The suggested name carries the run's start time to the second, not the time of saving.
    // Saving the same run again therefore suggests the same name.
    chooser.selectFile(QStringLiteral("informe-") +
                       startFacts_.when.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".pdf"));
    if (chooser.exec() != QDialog::Accepted) return;
    QString path = ChosenSavePath(chooser);
    if (path.isEmpty()) return;
    // The default suffix serves names without one; this covers names that end in another.
    // "informe.v2" becomes "informe.v2.pdf", while "informe.PDF" stays as it is.
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
        path += QStringLiteral(".pdf");
    }
    const QString error = SaveReport(path);
    if (!error.isEmpty()) {
        ShowError(parent, error, "ReportErrorBox");
        return;
    }
    // Reached only after a successful save, so a folder where writing failed is not offered next
    // time.
    reportFolder_ = QFileInfo(path).absolutePath();
}

QString ExerciseSession::SaveReport(const QString& path, int* pages) const {
    // This test must come first, since ex_ is dereferenced below. The text returned is a message
    // for the user; AskAndSaveReport takes an empty one as success.
    if (!CanReport()) return tr("No hay una corrida del ejercicio para el informe.");
    ExerciseReport r;
    // A pointer into the session, not a copy: the report must not outlive ex_. It is a local used
    // up by the call at the end, which also receives pages, null unless the caller wants it.
    r.exercise = &*ex_;
    r.when = startFacts_.when;
    r.start = startFacts_;
    r.end = endFacts_;
    r.plantK = plantK_;
    r.limiter = limiter_;
    r.plot = runPlot_;
    r.student = student_;
    r.group = group_;
    r.studentId = studentId_;
    r.steps = stepMetrics_;
    r.checks = checks_;
    r.summary = StatusText();
    return SaveExerciseReport(path, r, pages);
}

}  // namespace corvelan::ui
