/*
 * Two modal dialogs that ask for a student's details before the caller goes on. Both work alike:
 * the fields start from the caller's strings, a small check run on each change decides whether
 * "Aceptar" is enabled, and the strings are written only after acceptance. On cancel the function
 * returns false and the caller's strings stay as they were.
 */
#include "studentdialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "exercise/exercise.h"

namespace corvelan::ui {

namespace {
// This file's words, translated in i18n/corvelan_en.ts.
struct Words {
    // The dialogs are built in free functions, which have no QObject class to lend them tr(); this
    // gives them one with the translation context "StudentDialog", the name the translation file
    // must use too.
    Q_DECLARE_TR_FUNCTIONS(StudentDialog)
};
}  // namespace

// The dialog lives on the stack and owns its fields, so they can still be read after exec() and go
// with it on return.
bool AskStudent(QWidget* parent, QString& name, QString& group) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ReportStudentDialog"));
    dialog.setWindowTitle(Words::tr("Informe"));
    auto* form = new QFormLayout(&dialog);
    auto* nameEdit = new QLineEdit(name, &dialog);
    nameEdit->setObjectName(QStringLiteral("ReportStudentEdit"));
    // The limit also cuts a longer name passed in by the caller, so an accepted name has at most
    // 80 characters.
    nameEdit->setMaxLength(80);
    nameEdit->setMinimumWidth(260);
    auto* groupEdit = new QLineEdit(group, &dialog);
    groupEdit->setObjectName(QStringLiteral("ReportGroupEdit"));
    groupEdit->setMaxLength(40);
    form->addRow(Words::tr("Alumno:"), nameEdit);
    form->addRow(Words::tr("Grupo (opcional):"), groupEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(Words::tr("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Words::tr("Cancelar"));
    form->addRow(buttons);
    // A report names its student.
    const auto allow = [ok, nameEdit] { ok->setEnabled(!nameEdit->text().trimmed().isEmpty()); };
    QObject::connect(nameEdit, &QLineEdit::textChanged, &dialog, allow);
    // textChanged does not fire for the text given to the constructor, so the check is run once by
    // hand; without it an empty name would start with "Aceptar" enabled.
    allow();
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    name = nameEdit->text().trimmed();
    group = groupEdit->text().trimmed();
    return true;
}

// Follows AskStudent's pattern, with a label under the field that shows why an identifier is
// refused.
bool AskStudentId(QWidget* parent, QString& id) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("StudentIdDialog"));
    dialog.setWindowTitle(Words::tr("Planta oculta"));
    auto* form = new QFormLayout(&dialog);
    auto* note = new QLabel(Words::tr("Este ejercicio sortea una planta para cada alumno.\n"
                                      "Escriba su identificador, el que le dio el profesor."),
                            &dialog);
    form->addRow(note);
    auto* edit = new QLineEdit(id, &dialog);
    edit->setObjectName(QStringLiteral("StudentIdEdit"));
    edit->setMaxLength(static_cast<int>(exercise::kMaxStudentChars));
    edit->setMinimumWidth(260);
    form->addRow(Words::tr("Identificador:"), edit);
    auto* why = new QLabel(&dialog);
    why->setObjectName(QStringLiteral("StudentIdFault"));
    form->addRow(why);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(Words::tr("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Words::tr("Cancelar"));
    form->addRow(buttons);
    // The same rule as corvelan-sim --student, so both draw the same plant.
    const auto allow = [ok, edit, why] {
        const QString text = edit->text().trimmed();
        // An empty field disables the button without a message, so the dialog does not open with a
        // complaint. Other text goes to StudentFault, whose answer is either no value, which
        // allows "Aceptar", or the reason to show.
        const std::optional<std::string> fault =
            text.isEmpty() ? std::nullopt : exercise::StudentFault(text.toStdString());
        ok->setEnabled(!text.isEmpty() && !fault);
        why->setText(fault ? QString::fromStdString(*fault) : QString());
    };
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, allow);
    allow();
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Trimmed in the same way as in the check above, so the identifier returned is exactly the one
    // that was accepted.
    id = edit->text().trimmed();
    return true;
}

}  // namespace corvelan::ui
