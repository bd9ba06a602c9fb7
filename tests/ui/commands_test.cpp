// The operator's commands outside the tuning panel: set point, noise, time
// constant, limiter switch, control mode, floating panels.
#include <QSignalSpy>

#include "formfixture.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

// Gives the operator's commands to a form whose loop is never started, and checks what each one
// does at once to the loop, its plant, its set point limiter and the labels. The sliders have 0 at
// the top and 200 at the bottom, so a higher value on the scale is a lower position. The last four
// tests drag floating panels: the press goes to a widget in the panel or to the panel itself, the
// moves and the release to the form. Stacking is read from the order of the parent's children,
// where the last one is in front.
class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gets its own form; the tests count on its starting state, such as the checked
    // limiter, automatic mode, hidden panels and the initial time constant.
    void init() { form_ = ShownForm(); }
    void cleanup() { form_.reset(); }

    void setPointSlider_data();
    void setPointSlider();
    void stepButtons_data();
    void stepButtons();
    void noiseSlider();
    void timeConstantButtons_data();
    void timeConstantButtons();
    void limiterSwitch();
    void modeButton();
    void panelButtons();
    void dragPanelByLabel();
    void dragPanelByFreeAreaWithAnyButton();
    void pressOnOtherControlsDoesNotDrag();
    void draggedPanelStaysReachable();

private:
    TMainForm* f() { return form_.get(); }
    // Tag is the signed step in slider positions, positive for a higher set point. A tag that no
    // button carries ends the whole program through qFatal, so no return is needed after it.
    TSpeedButton* ButtonWithTag(int tag) {
        for (const char* name :
             {"SpeedButton3", "SpeedButton1", "SpJumpUpBt", "SpJumpDwBt", "SpeedButton2", "SpeedButton4"}) {
            TSpeedButton* b = Button(f(), name);
            if (b->Tag == tag) return b;
        }
        qFatal("no step button with Tag %d", tag);
    }
    std::unique_ptr<TMainForm> form_;
};

void CommandsTest::setPointSlider_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("setPoint");
    // The set point is (200 - position) / 2 percent: position 30 gives 85 and one position is
    // worth 0.5.
    QTest::newRow("top") << 0 << 100.0;
    QTest::newRow("one up from the bottom") << 199 << 0.5;
    QTest::newRow("middle") << 100 << 50.0;
    QTest::newRow("30") << 30 << 85.0;
}

void CommandsTest::setPointSlider() {
    QFETCH(int, position);
    QFETCH(double, setPoint);
    QSlider* slider = Slider(f(), "SPTrack");
    slider->setValue(position);
    // The request reaches the limiter at once, even with the loop stopped.
    QCOMPARE(f()->Loop.SetpointLimiter()->GetRequestedLevel(), setPoint);
    // Nothing is shown while stopped: the display follows the limiter in a run.
    QCOMPARE(Label(f(), "SpValLabel")->text(), QStringLiteral("0.0%"));
    // Every row has left the slider away from 200, so this is a real change, down to the bottom
    // end.
    slider->setValue(200);
    QCOMPARE(f()->Loop.SetpointLimiter()->GetRequestedLevel(), 0.0);
}

void CommandsTest::stepButtons_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("changes");
    // 30 - 40 would be -10, so the slider stops at 0; the shortened step still counts as one
    // change.
    QTest::newRow("30 + 40 stops at the top") << 30 << 40 << 0 << 1;
    // Already at the end, the value stays the same and valueChanged must not be emitted.
    QTest::newRow("at the top, + does nothing") << 0 << 40 << 0 << 0;
    QTest::newRow("at the top, small +") << 0 << 10 << 0 << 0;
    QTest::newRow("190 - 40 stops at the bottom") << 190 << -40 << 200 << 1;
    QTest::newRow("at the bottom, - does nothing") << 200 << -20 << 200 << 0;
    QTest::newRow("100 + 20") << 100 << 20 << 80 << 1;
    QTest::newRow("100 - 10") << 100 << -10 << 110 << 1;
}

void CommandsTest::stepButtons() {
    QFETCH(int, from);
    QFETCH(int, tag);
    QFETCH(int, to);
    QFETCH(int, changes);
    QSlider* slider = Slider(f(), "SPTrack");
    slider->setValue(from);
    // Attached after the slider is put in place, so that only the button's own change is counted.
    QSignalSpy spy(slider, &QSlider::valueChanged);
    Click(ButtonWithTag(tag));
    QCOMPARE(slider->value(), to);
    QCOMPARE(spy.count(), changes);
    QCOMPARE(f()->Loop.SetpointLimiter()->GetRequestedLevel(), (200 - to) / 2.0);
}

