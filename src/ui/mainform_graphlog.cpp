/*
 * Connects the form to its trend graph and its run log. SetupGraphAndLog creates both objects and
 * FreeGraphAndLog deletes them; in between, GraphStep feeds samples to the graph, and LogRowStep
 * copies the head of the graph's lists into the log while the save button is down. The log's
 * failures come back through ShowLogState, which recolours that button and later restores its look
 * from what SetupGraphAndLog saved.
 */
#include <QCoreApplication>
#include <QDir>

#include "mainform.h"
#include "runlog.h"
#include "trendgraph.h"

namespace corvelan::ui {

namespace {

// The face of "Guardar" while rows cannot be written; the down state shows
// it through its dither.
const QColor kSaveWarningFace(224, 32, 32);

// A missing check box falls back to a default: set point, input and output are drawn, the error
// trace is not.
TraceSwitches ReadSwitches(const TMainForm& f) {
    auto on = [](const QCheckBox* c, bool fallback) { return c != nullptr ? c->isChecked() : fallback; };
    return TraceSwitches{on(f.SetPointCheck, true), on(f.InputCheck, true), on(f.OutputCheck, true),
                         on(f.ErrorCheck, false)};
}

}  // namespace

void TMainForm::SetupGraphAndLog() {
    Graph = new TrendGraph(GraphPaint32);
    Graph->DrawGraphBackground(15, false);
    Graph->GraphSpeed = 2;
    if (SpeedLabel != nullptr) SpeedLabel->setCaption(QStringLiteral("15 segundos"));

    Log = new RunLog();
    Log->LogDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/')).toStdString();
    if (SaveBt != nullptr) {
        // The button's look must be saved before any warning changes it, since ShowLogState
        // restores from these copies. WA_SetPalette tells a palette of the button's own from an
        // inherited one.
        SaveBtPalette = SaveBt->palette();
        SaveBtOwnPalette = SaveBt->testAttribute(Qt::WA_SetPalette);
        SaveBtHint = SaveBt->toolTip();
    }
}

void TMainForm::FreeGraphAndLog() {
    // A last try for rows that an earlier write could not deliver.
    if (Log != nullptr && Log->PendingRows() > 0) Log->SaveStrLog();
    delete Log;
    // Cleared so that the null checks in the other methods turn later calls into no-ops.
    Log = nullptr;
    delete Graph;
    Graph = nullptr;
}

void TMainForm::ClearGraphDisplay() {
    if (Graph != nullptr) Graph->ShowBackground();
}

void TMainForm::ClearHistory() {
    if (Graph != nullptr) Graph->ClearHistory();
}

void TMainForm::GraphStep(double spVal, double inVal, double ouVal) {
    if (Graph == nullptr) return;
    Graph->Step(spVal, inVal, ouVal, PauseBt != nullptr && PauseBt->isChecked(), ReadSwitches(*this));
}

void TMainForm::LogRowStep() {
    if (Log == nullptr || Graph == nullptr || SaveBt == nullptr || !SaveBt->isChecked()) return;
    // Element 0 is read from each list below, so all three need at least one sample.
    if (Graph->SetpointList.Empty() || Graph->InputList.Empty() || Graph->OutputList.Empty()) return;
    // The button is touched only when AddRow returns true, not for each row.
    if (Log->AddRow(Graph->SetpointList[0], Graph->InputList[0], Graph->OutputList[0])) ShowLogState();
}

void TMainForm::BeginRunLog() {
    if (Log != nullptr) Log->BeginRun();
}

void TMainForm::EndRunLog() {
    if (Log == nullptr) return;
    Log->EndRun();
    ShowLogState();
}

void TMainForm::CloseRunLog() {
    if (Log == nullptr) return;
    Log->SaveStrLog();
    ShowLogState();
}

void TMainForm::ShowLogState() {
    if (SaveBt == nullptr || Log == nullptr) return;
    // Setting the warning again while the log still fails is harmless: the colours start from the
    // saved palette, and the tooltip takes the current failure text.
    if (Log->Failing()) {
        QPalette pal = SaveBtPalette;
        pal.setColor(QPalette::Button, kSaveWarningFace);
        SaveBt->setPalette(pal);
        SaveBt->setToolTip(QString::fromStdString(Log->FailureText()));
        SaveBtWarning = true;
    } else if (SaveBtWarning) {
        // An inherited palette is inherited again, not frozen.
        SaveBt->setPalette(SaveBtOwnPalette ? SaveBtPalette : QPalette());
        SaveBt->setToolTip(SaveBtHint);
        SaveBtWarning = false;
    }
}

void TMainForm::CheckClick(QObject*) {
    if (StartPanel != nullptr) StartPanel->setFocus();
}

void TMainForm::SpeedLabelClick(QObject*) {
    if (Graph == nullptr) return;
    // Speed 2 goes with 15 seconds and speed 1 with 30; the speed is set before the background is
    // redrawn. Other speeds are left as they are.
    if (Graph->GraphSpeed == 1) {
        Graph->GraphSpeed = 2;
        Graph->DrawGraphBackground(15, true);
        if (SpeedLabel != nullptr) SpeedLabel->setCaption(QStringLiteral("15 segundos"));
    } else if (Graph->GraphSpeed == 2) {
        Graph->GraphSpeed = 1;
        Graph->DrawGraphBackground(30, true);
        if (SpeedLabel != nullptr) SpeedLabel->setCaption(QStringLiteral("30 segundos"));
    }
}

}  // namespace corvelan::ui
