#include "studentdialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace corvelan::ui {

bool AskStudent(QWidget* parent, QString& name, QString& group) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ReportStudentDialog"));
    dialog.setWindowTitle(QStringLiteral("Informe"));
    auto* form = new QFormLayout(&dialog);
    auto* nameEdit = new QLineEdit(name, &dialog);
    nameEdit->setObjectName(QStringLiteral("ReportStudentEdit"));
    nameEdit->setMaxLength(80);
    nameEdit->setMinimumWidth(260);
    auto* groupEdit = new QLineEdit(group, &dialog);
    groupEdit->setObjectName(QStringLiteral("ReportGroupEdit"));
    groupEdit->setMaxLength(40);
    form->addRow(QStringLiteral("Alumno:"), nameEdit);
    form->addRow(QStringLiteral("Grupo (opcional):"), groupEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    form->addRow(buttons);
    // A report names its student.
    const auto allow = [ok, nameEdit] { ok->setEnabled(!nameEdit->text().trimmed().isEmpty()); };
    QObject::connect(nameEdit, &QLineEdit::textChanged, &dialog, allow);
    allow();
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    name = nameEdit->text().trimmed();
    group = groupEdit->text().trimmed();
    return true;
}

}  // namespace corvelan::ui
