/*
 * Makes a connected RC board the station's plant and clock, and takes both away again. ConnectTo
 * opens the port, checks the board's identity and only then hands plant_ and clock_ to the form's
 * loop; Disconnect undoes this in reverse. A timer polls Refresh on the window thread, which picks
 * up a stop by the board, a finished calibration and new frame counts. The board has one user at a
 * time: this thread when idle, the calibration thread while calibrating_ is set, and the board's
 * thread during a run.
 */
#include "boardpanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>

#include "core/looprate.h"
#include "texts/boardtexts.h"
#include "ui/platform/led.h"
#include "ui/platform/messagebox.h"
#include "ui/station/mainform.h"

namespace corvelan::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The calibration reads A0, the first capacitor, which swings over the whole
// supply: 6 s (6 time constants of the kit's 1 s) to settle at each duty,
// then the mean of 1 s of frames.
constexpr int kSettleFrames = 600;
// At 10 ms a frame, two levels of 600 + 100 frames make 1400 frames, the 14 s given in the
// calibrate button's tooltip.
constexpr int kMeanFrames = 100;
// The counts, the lamp and a stop by the board are read this often.
constexpr int kPollMs = 100;

}  // namespace

// plant_ refers to board_, and clock_ to both. Members are built in the order of their
// declaration, so the header must keep board_, plant_, clock_ in that order.
BoardPanel::BoardPanel(TMainForm* form)
    : FloatingPanel(form, "BoardPanel", tr("Placa"), QSize(320, 230)),
      form_(form),
      plant_(board_, form->Loop, 0),
      clock_(plant_, board_, form->Loop) {
    auto button = [this](const char* name, QRect place, const QString& text) {
        auto* b = new TSpeedButton(this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(place);
        b->setText(text);
        return b;
    };
    AddLabel("BoardPortCaption", QRect(10, kBodyTop + 12, 45, 13), tr("Puerto:"));
    ports_ = new QComboBox(this);
    ports_->setObjectName(QStringLiteral("BoardPortBox"));
    ports_->setEditable(true);
    ports_->setGeometry(58, kBodyTop + 8, 162, 22);
    ports_->setToolTip(tr("/dev/ttyACM* o /dev/ttyUSB*; se puede escribir otra ruta"));
    find_ = button("BoardFindBt", QRect(230, kBodyTop + 8, 80, 22), tr("Buscar"));
    find_->setToolTip(tr("Vuelve a buscar los puertos serie"));

    lamp_ = new TLed(this);
    lamp_->setObjectName(QStringLiteral("BoardLamp"));
    lamp_->setPlasticColor(QColor(0, 200, 0));
    lamp_->setLampSize(QSize(30, 15));
    lamp_->move(10, kBodyTop + 39);
    lamp_->setToolTip(tr("Encendida mientras la placa responde"));
    state_ = AddLabel("BoardStateLabel", QRect(48, kBodyTop + 40, 175, 13));
    connect_ = button("BoardConnectBt", QRect(230, kBodyTop + 36, 80, 22), tr("Conectar"));
    identity_ = AddLabel("BoardIdentityLabel", QRect(10, kBodyTop + 64, 300, 28));
    identity_->setWordWrap(true);

    calibrate_ = button("BoardCalibrateBt", QRect(230, kBodyTop + 98, 80, 22), tr("Calibrar"));
    calibrate_->setToolTip(tr("Mide la entrada A0 con el ciclo al 0 % y al 100 % (unos 14 s)"));
    calibrationLabel_ = AddLabel("BoardCalibrationLabel", QRect(10, kBodyTop + 96, 215, 28));
    calibrationLabel_->setWordWrap(true);

    auto* bevel = new TBevel(this);
    bevel->setObjectName(QStringLiteral("BoardBevel"));
    bevel->place(1, kBodyTop + 130, width() - 2, 2);
    counts_ = AddLabel("BoardCountsLabel", QRect(10, kBodyTop + 140, 300, 13));
    plantLabel_ = AddLabel("BoardPlantLabel", QRect(10, kBodyTop + 160, 300, 28));
    plantLabel_->setWordWrap(true);

    // Only set up here: ConnectTo starts the timer and Disconnect stops it, so nothing is polled
    // without a board.
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &BoardPanel::Refresh);

    connect(find_, &QToolButton::clicked, this, &BoardPanel::FindPorts);
    connect(connect_, &QToolButton::clicked, this, &BoardPanel::ConnectClick);
    connect(calibrate_, &QToolButton::clicked, this, &BoardPanel::CalibrateClick);
    // The station's number of stages may differ from when the board was connected, so the input is
    // chosen again before each run.
    connect(form, &TMainForm::runStarting, this, [this] {
        if (Connected()) ShowPlant();
        UpdateControls();
    });
    connect(form, &TMainForm::runStopped, this, [this] {
        UpdateControls();
        Refresh();
    });

    // These calls need every widget above to exist, so they come last.
    FindPorts();
    calibrationLabel_->setCaption(tr("Sin calibrar: 0 a 1023 cuentas"));
    UpdateControls();
    Refresh();
}

