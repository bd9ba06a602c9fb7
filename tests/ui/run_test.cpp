// A run from "Activar" to "Detener" and the tick display that follows it.
#include <vector>
#include <poll.h>

#include "ui/graph/trendgraph.h"

#include "formfixture.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

// Covers the path of a tick from the loop to the window. The poster queues one trend code per tick
// in a pipe, the window drains them, and WMLoopTick sets the trend lamps on each code but copies
// the loop's values to gauges and labels on every fourth, counted by DisplayPhase. Some tests
// press the start button and let the real timer run. The others open an idle run, write the loop's
// fields under its lock and send the codes by hand, which makes the count of messages exact.
// Poster and window each keep a phase, and the two have to agree for wake-ups to fall on display
// updates.
class RunTest : public QObject {
    Q_OBJECT
private slots:
    void init() { form_ = ShownForm(); }
    // An error box that a test did not expect fails it here. The conditional keeps the message
    // argument from reading a null box when there is none.
    void cleanup() {
        QMessageBox* box = OpenErrorBox();
        QVERIFY2(box == nullptr, box != nullptr ? qPrintable(box->text()) : "");
        form_.reset();
    }

    void startAndStopResetTheDisplay();
    void controlLampFollowsTheModeButtonAtStart();
    void realTicksReachTheDisplay();
    void trendLamps_data();
    void trendLamps();
    void displayUpdatesOnEveryFourthMessage();
    void gaugesRoundHalfToEven();
    void periodPanel_data();
    void periodPanel();
    void hiddenPeriodPanelKeepsItsTexts();
    void runLampBlinksEveryThirteenthUpdate();
    void messageAfterStopChangesNothing();
    void posterKeepsOrderAndNeverWaits();
    void posterWakesOncePerDisplayUpdate();
    void slowWindowSeesEveryCodeInOrder();
    void stopDiscardsQueuedCodes();

private:
    TMainForm* f() { return form_.get(); }
    std::unique_ptr<TMainForm> form_;
};

void RunTest::startAndStopResetTheDisplay() {
    // The slider counts half percents, so 100 steps are 50 %.
    Slider(f(), "SPTrack")->setValue(100);  // 50 %
    TSpeedButton* start = Button(f(), "StartBt");
    Click(start);
    QCOMPARE(start->text(), QStringLiteral("Detener"));
    QVERIFY(f()->Loop.Running);
    QVERIFY(f()->Loop.HRTimer.IsStarted);
    QVERIFY(Led(f(), "StartLed")->ledOn());
    // Tag counts display updates towards the next blink and has to start a run at 0.
    QCOMPARE(Led(f(), "StartLed")->Tag, 0);
    QVERIFY(Led(f(), "AutoLed")->ledOn());

    // The set point ramps towards 50 % and the display follows.
    QTRY_VERIFY_WITH_TIMEOUT(Gauge(f(), "SpValBar")->position() > 0, 5000);
    QVERIFY(Label(f(), "SpValLabel")->text() != QStringLiteral("0.0%"));
    // The period panel is opened during the run, so its texts can move away from their zero state
    // before the stop has to restore them.
    Click(Button(f(), "PeriodBt"));

    Click(start);
    QCOMPARE(start->text(), QStringLiteral("Activar"));
    QVERIFY(!f()->Loop.Running);
    QVERIFY(!f()->Loop.HRTimer.IsStarted);
    for (const char* name : {"SpValBar", "InValBar", "OuValBar"}) QCOMPARE(Gauge(f(), name)->position(), 0);
    for (const char* name : {"SpValLabel", "SpVal2Label", "InValLabel", "OuValLabel"}) {
        QCOMPARE(Label(f(), name)->text(), QStringLiteral("0.0%"));
    }
    QCOMPARE(Label(f(), "PeriodLabel")->text(), QStringLiteral("Período: 0 ms"));
    QCOMPARE(Label(f(), "FreqLabel")->text(), QStringLiteral("Frecuencia: 0.0 Hz"));
    // The rate and the processing time go blank at the stop, unlike the values above, which return
    // to zero.
    QCOMPARE(Label(f(), "FrecUpdateLabel")->text(), QString());
    QCOMPARE(Label(f(), "ProcTimeLabel")->text(), QString());
    for (const char* name : {"StartLed", "AutoLed", "UpLed", "ZrLed", "DwLed"}) {
        QVERIFY2(!Led(f(), name)->ledOn(), name);
    }
    // The loop's own values have to be zero as well; otherwise the next display update would bring
    // the old ones back.
    const DisplaySnapshot s = f()->Loop.ReadDisplay();
    QCOMPARE(s.SpVal, 0.0);
    QCOMPARE(s.InVal, 0.0);
    QCOMPARE(s.OuVal, 0.0);
    // The plant's request is cleared; its level stays where the run left it.
    QCOMPARE(f()->Loop.Plant()->GetRequestedLevel(), 0.0);

    // Notifications of the stopped run that were still queued change nothing.
    const std::uint8_t divider = f()->DisplayPhase;
    // Waiting runs the event loop, which gives any notification left over from the run its chance
    // to arrive. An unchanged divider shows that none was counted.
    QTest::qWait(30);
    QCOMPARE(f()->DisplayPhase, divider);
}

