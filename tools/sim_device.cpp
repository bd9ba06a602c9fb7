#include "sim_device.h"
#include "sim_output.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/looprate.h"
#include "device/board.h"
#include "simulator.h"
#include "texts/controltexts.h"
#include "texts/relaytexts.h"

namespace corvelan::sim {

namespace {

// The board stops a run after this long without a frame.
constexpr int kFrameTimeoutMs = 200;
// Before the run: duty 0 until the reading is this close to the bottom.
constexpr double kRestPercent = 0.5;
constexpr int kRestMaxTicks = 3000;

// The board as the loop's plant and the run's pace: a frame before each
// tick, the duty sent right after it.
class BoardPlant final : public ExternalPlant, public TickPacer {
public:
    BoardPlant(device::Board& board, ControlLoop& loop, int channel) : board_(board), loop_(loop), channel_(channel) {}

    PlantStepResult Step() noexcept override { return PlantStepResult{pv_, input_, 0.0}; }

    double SetInput(double input) noexcept override {
        input_ = input;
        // The schedule's loads land on the loop's own plant: added here to
        // the output, where they enter the plant as on the simulated one.
        const double load = loop_.Plant() != nullptr ? loop_.Plant()->GetLoad() : 0.0;
        duty_ = device::DutyOfPercent(input + load);
        return load;
    }

    bool BeforeTick(std::uint64_t) override {
        device::MeasurementFrame frame;
        std::string error;
        switch (board_.NextFrame(frame, kFrameTimeoutMs, error)) {
            case device::Board::Wait::Frame:
                pv_ = calibration_.PercentOfCount(frame.adc[static_cast<std::size_t>(channel_)]);
                return true;
            case device::Board::Wait::Timeout:
                stop_ = "la placa no envía medidas desde hace " + std::to_string(kFrameTimeoutMs) + " ms";
                return false;
            case device::Board::Wait::Failed:
                stop_ = error;
                return false;
        }
        return false;
    }

    bool AfterTick(std::uint64_t k) override {
        std::string error;
        ticks_ = k;
        if (board_.SendDuty(duty_, error)) return true;
        stop_ = error;
        return false;
    }

    // Duty 0 until the stages in use are at rest, the way a simulated run
    // starts.
    bool Rest(std::string& error) {
        for (int i = 0; i < kRestMaxTicks; ++i) {
            if (!board_.SendDuty(0, error)) return false;
            device::MeasurementFrame frame;
            const device::Board::Wait w = board_.NextFrame(frame, kFrameTimeoutMs, error);
            if (w == device::Board::Wait::Timeout) error = "la placa no envía medidas";
            if (w != device::Board::Wait::Frame) return false;
            // The stages in use only: an input left open reads anything.
            bool atRest = true;
            for (int c = 0; c <= channel_ && c < frame.channels; ++c) {
                atRest = atRest && calibration_.PercentOfCount(frame.adc[static_cast<std::size_t>(c)]) < kRestPercent;
            }
            if (atRest) return true;
        }
        error = "la placa no se descarga con el ciclo 0 (¿cableado?)";
        return false;
    }