BoardPanel::~BoardPanel() {
    // The worker uses this panel's board and members, and destroying a std::thread that is still
    // joinable ends the program. The wait can last as long as the rest of the measurement.
    if (calibration_.joinable()) calibration_.join();
    // The station goes first when the window closes; alone, it gets its
    // simulated plant back before this panel's board and clock are gone.
    if (form_ != nullptr && Connected()) Disconnect();
}

std::uint64_t BoardPanel::Ticks() const noexcept {
    // The board's thread writes the count while a run goes.
    return form_->Loop.Running ? 0 : plant_.Ticks();
}

void BoardPanel::FindPorts() {
    const QString typed = ports_->currentText();
    // Clearing an editable combo box also clears its text, hence the copy taken first. With
    // nothing typed, the first port found becomes the current one.
    ports_->clear();
    for (const std::string& p : device::FindSerialPorts()) ports_->addItem(Q(p));
    if (!typed.isEmpty()) ports_->setEditText(typed);
}

void BoardPanel::ShowError(const QString& text) { OpenMessageBox(this, QMessageBox::Critical, text, "BoardErrorBox"); }

bool BoardPanel::ConnectTo(const QString& port) {
    if (calibrating_) return false;
    if (form_->Loop.Running) {
        ShowError(tr("Detenga la marcha antes de conectar la placa."));
        return false;
    }
    // An earlier connection is dropped before the new path is even checked, so a failure from here
    // on leaves the station on its simulated plant.
    Disconnect();
    const std::string path = port.trimmed().toStdString();
    if (path.empty()) {
        ShowError(tr("Escriba o elija el puerto de la placa."));
        return false;
    }
    std::string error;
    if (!board_.Connect(path, error)) {
        ShowError(tr("No se puede conectar la placa: %1.").arg(Q(error)));
        return false;
    }
    const device::BoardIdentity& id = board_.Identity();
    // Each frame runs one tick of the loop, so the board's tick must equal LoopInterval. At least
    // one channel is needed because ShowPlant clamps to the range from 1 to the channel count.
    if (id.tickMs != static_cast<int>(LoopInterval) || id.channels < 1) {
        ShowError(tr("La placa %1 marca %2 ms con %3 canales; el lazo necesita %4 ms y un canal.")
                      .arg(Q(id.name))
                      .arg(id.tickMs)
                      .arg(id.channels)
                      .arg(LoopInterval));
        // The loop has not been given the board yet, so closing the port is enough here.
        board_.Disconnect();
        return false;
    }
    port_ = path;
    ports_->setEditText(QString::fromStdString(path));
    // The board has just identified itself, so the lamp starts lit before any frame is counted.
    answering_ = true;
    lastFrames_ = 0;
    // Calibration belongs to one board and its wiring, so a new connection starts from the default
    // one.
    plant_.SetCalibration(device::Calibration{});
    calibrationLabel_->setCaption(tr("Sin calibrar: 0 a 1023 cuentas"));
    // Published straight after the reset, so the Refresh below does not show counts from an
    // earlier connection.
    board_.ResetCounts();
    plant_.PublishCounts();
    form_->Loop.SetExternalPlant(&plant_);
    form_->Loop.SetTickClock(&clock_);
    ShowPlant();
    poll_->start();
    UpdateControls();
    Refresh();
    emit connectedChanged(true);
    return true;
}

