#pragma once
// The workbench around the station: the tool panels in docks beside it, each
// of which can move to another side, float as a window of its own or close;
// the enlarged graph floating or docked below; and the layout kept between
// sessions. The station itself never moves: it is pinned at the top left of
// the window's central area, whatever the window's size.
#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QDockWidget;
class QMainWindow;
class QWidget;

namespace corvelan::ui {

class FloatingPanel;

class Workbench : public QObject {
    Q_OBJECT
public:
    // The narrowest column of docked panels worth opening; on a screen with
    // less room beside the station the panels float.
    static constexpr int kMinColumn = 320;

    // window: the program's window; station: the client area it keeps pixel
    // for pixel, which becomes the window's central area here.
    Workbench(QMainWindow* window, QWidget* station);

    // A tool panel in a dock of its own, named after the panel ("PlantPanel"
    // gets "PlantPanelDock"), titled with the panel's title. The panel is
    // shown and hidden through the dock from now on.
    QDockWidget* AddPanel(FloatingPanel* panel);
    // A window (the enlarged graph) in a dock that floats or docks below.
    QDockWidget* AddGraph(QWidget* graph, const char* dockName);

    // The window's size and every dock's place for the window's screen:
    // one docked column beside the station where the screen has room for it,
    // floating panels beside the window where it has not. Hides every dock.
    void Arrange();
    // Shows a dock, on top of the ones it shares a place with.
    void Open(QDockWidget* dock);
    // "Restablecer disposición": the default layout, with the open docks
    // still open in their default places.
    void Reset();

    // The layout as saved and restored between sessions (window geometry and
    // the docks' state, in Qt's own form).
    QByteArray SaveGeometry() const;
    QByteArray SaveState() const;
    // Restores a saved layout; false (and the default layout) when it cannot
    // be read. Floating docks that would land off every screen come back
    // beside the window.
    bool Restore(const QByteArray& geometry, const QByteArray& state);

    const std::vector<QDockWidget*>& Docks() const { return docks_; }
    QDockWidget* GraphDock() const { return graphDock_; }
    // True when the window's screen has room for the station and a column.
    bool Roomy() const;

    // The file the layout is kept in, in the user's configuration folder.
    static QString LayoutFile();
    // Reads the saved layout from LayoutFile(); false when there is none or
    // it does not fit this program's panels.
    bool Load();
    // Writes the layout whole to LayoutFile(); the reason in Spanish on failure.
    QString Save() const;

    // Where a floating window of this size goes beside the window: to its
    // right where there is room, else at the right edge of screen, stacked
    // down by index; kept on screen.
    static QRect BesideRect(const QRect& window, const QRect& screen, QSize size, int index);
    // True when a title bar's worth of rect lies on one of screens.
    static bool OnScreen(const QRect& rect, const std::vector<QRect>& screens);

private:
    QRect ScreenArea() const;
    void Widen(QDockWidget* dock);
    void Rescue();  // floating docks off every screen come back beside the window

    QMainWindow* window_;
    QWidget* station_;
    std::vector<QDockWidget*> docks_;  // tool panels, in the order added
    QDockWidget* graphDock_ = nullptr;
    QRect graphPlace_;  // where the graph floats at its next opening
    int column_ = kMinColumn;  // the widest panel's width, for the docked column
};

}  // namespace corvelan::ui