// The noise is (200 - position) / 20 percent: 199 gives 0.05, which the label rounds to 0.1, and 0
// gives 10.
void CommandsTest::noiseSlider() {
    QSlider* slider = Slider(f(), "NoiseTrack");
    slider->setValue(199);
    QCOMPARE(f()->Loop.Plant()->GetNoise(), 0.05);
    QCOMPARE(Label(f(), "NoiseLabel")->text(), QStringLiteral("0.1%"));
    slider->setValue(0);
    QCOMPARE(f()->Loop.Plant()->GetNoise(), 10.0);
    QCOMPARE(Label(f(), "NoiseLabel")->text(), QStringLiteral("10.0%"));
    // The label takes up the new decimal mark when it is next written, hence the slider move
    // before the check.
    DecimalSeparatorScope locale(",");
    slider->setValue(100);
    QCOMPARE(Label(f(), "NoiseLabel")->text(), QStringLiteral("5,0%"));
}

void CommandsTest::timeConstantButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("thau");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<double>("k");
    // Both counts fit a start at K = 0.010 with 0.001 per press: 9 presses up lead to 0.001 and 55
    // down to 0.065. A longer time constant means a smaller K, so the up button lowers it. Another
    // starting value or step needs new counts.
    QTest::newRow("longest") << "ThauUpBt" << 9 << "10010ms" << "K=0.001" << 0.001;
    QTest::newRow("shortest") << "ThauDwBt" << 55 << "150ms" << "K=0.065" << 0.065;
}

void CommandsTest::timeConstantButtons() {
    QFETCH(QString, button);
    QFETCH(int, presses);
    QFETCH(QString, thau);
    QFETCH(QString, hint);
    QFETCH(double, k);
    TSpeedButton* b = Button(f(), button.toLatin1().constData());
    for (int i = 0; i < presses; ++i) Click(b);
    TLabel* label = Label(f(), "ThauLabel");
    QCOMPARE(label->text(), thau);
    QCOMPARE(label->toolTip(), hint);
    QCOMPARE(f()->Loop.Plant()->GetK(), k);
    // Kept to show that the extra press changes neither the plant nor the texts, so that label and
    // plant still agree at the limit.
    const double atLimit = f()->Loop.Plant()->GetK();
    Click(b);  // one more is refused
    QCOMPARE(f()->Loop.Plant()->GetK(), atLimit);
    QCOMPARE(label->text(), thau);
    QCOMPARE(label->toolTip(), hint);
}

void CommandsTest::limiterSwitch() {
    QCheckBox* check = Check(f(), "SetPointThauCheck");
    QVERIFY(check->isChecked());
    Click(check);
    // With K 1 the limited set point jumps to the requested level in one step; with 0.1 it
    // approaches it gradually.
    QCOMPARE(f()->Loop.SetpointLimiter()->GetK(), 1.0);
    Click(check);
    QCOMPARE(f()->Loop.SetpointLimiter()->GetK(), 0.1);
}

void CommandsTest::modeButton() {
    TSpeedButton* autoBt = Button(f(), "AutoBt");
    TLed* lamp = Led(f(), "AutoLed");
    // Auto belongs to the loop, so it is copied under the loop's lock and judged after the
    // release.
    auto isAuto = [this] {
        f()->Loop.LockLoop();
        const bool a = f()->Loop.Auto;
        f()->Loop.UnlockLoop();
        return a;
    };
    Click(autoBt);  // up: manual, lamp off
    QVERIFY(!isAuto());
    QVERIFY(!lamp->ledOn());
    Click(autoBt);  // down while stopped: the lamp lights at once
    QVERIFY(isAuto());
    QVERIFY(lamp->ledOn());
}

void CommandsTest::panelButtons() {
    const struct {
        const char *button, *panel;
    } toggles[] = {{"PeriodBt", "PeriodPanel"}, {"ErrorBt", "ErrorPanel"}, {"AboutBt", "AboutPanel"}};
    for (const auto& t : toggles) {
        TPanel* panel = Panel(f(), t.panel);
        QVERIFY2(panel->isHidden(), t.panel);
        Click(Button(f(), t.button));
        QVERIFY2(!panel->isHidden(), t.panel);
        Click(Button(f(), t.button));
        QVERIFY2(panel->isHidden(), t.panel);
    }
    // Showing the period panel keeps the stacking; the about panel comes to the front.
    Click(Button(f(), "AboutBt"));
    Click(Button(f(), "PeriodBt"));
    // A reference to the parent's live child list, not a copy. The period panel was opened last
    // and must still come before the about panel in it.
    const QObjectList& order = Panel(f(), "AboutPanel")->parentWidget()->children();
    QVERIFY(order.indexOf(Panel(f(), "PeriodPanel")) < order.indexOf(Panel(f(), "AboutPanel")));
    QCOMPARE(order.last(), Panel(f(), "AboutPanel"));
    Click(Button(f(), "AboutCloseBt"));
    QVERIFY(Panel(f(), "AboutPanel")->isHidden());
}

