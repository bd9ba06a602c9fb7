#pragma once
// What a save dialog was given. Qt's own dialog reads double quotes in its
// name box as a list of several files and hands back another name; a name
// here is used exactly as typed, in the dialog's folder. Window thread.
#include <QString>

class QFileDialog;

namespace corvelan::ui {

// The path to save to after chooser.exec() accepted; "" when nothing was
// chosen.
QString ChosenSavePath(const QFileDialog& chooser);

}  // namespace corvelan::ui