// Does nothing during a calibration, since its thread is using the board.
void BoardPanel::Disconnect() {
    if (!Connected() || calibrating_) return;
    // The run stops on the board, its rows written, before the plant changes.
    if (form_->Loop.Running) form_->StopRun();
    // The loop lets go of the clock and the plant before the port closes, so it never holds a
    // plant whose board is gone.
    form_->Loop.SetTickClock(nullptr);
    form_->Loop.SetExternalPlant(nullptr);
    board_.Disconnect();
    port_.clear();
    answering_ = false;
    poll_->stop();
    form_->ShowBoardPlant({});
    UpdateControls();
    Refresh();
    emit connectedChanged(false);
}

void BoardPanel::ConnectClick() {
    if (Connected()) {
        Disconnect();
    } else {
        ConnectTo(ports_->currentText());
    }
}

void BoardPanel::ShowPlant() {
    const int stages = form_->Loop.Plant() != nullptr ? form_->Loop.Plant()->GetStages() : 1;
    // The input of the last stage the station's plant has, as far as the
    // board reads.
    const int channel = std::clamp(stages, 1, board_.Identity().channels) - 1;
    // With 3 stages and a board of 2 channels, the clamp gives 2 and the channel is 1, shown as
    // A1. Without a plant, stages counts as 1 and the channel is 0.
    plant_.SetChannel(channel);
    form_->ShowBoardPlant(board_.Identity().name, port_, channel);
}

void BoardPanel::BoardStopped() {
    if (!Connected()) return;
    // The lamp stays out until frames come again.
    answering_ = false;
    // Refresh lights the lamp when the count differs from lastFrames_, so frames already counted
    // must not pass for new ones.
    lastFrames_ = plant_.Published().frames;
    // Joins the board's thread: its reason is ours to read after this.
    form_->StopRun();
    const std::string reason = clock_.StopReason();
    if (reason.empty()) {
        Refresh();
        return;
    }
    // Anything but silence is the port failing: it is closed.
    if (reason != run::NoFramesText()) Disconnect();
    Refresh();
    OpenMessageBox(this, QMessageBox::Warning, Q(texts::BoardStoppedText(reason)), "BoardStoppedBox");
}

void BoardPanel::CalibrateClick() {
    if (!Connected() || calibrating_ || form_->Loop.Running) return;
    // Set before the thread starts, as it keeps ConnectTo, Disconnect and Refresh away from the
    // board. calibrated_ must be false by then too, or the next poll would take an earlier result
    // for this one and block in join.
    calibrating_ = true;
    calibrated_.store(false);
    calibrationLabel_->setCaption(tr("Midiendo con el ciclo al 0 % y al 100 %…"));
    UpdateControls();
    // The board answers at its own pace: the window goes on meanwhile, and
    // no run starts (Busy).
    calibration_ = std::thread([this] {
        std::string error;
        double l0 = 0, l100 = 0;
        board_.DropInput();
        // The && skips the full-duty measurement when the one at duty 0 fails, so error keeps the
        // first reason.
        const bool ok = board_.MeasureLevel(0, kSettleFrames, kMeanFrames, 0, l0, error) &&
                        board_.MeasureLevel(device::kDutyFull, kSettleFrames, kMeanFrames, 0, l100, error);
        std::string ignored;
        // The duty goes back to 0 whether or not the measurement worked; a failure here goes to
        // its own string so that it does not replace the real reason.
        board_.SendDuty(0, ignored);
        level0_ = l0;
        level100_ = l100;
        calibrationOk_ = ok;
        calibrationError_ = error;
        // The results above are plain members. This release store, paired with the acquire load in
        // Refresh, makes them visible to the window thread, so it must stay the last write.
        calibrated_.store(true, std::memory_order_release);
    });
}