void RunTest::controlLampFollowsTheModeButtonAtStart() {
    TSpeedButton* autoBt = Button(f(), "AutoBt");
    Click(autoBt);  // up: manual
    QVERIFY(!autoBt->isChecked());
    Click(Button(f(), "StartBt"));
    QVERIFY(!Led(f(), "AutoLed")->ledOn());
    Click(autoBt);  // down during the run
    QVERIFY(Led(f(), "AutoLed")->ledOn());
    Click(Button(f(), "StartBt"));
    // Stopping puts the lamp out but leaves the button down, so the chosen mode carries over to
    // the next run.
    QVERIFY(!Led(f(), "AutoLed")->ledOn());
    QVERIFY(autoBt->isChecked());
}

void RunTest::realTicksReachTheDisplay() {
    Click(Button(f(), "StartBt"));
    TLabel* rate = Label(f(), "FrecUpdateLabel");
    TLabel* time = Label(f(), "ProcTimeLabel");
    // The unit appears with the first display update. The number in front of it may still be 0, as
    // the rate is a count over a full second.
    QTRY_VERIFY_WITH_TIMEOUT(rate->text().endsWith(QStringLiteral(" Hz")), 5000);
    QVERIFY(time->text().endsWith(QStringLiteral(" µs")));
    // After the first one-second window the rate reads a count of ticks.
    QTRY_VERIFY_WITH_TIMEOUT(rate->text() != QStringLiteral("0 Hz"), 5000);
    Click(Button(f(), "StartBt"));
}

void RunTest::trendLamps_data() {
    QTest::addColumn<int>("trend");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("zero");
    QTest::addColumn<bool>("down");
    QTest::newRow("+1") << 1 << true << false << false;
    QTest::newRow("0") << 0 << false << true << false;
    QTest::newRow("-1") << -1 << false << false << true;
}

void RunTest::trendLamps() {
    QFETCH(int, trend);
    QFETCH(bool, up);
    QFETCH(bool, zero);
    QFETCH(bool, down);
    BeginIdleRun(*f());
    // Every message sets the lamps, whatever the divider says.
    for (int i = 0; i < 4; ++i) {
        // Odd passes send a different code first, so the checked message has to switch the lamps
        // over; even passes send the same code twice. For trend 0 the sequence is 0, 0, 1, 0 and
        // then the same again.
        f()->WMLoopTick(i % 2 == 0 ? trend : (trend == 1 ? -1 : 1));
        f()->WMLoopTick(trend);
        QCOMPARE(Led(f(), "UpLed")->ledOn(), up);
        QCOMPARE(Led(f(), "ZrLed")->ledOn(), zero);
        QCOMPARE(Led(f(), "DwLed")->ledOn(), down);
    }
    EndIdleRun(*f());
}

