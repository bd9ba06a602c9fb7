#pragma once
// "Placa": the RC board as the station's plant. The ports found, "Conectar"
// and "Desconectar", a lamp lit while the board answers, its identification,
// a calibration (the levels read at duty 0 and at full duty), the counts of
// frames lost and lines refused, and which plant the station runs on.
// While connected, the board's frames are the loop's clock: each one runs a
// tick on the board's own thread (run::BoardClock) and the periodic timer
// stays off. No frame for 200 ms stops the run with a message; disconnecting
// gives the station its simulated plant back.
#include <QPointer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "device/board.h"
#include "run/boardplant.h"
#include "ui/panels/floatingpanel.h"
#include "ui/station/mainform.h"

class QComboBox;
class QTimer;

namespace corvelan::ui {

class TLed;

class BoardPanel : public FloatingPanel {
    Q_OBJECT
public:
    explicit BoardPanel(TMainForm* form);
    ~BoardPanel() override;

    // Connects to port and makes the board the station's plant; false, and
    // the reason shown in Spanish, when it cannot (a run goes on, nothing
    // answers there, the board's tick is not the loop's).
    bool ConnectTo(const QString& port);
    // Duty 0, the port closed, the simulated plant back; a run on the board
    // is stopped first.
    void Disconnect();
    bool Connected() const { return board_.Connected(); }
    // A calibration in progress: no run may start.
    bool Busy() const { return calibrating_; }
    // Lists the ports found in the port box, keeping what is typed there.
    void FindPorts();
    // Reads the counts and the lamp's state into the panel.
    void Refresh();

    // The ticks the last run on the board ran and the frames it took, as of
    // its end (while it goes, the frames as of the last one).
    std::uint64_t Ticks() const noexcept;
    std::uint64_t Frames() const noexcept { return plant_.Published().frames; }

    QComboBox* PortBox() const { return ports_; }
    TLed* Lamp() const { return lamp_; }

signals:
    void connectedChanged(bool connected);

private:
    void ConnectClick();
    void CalibrateClick();
    void CalibrationDone();
    // The board ended a run by itself, as the poll found.
    void BoardStopped();
    // Picks the ADC input for the station's stages and tells the station
    // which plant it runs on.
    void ShowPlant();
    void ShowError(const QString& text);
    void UpdateControls();

    QPointer<TMainForm> form_;
    device::Board board_;
    run::BoardPlant plant_;
    run::BoardClock clock_;
    std::string port_;
    bool answering_ = false;  // no stop by the board since the last frame
    std::uint64_t lastFrames_ = 0;

    bool calibrating_ = false;
    std::thread calibration_;
    std::atomic<bool> calibrated_{false};
    bool calibrationOk_ = false;
    double level0_ = 0, level100_ = 0;
    std::string calibrationError_;

    QComboBox* ports_;
    TSpeedButton *find_, *connect_, *calibrate_;
    TLed* lamp_;
    TLabel *state_, *identity_, *calibrationLabel_, *counts_, *plantLabel_;
    QTimer* poll_;
};

}  // namespace corvelan::ui
