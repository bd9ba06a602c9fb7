#include "mainform.h"

namespace corvelan::ui {

void TMainForm::SetupGraphAndLog() {}
void TMainForm::FreeGraphAndLog() {}
void TMainForm::ClearGraphDisplay() {}
void TMainForm::ClearHistory() {}
void TMainForm::GraphStep(double, double, double) {}
void TMainForm::LogRowStep() {}
void TMainForm::BeginRunLog() {}
void TMainForm::EndRunLog() {}
void TMainForm::CloseRunLog() {}
void TMainForm::CheckClick(QObject*) {}
void TMainForm::SpeedLabelClick(QObject*) {}

}  // namespace corvelan::ui
