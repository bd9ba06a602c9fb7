#pragma once
// The window's message boxes: opened, not run with exec(), so the handler
// returns and the window keeps following the loop; freed when closed; found
// by tests through their object name.
#include <QMessageBox>
#include <QString>

namespace corvelan::ui {

QMessageBox* OpenMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, const char* objectName,
                            const QString& title = QStringLiteral("Corvelan RC"));

}  // namespace corvelan::ui
