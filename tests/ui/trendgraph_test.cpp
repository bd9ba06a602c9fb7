// The trend graph on its own: history lists, background grid, the rows and
// colours of the traces and the error band on the rendered picture, and a
// comparison of the whole picture with Qt's own antialiased stroker.
#include <QPainter>
#include <QPainterPath>
#include <QtTest>
#include <cmath>

#include "formfixture.h"
#include "ui/graph/trendgraph.h"

using corvelan::ControlLoop;
using corvelan::ui::HistoryList;
using corvelan::ui::TMainForm;
using corvelan::ui::TPaintBox32;
using corvelan::ui::TraceSwitches;
using corvelan::ui::TrendGraph;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kGrid = 0xFFCCCCCC;

QRgb Opaque(QRgb c) { return c | 0xFF000000u; }

QString Hex(QRgb c) { return QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0')); }

void FillConstant(TrendGraph& g, int samples, double sp, double in, double ou) {
    for (int i = 0; i < samples; ++i) g.Append(sp, in, ou);
}

// The same picture drawn with QPainter's stroker over every point.
QImage QtReference(const TrendGraph& g) {
    QImage img = g.BackBmp().copy();
    const int w = img.width();
    const int h = img.height();
    const int sp = g.GraphSpeed;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(0.5, 0.5);  // integer coordinates are pixel centres
    const int n = g.InputList.Count();
    auto z = [&](int i) { return double(h / 2 - (g.SetpointList[i] - g.InputList[i]) - 1); };
    QPainterPath band;
    band.moveTo(w + 2, h / 2);
    band.lineTo(w + 1, z(0));
    for (int i = 0; i < n; ++i) band.lineTo(w - i * sp, z(i));
    band.lineTo(-1, z(n - 1));
    band.lineTo(-2, h / 2);
    band.closeSubpath();
    p.fillPath(band, QColor::fromRgba(TrendGraph::BandFillColor));
    // Qt renders a 1.0 pen by its thin-line path; 1.01 keeps it a real stroke.
    p.strokePath(band, QPen(QColor::fromRgba(TrendGraph::BandLineColor), 1.01, Qt::SolidLine, Qt::FlatCap,
                            Qt::BevelJoin));
    const struct {
        const HistoryList& list;
        QRgb colour;
    } traces[] = {{g.SetpointList, TrendGraph::SetPointColor},
                  {g.InputList, TrendGraph::InputColor},
                  {g.OutputList, TrendGraph::OutputColor}};
    for (const auto& t : traces) {
        auto y = [&](int v) { return double(h - v / 4 - 1); };
        QPainterPath path;
        path.moveTo(w + 1, y(t.list[0]));
        for (int i = 0; i < t.list.Count(); ++i) path.lineTo(w - i * sp, y(t.list[i]));
        p.strokePath(path, QPen(QColor::fromRgba(t.colour), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    }
    return img;
}

// Where two pictures first differ, or an empty text.
QString FirstDifference(const QImage& a, const QImage& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 against %4").arg(x).arg(y).arg(Hex(a.pixel(x, y)), Hex(b.pixel(x, y)));
    return {};
}

// Both spans, by the columns a sample moves: 15 s (2) and 30 s (1).
void AddSpeedRows() {
    QTest::addColumn<int>("speed");
    QTest::newRow("15 s") << 2;
    QTest::newRow("30 s") << 1;
}

}  // namespace

class TrendGraphTest : public QObject {
    Q_OBJECT

private slots:
    void historyIsCappedNewestFirst() {
        TrendGraph g(nullptr);
        QCOMPARE(g.GraphWidth, 750);
        for (int i = 0; i <= 750; ++i) g.Append(i * 0.1, 0, 0);  // 751 samples, tenths 0 .. 750
        QCOMPARE(g.SetpointList.Count(), 750);
        QCOMPARE(g.InputList.Count(), 750);
        QCOMPARE(g.OutputList.Count(), 750);
        QCOMPARE(g.SetpointList[0], 750);    // newest
        QCOMPARE(g.SetpointList[749], 1);    // the very first sample went
        g.ClearHistory();
        QVERIFY(g.SetpointList.Empty() && g.InputList.Empty() && g.OutputList.Empty());
        g.Append(5, 6, 7);
        QCOMPARE(g.OutputList[0], 70);
    }

    void tenthsRoundHalfToEven_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("tenths");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("100") << 100.0 << 1000;
        QTest::newRow("12.25 down to even") << 12.25 << 122;
        QTest::newRow("12.75 up to even") << 12.75 << 128;
        QTest::newRow("48.66") << 48.66 << 487;
        QTest::newRow("-0.05") << -0.05 << 0;
        QTest::newRow("-12.25") << -12.25 << -122;
    }
    void tenthsRoundHalfToEven() {
        QFETCH(double, value);
        QFETCH(int, tenths);
        QCOMPARE(TrendGraph::Tenths(value), tenths);
    }

    void backgroundGrid_data() {
        QTest::addColumn<int>("divisions");
        QTest::addColumn<QList<int>>("gridColumns");
        QTest::addColumn<QList<int>>("clearColumns");
        QTest::newRow("15 s") << 15 << QList<int>{50, 100, 400, 700} << QList<int>{0, 1, 25, 49, 51, 725, 749};
        QTest::newRow("30 s") << 30 << QList<int>{25, 50, 375, 725} << QList<int>{0, 1, 24, 26, 740, 749};
    }
    void backgroundGrid() {
        QFETCH(int, divisions);
        QFETCH(QList<int>, gridColumns);
        QFETCH(QList<int>, clearColumns);
        TrendGraph g(nullptr);
        g.DrawGraphBackground(divisions, false);
        const QImage& b = g.BackBmp();
        for (int y : {188, 124, 61})
            for (int x : {0, 13, 749}) QCOMPARE(Hex(b.pixel(x, y)), Hex(kGrid));
        for (int x : gridColumns)
            for (int y : {0, 30, 249}) QCOMPARE(Hex(b.pixel(x, y)), Hex(kGrid));
        for (int x : clearColumns)
            for (int y : {0, 30, 187, 189, 125, 249}) QCOMPARE(Hex(b.pixel(x, y)), Hex(kWhite));
        // Without refresh the shown surface keeps what it had.
        QCOMPARE(Hex(g.RenderBmp().pixel(50, 30)), Hex(kWhite));
        g.DrawGraphBackground(divisions, true);
        QCOMPARE(Hex(g.RenderBmp().pixel(gridColumns.front(), 30)), Hex(kGrid));
    }

    // A constant trace at the given percentage: its full-coverage row, the
    // lightly covered neighbour, and clean rows beyond.
    void traceRows_data() {
        QTest::addColumn<int>("trace");  // 0 set point, 1 input, 2 output
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("row");
        QTest::newRow("set point 0 %") << 0 << 0.0 << 249;
        QTest::newRow("input 50 %") << 1 << 50.0 << 124;
        QTest::newRow("output 25 %") << 2 << 25.0 << 187;
        QTest::newRow("input 0.3 %") << 1 << 0.3 << 249;  // 3 div 4 = 0
        QTest::newRow("output 75 %") << 2 << 75.0 << 62;
    }
    void traceRows() {
        QFETCH(int, trace);
        QFETCH(double, percent);
        QFETCH(int, row);
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        const double v[3] = {trace == 0 ? percent : 90.0, trace == 1 ? percent : 90.0, trace == 2 ? percent : 90.0};
        FillConstant(g, 10, v[0], v[1], v[2]);
        g.Redraw({trace == 0, trace == 1, trace == 2, false});
        const QRgb colour = Opaque(trace == 0   ? TrendGraph::SetPointColor
                                   : trace == 1 ? TrendGraph::InputColor
                                                : TrendGraph::OutputColor);
        const QImage& img = g.RenderBmp();
        // Ten samples at 15 s: x from 751 down to 732.
        QCOMPARE(Hex(img.pixel(740, row)), Hex(colour));
        QCOMPARE(Hex(img.pixel(749, row)), Hex(colour));
        QVERIFY(img.pixel(740, row - 1) != colour && img.pixel(740, row - 1) != kWhite);  // a quarter pixel
        QCOMPARE(Hex(img.pixel(740, row - 2)), Hex(kWhite));
        if (row + 2 < 250) QCOMPARE(Hex(img.pixel(740, row + 2)), Hex(kWhite));
        QCOMPARE(Hex(img.pixel(729, row)), Hex(row == 124 || row == 188 ? kGrid : kWhite));
        // The 90 % traces are off: row 39 stays clean.
        QCOMPARE(Hex(img.pixel(740, 39)), Hex(kWhite));
    }

    void fullScaleShowsOnlyItsLowerPart() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        FillConstant(g, 10, 100.0, 0.0, 0.0);
        g.Redraw({true, false, false, false});
        const QRgb top = g.RenderBmp().pixel(740, 0);
        QVERIFY2(top != kWhite && qBlue(top) == 255 && qRed(top) > 150, qPrintable(Hex(top)));
        QCOMPARE(Hex(g.RenderBmp().pixel(740, 1)), Hex(kWhite));
    }

    void errorBand() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        // Zero error: the outline lies on row 124 (and the base on row 125).
        FillConstant(g, 10, 50.0, 50.0, 0.0);
        g.Redraw({false, false, false, true});
        QCOMPARE(Hex(g.RenderBmp().pixel(740, 124)), Hex(Opaque(TrendGraph::BandLineColor)));
        QCOMPARE(Hex(g.RenderBmp().pixel(740, 122)), Hex(kWhite));
        // 10 % below the set point: the curve 100 rows above zero, grey
        // (alpha 75) between it and the base, down to the left edge.
        g.ClearHistory();
        FillConstant(g, 10, 60.0, 50.0, 0.0);
        g.Redraw({false, false, false, true});
        const QImage& img = g.RenderBmp();
        QCOMPARE(Hex(img.pixel(740, 24)), Hex(Opaque(TrendGraph::BandLineColor)));
        QCOMPARE(Hex(img.pixel(740, 22)), Hex(kWhite));
        for (int x : {749, 740, 310, 10, 0}) {
            const QRgb fill = img.pixel(x, 90);
            QVERIFY2(qRed(fill) == qGreen(fill) && qGreen(fill) == qBlue(fill) && std::abs(qRed(fill) - 218) <= 2,
                     qPrintable(Hex(fill)));
        }
        QCOMPARE(Hex(img.pixel(310, 125)), Hex(Opaque(TrendGraph::BandLineColor)));  // base line
        QCOMPARE(Hex(img.pixel(310, 127)), Hex(kWhite));
        // Errors beyond the scale are clipped, not wrapped.
        g.ClearHistory();
        FillConstant(g, 10, 100.0, 0.0, 0.0);
        g.Redraw({false, false, false, true});
        QVERIFY(qRed(g.RenderBmp().pixel(740, 0)) < 255);
        QCOMPARE(Hex(g.RenderBmp().pixel(740, 200)), Hex(kWhite));
    }

    void drawingOrderPutsOutputOnTop() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        FillConstant(g, 10, 50.0, 50.0, 50.0);
        g.Redraw({true, true, true, true});
        QCOMPARE(Hex(g.RenderBmp().pixel(740, 124)), Hex(Opaque(TrendGraph::OutputColor)));
        g.Redraw({true, true, false, true});
        QCOMPARE(Hex(g.RenderBmp().pixel(740, 124)), Hex(Opaque(TrendGraph::InputColor)));
        g.Redraw({true, false, false, true});
        QCOMPARE(Hex(g.RenderBmp().pixel(740, 124)), Hex(Opaque(TrendGraph::SetPointColor)));
        g.Redraw({false, false, false, true});
        QCOMPARE(Hex(g.RenderBmp().pixel(740, 124)), Hex(Opaque(TrendGraph::BandLineColor)));
    }

    void emptyHistoryShowsOnlyBackground() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        FillConstant(g, 300, 30, 60, 90);
        g.Redraw({true, true, true, true});
        QVERIFY(g.RenderBmp() != g.BackBmp());
        g.ClearHistory();
        g.Redraw({true, true, true, true});
        QVERIFY(g.RenderBmp() == g.BackBmp());
        FillConstant(g, 300, 30, 60, 90);
        g.Redraw({true, true, true, true});
        g.ShowBackground();
        QVERIFY(g.RenderBmp() == g.BackBmp());
    }

    void spanSwitchShowsOlderSamples() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        FillConstant(g, 370, 0, 50, 0);  // oldest: index 380 and up
        FillConstant(g, 380, 0, 0, 0);
        g.Redraw({false, true, false, false});
        QCOMPARE(Hex(g.RenderBmp().pixel(100, 124)), Hex(kGrid));
        QCOMPARE(Hex(g.RenderBmp().pixel(0, 249)), Hex(Opaque(TrendGraph::InputColor)));
        g.GraphSpeed = 1;
        g.DrawGraphBackground(30, true);
        g.Redraw({false, true, false, false});
        QCOMPARE(Hex(g.RenderBmp().pixel(100, 124)), Hex(Opaque(TrendGraph::InputColor)));
        QCOMPARE(Hex(g.RenderBmp().pixel(2, 124)), Hex(Opaque(TrendGraph::InputColor)));  // oldest at x = 1
        QCOMPARE(Hex(g.RenderBmp().pixel(0, 124)), Hex(kGrid));
        QCOMPARE(Hex(g.RenderBmp().pixel(500, 249)), Hex(Opaque(TrendGraph::InputColor)));
    }

    void pauseKeepsHistoryButRedraws() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        g.Step(10, 20, 30, false, {});
        g.Step(11, 21, 31, false, {});
        g.Step(99, 99, 99, true, {});
        QCOMPARE(g.SetpointList.Count(), 2);
        QCOMPARE(g.SetpointList[0], 110);
        QCOMPARE(g.InputList[1], 200);
        QCOMPARE(g.OutputList[0], 310);
        // The frozen picture still follows the switches.
        g.Step(99, 99, 99, true, {false, false, false, false});
        QVERIFY(g.RenderBmp() == g.BackBmp());
        g.Step(99, 99, 99, true, {true, true, true, false});
        QVERIFY(g.RenderBmp() != g.BackBmp());
        QCOMPARE(g.SetpointList.Count(), 2);
        g.Step(40, 50, 60, false, {});
        QCOMPARE(g.SetpointList.Count(), 3);
        QCOMPARE(g.SetpointList[0], 400);
        QCOMPARE(g.SetpointList[1], 110);
    }

    // The picture is kept between redraws and only what moved is drawn
    // again. Along a run it stays the picture drawn whole, bit for bit: a
    // noisy output, the band crossing the grid, pauses, two samples between
    // redraws, a full history, a cleared history and the span switch.
    void keptPictureMatchesTheWholeDrawing_data() { AddSpeedRows(); }
    void keptPictureMatchesTheWholeDrawing() {
        QFETCH(int, speed);
        TrendGraph kept(nullptr), whole(nullptr);
        for (TrendGraph* g : {&kept, &whole}) {
            g->GraphSpeed = speed;
            g->DrawGraphBackground(speed == 2 ? 15 : 30, true);
        }
        const TraceSwitches all{true, true, true, true};
        int compared = 0;
        for (int i = 0; i < 1300; ++i) {
            const double sp = 50 + 30 * std::sin(i * 0.01);
            const double in = sp - 10 * std::cos(i * 0.07) + ((i * 7919) % 13 - 6) * 0.37;
            const double ou = (i / 300) % 2 != 0 ? (i % 2) * 100.0 : 40 + 20 * std::sin(i * 0.3);
            const bool paused = i >= 500 && i < 520;
            for (TrendGraph* g : {&kept, &whole}) {
                if (i % 41 == 5) g->Append(ou, sp, in);
                if (i == 800) g->ClearHistory();
                if (i == 1000) {
                    g->GraphSpeed = 3 - speed;
                    g->DrawGraphBackground(speed == 2 ? 30 : 15, true);
                }
            }
            kept.Step(sp, in, ou, paused, all);
            if (!paused) whole.Append(sp, in, ou);
            if (i % 3 != 0 && i < 1250) continue;
            whole.InvalidatePicture();
            whole.Redraw(all);
            ++compared;
            const QString diff = FirstDifference(kept.RenderBmp(), whole.RenderBmp());
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("step %1, %2").arg(i).arg(diff)));
        }
        QVERIFY(compared > 400);
    }

    // A larger graph following the station's (the enlarged window): it takes
    // the newest samples at each update, keeps more of them than the station
    // can, takes everything again after the station's history was cleared or
    // a run ended, and its kept picture, ghost included, stays the one drawn
    // whole, bit for bit.
    void aLargerGraphFollowsAndKeepsItsPicture() {
        TrendGraph station(nullptr);
        station.DrawGraphBackground(15, true);
        TrendGraph kept(nullptr, QSize(1203, 677)), whole(nullptr, QSize(1203, 677));
        for (TrendGraph* g : {&kept, &whole}) {
            g->GraphSpeed = 3;
            g->DrawGraphBackground(20, true);
        }
        const TraceSwitches all{true, true, true, true};
        station.SetGhostVisible(true);
        station.BeginRunRecording();
        int compared = 0;
        for (int i = 0; i < 1100; ++i) {
            const double sp = 50 + 30 * std::sin(i * 0.01);
            const double in = sp - 10 * std::cos(i * 0.07) + ((i * 7919) % 13 - 6) * 0.37;
            const double ou = 40 + 20 * std::sin(i * 0.3);
            if (i == 300) {
                station.EndRunRecording();
                station.ClearHistory();
                station.BeginRunRecording();
            }
            station.Step(sp, in, ou, i >= 500 && i < 520, all);
            if (i % 7 == 3) continue;  // an update the window missed
            kept.Follow(station);
            kept.Redraw(all);
            QCOMPARE(kept.InputList[0], station.InputList[0]);
            if (i % 3 != 0) continue;
            whole.Follow(station);
            whole.InvalidatePicture();
            whole.Redraw(all);
            ++compared;
            const QString diff = FirstDifference(kept.RenderBmp(), whole.RenderBmp());
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("step %1, %2").arg(i).arg(diff)));
        }
        QVERIFY(compared > 250);
        QVERIFY(kept.GhostVisible());
        QCOMPARE(kept.PreviousRun().Count(), 300);
        // 1100 - 300 updates since the clear, less the 20 paused: more than
        // the station's 750.
        QCOMPARE(station.InputList.Count(), 750);
        QCOMPARE(kept.InputList.Count(), 780);
        // 50 % sits on the middle row of any height.
        TrendGraph tall(nullptr, QSize(400, 500));
        FillConstant(tall, 10, 50, 25, 75);
        tall.Redraw(all);
        QCOMPARE(tall.RenderBmp().pixel(399, 249), Opaque(TrendGraph::SetPointColor));
        QCOMPARE(tall.RenderBmp().pixel(399, 374), Opaque(TrendGraph::InputColor));
        QCOMPARE(tall.RenderBmp().pixel(399, 124), Opaque(TrendGraph::OutputColor));
    }

    // The whole picture against Qt's stroker on smooth traces: the same
    // geometry, colours and order, up to antialiasing detail.
    void matchesQtStroker_data() { AddSpeedRows(); }
    void matchesQtStroker() {
        QFETCH(int, speed);
        TrendGraph g(nullptr);
        g.GraphSpeed = speed;
        g.DrawGraphBackground(speed == 2 ? 15 : 30, false);
        for (int i = 0; i < 750; ++i) {
            const double t = i * 0.02;
            g.Append(50 + 30 * std::sin(t), 50 + 28 * std::sin(t - 0.3), 50 + 45 * std::sin(t + 0.4));
        }
        g.Redraw({true, true, true, true});
        const QImage ref = QtReference(g);
        const QImage& mine = g.RenderBmp();
        int worst = 0;
        long far = 0;
        double total = 0;
        for (int y = 0; y < mine.height(); ++y) {
            for (int x = 0; x < mine.width(); ++x) {
                const QRgb a = mine.pixel(x, y), b = ref.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                worst = std::max(worst, d);
                if (d > 48) ++far;
                total += d;
            }
        }
        const double mean = total / (mine.width() * mine.height());
        QVERIFY2(far == 0 && mean < 0.5, qPrintable(QStringLiteral("worst %1, %2 far, mean %3").arg(worst).arg(far).arg(mean)));
    }

    void extremeValuesAreClippedSafely() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        g.Append(1e12, -1e12, std::nan(""));
        g.Append(-500, 500, 1e300);
        g.GraphSpeed = 1;
        g.Redraw({true, true, true, false});
        QCOMPARE(g.InputList[1], -1000000000);
        const QImage& img = g.RenderBmp();
        const QImage& back = g.BackBmp();
        const int w = img.width(), h = img.height();
        auto changed = [&](int x, int y) { return img.pixel(x, y) != back.pixel(x, y); };
        // The traces touch only the two newest samples' columns, and there
        // the clipped values cross the whole height.
        int drawnLeft = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w - 3; ++x) drawnLeft += changed(x, y) ? 1 : 0;
        }
        QCOMPARE(drawnLeft, 0);
        for (int y : {1, h / 2, h - 2}) {
            QVERIFY2(changed(w - 2, y) || changed(w - 1, y), qPrintable(QStringLiteral("row %1").arg(y)));
        }
        // The error band of the oldest sample (sp - pv far above the top)
        // runs on to the left edge, clipped to the upper half.
        g.Redraw({false, false, false, true});
        for (int x : {0, w / 2, w - 4}) {
            QVERIFY(changed(x, 1) && changed(x, h / 2 - 1));
            QVERIFY(!changed(x, h / 2 + 2) && !changed(x, h - 2));
        }
    }

    // Through the real window: the tick display appends and redraws into
    // the paint box, "Pausa" freezes the history, the span caption switches
    // the grid, a trace switch hands the focus back, and the stop clears.
    void windowDrivesTheGraph() {
        using namespace corvelan::ui;
        using namespace corvelan::ui::testing;
        auto form = ShownForm();
        TMainForm* f = form.get();
        TPaintBox32* box = Find<TPaintBox32>(f, "GraphPaint32");
        QCOMPARE(box->Buffer().size(), QSize(750, 250));
        QCOMPARE(Hex(box->Buffer().pixel(50, 10)), Hex(kGrid));

        BeginIdleRun(*f);
        WithLoopLocked(*f, [](ControlLoop& l) {
            l.SpVal = 50;
            l.InVal = 0;
            l.OuVal = 25;
        });
        auto displayUpdates = [f](int n) {
            for (int i = 0; i < 4 * n; ++i) f->WMLoopTick(0);
        };
        displayUpdates(10);
        QCOMPARE(f->Graph->SetpointList.Count(), 10);
        QCOMPARE(f->Graph->OutputList[0], 250);
        QCOMPARE(Hex(box->Buffer().pixel(740, 124)), Hex(Opaque(TrendGraph::SetPointColor)));
        QCOMPARE(Hex(box->Buffer().pixel(740, 249)), Hex(Opaque(TrendGraph::InputColor)));
        QCOMPARE(Hex(box->Buffer().pixel(740, 187)), Hex(Opaque(TrendGraph::OutputColor)));

        TSpeedButton* pause = Button(f, "PauseBt");
        Click(pause);
        QVERIFY(pause->isChecked());
        displayUpdates(5);
        QCOMPARE(f->Graph->SetpointList.Count(), 10);
        Click(Check(f, "OutputCheck"));  // still acts on the frozen picture
        displayUpdates(1);
        QCOMPARE(Hex(box->Buffer().pixel(740, 187)), Hex(kWhite));
        QCOMPARE(f->focusWidget(), Panel(f, "StartPanel"));
        Click(pause);
        displayUpdates(1);
        QCOMPARE(f->Graph->SetpointList.Count(), 11);

        TLabel* span = Label(f, "SpeedLabel");
        QTest::mouseClick(span, Qt::LeftButton);
        QCOMPARE(span->text(), QStringLiteral("30 segundos"));
        QCOMPARE(f->Graph->GraphSpeed, 1);
        QCOMPARE(Hex(box->Buffer().pixel(25, 10)), Hex(kGrid));  // bare 30 s background at once
        QCOMPARE(Hex(box->Buffer().pixel(740, 124)), Hex(kGrid));
        QTest::mouseClick(span, Qt::LeftButton);
        QCOMPARE(span->text(), QStringLiteral("15 segundos"));
        QCOMPARE(Hex(box->Buffer().pixel(25, 10)), Hex(kWhite));
        EndIdleRun(*f);

        // A real run and its stop: the history goes and the bare background shows.
        Click(Button(f, "StartBt"));
        QTRY_VERIFY_WITH_TIMEOUT(f->Graph->SetpointList.Count() > 15, 5000);
        Click(Button(f, "StartBt"));
        QVERIFY(f->Graph->SetpointList.Empty());
        QVERIFY(box->Buffer() == f->Graph->BackBmp());
    }
};

QTEST_MAIN(TrendGraphTest)
#include "trendgraph_test.moc"
