// corvelan-rc: the operator station.
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <vector>

#include <cstdio>

#include "control/pid.h"
#include "ui/graph/enlargedgraph.h"
#include "ui/panels/boardpanel.h"
#include "ui/panels/controllerpanel.h"
#include "ui/panels/metricspanel.h"
#include "ui/panels/plantpanel.h"
#include "ui/panels/relaypanel.h"
#include "ui/panels/tuningfreqpanel.h"
#include "ui/platform/localesettings.h"
#include "ui/platform/shutdown.h"
#include "ui/platform/style.h"
#include "ui/shell/exercisesession.h"
#include "ui/shell/language.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/manualwindow.h"
#include "ui/shell/workbench.h"
#include "ui/station/mainform.h"

namespace {

// For the CPU measurement: the time from a tick's wake-up of the window to
// the end of the repaint that puts its lamps on the screen. The window's
// repaint runs when it handles UpdateRequest, so the filter handles that event
// itself and reads the clock once the picture went out.
class PaintLatencyProbe : public QObject {
public:
    PaintLatencyProbe(QWidget* window, const corvelan::ui::LoopTickPoster& poster)
        : window_(window), poster_(poster) {
        samples_.reserve(1 << 16);
        window->installEventFilter(this);
    }

    void Print() {
        if (samples_.empty()) return;
        std::sort(samples_.begin(), samples_.end());
        auto at = [this](double q) { return samples_[static_cast<std::size_t>(q * static_cast<double>(samples_.size() - 1))]; };
        std::fprintf(stderr, "latency: wake-to-screen p50=%.2f p99=%.2f max=%.2f ms over %zu repaints\n", at(0.5),
                     at(0.99), samples_.back(), samples_.size());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::UpdateRequest) return false;
        watched->event(event);
        const std::uint64_t wakeups = poster_.Wakeups();
        if (wakeups != seen_ && samples_.size() < samples_.capacity()) {
            seen_ = wakeups;
            const std::int64_t now = corvelan::ui::LoopTickPoster::SteadyNs();
            samples_.push_back(static_cast<double>(now - poster_.LastWakeNs()) / 1e6);
        }
        return true;
    }

private:
    QWidget* window_;
    const corvelan::ui::LoopTickPoster& poster_;
    std::uint64_t seen_ = 0;
    std::vector<double> samples_;
};

}  // namespace