void RunTest::displayUpdatesOnEveryFourthMessage() {
    BeginIdleRun(*f());
    // With the divider at 0, the first three messages must leave the values alone and the fourth
    // must show them.
    f()->DisplayPhase = 0;
    WithLoopLocked(*f(), [](ControlLoop& l) {
        l.SpVal = 37.5;
        l.InVal = 12.34;
        l.OuVal = 60.0;
        l.ErrPro = 2.0;  // x Kp 8 -> 16.0
        l.ErrInt = 0.1;  // x Ki 20 -> 2.0
        l.ErrDer = 5.0;  // x Kd 0.8 -> 4.0
        // Shown as the rate, 100 Hz; the time below it is rounded to two decimals, 3.46.
        l.UsedCycle = 100;
        l.UsedTime = 3.456;
    });
    TLabel* sp = Label(f(), "SpValLabel");
    for (int i = 0; i < 3; ++i) {
        f()->WMLoopTick(-1);
        QCOMPARE(sp->text(), QStringLiteral("0.0%"));
        QCOMPARE(Gauge(f(), "SpValBar")->position(), 0);
    }
    QVERIFY(Led(f(), "DwLed")->ledOn());  // the lamps did follow
    f()->WMLoopTick(0);
    // Gauges count half percents: 37.5 x 2 = 75.
    QCOMPARE(Gauge(f(), "SpValBar")->position(), 75);
    QCOMPARE(sp->text(), QStringLiteral("37.5%"));
    QCOMPARE(Label(f(), "SpVal2Label")->text(), QStringLiteral("37.5%"));
    QCOMPARE(Gauge(f(), "InValBar")->position(), 25);  // 24.68
    QCOMPARE(Label(f(), "InValLabel")->text(), QStringLiteral("12.3%"));
    QCOMPARE(Gauge(f(), "OuValBar")->position(), 120);
    QCOMPARE(Label(f(), "OuValLabel")->text(), QStringLiteral("60.0%"));
    // The error panel is hidden, its labels follow all the same.
    QCOMPARE(Label(f(), "ErrProLabel")->text(), QStringLiteral("16.0"));
    QCOMPARE(Label(f(), "ErrIntLabel")->text(), QStringLiteral("2.0"));
    QCOMPARE(Label(f(), "ErrDerLabel")->text(), QStringLiteral("4.0"));
    QCOMPARE(Label(f(), "FrecUpdateLabel")->text(), QStringLiteral("100 Hz"));
    QCOMPARE(Label(f(), "ProcTimeLabel")->text(), QStringLiteral("3.46 µs"));

    // The next three change the lamps only; the fourth shows the new state.
    WithLoopLocked(*f(), [](ControlLoop& l) { l.SpVal = 80; });
    for (int i = 0; i < 3; ++i) f()->WMLoopTick(1);
    QCOMPARE(sp->text(), QStringLiteral("37.5%"));
    QVERIFY(Led(f(), "UpLed")->ledOn());
    f()->WMLoopTick(1);
    QCOMPARE(sp->text(), QStringLiteral("80.0%"));
    // Eight messages make two full groups, so the divider is back at 0.
    QCOMPARE(f()->DisplayPhase, std::uint8_t{0});
    EndIdleRun(*f());
}

// Gauge positions are whole half percents, and a tie goes to the even neighbour. Rounding ties
// upwards would give 1, 2 and 3 here instead of 0, 2 and 2. The inputs are exact in binary, so
// they are real ties.
void RunTest::gaugesRoundHalfToEven() {
    BeginIdleRun(*f());
    f()->DisplayPhase = 3;
    // x2: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
    WithLoopLocked(*f(), [](ControlLoop& l) {
        l.SpVal = 0.25;
        l.InVal = 0.75;
        l.OuVal = 1.25;
    });
    f()->WMLoopTick(0);
    QCOMPARE(Gauge(f(), "SpValBar")->position(), 0);
    QCOMPARE(Gauge(f(), "InValBar")->position(), 2);
    QCOMPARE(Gauge(f(), "OuValBar")->position(), 2);
    EndIdleRun(*f());
}

// The frequency is 1000 divided by the period in ms: 1000 / 250 = 4.0 and 1000 / 1200 = 0.83. At
// least one decimal is kept and at most two are shown.
void RunTest::periodPanel_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<uint>("periodMs");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("frequency");
    // A period of 0 has no frequency to compute and must read 0.0.
    QTest::newRow("0") << "." << 0u << "Período: 0 ms" << "Frecuencia: 0.0 Hz";
    QTest::newRow("250") << "." << 250u << "Período: 250 ms" << "Frecuencia: 4.0 Hz";
    QTest::newRow("3") << "." << 3u << "Período: 3 ms" << "Frecuencia: 333.33 Hz";
    QTest::newRow("3 comma") << "," << 3u << "Período: 3 ms" << "Frecuencia: 333,33 Hz";
    QTest::newRow("1200") << "." << 1200u << "Período: 1200 ms" << "Frecuencia: 0.83 Hz";
}

