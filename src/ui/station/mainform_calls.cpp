// What the rest of the window asks of the station: calls with values,
// carried out with the station's own widgets and handlers.
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "core/formats.h"
#include "ui/platform/led.h"
#include "ui/station/mainform.h"

namespace corvelan::ui {

void TMainForm::SetPlant(const PlantSettings& p) {
    if (TPlant* plant = Loop.Plant()) {
        plant->SetK(p.k);
        plant->SetStages(p.stages);
        plant->SetGain(p.gain);
        plant->SetMeasNoise(p.measNoise);
        plant->SetLoad(0);
        UpdateThauLabel();
    }
    Loop.SetDeadTimeMs(p.deadTimeMs);
    NoiseTrack->setValue(NoiseTrack->maximum() - static_cast<int>(std::nearbyint(p.noise * 20.0)));
    NoiseTrackChange(NoiseTrack);  // also when the slider was there already
    if (TPlant* plant = Loop.Plant(); plant != nullptr && plantHidden_) plant->SetNoise(p.noise);
    SetPointThauCheck->setChecked(p.limiter);
    SetPointThauCheckClick(SetPointThauCheck);
}

void TMainForm::ShowTuning(const TuningValues& v, bool autoGains) {
    // What is applied is what the boxes show.
    KpValEdit->setText(QString::fromStdString(FormatF5(v.kp)));
    TIValEdit->setText(QString::number(v.tiMs));
    TDValEdit->setText(QString::number(v.tdMs));
    AutoKCheck->setChecked(autoGains);
    AutoKCheckClick(AutoKCheck);
    if (!autoGains) Tuning->ShowDerived(v.ki, v.kd);
    SetTuningBtClick(SetTuningBt);
}

void TMainForm::LockTuningKeys(unsigned keys) {
    Tuning->Lock(keys);
    // "Auto" would swap the form the locked keys belong to, and the
    // calculator's "Utilizar" would write every box and press "Aplicar".
    AutoKCheck->setEnabled(keys == 0);
    if (keys != 0) {
        // A partly locked tuning is still the student's to apply.
        if (keys == kAllKeys) SetTuningBt->setEnabled(false);
        if (lockedKeys_ == 0) znUseWasChecked_ = ZnUseCheck->isChecked();
        ZnUseCheck->setChecked(false);
        ZnUseCheck->setEnabled(false);
    } else if (lockedKeys_ != 0) {
        SetTuningBt->setEnabled(Tuning->Pending() && Loop.HRTimer.IsStarted);
        ZnUseCheck->setEnabled(true);
        ZnUseCheck->setChecked(znUseWasChecked_);
    }
    lockedKeys_ = keys;
}

TMainForm::TuningTexts TMainForm::ShownTuningTexts() const {
    return TuningTexts{KpValEdit->text(), TIValEdit->text(), TDValEdit->text(),
                       KiValEdit->text(), KdValEdit->text(), AutoKCheck->isChecked()};
}

double TMainForm::SetpointOnSlider(double setpoint) const {
    const int top = SPTrack->minimum(), bottom = SPTrack->maximum();
    const double pos = std::clamp(static_cast<double>(bottom) - std::nearbyint(setpoint * 2.0), static_cast<double>(top),
                                  static_cast<double>(bottom));
    return (bottom - static_cast<int>(pos)) / 2.0;
}

void TMainForm::ShowSetpoint(double level) {
    const QSignalBlocker quiet(SPTrack);
    SPTrack->setValue(SPTrack->maximum() - static_cast<int>(std::lround(level * 2.0)));
}

void TMainForm::ShowMode(bool automatic) {
    AutoBt->setChecked(automatic);
    AutoLed->setLedOn(automatic);
}

bool TMainForm::AutomaticMode() const { return AutoBt->isChecked(); }

bool TMainForm::LimiterOn() const { return SetPointThauCheck->isChecked(); }

void TMainForm::ShowBoardPlant(const std::string& name, const std::string& port, int channel) {
    boardName_ = name;
    boardPort_ = port;
    boardChannel_ = channel;
}

void TMainForm::StopRun() {
    // The button's own click: the run's rows are written and the display resets.
    if (Loop.Running) StartBt->click();
}

void TMainForm::StartOrStopRun() { StartBt->click(); }

namespace {
int SliderPosition(const QSlider& slider, double target) {
    return slider.maximum() - static_cast<int>(std::lround(target * 2));
}
}  // namespace

bool TMainForm::SetpointSliderAt(double target) const { return SliderPosition(*SPTrack, target) == SPTrack->value(); }

double TMainForm::MoveSetpoint(double target) {
    const int position = SliderPosition(*SPTrack, target);
    SPTrack->setValue(position);
    return (SPTrack->maximum() - position) / 2.0;
}

bool TMainForm::GraphPaused() const { return PauseBt->isChecked(); }

void TMainForm::OpenCalculator(const QString& ku, const QString& pu) {
    ZnKuEdit->setText(ku);
    ZnPuEdit->setText(pu);
    // As "SL" opens it (front, typing into Ku), but an open one stays open.
    if (ZnPanel->isHidden()) {
        ZnShowBtClick(ZnShowBt);
    } else {
        ZnPanel->raise();
    }
}

void TMainForm::ShowAbout() {
    if (AboutPanel->isHidden()) AboutBtClick(AboutBt);
}

void TMainForm::RestartFromRest() {
    const TPlant* old = Loop.Plant();
    if (old == nullptr) return;
    const double k = old->GetK(), gain = old->GetGain(), measNoise = old->GetMeasNoise(), noise = old->GetNoise();
    const int stages = old->GetStages();
    FreePlant();
    CreatePlant();
    TPlant* plant = Loop.Plant();
    plant->SetK(k);
    plant->SetStages(stages);
    plant->SetGain(gain);
    plant->SetMeasNoise(measNoise);
    UpdateThauLabel();
    NoiseTrackChange(NoiseTrack);
    // A hidden plant's noise need not sit on the slider's grid.
    if (plantHidden_) plant->SetNoise(noise);
    FreeSetpointLimiter();
    CreateSetpointLimiter();
    SetPointThauCheckClick(SetPointThauCheck);
    // The controller's memory too, which runs outside exercises keep on
    // purpose: every run then gives what the simulator gives.
    Loop.ClearControllerMemory();
}

}  // namespace corvelan::ui