void CommandsTest::dragPanelByLabel() {
    Click(Button(f(), "PeriodBt"));
    // A second open panel, so that there is something for the dragged one to come in front of.
    Click(Button(f(), "ErrorBt"));
    TPanel* panel = Panel(f(), "PeriodPanel");
    TLabel* label = Label(f(), "PeriodLabel");
    const QPoint start = panel->pos();
    const QPoint grip(5, 5);
    // Worked out before the drag: the label travels with its panel, so mapping from it later would
    // give another point. The form stands still and serves as the reference.
    const QPoint inForm = label->mapTo(f(), grip);
    QTest::mousePress(label, Qt::LeftButton, {}, grip);
    QTest::mouseMove(f(), inForm + QPoint(40, 30));
    // A second move to the other side shows that the offset counts from the press and does not add
    // up: the panel must end at (-25, 20), not at (15, 50).
    QTest::mouseMove(f(), inForm + QPoint(-25, 20));
    QTest::mouseRelease(f(), Qt::LeftButton, {}, inForm + QPoint(-25, 20));
    QCOMPARE(panel->pos(), start + QPoint(-25, 20));
    QCOMPARE(panel->parentWidget()->children().last(), panel);
    // After the release the panel stays put.
    QTest::mouseMove(f(), inForm + QPoint(60, 60));
    QCOMPARE(panel->pos(), start + QPoint(-25, 20));
}

void CommandsTest::dragPanelByFreeAreaWithAnyButton() {
    Click(Button(f(), "ErrorBt"));
    TPanel* panel = Panel(f(), "ErrorPanel");
    const QPoint start = panel->pos();
    // The panel's edge is free of controls.
    const QPoint grip(2, panel->height() / 2);
    // A precondition of the test: with a child under the grip, the press would not stand for one
    // on the free area.
    QVERIFY(panel->childAt(grip) == nullptr);
    const QPoint inForm = panel->mapTo(f(), grip);
    // The right button here, the left one in the label test: the drag does not depend on which is
    // pressed.
    QTest::mousePress(panel, Qt::RightButton, {}, grip);
    QTest::mouseMove(f(), inForm + QPoint(10, -15));
    QTest::mouseRelease(f(), Qt::RightButton, {}, inForm + QPoint(10, -15));
    QCOMPARE(panel->pos(), start + QPoint(10, -15));
}

void CommandsTest::pressOnOtherControlsDoesNotDrag() {
    Click(Button(f(), "ZnShowBt"));
    TPanel* panel = Panel(f(), "ZnPanel");
    const QPoint start = panel->pos();
    // A result label is not one of the panel's handles.
    TLabel* result = Label(f(), "ZnKpLabel");
    const QPoint inForm = result->mapTo(f(), QPoint(2, 2));
    // The same gesture as in the drag tests, begun on a label inside the panel that must not start
    // a drag.
    QTest::mousePress(result, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(f(), inForm + QPoint(30, 30));
    QTest::mouseRelease(f(), Qt::LeftButton, {}, inForm + QPoint(30, 30));
    QCOMPARE(panel->pos(), start);
}

void CommandsTest::draggedPanelStaysReachable() {
    Click(Button(f(), "AboutBt"));
    TPanel* panel = Panel(f(), "AboutPanel");
    TLabel* label = Label(f(), "Label19");
    const QPoint inForm = label->mapTo(f(), QPoint(1, 1));
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(1, 1));
    // Far beyond the form's edge in both directions, to force the limit on the panel's position.
    QTest::mouseMove(f(), inForm + QPoint(5000, 5000));
    QTest::mouseRelease(f(), Qt::LeftButton, {}, inForm + QPoint(5000, 5000));
    const QRect client = f()->rect();
    // At least 20 pixels must stay inside the form each way, so that the panel can be gripped
    // again. A panel wholly outside would give an empty intersection of width 0 and fail.
    QVERIFY(panel->geometry().intersected(client).width() >= 20);
    QVERIFY(panel->geometry().intersected(client).height() >= 20);
}

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
