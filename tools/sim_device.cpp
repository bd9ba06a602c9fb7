/*
 * Runs the loop against a real board in place of the simulated plant and prints the figures of the
 * chosen mode. RunOnDevice connects, checks that the board fits, brings it to rest, and only then
 * hooks one BoardPlant into the simulator as both plant and pacer. The same Run methods as in a
 * simulated run then drive the board. A stop reason left in the plant marks a run cut short: it
 * holds back the identification, relay and goal results and makes the exit status 1. After the run
 * every path passes through the same detaching, disconnecting and closing report.
 */
#include "sim_device.h"
#include "sim_output.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/looprate.h"
#include "device/board.h"
#include "run/boardplant.h"
#include "run/goals.h"
#include "sim_exercise.h"
#include "simulator.h"
#include "texts/language.h"
#include "texts/controltexts.h"
#include "texts/relaytexts.h"

namespace corvelan::sim {

namespace {

// Rows go out as they come, through the one checked output.
void Flush(std::string& out) {
    WriteOut(out);
    out.clear();
    FlushOut();
}

}  // namespace

int RunOnDevice(const SimOptions& options, const exercise::Exercise* ex) {
    device::Board board;
    std::string error;
    if (!board.Connect(*options.device, error)) {
        std::fprintf(stderr, "corvelan-sim: --device: %s\n", error.c_str());
        return 2;
    }
    const device::BoardIdentity& id = board.Identity();
    // Channels count from 0: three stages use channel 2, so the board must have at least 3. The
    // tick must match too, because the loop's timing is built on LoopInterval.
    const int channel = options.stages - 1;
    if (id.tickMs != static_cast<int>(LoopInterval) || channel >= id.channels) {
        std::fprintf(stderr, "corvelan-sim: --device: %s\n",
                     texts::Fill(texts::Tx("la placa %1 marca %2 ms con %3 canales; hacen falta %4 ms y %5"),
                                 {id.name, std::to_string(id.tickMs), std::to_string(id.channels),
                                  std::to_string(LoopInterval), std::to_string(channel + 1)})
                         .c_str());
        return 2;
    }

    Simulator simulator(options);
    run::BoardPlant plant(board, simulator.Loop(), channel);
    // The loop must not start from a plant still moving from earlier use. Nothing is hooked in
    // yet, so this failure can return at once.
    if (!plant.Rest(error)) {
        std::fprintf(stderr, "corvelan-sim: --device: %s\n", error.c_str());
        return 1;
    }
    // Done after Rest, so that the counts reported at the end are those of the run itself.
    board.ResetCounts();
    simulator.Loop().SetExternalPlant(&plant);
    simulator.SetPacer(&plant);

    std::string out;
    bool figures = true;  // the mode's figures could be had
    if (options.identify == SimOptions::Identify::Step) {
        const run::StepRecorder& record = simulator.RunRecord();
        // After a stop the record is incomplete and a model fitted to it would mislead. The reason
        // is told after the disconnect.
        if (plant.StopReason().empty()) {
            const analysis::IdentifyResult result = IdentifyRecord(simulator, record, options.fitStages);
            if (result) {
                out = options.fitStages < 0 ? IdentifyCsvHeader() : IdentifyStagesCsvHeader();
                AppendIdentifyRow(out, "step", result.fit.model, result.fit.rmse);
                if (options.fitStages >= 0) {
                    // Takes off the row's line end so that the stages column joins the same row.
                    out.pop_back();
                    out += "," + std::to_string(result.fit.stages) + "\n";
                }
            } else {
                std::fprintf(stderr, "corvelan-sim: --identify step: %s\n",
                             texts::IdentifyErrorText(result.error));
                // Only noted, not returned, so that the board is still detached and disconnected
                // below.
                figures = false;
            }
        }
    } else if (options.relay || options.identify == SimOptions::Identify::Relay) {
        const RelaySnapshot relay = simulator.RunRelay();
        if (plant.StopReason().empty()) {
            const char* name = options.relay ? "--relay" : "--identify relay";
            // The relay experiment alone needs just a finished run, while a model also needs a
            // positive time constant. Written as a negation, the test refuses NaN as well.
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
    } else if (ex != nullptr) {
        const std::vector<analysis::SegmentMetrics> metrics = simulator.RunMetrics();
        if (plant.StopReason().empty()) {
            const std::vector<exercise::GoalCheck> checks =
                run::CheckRunGoals(*ex, metrics, simulator.LinearLoop());
            // A failed goal clears figures, which gives exit status 1 although the rows are
            // printed.
            out = GoalsOutput(checks, options, figures);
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
        // With the pacer set, this run advances with the board. Flushing on each row keeps the
        // output current and the buffer down to one row.
        simulator.RunDeterministic([&](const SimRow& row) {
            AppendCsvRow(out, row, interval);
            Flush(out);
        });
    }
    Flush(out);
    // The plant is declared after the simulator and so is destroyed before it. The loop must drop
    // its pointer first.
    simulator.Loop().SetExternalPlant(nullptr);
    board.Disconnect();

    if (!plant.StopReason().empty()) {
        std::fprintf(stderr, "corvelan-sim: --device: %s\n",
                     texts::Fill(texts::Tx("%1; la marcha se detiene tras %2 ticks"),
                                 {plant.StopReason(), std::to_string(plant.Ticks())})
                         .c_str());
    }
    std::fprintf(stderr, "%s\n",
                 texts::Fill(texts::Tx("placa: %1, protocolo %2: %3 tramas, %4 perdidas, %5 líneas rechazadas"),
                             {id.name, std::to_string(id.version), std::to_string(board.Frames()),
                              std::to_string(board.Lost()), std::to_string(board.Refused())})
                     .c_str());
    // Success needs both a run that was not stopped and a mode that gave its figures or met its
    // goals.
    return plant.StopReason().empty() && figures ? 0 : 1;
}

}  // namespace corvelan::sim
