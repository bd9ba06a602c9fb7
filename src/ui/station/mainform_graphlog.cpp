/*
 * Owns the window's trend graph and run log: sets them up, feeds them, shows the log's state on
 * the save button and settles rows that could not be written. SetupGraphAndLog comes first; most
 * methods test the pointers for null and do nothing before it or after FreeGraphAndLog. Samples
 * enter through GraphStep, while LogRowStep takes its row from the front of the graph's lists, so
 * the log depends on the graph. Every change of the log's state ends in ShowLogState. Held rows
 * are settled by asking in ResolveHeldRows or without a dialog in SaveHeldRowsUnattended.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <cstdio>

#include "texts/boardtexts.h"
#include "ui/graph/trendgraph.h"
#include "ui/station/mainform.h"
#include "ui/station/runlog.h"

namespace corvelan::ui {

namespace {

// The face of "Guardar" while rows cannot be written; the down state shows
// it through its dither.
const QColor kSaveWarningFace(224, 32, 32);

// A missing check box counts as its initial state in BuildLayout: three curves on, the error curve
// off.
TraceSwitches ReadSwitches(const TMainForm& f) {
    auto on = [](const QCheckBox* c, bool fallback) { return c != nullptr ? c->isChecked() : fallback; };
    return TraceSwitches{on(f.SetPointCheck, true), on(f.InputCheck, true), on(f.OutputCheck, true),
                         on(f.ErrorCheck, false)};
}

}  // namespace

void TMainForm::SetupGraphAndLog() {
    Graph = new TrendGraph(GraphPaint32);
    Graph->DrawGraphBackground(15, false);
    // Speed 2 belongs to the 15 second grid and speed 1 to the 30 second one. Speed, grid and
    // caption change together here and in SpeedLabelClick.
    Graph->GraphSpeed = 2;
    if (SpeedLabel != nullptr) SpeedLabel->setCaption(tr("15 segundos"));

    Log = new RunLog();
    // Both folders are kept in native form with a closing separator: on Windows "C:/App" is stored
    // as "C:\App\".
    Log->LogDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/')).toStdString();
    // An installed program sits in a folder nobody may write to.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty()) {
        Log->FallbackDir =
            QDir::toNativeSeparators(documents + QStringLiteral("/Corvelan RC/")).toStdString();
    }
    if (SaveBt != nullptr) {
        SaveBtPalette = SaveBt->palette();
        // Tells a palette set on the button itself from one inherited from its parents.
        // ShowLogState needs the difference to undo the warning, and the look must be read here,
        // before any warning changes it.
        SaveBtOwnPalette = SaveBt->testAttribute(Qt::WA_SetPalette);
        SaveBtHint = SaveBt->toolTip();
    }
}

void TMainForm::FreeGraphAndLog() {
    // A last try for rows that an earlier write could not deliver.
    if (Log != nullptr && Log->PendingRows() > 0) Log->SaveStrLog();
    delete Log;
    Log = nullptr;
    delete Graph;
    Graph = nullptr;
}

TraceSwitches TMainForm::GraphSwitches() const { return ReadSwitches(*this); }

void TMainForm::ShowPreviousRun(bool on) {
    if (Graph == nullptr) return;
    Graph->SetGhostVisible(on);
    // A stopped run shows the bare grid; the ghost comes with the next run.
    if (Loop.Running && Loop.HRTimer.IsStarted) Graph->Redraw(ReadSwitches(*this));
}

RunFacts TMainForm::CurrentRunFacts() {
    RunFacts f;
    f.when = QDateTime::currentDateTime();
    // The five values are copied under one lock, so they belong to the same tuning. The rest is
    // read after the lock is released.
    Loop.LockLoop();
    f.kp = Loop.Kp;
    f.ki = Loop.Ki;
    f.kd = Loop.Kd;
    f.tiMs = Loop.TI;
    f.tdMs = Loop.TD;
    Loop.UnlockLoop();
    if (const TPlant* plant = Loop.Plant()) {
        f.thauMs = plant->MeasureThau();
        f.noisePct = plant->GetNoise();
        f.stages = plant->GetStages();
        f.plantGain = plant->GetGain();
        f.measNoisePct = plant->GetMeasNoise();
    }
    // Has to be filled in before the board caption below, which is built from it.
    f.deadTimeMs = Loop.GetDeadTimeMs();
    f.plantHidden = plantHidden_;
    if (OnBoard()) {
        f.boardPlant =
            QString::fromStdString(texts::BoardPlantCaption(boardName_, boardPort_, boardChannel_, f.deadTimeMs));
    }
    f.controller = Loop.ReadControllerOptions();
    f.autoGains = AutoKCheck->isChecked();
    return f;
}

void TMainForm::ClearGraphDisplay() {
    if (Graph != nullptr) Graph->ShowBackground();
}

void TMainForm::ClearHistory() {
    if (Graph != nullptr) Graph->ClearHistory();
}

void TMainForm::ReleaseHeldGraph() {
    if (!graphHeld_) return;
    graphHeld_ = false;
    ClearGraphDisplay();
    ClearHistory();
}

void TMainForm::GraphStep(double spVal, double inVal, double ouVal) {
    if (Graph == nullptr) return;
    // Pause is passed on instead of skipping the call, so the graph is given the samples of a
    // paused display too.
    Graph->Step(spVal, inVal, ouVal, PauseBt != nullptr && PauseBt->isChecked(), ReadSwitches(*this));
}

void TMainForm::LogRowStep() {
    if (Log == nullptr || Graph == nullptr || SaveBt == nullptr || !SaveBt->isChecked()) return;
    if (Graph->SetpointList.Empty() || Graph->InputList.Empty() || Graph->OutputList.Empty()) return;
    // The button is refreshed only when AddRow asks for it by returning true, not with each row.
    if (Log->AddRow(Graph->SetpointList[0], Graph->InputList[0], Graph->OutputList[0])) ShowLogState();
}

void TMainForm::BeginRunLog() {
    if (Log == nullptr) return;
    Log->BeginRun();
    ShowLogState();
}

void TMainForm::EndRunLog() {
    if (Log == nullptr) return;
    Log->EndRun();
    ShowLogState();
}

void TMainForm::CloseRunLog() {
    if (Log == nullptr) return;
    // Like a stop: what cannot be written is held with its file's name.
    Log->EndRun();
    ShowLogState();
}

// Asks again until no rows are pending, so it returns only once they are saved or discarded, and
// then with true. Leaving the folder dialog without a choice changes nothing and brings the
// question back. The text is built anew each round because the files, the count and the failure
// may have changed.
bool TMainForm::ResolveHeldRows() {
    while (Log != nullptr && Log->PendingRows() > 0) {
        const std::vector<std::string> files = Log->PendingFiles();
        QStringList names;
        for (const std::string& f : files) names << QString::fromStdString(f);
        // The count goes in first: a number cannot contain a place marker, so a file name holding
        // "%1" is inserted last and not searched again.
        QString text = tr("Quedan %1 filas del registro sin guardar en %2.")
                           .arg(Log->PendingRows())
                           .arg(names.join(QStringLiteral(", ")));
        if (Log->Failing()) text += QStringLiteral("\n\n") + QString::fromStdString(Log->FailureText());
        text += tr("\n\nSi cierra sin guardarlas se perderán.");

        QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvelan - RC"), text, QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("HeldRowsBox"));
        QPushButton* retry = box.addButton(tr("Reintentar"), QMessageBox::AcceptRole);
        retry->setObjectName(QStringLiteral("HeldRowsRetryBt"));
        QPushButton* elsewhere = box.addButton(tr("Guardar en otra carpeta…"), QMessageBox::ActionRole);
        elsewhere->setObjectName(QStringLiteral("HeldRowsFolderBt"));
        QPushButton* discard = box.addButton(tr("Descartar"), QMessageBox::DestructiveRole);
        discard->setObjectName(QStringLiteral("HeldRowsDiscardBt"));
        // Escape must never drop rows: it retries and asks again.
        box.setDefaultButton(retry);
        box.setEscapeButton(retry);
        box.exec();

        if (box.clickedButton() == discard) {
            Log->DiscardPending();
        } else if (box.clickedButton() == elsewhere) {
            QFileDialog chooser(this, tr("Carpeta para las filas sin guardar"));
            chooser.setObjectName(QStringLiteral("HeldRowsFolderDialog"));
            chooser.setFileMode(QFileDialog::Directory);
            chooser.setOption(QFileDialog::ShowDirsOnly);
            chooser.setOption(QFileDialog::DontUseNativeDialog);
            if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()) {
                const QString dir = chooser.selectedFiles().constFirst();
                Log->SavePendingTo(QDir::toNativeSeparators(dir + QLatin1Char('/')).toStdString());
            }
        } else {
            Log->SaveStrLog();
        }
        ShowLogState();
    }
    return true;
}

void TMainForm::SaveHeldRowsUnattended() {
    if (Log == nullptr || Log->PendingRows() == 0) return;
    // Count and failure text are copied before the save, which may change both; the success
    // message still needs them.
    const std::size_t rows = Log->PendingRows();
    const std::string failure = Log->FailureText();
    if (!Log->FallbackDir.empty()) {
        QDir().mkpath(QString::fromStdString(Log->FallbackDir));
        if (Log->SavePendingTo(Log->FallbackDir)) {
            // The last two texts go in with one arg call, so a "%3" inside the failure text is not
            // taken for the place of the folder.
            const QString line = tr("corvelan-rc: %1 filas que no se podían escribir (%2) se guardaron en %3")
                                     .arg(rows)
                                     .arg(QString::fromStdString(failure), QString::fromStdString(Log->FallbackDir));
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            return;
        }
    }
    const QString line = tr("corvelan-rc: no se pudieron guardar %1 filas del registro: %2")
                             .arg(Log->PendingRows())
                             .arg(QString::fromStdString(Log->FailureText()));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

void TMainForm::ShowLogState() {
    if (SaveBt == nullptr || Log == nullptr) return;
    // While recording, the hint says where the rows go.
    const bool recording = SaveBt->isChecked() && !Log->LogFile.empty();
    const QString hint =
        recording ? tr("Grabando en %1").arg(QString::fromStdString(Log->LogFile)) : SaveBtHint;
    if (Log->Failing()) {
        // Starts from the saved palette, not the current one, so repeated failures do not build on
        // an already red button.
        QPalette pal = SaveBtPalette;
        pal.setColor(QPalette::Button, kSaveWarningFace);
        SaveBt->setPalette(pal);
        SaveBt->setToolTip(QString::fromStdString(Log->FailureText()));
        SaveBtWarning = true;
    } else {
        if (SaveBtWarning) {
            // An inherited palette is inherited again, not frozen.
            SaveBt->setPalette(SaveBtOwnPalette ? SaveBtPalette : QPalette());
            SaveBtWarning = false;
        }
        SaveBt->setToolTip(hint);
    }
}

void TMainForm::CheckClick(QObject*) {
    // A click can leave the focus on the check box; the start panel takes it back, so the space
    // bar does not switch the curve again.
    if (StartPanel != nullptr) StartPanel->setFocus();
}

void TMainForm::SpeedLabelClick(QObject*) {
    if (Graph == nullptr) return;
    if (Graph->GraphSpeed == 1) {
        Graph->GraphSpeed = 2;
        Graph->DrawGraphBackground(15, true);
        if (SpeedLabel != nullptr) SpeedLabel->setCaption(tr("15 segundos"));
    } else if (Graph->GraphSpeed == 2) {
        Graph->GraphSpeed = 1;
        Graph->DrawGraphBackground(30, true);
        if (SpeedLabel != nullptr) SpeedLabel->setCaption(tr("30 segundos"));
    }
}

}  // namespace corvelan::ui
