/*
 * Shows a message box without blocking; the box deletes itself when closed, so a caller must not
 * use the returned pointer after that.
 */
#include "messagebox.h"

namespace corvelan::ui {

QMessageBox* OpenMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, const char* objectName,
                            const QString& title) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setObjectName(QLatin1String(objectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

}  // namespace corvelan::ui
