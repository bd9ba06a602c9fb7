#pragma once
// "Informe…" first asks whose report it is: the student's name, and a group
// if the class has them. Both are kept while the program runs, so the next
// report of the session starts from them. Window thread.
#include <QString>

class QWidget;

namespace corvelan::ui {

// The modal dialog "ReportStudentDialog" with "ReportStudentEdit" and
// "ReportGroupEdit", filled with name and group; on "Aceptar" they take the
// typed text (trimmed) and it returns true. The name may not be empty.
bool AskStudent(QWidget* parent, QString& name, QString& group);

// An exercise with a hidden plant asks first whose plant to draw: the modal
// dialog "StudentIdDialog" with "StudentIdEdit", filled with id; "Aceptar"
// takes the typed identifier (trimmed; only one exercise::StudentFault
// accepts) and returns true.
bool AskStudentId(QWidget* parent, QString& id);

}  // namespace corvelan::ui
