/*
 * Runs a file dialog for an exported chart, turns its answer into one path and makes sure that
 * path ends in png or svg. Qt's own widget dialog is forced because ChosenSavePath reads the typed
 * text from its name box. Failures are shown in a box that does not block the caller.
 */
#include "savedialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include "ui/platform/messagebox.h"

namespace corvelan::ui {

namespace {
// This file's words, translated in i18n/corvelan_en.ts.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(SaveDialog)
};
}  // namespace

QString ChosenSavePath(const QFileDialog& chooser) {
    // The name box of Qt's own (non-native) dialog.
    if (const auto* edit = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const QString typed = edit->text();
        // filePath joins a relative name to the dialog's folder and returns an absolute one
        // unchanged.
        if (typed.contains(QLatin1Char('"'))) return chooser.directory().filePath(typed);
    }
    // Reached when there is no such name box or no quote in it; the first selected file is then
    // the answer.
    const QStringList chosen = chooser.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.constFirst();
}

QString AskExportPath(QWidget* parent, const char* objectName, const QString& stem, const QString& folder) {
    QFileDialog chooser(parent, Words::tr("Exportar gráfico"));
    chooser.setObjectName(QLatin1String(objectName));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    const QString png = Words::tr("Imagen PNG (*.png)");
    const QString svg = Words::tr("Gráfico vectorial SVG (*.svg)");
    chooser.setNameFilters({png, svg});
    chooser.setDefaultSuffix(QStringLiteral("png"));
    if (!folder.isEmpty()) chooser.setDirectory(folder);
    chooser.selectFile(stem + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss")) +
                       QStringLiteral(".png"));
    if (chooser.exec() != QDialog::Accepted) return {};
    QString path = ChosenSavePath(chooser);
    if (path.isEmpty()) return {};
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix was lower-cased, so "plot.PNG" passes as it is, while "plot.v2" under the SVG
    // filter becomes "plot.v2.svg".
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg")) {
        path += chooser.selectedNameFilter() == svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    }
    return path;
}

void ShowExportError(QWidget* parent, const QString& error) {
    OpenMessageBox(parent, QMessageBox::Warning, error, "ExportErrorBox");
}

}  // namespace corvelan::ui
