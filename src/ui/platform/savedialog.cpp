#include "savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

namespace corvelan::ui {

QString ChosenSavePath(const QFileDialog& chooser) {
    // The name box of Qt's own (non-native) dialog.
    if (const auto* edit = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const QString typed = edit->text();
        if (typed.contains(QLatin1Char('"'))) return chooser.directory().filePath(typed);
    }
    const QStringList chosen = chooser.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.constFirst();
}

}  // namespace corvelan::ui
