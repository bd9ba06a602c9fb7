#include "workbench.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <algorithm>

#include "ui/panels/floatingpanel.h"
#include "ui/shell/language.h"
#include "ui/platform/wholefile.h"

namespace corvelan::ui {

namespace {

// The rows of a panel's own title, close cross and bevel that the dock's
// title bar replaces; the two rows under them keep the body off the edge.
constexpr int kTitleRows = FloatingPanel::kBodyTop - 2;
// Saved layouts of another arrangement of docks are not restored.
constexpr int kLayoutVersion = 1;
constexpr QSize kGraphSize(1024, 600);

// A panel's body at its own size; scrolled where the dock is smaller.
class PanelScroll : public QScrollArea {
public:
    explicit PanelScroll(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // The whole body, not QScrollArea's capped guess, so a dock opens at it.
    QSize sizeHint() const override { return widget() != nullptr ? widget()->size() : QScrollArea::sizeHint(); }
};

// The empty room beside the station says what it is for.
QLabel* RoomHint(QWidget* area, QSize station) {
    auto* hint = new QLabel(area);
    hint->setObjectName(QStringLiteral("WorkbenchHint"));
    hint->setText(Workbench::tr("Los paneles de «Herramientas» y «Ver» se acoplan aquí.\n"
                                "Arrastre su título para moverlos o separarlos de la ventana."));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setEnabled(false);
    hint->setGeometry(station.width() + 20, station.height() / 3, 300, 80);
    return hint;
}

// The central area: the station pinned at its top left at its own size.
class StationArea : public QWidget {
public:
    StationArea(QWidget* parent, QWidget* station) : QWidget(parent), station_(station) {
        setObjectName(QStringLiteral("StationArea"));
        const QSize size = station->size();
        station->setParent(this);
        station->setFixedSize(size);
        station->move(0, 0);
        station->show();
        setMinimumSize(size);
        hint_ = RoomHint(this, size);
    }
    QSize sizeHint() const override { return station_->size(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int room = width() - station_->width();
        hint_->setVisible(room >= 200);
        hint_->setGeometry(station_->width() + 10, station_->height() / 3, std::max(0, room - 20), 80);
    }

private:
    QWidget* station_;
    QLabel* hint_;
};

}  // namespace

Workbench::Workbench(QMainWindow* window, QWidget* station) : QObject(window), window_(window), station_(station) {
    window->setCentralWidget(new StationArea(window, station));
    window->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                           QMainWindow::AllowNestedDocks);
    window->setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
}

QDockWidget* Workbench::AddPanel(FloatingPanel* panel) {
    auto* dock = new QDockWidget(panel->Title()->text(), window_);
    dock->setObjectName(panel->objectName() + QStringLiteral("Dock"));
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    auto* scroll = new PanelScroll(dock);
    scroll->setObjectName(panel->objectName() + QStringLiteral("Scroll"));
    auto* body = new QWidget;
    body->setObjectName(panel->objectName() + QStringLiteral("Body"));
    body->setFixedSize(panel->width(), panel->height() - kTitleRows);
    panel->setParent(body);
    panel->move(0, -kTitleRows);
    scroll->setWidget(body);
    dock->setWidget(scroll);
    panel->SetHost(dock);
    window_->addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
    docks_.push_back(dock);
    // However it is opened (its menu entry, the program): a docked column
    // narrower than the panel widens, as far as the window lets it.
    connect(dock, &QDockWidget::visibilityChanged, this, [this, dock](bool visible) {
        if (visible) Widen(dock);
    });
    // Floated out of a column, it takes the panel's own size, not the column's.
    connect(dock, &QDockWidget::topLevelChanged, this, [dock](bool floating) {
        if (floating) dock->resize(dock->sizeHint());
    });
    column_ = std::max(column_, body->width() + window_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return dock;
}

QDockWidget* Workbench::AddGraph(QWidget* graph, const char* dockName) {
    auto* dock = new QDockWidget(graph->windowTitle(), window_);
    dock->setObjectName(QLatin1String(dockName));
    dock->setAllowedAreas(Qt::BottomDockWidgetArea);
    graph->setWindowFlags(Qt::Widget);
    dock->setWidget(graph);
    dock->setFocusProxy(graph);
    graph->show();
    window_->addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->setFloating(true);
    dock->hide();
    graphDock_ = dock;
    return dock;
}

QRect Workbench::ScreenArea() const {
    const QScreen* screen = window_->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

bool Workbench::Roomy() const {
    return ScreenArea().width() - station_->width() >= kMinColumn;
}

QRect Workbench::BesideRect(const QRect& window, const QRect& screen, QSize size, int index) {
    const int step = 30 * index;
    QRect r(QPoint(window.right() + 1 + step, window.top() + step), size);
    if (r.right() > screen.right()) r.moveRight(screen.right() - step);
    if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
    if (r.left() < screen.left()) r.moveLeft(screen.left());
    if (r.top() < screen.top()) r.moveTop(screen.top());
    return r;
}

bool Workbench::OnScreen(const QRect& rect, const std::vector<QRect>& screens) {
    // The title bar must be reachable: its top rows, a grip's width of them.
    const QRect title(rect.topLeft(), QSize(rect.width(), 24));
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& s) {
        const QRect seen = s.intersected(title);
        return seen.width() >= std::min(FloatingPanel::kGrip * 3, rect.width()) && seen.height() >= 10;
    });
}

void Workbench::Arrange() {
    const QRect screen = ScreenArea();
    const QSize station = station_->size();
    const int bar = window_->menuBar()->sizeHint().height();
    for (QDockWidget* d : docks_) d->hide();
    if (Roomy()) {
        for (QDockWidget* d : docks_) {
            d->setFloating(false);
            window_->addDockWidget(Qt::RightDockWidgetArea, d);
            if (d != docks_.front()) window_->tabifyDockWidget(docks_.front(), d);
        }
        // The frame the window manager adds is not known before the first
        // showing; leave a margin for it.
        const int frame = window_->isVisible() ? window_->frameGeometry().width() - window_->width() : 16;
        window_->resize(std::min(screen.width() - frame, station.width() + column_ + 8), station.height() + bar);
    } else {
        window_->resize(station.width(), station.height() + bar);
        const QRect placed(window_->isVisible() ? window_->frameGeometry() : QRect(screen.topLeft(), window_->size()));
        int i = 0;
        for (QDockWidget* d : docks_) {
            window_->addDockWidget(Qt::RightDockWidgetArea, d);
            d->setFloating(true);
            const QSize size = d->widget()->sizeHint() + QSize(4, 4 + d->fontMetrics().height() + 8);
            d->setGeometry(BesideRect(placed, screen, size.boundedTo(screen.size()), i++));
        }
    }
    if (graphDock_ != nullptr) {
        graphDock_->hide();
        graphDock_->setFloating(true);
        // Its own size, as a window of its own has always opened; centred,
        // its title bar on the screen.
        QRect r(QPoint(), kGraphSize);
        r.moveCenter(screen.center());
        r.moveTopLeft(QPoint(std::max(r.left(), screen.left()), std::max(r.top(), screen.top())));
        // Placed when first shown: a hidden floating dock takes its size then.
        graphPlace_ = r;
    }
}

void Workbench::Open(QDockWidget* dock) {
    dock->show();
    if (dock == graphDock_ && !graphPlace_.isNull() && dock->isFloating()) {
        dock->setGeometry(graphPlace_);
        graphPlace_ = QRect();
    }
    dock->raise();
    if (dock->isFloating()) dock->activateWindow();
    dock->setFocus();
}

void Workbench::Widen(QDockWidget* dock) {
    if (dock->isFloating()) return;
    const Qt::DockWidgetArea area = window_->dockWidgetArea(dock);
    if (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea) return;
    // The column takes the room the station leaves, and at least the panel's width.
    const int spare = window_->centralWidget()->width() - station_->width();
    const int want = std::max(dock->widget()->sizeHint().width() + 4, dock->width() + spare);
    if (dock->width() < want) window_->resizeDocks({dock}, {want}, Qt::Horizontal);
}

void Workbench::Reset() {
    std::vector<QDockWidget*> open;
    for (QDockWidget* d : docks_) {
        if (!d->isHidden()) open.push_back(d);
    }
    const bool graphOpen = graphDock_ != nullptr && !graphDock_->isHidden();
    window_->showNormal();
    Arrange();
    for (QDockWidget* d : open) Open(d);
    if (graphOpen) Open(graphDock_);
}

QByteArray Workbench::SaveGeometry() const { return window_->saveGeometry(); }
QByteArray Workbench::SaveState() const { return window_->saveState(kLayoutVersion); }

bool Workbench::Restore(const QByteArray& geometry, const QByteArray& state) {
    if (!window_->restoreGeometry(geometry) || !window_->restoreState(state, kLayoutVersion)) {
        Arrange();
        return false;
    }
    graphPlace_ = QRect();
    Rescue();
    return true;
}

void Workbench::Rescue() {
    std::vector<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens.push_back(s->availableGeometry());
    const QRect screen = ScreenArea();
    std::vector<QDockWidget*> all = docks_;
    if (graphDock_ != nullptr) all.push_back(graphDock_);
    int i = 0;
    for (QDockWidget* d : all) {
        if (!d->isFloating() || OnScreen(d->geometry(), screens)) continue;
        const QSize size = d->size().boundedTo(screen.size());
        d->setGeometry(BesideRect(window_->geometry(), screen, size, i++));
    }
}

QString Workbench::LayoutFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/corvelan-rc/disposicion.ini");
}

bool Workbench::Load() {
    QFile file(LayoutFile());
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray geometry, state;
    bool versionOk = false;
    // A few lines of key=base64; anything else in the file is ignored.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (key == "version") versionOk = value == QByteArray::number(kLayoutVersion);
        if (key == "geometry") geometry = QByteArray::fromBase64(value);
        if (key == "state") state = QByteArray::fromBase64(value);
    }
    if (!versionOk || geometry.isEmpty() || state.isEmpty()) return false;
    return Restore(geometry, state);
}

QString Workbench::Save() const {
    const QString path = LayoutFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray bytes = "# Corvelan RC: disposición de la ventana y sus paneles\nversion=" +
                             QByteArray::number(kLayoutVersion) + "\ngeometry=" + SaveGeometry().toBase64() +
                             "\nstate=" + SaveState().toBase64() + "\n" + SavedLanguageLine();
    return SaveWholeFile(path, bytes);
}

}  // namespace corvelan::ui