void BoardPanel::CalibrationDone() {
    // Setting the flag is the worker's last step, so this join hardly waits; it must come before
    // the thread object can be assigned again.
    calibration_.join();
    calibrating_ = false;
    const device::Calibration c{level0_, level100_};
    // Two readings can succeed and still be useless: if Valid rejects the pair, the message asks
    // about the wiring instead of giving a port error.
    if (calibrationOk_ && c.Valid()) {
        plant_.SetCalibration(c);
        calibrationLabel_->setCaption(Q(texts::BoardCalibrationText(level0_, level100_)));
    } else {
        calibrationLabel_->setCaption(tr("Sin calibrar"));
        ShowError(tr("La calibración no se ha podido hacer: %1.")
                      .arg(calibrationOk_ ? tr("la lectura no cambia entre el ciclo 0 y el 100 % (¿cableado?)")
                                          : Q(calibrationError_)));
    }
    UpdateControls();
}

void BoardPanel::Refresh() {
    // Checked first because BoardStopped may disconnect, which would make the state read below out
    // of date.
    if (clock_.TakeStoppedByBoard()) {
        BoardStopped();
        return;  // it refreshes the panel itself
    }
    if (calibrating_ && calibrated_.load(std::memory_order_acquire)) CalibrationDone();
    const bool connected = Connected();
    // Idle, the board is this thread's to read; in a run, its thread publishes.
    if (connected && !calibrating_ && !form_->Loop.Running) plant_.PublishCounts();
    const run::BoardPlant::Counts c = plant_.Published();
    // A count that falls back to 0 after a reset also differs from the last one, but is no sign of
    // life: going from 500 to 0 leaves the lamp alone, and from 0 to 1 lights it.
    if (c.frames != lastFrames_ && c.frames > 0) answering_ = true;
    lastFrames_ = c.frames;
    lamp_->setLedOn(connected && answering_);
    counts_->setCaption(connected ? Q(texts::BoardCountsText(c.frames, c.lost, c.refused)) : QString());
}

// Derives every control from the current state, so it can be called after any change. The connect
// button stays enabled during a run, since disconnecting stops the run first; only a calibration
// blocks it.
void BoardPanel::UpdateControls() {
    const bool connected = Connected();
    const bool running = form_->Loop.Running;
    connect_->setText(connected ? tr("Desconectar") : tr("Conectar"));
    connect_->setEnabled(!calibrating_);
    ports_->setEnabled(!connected);
    find_->setEnabled(!connected);
    calibrate_->setEnabled(connected && !calibrating_ && !running);
    state_->setCaption(calibrating_ ? tr("Calibrando…")
                       : connected  ? tr("Conectada a %1").arg(Q(port_))
                                    : tr("Sin conectar"));
    // The identity is read only while a board is connected.
    if (connected) {
        const device::BoardIdentity& id = board_.Identity();
        identity_->setCaption(Q(texts::BoardIdentityText(id.name, id.version, id.adcBits, id.channels, id.tickMs)));
        plantLabel_->setCaption(tr("La estación corre sobre la placa real (entrada A%1).")
                                    .arg(plant_.Channel()));
    } else {
        identity_->setCaption(tr("Ninguna placa conectada"));
        plantLabel_->setCaption(tr("La estación corre sobre la planta simulada."));
    }
}

}  // namespace corvelan::ui