int main(int argc, char* argv[]) {
    // Sizes are screen pixels: the window is laid out in fixed pixel places.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    // Numbers shown and read follow the operator's locale, never the C library's.
    corvelan::ui::FillFormatSettings(QLocale::system());
    // Spanish, or English by --lang en or the operator's choice in Ver →
    // Idioma; the dialogs speak it too, whatever LANG says.
    QStringList args;
    QString languageFault;
    const corvelan::texts::Language language =
        corvelan::ui::StartLanguage(QCoreApplication::arguments(), args, languageFault);
    if (!languageFault.isEmpty()) std::fprintf(stderr, "%s\n", languageFault.toLocal8Bit().constData());
    corvelan::ui::ApplyLanguage(language);
    corvelan::ui::ApplyClassicLook(app);
    // The name only: a display name would be appended to the window caption.
    QApplication::setApplicationName(QStringLiteral("Corvelan - RC"));

    corvelan::ui::TMainWindow window;
    corvelan::ui::TMainForm& form = *window.Form;
    // A kill, Ctrl+C or a logout ends the program as a close does, rows and all.
    corvelan::ui::SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &corvelan::ui::SignalWatcher::terminationRequested, &form,
                     [&form] { form.ShutDownUnattended(); });
    window.show();
    const bool tickStats = qgetenv("CORVELAN_TICK_STATS") == "1";
    std::unique_ptr<PaintLatencyProbe> latency;
    if (tickStats) latency = std::make_unique<PaintLatencyProbe>(&window, form.TickPoster());

    // CORVELAN_DEMO_BOARD=PORT: the RC board at PORT is the plant, its panel
    // open (a refusal is said in a box).
    if (qEnvironmentVariableIsSet("CORVELAN_DEMO_BOARD")) {
        window.BoardAction->trigger();
        window.Board->ConnectTo(qEnvironmentVariable("CORVELAN_DEMO_BOARD"));
    }

    // corvelan-rc [--lang es|en] FILE.toml opens an exercise; a bad file is said in a box
    // and the program runs in free play.
    if (args.size() > 1) {
        QString error;
        if (!window.Exercise->Open(args.at(1), error) && !error.isEmpty()) {
            corvelan::ui::ExerciseSession::ShowError(&window, error, "ExerciseErrorBox");
        }
    }
    // An exercise opened and played at once, for screenshots; with
    // CORVELAN_DEMO_REPORT=FILE.pdf its report is saved when the run ends.
    const bool demoExercise = qEnvironmentVariableIsSet("CORVELAN_DEMO_EXERCISE");
    if (demoExercise) {
        QString error;
        // A hidden plant is drawn for the demo's student without asking.
        window.Exercise->SetStudentId(qEnvironmentVariable("CORVELAN_DEMO_STUDENT"));
        if (window.Exercise->Open(qEnvironmentVariable("CORVELAN_DEMO_EXERCISE"), error)) {
            const QString report = qEnvironmentVariable("CORVELAN_DEMO_REPORT");
            window.Exercise->SetStudent(qEnvironmentVariable("CORVELAN_DEMO_STUDENT"), QString());
            if (!report.isEmpty()) {
                QObject::connect(window.Exercise, &corvelan::ui::ExerciseSession::stateChanged, &window,
                                 [&window, report] {
                                     if (!window.Exercise->CanReport()) return;
                                     const QString why = window.Exercise->SaveReport(report);
                                     if (!why.isEmpty()) std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
                                 });
            }
            // The plant panel beside it: a hidden plant reads "oculta".
            if (qgetenv("CORVELAN_DEMO_PLANT") == "1") window.PlantAction->trigger();
            form.StartBt->click();
        } else {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        }
    }

    // The manual's window, for screenshots (WINDOW_TITLE="Manual").
    if (qgetenv("CORVELAN_DEMO_MANUAL") == "1") window.ManualAction->trigger();

    // A run with the set point at 50 % and the period and error panels open,
    // for screenshots.
    const bool demoWindup = qgetenv("CORVELAN_DEMO_WINDUP") == "1";
    const bool demoLoad = qgetenv("CORVELAN_DEMO_LOAD") == "1";
    if (qgetenv("CORVELAN_DEMO") == "1" && !demoExercise && !demoWindup && !demoLoad) {
        if (qgetenv("CORVELAN_DEMO_RECORD") == "1") form.SaveBt->click();
        if (qEnvironmentVariableIsSet("CORVELAN_DEMO_NOISE")) {
            // 0..10 %: the slider runs from 200 (none) down to 0 (10 %).
            const int noise = qEnvironmentVariableIntValue("CORVELAN_DEMO_NOISE");
            form.NoiseTrack->setValue(form.NoiseTrack->maximum() - 20 * std::clamp(noise, 0, 10));
        }
        form.StartBt->click();
        form.SPTrack->setValue(100);
        QTimer::singleShot(1500, &form, [&form, &window] {
            form.PeriodBt->click();
            form.ErrorBt->click();
            if (qgetenv("CORVELAN_DEMO_TOOLS") == "1") window.MetricsAction->trigger();
            // CORVELAN_DEMO_PANELS=plant,relay,...: those tools opened in
            // turn; CORVELAN_DEMO_FLOAT=N floats the N-th of them.
            const QStringList panels = qEnvironmentVariable("CORVELAN_DEMO_PANELS").split(QLatin1Char(','));
            const int floated = qEnvironmentVariableIsSet("CORVELAN_DEMO_FLOAT")
                                    ? qEnvironmentVariableIntValue("CORVELAN_DEMO_FLOAT")
                                    : -1;
            for (int i = 0; i < panels.size(); ++i) {
                QAction* a = panels[i] == QLatin1String("metrics")      ? window.MetricsAction
                             : panels[i] == QLatin1String("plant")      ? window.PlantAction
                             : panels[i] == QLatin1String("relay")      ? window.RelayAction
                             : panels[i] == QLatin1String("controller") ? window.ControllerAction
                             : panels[i] == QLatin1String("tuning")     ? window.TuningFreqAction
                             : panels[i] == QLatin1String("board")      ? window.BoardAction
                                                                        : nullptr;
                if (a == nullptr) continue;
                a->trigger();
                if (i != floated) continue;
                for (QDockWidget* dock : window.Bench->Docks()) {
                    if (dock->isVisible() && dock->toggleViewAction()->isChecked() &&
                        !dock->visibleRegion().isEmpty()) {
                        dock->setFloating(true);
                        dock->move(window.geometry().right() - dock->width() - 60, window.geometry().top() + 200);
                    }
                }
            }
        });
        // The enlarged graph over the whole screen, as on a projector.
        if (qgetenv("CORVELAN_DEMO_ENLARGED") == "1") {
            QTimer::singleShot(500, &form, [&window] {
                window.EnlargedGraphAction->trigger();
                // Sized by hand as well: a bare X server has no window
                // manager to honour the full-screen request.
                QWidget* graph = window.Enlarged->window();
                graph->setGeometry(graph->screen()->geometry());
                window.Enlarged->ToggleFullScreen();
            });
        }
        // The tuning panel on a two-stage plant with 200 ms of dead time: a
        // step test in manual mode from 50 to 70 % once the level has settled,
        // its model, AMIGO's PI from the rules table used in automatic mode;
        // the panel shows the rules (1), the Bode and Nyquist plots (2) or the
        // identification (3). SETTLE_S=27 shows it all.
        if (const QByteArray tab = qgetenv("CORVELAN_DEMO_TUNING"); !tab.isEmpty()) {
            form.Loop.Plant()->SetStages(2);
            form.Loop.SetDeadTimeMs(200);
            form.AutoBt->click();  // manual: the output follows the set point
            QTimer::singleShot(12000, &form, [&form, &window, tab] {
                window.TuningFreqAction->trigger();
                QLineEdit* target = window.TuningFreq->findChild<QLineEdit*>(QStringLiteral("stepTargetEdit"));
                target->setText(QStringLiteral("70"));
                window.TuningFreq->StepClick();
                QTimer::singleShot(11000, &form, [&form, &window, tab] {
                    window.TuningFreq->IdentifyClick();
                    const auto& rows = window.TuningFreq->Rules().rows;
                    for (std::size_t i = 0; i < rows.size(); ++i) {
                        if (rows[i].rule == corvelan::analysis::TuningRule::Amigo &&
                            rows[i].kind == corvelan::analysis::ControllerKind::PI) {
                            window.TuningFreq->UseRow(static_cast<int>(i));
                        }
                    }
                    form.AutoBt->click();
                    auto* tabs = window.TuningFreq->findChild<QTabWidget*>(QStringLiteral("tuningTabs"));
                    tabs->setCurrentIndex(tab == "2" ? 2 : tab == "3" ? 0 : 1);
                });
            });
        }
        // The relay experiment under way on a plant with 200 ms of dead time,
        // once the level has settled at the set point (with that dead time
        // the default tuning would be near its own limit cycle).
        if (qgetenv("CORVELAN_DEMO_RELAY") == "1") {
            QTimer::singleShot(4000, &form, [&form, &window] {
                form.Loop.SetDeadTimeMs(200);
                window.RelayAction->trigger();
                window.Relay->StartClick();
            });
        }
    }
    // Windup seen twice: Kp 2, TI 600 ms, TD 0 on 300 ms of dead time, set
    // point 0 -> 80 %, first with the plain law, then with conditional
    // integration over the first run's ghost, the controller panel open.
    if (demoWindup && !demoExercise) {
        const auto startRun = [&form] {
            form.StartBt->click();
            form.KpValEdit->setText(QStringLiteral("2"));
            form.TIValEdit->setText(QStringLiteral("600"));
            form.TDValEdit->setText(QStringLiteral("0"));
            // "Aplicar" restarts the integral, so both runs start alike.
            form.SetTuningBt->click();
        };
        form.Loop.SetDeadTimeMs(300);
        form.SPTrack->setValue(form.SPTrack->maximum() - 160);
        startRun();
        QTimer::singleShot(7000, &form, [&form, &window, startRun] {
            form.StartBt->click();
            window.CompareAction->trigger();
            // From rest again, as the first run: fresh plant and limiter.
            form.FreePlant();
            form.CreatePlant();
            form.FreeSetpointLimiter();
            form.CreateSetpointLimiter();
            form.SetPointThauCheckClick(form.SetPointThauCheck);
            form.SPTrack->setValue(form.SPTrack->maximum());
            form.SPTrack->setValue(form.SPTrack->maximum() - 160);
            corvelan::PidOptions o;
            o.Windup = corvelan::AntiWindup::Conditional;
            form.Loop.SetControllerOptions(o);
            window.ControllerAction->trigger();
            startRun();
        });
    }
    // A load of -20 % rejected by a PI loop (Kp 3, TI 800 ms): set point 50,
    // the load typed into the plant panel 5 s in, the analysis panel open.
    if (demoLoad && !demoExercise && !demoWindup) {
        form.SPTrack->setValue(form.SPTrack->maximum() - 100);
        // "Aplicar" counts once the run is active.
        form.StartBt->click();
        form.KpValEdit->setText(QStringLiteral("3"));
        form.TIValEdit->setText(QStringLiteral("800"));
        form.TDValEdit->setText(QStringLiteral("0"));
        form.SetTuningBt->click();
        window.MetricsAction->trigger();
        window.PlantAction->trigger();
        QTimer::singleShot(5000, &form, [&window] {
            auto* edit = window.Plant->findChild<QLineEdit*>(QStringLiteral("PlantLoadEdit"));
            edit->setText(QStringLiteral("-20"));
            window.Plant->findChild<QToolButton*>(QStringLiteral("PlantApplyLoadBt"))->click();
        });
    }
    // The manual opened at start-up, for screenshots: with
    // CORVELAN_DEMO_MANUAL_SEARCH=TEXT it also searches for TEXT, as Ctrl+F
    // and Enter do.
    if (qgetenv("CORVELAN_DEMO_MANUAL") == "1") {
        QTimer::singleShot(300, &window, [&window] {
            window.ManualAction->trigger();
            const QString text = qEnvironmentVariable("CORVELAN_DEMO_MANUAL_SEARCH");
            if (text.isEmpty()) return;
            window.Manual->ShowSearch();
            window.Manual->Search()->setText(text);
            window.Manual->FindNext();
        });
    }
    const int status = app.exec();
    // The tick's wake-ups, for the CPU measurement (bench/window_cpu.sh).
    if (tickStats) {
        latency->Print();
        const auto& poster = form.TickPoster();
        std::fprintf(stderr, "ticks: posted=%llu wakeups=%llu dropped=%llu\n",
                     static_cast<unsigned long long>(poster.Posted()),
                     static_cast<unsigned long long>(poster.Wakeups()),
                     static_cast<unsigned long long>(poster.Dropped()));
    }
    return status;
}