    const std::string& StopReason() const noexcept { return stop_; }
    std::uint64_t Ticks() const noexcept { return ticks_; }

private:
    device::Board& board_;
    ControlLoop& loop_;
    int channel_;
    device::Calibration calibration_;
    double pv_ = 0, input_ = 0;
    std::uint16_t duty_ = 0;
    std::string stop_;
    std::uint64_t ticks_ = 0;
};

// Rows go out as they come, through the one checked output.
void Flush(std::string& out) {
    WriteOut(out);
    out.clear();
    FlushOut();
}

}  // namespace

int RunOnDevice(const SimOptions& options) {
    device::Board board;
    std::string error;
    if (!board.Connect(*options.device, error)) {
        std::fprintf(stderr, "corvelan-sim: --device: %s\n", error.c_str());
        return 2;
    }
    const device::BoardIdentity& id = board.Identity();
    const int channel = options.stages - 1;
    if (id.tickMs != static_cast<int>(LoopInterval) || channel >= id.channels) {
        std::fprintf(stderr, "corvelan-sim: --device: la placa %s marca %d ms con %d canales; hacen falta %u ms y %d\n",
                     id.name.c_str(), id.tickMs, id.channels, LoopInterval, channel + 1);
        return 2;
    }

    Simulator simulator(options);
    BoardPlant plant(board, simulator.Loop(), channel);
    if (!plant.Rest(error)) {
        std::fprintf(stderr, "corvelan-sim: --device: %s\n", error.c_str());
        return 1;
    }
    board.ResetCounts();
    simulator.Loop().SetExternalPlant(&plant);
    simulator.SetPacer(&plant);

    std::string out;
    bool figures = true;  // the mode's figures could be had
    if (options.identify == SimOptions::Identify::Step) {
        const run::StepRecorder& record = simulator.RunRecord();
        if (plant.StopReason().empty()) {
            const analysis::IdentifyResult result = IdentifyRecord(simulator, record, options.fitStages);
            if (result) {
                out = options.fitStages < 0 ? IdentifyCsvHeader() : IdentifyStagesCsvHeader();
                AppendIdentifyRow(out, "step", result.fit.model, result.fit.rmse);
                if (options.fitStages >= 0) {
                    out.pop_back();
                    out += "," + std::to_string(result.fit.stages) + "\n";
                }
            } else {
                std::fprintf(stderr, "corvelan-sim: --identify step: %s\n",
                             texts::IdentifyErrorText(result.error));
                figures = false;
            }
        }
    } else if (options.relay || options.identify == SimOptions::Identify::Relay) {
        const RelaySnapshot relay = simulator.RunRelay();
        if (plant.StopReason().empty()) {
            const char* name = options.relay ? "--relay" : "--identify relay";
            if (relay.State != RelayState::Done || (!options.relay && !(relay.TauMs > 0))) {
                std::fprintf(stderr, "corvelan-sim: %s: %s\n", name, texts::RelayMessageText(relay).c_str());
                figures = false;
            } else if (options.relay) {
                out = RelayCsvHeader();
                AppendRelayRow(out, relay);
            } else {
                out = IdentifyCsvHeader();
                AppendIdentifyRow(out, "relay", analysis::FopdtModel{relay.Gain, relay.TauMs, relay.DelayMs},
                                  std::nullopt);
            }
        }
    } else if (options.metrics) {
        // The segments measured up to a stop are printed all the same.
        out = MetricsHeader();
        for (const analysis::SegmentMetrics& m : simulator.RunMetrics()) AppendMetricsRow(out, m);
    } else {
        // Rows go out as they come: a run on the board takes real time.
        const std::uint32_t interval = simulator.Loop().HRTimer.Interval;
        out = CsvHeader();
        Flush(out);
        simulator.RunDeterministic([&](const SimRow& row) {
            AppendCsvRow(out, row, interval);
            Flush(out);
        });
    }
    Flush(out);
    simulator.Loop().SetExternalPlant(nullptr);
    board.Disconnect();

    if (!plant.StopReason().empty()) {
        std::fprintf(stderr, "corvelan-sim: --device: %s; la marcha se detiene tras %llu ticks\n",
                     plant.StopReason().c_str(), static_cast<unsigned long long>(plant.Ticks()));
    }
    std::fprintf(stderr, "placa: %s, protocolo %d: %llu tramas, %llu perdidas, %llu líneas rechazadas\n",
                 id.name.c_str(), id.version, static_cast<unsigned long long>(board.Frames()),
                 static_cast<unsigned long long>(board.Lost()), static_cast<unsigned long long>(board.Refused()));
    return plant.StopReason().empty() && figures ? 0 : 1;
}

}  // namespace corvelan::sim
