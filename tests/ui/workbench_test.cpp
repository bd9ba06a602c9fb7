// The workbench on a 1366 x 768 laptop screen: every tool docks beside the
// station and none covers it, the station keeps its place and its pixels,
// panels float and come back, and the layout survives a restart (even one
// saved with a panel off every screen).
#include <QDockWidget>
#include <QMenuBar>
#include <QScreen>

#include "windowfixture.h"
#include "ui/panels/boardpanel.h"
#include "ui/panels/controllerpanel.h"
#include "ui/panels/exercisepanel.h"
#include "ui/panels/metricspanel.h"
#include "ui/panels/plantpanel.h"
#include "ui/panels/relaypanel.h"
#include "ui/panels/tuningfreqpanel.h"
#include "ui/shell/exercisesession.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

class WorkbenchTest : public WindowTest {
    Q_OBJECT

private:
    QDockWidget* Dock(const char* name) { return Find<QDockWidget>(w_.get(), name); }

    QRect Global(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

    // Every tool the menus open, and the exercise's panel.
    void OpenEveryTool() {
        QTest::keyClick(w_.get(), Qt::Key_F6);
        QTest::keyClick(w_.get(), Qt::Key_F8);
        QTest::keyClick(w_.get(), Qt::Key_F9);
        QTest::keyClick(w_.get(), Qt::Key_F10);
        w_->TuningFreqAction->trigger();
        w_->BoardAction->trigger();
        w_->Exercise->Panel()->Open();
    }

    const std::vector<FloatingPanel*> Panels() {
        return {w_->Metrics, w_->Plant, w_->Relay, w_->Controller, w_->TuningFreq, w_->Board, w_->Exercise->Panel()};
    }

    // Closes the window as the operator does, then starts the program again.
    bool Restart() {
        w_->close();
        return OpenWindow(true);
    }

private slots:
    void init() { QVERIFY(OpenWindow()); }
    void cleanup() { w_.reset(); }

    // All open at once: each is docked in the column beside the station, the
    // station sits under the bar as before and its picture has not moved.
    void everyPanelOpenCoversNoControl() {
        QVERIFY(w_->Bench->Roomy());
        const QImage before = w_->Form->grab().toImage();
        OpenEveryTool();
        const QRect station = Global(w_->Form);
        QCOMPARE(w_->Form->mapTo(w_.get(), QPoint(0, 0)), QPoint(0, w_->menuBar()->height()));
        QCOMPARE(w_->Form->size(), QSize(775, 655));
        for (FloatingPanel* panel : Panels()) {
            QVERIFY2(panel->isVisible(), qPrintable(panel->objectName()));
            auto* dock = qobject_cast<QDockWidget*>(panel->Host());
            QVERIFY(dock != nullptr);
            QVERIFY(!dock->isFloating());
            QCOMPARE(w_->dockWidgetArea(dock), Qt::RightDockWidgetArea);
            QVERIFY2(!Global(dock).intersects(station), qPrintable(panel->objectName()));
        }
        // Tabs by default, the newest in front.
        QVERIFY(!w_->tabifiedDockWidgets(Dock("PlantPanelDock")).isEmpty());
        QVERIFY(!w_->Exercise->Panel()->visibleRegion().isEmpty());
        QCOMPARE(w_->Form->grab().toImage(), before);
        // The window opened as wide as the screen lets it, not beyond.
        QVERIFY(w_->frameGeometry().width() <= w_->screen()->availableGeometry().width());
        QVERIFY(w_->width() > 775 + Workbench::kMinColumn);
    }

    // The dock's cross closes it and unticks its menu entry; the entry opens it again.
    void closingADockFollowsTheMenu() {
        w_->MetricsAction->trigger();
        QVERIFY(w_->MetricsAction->isChecked());
        QVERIFY(w_->Metrics->isVisible());
        Dock("MetricsPanelDock")->close();
        QVERIFY(!w_->MetricsAction->isChecked());
        QVERIFY(!w_->Metrics->isVisible());
        QTest::keyClick(w_.get(), Qt::Key_F6);
        QVERIFY(w_->Metrics->isVisible());
        // The panel's own close hides the dock as well.
        QTest::keyClick(w_.get(), Qt::Key_F8);
        w_->Plant->hide();
        QVERIFY(Dock("PlantPanelDock")->isHidden());
        QVERIFY(Dock("PlantPanelDock")->toggleViewAction() != nullptr);
    }

    // A panel floats as a window of its own; "Restablecer disposición" docks
    // it again beside the station, still open.
    void floatedPanelComesBackOnReset() {
        QTest::keyClick(w_.get(), Qt::Key_F10);
        QDockWidget* dock = Dock("ControllerPanelDock");
        dock->setFloating(true);
        dock->move(900, 300);
        QVERIFY(dock->isFloating());
        QVERIFY(dock->isWindow());
        QVERIFY(w_->Controller->isVisible());
        w_->ResetLayoutAction->trigger();
        QVERIFY(!dock->isFloating());
        QVERIFY(w_->Controller->isVisible());
        QCOMPARE(w_->dockWidgetArea(dock), Qt::RightDockWidgetArea);
        QVERIFY(!Global(dock).intersects(Global(w_->Form)));
    }

    // What was open, floating or docked elsewhere is so again after a restart.
    void layoutSurvivesARestart() {
        w_->MetricsAction->trigger();
        QTest::keyClick(w_.get(), Qt::Key_F8);
        w_->addDockWidget(Qt::BottomDockWidgetArea, Dock("PlantPanelDock"));
        QTest::keyClick(w_.get(), Qt::Key_F10);
        QDockWidget* controller = Dock("ControllerPanelDock");
        controller->setFloating(true);
        controller->move(820, 120);
        const QPoint floatedAt = controller->pos();
        QVERIFY(Restart());

        QVERIFY(w_->Metrics->isVisible());
        QVERIFY(w_->MetricsAction->isChecked());
        QVERIFY(w_->Plant->isVisible());
        QCOMPARE(w_->dockWidgetArea(Dock("PlantPanelDock")), Qt::BottomDockWidgetArea);
        QVERIFY(Dock("ControllerPanelDock")->isFloating());
        QCOMPARE(Dock("ControllerPanelDock")->pos(), floatedAt);
        QVERIFY(!w_->Relay->isVisible());
        QCOMPARE(w_->Form->mapTo(w_.get(), QPoint(0, 0)), QPoint(0, w_->menuBar()->height()));
    }

    // A layout saved on a wider desk (a panel far right, on a second screen
    // that is gone) does not put the panel off this screen.
    void savedLayoutOffScreenComesBack() {
        QTest::keyClick(w_.get(), Qt::Key_F9);
        QDockWidget* relay = Dock("RelayPanelDock");
        relay->setFloating(true);
        relay->move(3000, 2000);
        QVERIFY(Restart());
        relay = Dock("RelayPanelDock");
        QVERIFY(relay->isFloating());
        QVERIFY(w_->Relay->isVisible());
        const QRect screen = w_->screen()->availableGeometry();
        QVERIFY(screen.contains(relay->geometry().topLeft()));
        QVERIFY(Workbench::OnScreen(relay->geometry(), {screen}));
    }

    // A saved file that is not a layout is ignored: the default one.
    void unreadableLayoutGivesTheDefault() {
        w_.reset();
        QDir().mkpath(QFileInfo(Workbench::LayoutFile()).absolutePath());
        QFile file(Workbench::LayoutFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("version=1\ngeometry=AAAA\nstate=%%%\n");
        file.close();
        QVERIFY(OpenWindow(true));
        for (FloatingPanel* panel : Panels()) QVERIFY(!panel->isVisible());
        QVERIFY(w_->width() > 775 + Workbench::kMinColumn);
    }

    // Floating windows beside the main window stay on the screen.
    void besideRectStaysOnScreen_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1024, 768);
        QTest::newRow("room to the right") << QRect(0, 0, 600, 500) << 0 << QRect(600, 0, 300, 280);
        QTest::newRow("second, stacked") << QRect(0, 0, 600, 500) << 1 << QRect(630, 30, 300, 280);
        QTest::newRow("no room: the screen's edge") << QRect(0, 0, 800, 700) << 0 << QRect(724, 0, 300, 280);
        QTest::newRow("window low on the screen") << QRect(0, 600, 600, 160) << 0 << QRect(600, 488, 300, 280);
    }
    void besideRectStaysOnScreen() {
        QFETCH(QRect, window);
        QFETCH(int, index);
        QFETCH(QRect, expected);
        QCOMPARE(Workbench::BesideRect(window, QRect(0, 0, 1024, 768), QSize(300, 280), index), expected);
    }
};

QTEST_MAIN(WorkbenchTest)
#include "workbench_test.moc"