void RunTest::periodPanel() {
    QFETCH(QString, separator);
    QFETCH(uint, periodMs);
    QFETCH(QString, period);
    QFETCH(QString, frequency);
    DecimalSeparatorScope locale(separator);
    // The panel has to be open, because its texts are not refreshed while it is hidden.
    Click(Button(f(), "PeriodBt"));
    QVERIFY(Panel(f(), "PeriodPanel")->isVisible());
    BeginIdleRun(*f());
    WithLoopLocked(*f(), [periodMs](ControlLoop& l) { l.Period.lastMs = periodMs; });
    // Spoil the texts first so that the update is seen.
    Label(f(), "PeriodLabel")->setCaption("x");
    Label(f(), "FreqLabel")->setCaption("x");
    // Four messages contain exactly one display update, wherever the divider stood at the start.
    for (int i = 0; i < 4; ++i) f()->WMLoopTick(0);
    QCOMPARE(Label(f(), "PeriodLabel")->text(), period);
    QCOMPARE(Label(f(), "FreqLabel")->text(), frequency);
    EndIdleRun(*f());
}

void RunTest::hiddenPeriodPanelKeepsItsTexts() {
    QVERIFY(Panel(f(), "PeriodPanel")->isHidden());
    BeginIdleRun(*f());
    WithLoopLocked(*f(), [](ControlLoop& l) { l.Period.lastMs = 250; });
    // Eight messages are two display updates, and both must pass the hidden panel by.
    for (int i = 0; i < 8; ++i) f()->WMLoopTick(0);
    QCOMPARE(Label(f(), "PeriodLabel")->text(), QStringLiteral("Período: 0 ms"));
    Click(Button(f(), "PeriodBt"));
    for (int i = 0; i < 4; ++i) f()->WMLoopTick(0);
    QCOMPARE(Label(f(), "PeriodLabel")->text(), QStringLiteral("Período: 250 ms"));
    EndIdleRun(*f());
}

void RunTest::runLampBlinksEveryThirteenthUpdate() {
    BeginIdleRun(*f());
    TLed* lamp = Led(f(), "StartLed");
    lamp->setLedOn(true);
    lamp->Tag = 0;
    f()->DisplayPhase = 0;
    // Twelve updates of four messages each only raise the counter to 12. The thirteenth switches
    // the lamp and sets the counter back to 0, and thirteen more switch it on again.
    for (int i = 0; i < 12 * 4; ++i) f()->WMLoopTick(0);
    QVERIFY(lamp->ledOn());
    QCOMPARE(lamp->Tag, 12);
    for (int i = 0; i < 4; ++i) f()->WMLoopTick(0);
    QVERIFY(!lamp->ledOn());
    QCOMPARE(lamp->Tag, 0);
    for (int i = 0; i < 13 * 4; ++i) f()->WMLoopTick(0);
    QVERIFY(lamp->ledOn());
    EndIdleRun(*f());
}

void RunTest::messageAfterStopChangesNothing() {
    TSpeedButton* start = Button(f(), "StartBt");
    Click(start);
    Click(start);
    // With the divider at 3, one accepted message would be enough to refresh the labels, so the
    // checks below would notice it.
    f()->DisplayPhase = 3;
    WithLoopLocked(*f(), [](ControlLoop& l) { l.SpVal = 50; });
    f()->WMLoopTick(1);
    QCOMPARE(f()->DisplayPhase, std::uint8_t{3});
    QVERIFY(!Led(f(), "UpLed")->ledOn());
    QCOMPARE(Label(f(), "SpValLabel")->text(), QStringLiteral("0.0%"));
    QCOMPARE(Label(f(), "FrecUpdateLabel")->text(), QString());

    // Closing the window stops the timer; Running alone does not let a
    // message through.
    f()->Loop.Running = true;
    f()->WMLoopTick(1);
    QCOMPARE(f()->DisplayPhase, std::uint8_t{3});
    // Lowered again so that the form is not torn down while it claims to be running.
    f()->Loop.Running = false;
}

void RunTest::posterKeepsOrderAndNeverWaits() {
    LoopTickPoster poster;
    // The repeated 0 must arrive twice: equal codes in a row are not merged.
    const int sent[] = {1, -1, 0, 0, 1, -1};
    for (int t : sent) poster.PostLoopTick(t);
    int got[16];
    QCOMPARE(poster.Drain(got, 16), 6);
    for (int i = 0; i < 6; ++i) QCOMPARE(got[i], sent[i]);
    // An empty queue gives 0 at once instead of waiting for a code.
    QCOMPARE(poster.Drain(got, 16), 0);

    // Far more than the pipe holds: the surplus is dropped, nothing blocks.
    for (int i = 0; i < 200000; ++i) poster.PostLoopTick(i % 3 - 1);
    int total = 0;
    std::vector<int> buf(4096);
    for (int n; (n = poster.Drain(buf.data(), static_cast<int>(buf.size()))) > 0;) {
        // total + k is the place of the code in the whole sequence. The pattern has to hold
        // without a break across buffers, as nothing is drained during posting and what is dropped
        // comes after what was kept.
        for (int k = 0; k < n; ++k) QCOMPARE(buf[static_cast<std::size_t>(k)], (total + k) % 3 - 1);
        total += n;
    }
    QVERIFY(total > 0);
    QVERIFY(total < 200000);
}

