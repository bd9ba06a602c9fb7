// The run's recording and the previous run drawn beneath the current one:
// where its samples land, how pauses, the span and the trace switches act on
// it, and that the picture kept between redraws matches one drawn whole.
#include <QtTest>
#include <functional>

#include "ui/graph/trendgraph.h"

using corvelan::ui::RunRecording;
using corvelan::ui::TraceSwitches;
using corvelan::ui::TrendGraph;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr TraceSwitches kTraces{true, true, true, false};

QString Hex(QRgb c) { return QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0')); }
QRgb Opaque(QRgb c) { return c | 0xFF000000u; }

// Row of a constant trace's full-coverage line (see the graph's value scale).
int Row(double percent) { return 250 - TrendGraph::Tenths(percent) / 4 - 1; }

// A finished run of n display samples, value(i) for each trace, then an
// empty history and a new recording, as at the next "Activar".
void PreviousRun(TrendGraph& g, int n, const std::function<double(int)>& sp, const std::function<double(int)>& in,
                 const std::function<double(int)>& ou) {
    g.BeginRunRecording();
    for (int i = 0; i < n; ++i) g.Append(sp(i), in(i), ou(i));
    g.EndRunRecording();
    g.ClearHistory();
    g.BeginRunRecording();
}

std::function<double(int)> Const(double v) {
    return [v](int) { return v; };
}

// The largest channel difference between two pictures.
int Difference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

}  // namespace

class GhostTest : public QObject {
    Q_OBJECT

private slots:
    void recordingKeepsTheWholeRunAndBecomesThePrevious() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        g.Step(1, 2, 3, false, kTraces);  // outside a run: not recorded
        QVERIFY(g.CurrentRun().Empty());
        g.ClearHistory();

        g.BeginRunRecording();
        for (int i = 0; i < 1000; ++i) g.Step(i * 0.1, 50, 100 - i * 0.1, i >= 300 && i < 400, kTraces);
        QCOMPARE(g.SetpointList.Count(), 750);  // the history is capped and skipped the pause
        QCOMPARE(g.CurrentRun().Count(), 1000);  // the recording goes on through the pause
        QCOMPARE(g.CurrentRun().SetPoint()[0], 0);
        QCOMPARE(g.CurrentRun().SetPoint()[350], 350);
        QCOMPARE(g.CurrentRun().Output()[999], 1);
        QCOMPARE(g.CurrentRun().Input()[500], 500);
        g.EndRunRecording();
        QVERIFY(g.CurrentRun().Empty());
        QCOMPARE(g.PreviousRun().Count(), 1000);
        QCOMPARE(g.PreviousRun().SetPoint()[999], 999);

