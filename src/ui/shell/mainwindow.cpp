#include "mainwindow.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDesktopServices>
#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "core/looprate.h"
#include "ui/graph/enlargedgraph.h"
#include "ui/graph/graphexport.h"
#include "ui/panels/boardpanel.h"
#include "ui/panels/controllerpanel.h"
#include "ui/panels/exercisepanel.h"
#include "ui/panels/metricspanel.h"
#include "ui/panels/plantpanel.h"
#include "ui/panels/relaypanel.h"
#include "ui/panels/tuningfreqpanel.h"
#include "ui/platform/savedialog.h"
#include "ui/platform/shutdown.h"
#include "ui/shell/exercisesession.h"
#include "ui/shell/language.h"
#include "ui/shell/manualwindow.h"
#include "ui/shell/workbench.h"
#include "ui/station/runlog.h"
#include "ui/platform/messagebox.h"

namespace corvelan::ui {

namespace {
// Keeps the language chosen in Ver → Idioma for the next start. Every
// widget takes its words when it is built: a new language comes with the
// next start, and that is said in both, since the operator may read only the
// one just chosen.
void ChooseLanguage(TMainWindow* window, texts::Language language) {
    if (const QString error = SaveLanguage(language); !error.isEmpty()) {
        OpenMessageBox(window, QMessageBox::Warning,
                       TMainWindow::tr("No se pudo guardar el idioma.\n\n%1").arg(error), "LanguageSaveBox");
        return;
    }
    if (language == texts::CurrentLanguage()) return;
    OpenMessageBox(window, QMessageBox::Information,
                   QStringLiteral("El idioma elegido se usará la próxima vez que abra el programa.\n\n"
                                  "The chosen language will be used the next time you start the program."),
                   "LanguageRestartBox");
}
}  // namespace

TMainWindow::TMainWindow(QWidget* parent)
    : QMainWindow(parent), Form(new TMainForm(this)), LiveMetrics(LoopInterval, 1.0 / LoopFreq) {
    setObjectName(QStringLiteral("MainWindow"));
    // The station lays itself out as a window; here it is the client area,
    // and this window takes over its caption and buttons.
    const Qt::WindowFlags flags = Form->windowFlags();
    Form->setWindowFlags(Qt::Widget);
    // The station is the central area's top left, at its own size; the tools
    // dock beside it, so the window may grow.
    Bench = new Workbench(this, Form);
    setWindowFlags((flags | Qt::WindowMaximizeButtonHint) & ~Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(Form->windowTitle());

    // The exercise's player sees every tick and hands it on to the metrics.
    Exercise = new ExerciseSession(Form, &LiveMetrics, this);
    // The step test's record sees each tick first and hands it on.
    TuningFreq = new TuningFreqPanel(Form, &Exercise->Observer());
    Form->Loop.SetTickObserver(&TuningFreq->Recorder());
    // What the panel identified is one plant's, drawn for one student.
    connect(Exercise, &ExerciseSession::exerciseChanged, TuningFreq, &TuningFreqPanel::Forget);
    // After the exercise's reset (connected first): the plant may still hold
    // the charge of the last run, and the first step starts from it.
    connect(Form, &TMainForm::runStarting, this, [this] {
        LiveMetrics.Reset(Form->Loop.Plant() != nullptr ? Form->Loop.Plant()->GetLevel() : 0.0);
    });

    Metrics = new MetricsPanel(Form);
    connect(Form, &TMainForm::displayUpdated, this, [this] {
        // What the picture shows: "Pausa" holds the metrics with the graph.
        const bool paused = Form->GraphPaused();
        if (paused && !Metrics->isVisible()) return;
        const run::LiveStepMetrics::Snapshot now = LiveMetrics.Read();
        if (!paused) shownMetrics_ = now;
        if (Metrics->isVisible()) Metrics->Show(now);
    });
    connect(Form, &TMainForm::runStarting, this, [this] { shownMetrics_ = {}; });

    Plant = new PlantPanel(Form);
    connect(Exercise, &ExerciseSession::plantHidden, Plant, &PlantPanel::SetHidden);
    Relay = new RelayPanel(Form);
    Controller = new ControllerPanel(Form);
    connect(Form, &TMainForm::displayUpdated, this, [this] {
        if (Controller->isVisible()) Controller->ShowSaturated(Form->LastDisplay.Saturated);
    });
    connect(Form, &TMainForm::runStopped, this, [this] { Controller->ShowSaturated(false); });

    Board = new BoardPanel(Form);
    // No run while the board answers a calibration, nor an exercise on the
    // real plant without the board.
    Form->BeforeRunStart = [this, exerciseCheck = Form->BeforeRunStart] {
        if (Board->Busy()) {
            OpenMessageBox(this, QMessageBox::Information,
                           tr("Espere a que termine la calibración de la placa."), "BoardBusyBox");
            return false;
        }
        if (Exercise->OnRealPlant() && !Board->Connected()) {
            OpenMessageBox(this, QMessageBox::Warning,
                           tr("El ejercicio se corre en la placa real; conéctela antes en "
                              "Herramientas → Placa…"),
                           "BoardMissingBox");
            return false;
        }
        return !exerciseCheck || exerciseCheck();
    };
    Exercise->BoardConnected = [this] { return Board->Connected(); };

    Enlarged = new EnlargedGraphWindow([this] { return Form != nullptr ? Form->Graph : nullptr; },
                                       4.0 * LoopInterval, this);
    connect(Form, &TMainForm::displayUpdated, this, [this] { Enlarged->Follow(Form->GraphSwitches()); });

    // Every tool in a dock of its own, in the order of the menus.
    Bench->AddPanel(Metrics);
    Bench->AddPanel(Plant);
    Bench->AddPanel(Relay);
    Bench->AddPanel(Controller);
    Bench->AddPanel(TuningFreq);
    Bench->AddPanel(Board);
    Bench->AddPanel(Exercise->Panel());
    Bench->AddGraph(Enlarged, "EnlargedGraphDock");

    BuildMenus();
    Bench->Arrange();
    Bench->Load();
}

TMainWindow::~TMainWindow() {
    // The docks are hidden as the window's children go, after this class is
    // gone: the analysis dock's "hidden" must not reach its menu entry.
    MetricsAction->blockSignals(true);
    // The station first: its teardown stops the timer, and no tick may reach
    // the observer (a member, gone before the children) after that.
    delete Form;
    Form = nullptr;
}

void TMainWindow::BuildMenus() {
    auto action = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& keys) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!keys.isEmpty()) a->setShortcut(keys);
        if (menu != nullptr) {
            menu->addAction(a);
        } else {
            addAction(a);
        }
        return a;
    };

    FileMenu = menuBar()->addMenu(tr("&Archivo"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    OpenExerciseAction = action(FileMenu, "OpenExerciseAction", tr("&Abrir ejercicio…"),
                                QKeySequence(Qt::CTRL | Qt::Key_O));
    CloseExerciseAction = action(FileMenu, "CloseExerciseAction", tr("Ce&rrar ejercicio"), {});
    ReportAction = action(FileMenu, "ReportAction", tr("&Informe…"), {});
    FileMenu->addSeparator();
    ExportGraphAction = action(FileMenu, "ExportGraphAction", tr("&Exportar gráfico…"),
                               QKeySequence(Qt::CTRL | Qt::Key_E));
    OpenLogFolderAction = action(FileMenu, "OpenLogFolderAction", tr("Abrir &carpeta de registros"),
                                 QKeySequence(Qt::CTRL | Qt::Key_L));
    FileMenu->addSeparator();
    QuitAction = action(FileMenu, "QuitAction", tr("&Salir"), QKeySequence(Qt::CTRL | Qt::Key_Q));

    ViewMenu = menuBar()->addMenu(tr("&Ver"));
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    MetricsAction = action(ViewMenu, "MetricsAction", tr("&Análisis de respuesta"), QKeySequence(Qt::Key_F6));
    MetricsAction->setCheckable(true);
    CompareAction = action(ViewMenu, "CompareAction", tr("&Comparar con la corrida anterior"),
                           QKeySequence(Qt::Key_F7));
    CompareAction->setCheckable(true);
    EnlargedGraphAction = action(ViewMenu, "EnlargedGraphAction", tr("Gráfico a&mpliado"),
                                 QKeySequence(Qt::Key_F11));
    ViewMenu->addSeparator();
    ResetLayoutAction = action(ViewMenu, "ResetLayoutAction", tr("&Restablecer disposición"), {});
    // Each language by its own name, the same in either.
    QMenu* languageMenu = ViewMenu->addMenu(tr("&Idioma"));
    languageMenu->setObjectName(QStringLiteral("LanguageMenu"));
    auto* languages = new QActionGroup(this);
    const texts::Language chosen = SavedLanguage().value_or(texts::CurrentLanguage());
    for (const auto& [name, text, language] :
         {std::tuple{"LanguageSpanishAction", QStringLiteral("Español"), texts::Language::Spanish},
          std::tuple{"LanguageEnglishAction", QStringLiteral("English"), texts::Language::English}}) {
        QAction* a = action(languageMenu, name, text, {});
        a->setCheckable(true);
        a->setChecked(language == chosen);
        languages->addAction(a);
        connect(a, &QAction::triggered, this, [this, language] { ChooseLanguage(this, language); });
    }

    ToolsMenu = menuBar()->addMenu(tr("&Herramientas"));
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    PlantAction = action(ToolsMenu, "PlantAction", tr("&Planta…"), QKeySequence(Qt::Key_F8));
    RelayAction = action(ToolsMenu, "RelayAction", tr("Autoajuste por &relé…"), QKeySequence(Qt::Key_F9));
    ControllerAction = action(ToolsMenu, "ControllerAction", tr("&Controlador…"), QKeySequence(Qt::Key_F10));
    TuningFreqAction = action(ToolsMenu, "TuningFreqAction", tr("&Sintonía y frecuencia…"), {});
    BoardAction = action(ToolsMenu, "BoardAction", tr("Pl&aca…"), {});

    HelpMenu = menuBar()->addMenu(tr("A&yuda"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    ManualAction = action(HelpMenu, "ManualAction", tr("&Manual"), QKeySequence(Qt::Key_F1));
    AboutAction = action(HelpMenu, "AboutAction", tr("&Acerca de"), {});

    // "Activar"/"Detener" from the keyboard, as the button does.
    StartStopAction = action(nullptr, "StartStopAction", tr("Activar / Detener"), QKeySequence(Qt::Key_F5));

    connect(QuitAction, &QAction::triggered, this, &QWidget::close);
    connect(OpenLogFolderAction, &QAction::triggered, this, [this] { OpenLogFolder(); });
    connect(ExportGraphAction, &QAction::triggered, this, [this] { ExportGraph(); });
    connect(OpenExerciseAction, &QAction::triggered, this, [this] { Exercise->AskAndOpen(this); });
    connect(CloseExerciseAction, &QAction::triggered, this, [this] { Exercise->Close(); });
    connect(ReportAction, &QAction::triggered, this, [this] { Exercise->AskAndSaveReport(this, LogFolder()); });
    const auto exerciseEntries = [this] {
        CloseExerciseAction->setEnabled(Exercise->IsOpen());
        ReportAction->setEnabled(Exercise->CanReport());
        Controller->SetLocked(Exercise->ControllerLocked());
    };
    connect(Exercise, &ExerciseSession::stateChanged, this, exerciseEntries);
    connect(Exercise, &ExerciseSession::plantChanged, Plant, &PlantPanel::Refresh);
    connect(Exercise, &ExerciseSession::loadChanged, Plant, &PlantPanel::ShowLoad);
    exerciseEntries();
    connect(MetricsAction, &QAction::toggled, this, [this](bool on) {
        if (on) {
            Metrics->Show(LiveMetrics.Read());
            Metrics->Open();
        } else {
            Metrics->hide();
        }
    });
    // Closed by its dock's cross or hidden by a restored layout: the entry follows.
    connect(Metrics->Host() != nullptr ? static_cast<QDockWidget*>(Metrics->Host())->toggleViewAction() : nullptr,
            &QAction::toggled, MetricsAction, &QAction::setChecked);
    connect(PlantAction, &QAction::triggered, Plant, &FloatingPanel::Open);
    connect(RelayAction, &QAction::triggered, Relay, &FloatingPanel::Open);
    connect(ControllerAction, &QAction::triggered, Controller, &FloatingPanel::Open);
    connect(TuningFreqAction, &QAction::triggered, TuningFreq, &FloatingPanel::Open);
    connect(BoardAction, &QAction::triggered, this, [this] {
        Board->FindPorts();
        Board->Open();
    });
    connect(EnlargedGraphAction, &QAction::triggered, this, [this] {
        Bench->Open(Bench->GraphDock());
        Enlarged->Follow(Form->GraphSwitches());
    });
    connect(ResetLayoutAction, &QAction::triggered, Bench, &Workbench::Reset);
    connect(CompareAction, &QAction::toggled, this, [this](bool on) { Form->ShowPreviousRun(on); });
    connect(AboutAction, &QAction::triggered, this, [this] {
        Form->ShowAbout();
    });
    connect(StartStopAction, &QAction::triggered, this, [this] { Form->StartOrStopRun(); });
    connect(ManualAction, &QAction::triggered, this, &TMainWindow::ShowManual);
}

void TMainWindow::ShowManual() {
    if (Manual == nullptr) Manual = new ManualWindow(this);
    Manual->show();
    Manual->raise();
    Manual->activateWindow();
}

QString TMainWindow::LogFolder() const {
    if (Form->Log == nullptr) return QString();
    const QString dir = QString::fromStdString(Form->Log->ActiveDir());
    QDir().mkpath(dir);
    return dir;
}

void TMainWindow::OpenLogFolder() {
    const QString folder = QDir::toNativeSeparators(LogFolder());
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(LogFolder()))) return;
    // No file manager answered: the path, to be copied into one by hand.
    QMessageBox* box = OpenMessageBox(this, QMessageBox::Information,
                                      tr("No hay un gestor de archivos para abrir la carpeta de "
                                         "registros. Los registros están en:\n\n%1")
                                          .arg(folder),
                                      "LogFolderBox");
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QStringList TMainWindow::ExportCaption() {
    RunFacts facts = Form->CurrentRunFacts();
    // The newest step that starts within the picture, with its metrics as of
    // the picture's newest sample. History sample i of a run is taken at the
    // (i + 1)-th display update, four ticks each.
    const TrendGraph& graph = *Form->Graph;
    const int newest = graph.RunIndexOf(0);
    if (newest >= 0 && shownMetrics_.hasSegment) {
        const double sampleMs = 4.0 * LoopInterval;
        const double newestMs = (newest + 1) * sampleMs;
        const double spanMs = graph.Width() / std::max(graph.GraphSpeed, 1) * sampleMs;
        const auto shown = [&](const analysis::SegmentMetrics& m) {
            return m.tMs <= newestMs && m.tMs >= newestMs - spanMs;
        };
        if (shown(shownMetrics_.current)) {
            facts.lastStep = shownMetrics_.current;
        } else {
            for (std::size_t i = 0; i < shownMetrics_.lastCount; ++i) {
                if (shown(shownMetrics_.last[i])) {
                    facts.lastStep = shownMetrics_.last[i];
                    break;
                }
            }
        }
    }
    return RunCaption(facts);
}

void TMainWindow::ExportGraph() {
    const QString path = AskExportPath(this, "ExportGraphDialog", QStringLiteral("grafico-"), LogFolder());
    if (path.isEmpty()) return;
    const QString error = corvelan::ui::ExportGraph(
        path, PlotOfGraph(*Form->Graph, Form->GraphSwitches(), 4.0 * LoopInterval, ExportCaption()));
    if (!error.isEmpty()) ShowExportError(this, error);
}

void TMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (watching_) return;
    watching_ = true;
    auto* watcher = new WindowLossWatcher(this);
    connect(watcher, &WindowLossWatcher::windowLost, Form, [this] { Form->ShutDownUnattended(); },
            Qt::QueuedConnection);
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    // The layout for the next session; losing it is worth a word, not the close.
    if (const QString error = Bench->Save(); !error.isEmpty()) {
        const QString text = tr("No se pudo guardar la disposición de los paneles.\n\n%1").arg(error);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // Asked once the window goes, so the box waits for the operator; an
        // unattended shut-down does not wait.
        if (!Form->ShuttingDownUnattended()) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Corvelan RC"), text, QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("LayoutSaveBox"));
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
    }
    Form->CloseQuery();
    QMainWindow::closeEvent(event);
}

}  // namespace corvelan::ui