namespace {
// The zero timeout makes this a mere look: it returns at once and leaves the wake-up pending.
bool WakePending(const LoopTickPoster& p) {
    pollfd fd{p.WakeFd(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
}
}  // namespace

// The window is woken on the message that completes a group of four, in
// step with its display divider, and not on the others.
void RunTest::posterWakesOncePerDisplayUpdate() {
    LoopTickPoster poster;
    QVERIFY(poster.WakeFd() >= 0);
    // From 2, the first message moves the phase to 3 and the second completes the group, which is
    // where the wake-up belongs.
    poster.SetPhase(2);  // the divider stood at 2: display work on the 2nd message
    poster.PostLoopTick(1);
    QVERIFY(!WakePending(poster));
    poster.PostLoopTick(0);
    QVERIFY(WakePending(poster));
    // Acknowledging clears the wake-up but takes no code from the queue, so the drain at the end
    // still finds all 2 + 4 = 6.
    poster.AcknowledgeWake();
    QVERIFY(!WakePending(poster));
    // The phase is at 0 again after the wake-up, so three messages stay silent and the fourth
    // wakes the window.
    for (int i = 0; i < 3; ++i) poster.PostLoopTick(-1);
    QVERIFY(!WakePending(poster));
    poster.PostLoopTick(-1);
    QVERIFY(WakePending(poster));
    QCOMPARE(poster.Wakeups(), std::uint64_t{2});
    int got[8];
    QCOMPARE(poster.Drain(got, 8), 6);
    QCOMPARE(got[0], 1);
    QCOMPARE(got[5], -1);
}

// A window thread that falls behind still handles every code once, in
// order: the divider counts each, the display updates on every fourth, and
// the lamps show the last code.
void RunTest::slowWindowSeesEveryCodeInOrder() {
    BeginIdleRun(*f());
    f()->DisplayPhase = 0;
    // Poster and window start from the same phase, which keeps wake-ups and display updates on the
    // same messages.
    f()->TickPoster().SetPhase(0);
    // The graph gains one set-point entry per display update, so its growth counts the updates.
    const int before = f()->Graph->SetpointList.Count();
    for (int i = 0; i < 1001; ++i) f()->TickPoster().PostLoopTick(i % 3 - 1);  // ends on 1000 % 3 - 1 = 0
    // 1001 codes hold 250 full groups, and the bound of 251 leaves room for one more wake-up.
    QVERIFY(f()->TickPoster().Wakeups() <= 1001 / 4 + 1);
    f()->DrainTicks();
    // 1001 = 4 x 250 + 1: one message is left in the divider and 250 entries are new in the graph.
    // Both numbers hold only if no code was dropped or handled twice.
    QCOMPARE(f()->DisplayPhase, std::uint8_t{1});
    QCOMPARE(f()->Graph->SetpointList.Count(), before + 250);
    QVERIFY(Led(f(), "ZrLed")->ledOn());
    QVERIFY(!Led(f(), "UpLed")->ledOn());
    QVERIFY(!Led(f(), "DwLed")->ledOn());
    int rest[4];
    QCOMPARE(f()->TickPoster().Drain(rest, 4), 0);
    EndIdleRun(*f());
}

// "Detener" throws away what is still queued.
void RunTest::stopDiscardsQueuedCodes() {
    BeginIdleRun(*f());
    const std::uint8_t divider = f()->DisplayPhase;
    // If handled, ten codes would move the divider on by 2 and light the upper lamp, so the checks
    // at the end can tell discarding from late handling.
    for (int i = 0; i < 10; ++i) f()->TickPoster().PostLoopTick(1);
    Click(Button(f(), "StartBt"));  // the run is on: this is "Detener"
    // The button has ended the idle run itself, so no EndIdleRun follows.
    QVERIFY(!f()->Loop.Running);
    int rest[16];
    QCOMPARE(f()->TickPoster().Drain(rest, 16), 0);
    QCOMPARE(f()->DisplayPhase, divider);
    QVERIFY(!Led(f(), "UpLed")->ledOn());
}

// Supplies main and the application object that widgets need. The .moc include has to follow
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(RunTest)
#include "run_test.moc"