        // A run stopped before its first display update keeps the comparison.
        g.BeginRunRecording();
        g.EndRunRecording();
        QCOMPARE(g.PreviousRun().Count(), 1000);
        // The next real run replaces it.
        g.BeginRunRecording();
        g.Step(7, 7, 7, false, kTraces);
        g.EndRunRecording();
        QCOMPARE(g.PreviousRun().Count(), 1);
        QCOMPARE(g.PreviousRun().Input()[0], 70);
        g.EndRunRecording();  // a second stop changes nothing
        QCOMPARE(g.PreviousRun().Count(), 1);
    }

    void recordingKeepsItsFirstHour() {
        QCOMPARE(RunRecording().Capacity(), 90000);
        RunRecording r(3);
        QCOMPARE(r.Append(1, 2, 3), 0);
        QCOMPARE(r.Append(4, 5, 6), 1);
        QCOMPARE(r.Append(7, 8, 9), 2);
        QVERIFY(r.Full());
        QCOMPARE(r.Append(10, 11, 12), -1);
        QCOMPARE(r.Count(), 3);
        QCOMPARE(r.Output()[2], 9);
    }

    // Three constant traces of the previous run under three of the current
    // run: each at its own row in its tint, following the trace switches.
    void ghostTintsFollowTheSwitches_data() {
        QTest::addColumn<bool>("setPoint");
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("output");
        QTest::newRow("all") << true << true << true;
        QTest::newRow("set point only") << true << false << false;
        QTest::newRow("input and output") << false << true << true;
        QTest::newRow("none") << false << false << false;
    }
    void ghostTintsFollowTheSwitches() {
        QFETCH(bool, setPoint);
        QFETCH(bool, input);
        QFETCH(bool, output);
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        PreviousRun(g, 500, Const(20), Const(40), Const(80));
        for (int i = 0; i < 100; ++i) g.Append(60, 65, 90);
        const TraceSwitches show{setPoint, input, output, false};
        g.SetGhostVisible(true);
        g.Redraw(show);
        const QImage on = g.RenderBmp().copy();
        const struct {
            bool shown;
            int row;
            QRgb tint;
        } ghosts[] = {{setPoint, Row(20), TrendGraph::GhostSetPointColor},
                      {input, Row(40), TrendGraph::GhostInputColor},
                      {output, Row(80), TrendGraph::GhostOutputColor}};
        for (const auto& gh : ghosts) {
            for (int x : {749, 710, 553}) QCOMPARE(Hex(on.pixel(x, gh.row)), Hex(gh.shown ? gh.tint : kWhite));
            QCOMPARE(Hex(on.pixel(540, gh.row)), Hex(kWhite));  // left of the current run's first sample
        }
        // Beneath the current traces, which stay as they were.
        if (setPoint) QCOMPARE(Hex(on.pixel(700, Row(60))), Hex(Opaque(TrendGraph::SetPointColor)));
        if (output) QCOMPARE(Hex(on.pixel(700, Row(90))), Hex(Opaque(TrendGraph::OutputColor)));
        // The vertical grid stays under the ghost and shows beside it.
        QCOMPARE(Hex(on.pixel(700, 10)), Hex(0xFFCCCCCC));
        QCOMPARE(Hex(on.pixel(600, Row(20) + 3)), Hex(0xFFCCCCCC));

        // Off: exactly the picture of a graph that never had a previous run.
        g.SetGhostVisible(false);
        g.Redraw(show);
        TrendGraph plain(nullptr);
        plain.DrawGraphBackground(15, true);
        for (int i = 0; i < 100; ++i) plain.Append(60, 65, 90);
        plain.Redraw(show);
        QVERIFY(g.RenderBmp() == plain.RenderBmp());
    }

    // Previous sample i lies under current sample i, counted from "Activar":
    // a pause leaves the current history a gap that the ghost follows, and
    // a previous run shorter than the current one ends where it ended.
    void ghostAlignsByTimeSinceStart() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        // 20 % for its first 60 samples, then 70 %, for 90 samples.
        PreviousRun(g, 90, [](int i) { return i < 60 ? 20.0 : 70.0; }, Const(0), Const(0));
        g.SetGhostVisible(true);
        const TraceSwitches sp{true, false, false, false};
        for (int i = 0; i < 50; ++i) g.Step(95, 0, 0, false, sp);   // run samples 0 .. 49
        for (int i = 0; i < 30; ++i) g.Step(95, 0, 0, true, sp);    // 50 .. 79 while paused
        for (int i = 0; i < 20; ++i) g.Step(95, 0, 0, false, sp);   // 80 .. 99
        const QImage& img = g.RenderBmp();
        // Newest first: history 0 .. 19 are run samples 99 .. 80, history
        // 20 .. 69 run samples 49 .. 0; sample j lies at x = 750 - 2 j.
        const QRgb tint = TrendGraph::GhostSetPointColor;
        QCOMPARE(Hex(img.pixel(749, Row(70))), Hex(kWhite));  // run sample 99: past the previous run's end
        QCOMPARE(Hex(img.pixel(733, Row(70))), Hex(kWhite));  // history 9 = run sample 90
        QCOMPARE(Hex(img.pixel(725, Row(70))), Hex(tint));    // history 13 = run sample 86
        QCOMPARE(Hex(img.pixel(715, Row(70))), Hex(tint));    // history 18 = run sample 81
        QCOMPARE(Hex(img.pixel(690, Row(20))), Hex(tint));    // history 30 = run sample 39
        QCOMPARE(Hex(img.pixel(690, Row(70))), Hex(kWhite));  // not the sample 30 before
        QCOMPARE(Hex(img.pixel(622, Row(20))), Hex(tint));    // history 64 = run sample 5
        QCOMPARE(Hex(img.pixel(598, Row(20))), Hex(kWhite));  // before the run's start

        // The span switch spreads both at the new spacing: history 30 at x = 720.
        g.GraphSpeed = 1;
        g.DrawGraphBackground(30, true);
        g.Step(95, 0, 0, true, sp);
        QCOMPARE(Hex(g.RenderBmp().pixel(720, Row(20))), Hex(tint));
        QCOMPARE(Hex(g.RenderBmp().pixel(736, Row(70))), Hex(tint));  // history 14 = run sample 85
        QCOMPARE(Hex(g.RenderBmp().pixel(690, Row(20))), Hex(tint));     // history 60 = run sample 9
        QCOMPARE(Hex(g.RenderBmp().pixel(670, Row(20))), Hex(kWhite));   // before the start, at x = 681
    }

    // The ghost is kept between redraws and only its newest end is drawn
    // again; along a noisy run with pauses, a span switch, switches and a
    // previous run that ends half-way, it matches the ghost drawn whole.
    void keptGhostMatchesTheWholeDrawing() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        auto noisy = [](int i) { return 50.0 + 40.0 * std::sin(i * 0.05) + ((i * 7919) % 21 - 10) * 2.0; };
        PreviousRun(g, 700, noisy, [](int i) { return 40 + 30 * std::cos(i * 0.03); },
                    [](int i) { return (i % 2) * 100.0; });
        g.SetGhostVisible(true);
        TraceSwitches show{true, true, true, true};
        int worst = 0;
        for (int i = 0; i < 1100; ++i) {
            if (i == 400) {
                g.GraphSpeed = 1;
                g.DrawGraphBackground(30, true);
            }
            if (i == 600) show.input = false;
            const bool paused = (i >= 200 && i < 260) || i % 97 == 0;
            g.Step(30 + i % 50, 55, (i % 3) * 40.0, paused, show);
            if (i % 53 != 0 && i != 1099) continue;
            const QImage kept = g.RenderBmp().copy();
            // The traces kept over the ghost are those drawn whole over it.
            g.InvalidatePicture();
            g.Redraw(show);
            QVERIFY2(kept == g.RenderBmp(), qPrintable(QStringLiteral("step %1").arg(i)));
            // A switch change draws the ghost whole once.
            TraceSwitches other = show;
            other.setPoint = !other.setPoint;
            g.Redraw(other);
            g.Redraw(show);
            worst = std::max(worst, Difference(kept, g.RenderBmp()));
        }
        // Equal up to the last bit of a stroke's offset from its point.
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("worst channel difference %1").arg(worst)));
        QVERIFY(g.CurrentRun().Count() == 1100);
    }
};

QTEST_MAIN(GhostTest)
#include "ghost_test.moc"
