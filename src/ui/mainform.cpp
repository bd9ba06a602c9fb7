/*
 * Ties the form's life to that of its QWidget: construction runs BuildLayout and then FormCreate,
 * and destruction goes through FormDestroy. Show and close events pass unchanged to QWidget, so
 * its default handling decides whether a close is accepted.
 */
#include "mainform.h"

namespace corvelan::ui {

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    BuildLayout();
    // Runs second, so whatever BuildLayout sets up is already in place here.
    FormCreate();
}

// The destructor's body runs before the members and the QWidget base are torn down, and Qt deletes
// child widgets in that base, so FormDestroy can still use both.
TMainForm::~TMainForm() { FormDestroy(); }

LoopTickPoster::LoopTickPoster() {}
LoopTickPoster::~LoopTickPoster() {}
void LoopTickPoster::PostLoopTick(int) noexcept {}
// The result is zero and the buffer is left unwritten, so a caller must go by the count.
int LoopTickPoster::Drain(int*, int) noexcept { return 0; }

void TMainForm::showEvent(QShowEvent* event) { QWidget::showEvent(event); }
void TMainForm::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }

void TMainForm::FormCreate() {}
void TMainForm::FormShow() {}
void TMainForm::FormClose() {}
void TMainForm::FormDestroy() {}
void TMainForm::StartBtClick(QObject*) {}
void TMainForm::TunEditChange(QObject*) {}
void TMainForm::AutoKCheckClick(QObject*) {}
void TMainForm::SetTuningBtClick(QObject*) {}
void TMainForm::ZnShowBtClick(QObject*) {}
void TMainForm::ZnCloseBtClick(QObject*) {}
void TMainForm::ZnCalculateBtClick(QObject*) {}
void TMainForm::SPTrackChange(QObject*) {}
void TMainForm::SpJumpBtClick(QObject*) {}
void TMainForm::SetPointThauCheckClick(QObject*) {}
void TMainForm::NoiseTrackChange(QObject*) {}
void TMainForm::ThauBtClick(QObject*) {}
void TMainForm::AutoBtClick(QObject*) {}
void TMainForm::PeriodBtClick(QObject*) {}
void TMainForm::ErrorBtClick(QObject*) {}
void TMainForm::AboutBtClick(QObject*) {}
void TMainForm::AboutCloseBtClick(QObject*) {}
void TMainForm::PanelMouseDown(QObject*, QMouseEvent*) {}
void TMainForm::LabelMouseDown(QObject*, QMouseEvent*) {}
void TMainForm::WMLoopTick(int) {}
void TMainForm::CreatePlant() {}
void TMainForm::FreePlant() {}
void TMainForm::CreateSetpointLimiter() {}
void TMainForm::FreeSetpointLimiter() {}

}  // namespace corvelan::ui
