#pragma once
// What a save dialog was given. Qt's own dialog reads double quotes in its
// name box as a list of several files and hands back another name; a name
// here is used exactly as typed, in the dialog's folder. Window thread.
#include <QString>

class QFileDialog;
class QWidget;

namespace corvelan::ui {

// The path to save to after chooser.exec() accepted; "" when nothing was
// chosen.
QString ChosenSavePath(const QFileDialog& chooser);

// "Exportar gráfico": asks for a PNG or SVG file, proposing
// stem + yyMMddHHmmss + ".png" (in folder, when given). A name with neither
// extension gets the chosen filter's. "" when the operator cancels.
QString AskExportPath(QWidget* parent, const char* objectName, const QString& stem, const QString& folder = {});
// An export's failure, in the window's warning box ("ExportErrorBox"); not
// modal to the loop: the window keeps following it.
void ShowExportError(QWidget* parent, const QString& error);

}  // namespace corvelan::ui
