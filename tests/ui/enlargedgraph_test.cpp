// The trend graph in a window of its own: F11 opens it, it follows the
// station's graph at each display update, draws again at a new size, has its
// value cursor and goes full screen on F11.
#include <QMenuBar>

#include "windowfixture.h"
#include "ui/graph/enlargedgraph.h"
#include "ui/graph/graphcursor.h"
#include "ui/graph/trendgraph.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

namespace {

constexpr QRgb kGreen = 0xFF007F00;  // the process trace
constexpr QRgb kBlue = 0xFF0000FF;   // the set point
constexpr QRgb kRed = 0xFFFF0000;    // the output

// The row of a constant trace's full-coverage line on a plot h rows high:
// 0 % on the bottom row, 100 % one row above the top.
int Row(int h, int tenths) { return h - tenths * h / 1000 - 1; }

}  // namespace

class EnlargedGraphTest : public WindowTest {
    Q_OBJECT

private:

    EnlargedGraphWindow* Enlarged() { return Find<EnlargedGraphWindow>(w_.get(), "EnlargedGraphWindow"); }
    QImage Picture() { return Find<TPaintBox32>(Enlarged(), "EnlargedGraphPlot")->Buffer(); }

    // n display updates of the station with the loop at these values.
    void Display(double sp, double in, double ou, int n) {
        WithLoopLocked(*w_->Form, [=](ControlLoop& l) {
            l.SpVal = sp;
            l.InVal = in;
            l.OuVal = ou;
        });
        for (int i = 0; i < n; ++i) {
            w_->Form->DisplayPhase = 3;
            w_->Form->WMLoopTick(0);
        }
    }

    void Open() {
        QTest::keyClick(w_.get(), Qt::Key_F11);
        QVERIFY(Enlarged()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(Enlarged()->window()));
    }

private slots:
    void init() {
        QVERIFY(OpenWindow());
        BeginIdleRun(*w_->Form);
    }
    void cleanup() {
        EndIdleRun(*w_->Form);
        w_.reset();
    }

    // Hidden until F11; the station keeps its size, and the newest samples
    // come in at the enlarged plot's right edge, at their rows for its height.
    void f11OpensItAndItFollowsTheStationLive() {
        const QSize station = w_->size();
        QVERIFY(!Enlarged()->isVisible());
        QCOMPARE(w_->EnlargedGraphAction->shortcut(), QKeySequence(Qt::Key_F11));
        Display(50, 20, 80, 40);
        Open();
        QCOMPARE(w_->size(), station);
        QCOMPARE(w_->Form->geometry().size(), QSize(775, 655));
        // Larger than the station's 750 x 250 in both directions.
        const QImage before = Picture();
        QVERIFY(before.width() > 750 && before.height() > 250);
        const int w = before.width(), h = before.height();
        // What the station held before the window opened is there at once.
        QCOMPARE(before.pixel(w - 1, Row(h, 200)), kGreen);
        QCOMPARE(before.pixel(w - 1, Row(h, 500)), kBlue);
        QCOMPARE(before.pixel(w - 1, Row(h, 800)), kRed);

        Display(50, 70, 30, 3);
        const QImage after = Picture();
        QCOMPARE(after.pixel(w - 1, Row(h, 700)), kGreen);
        QCOMPARE(after.pixel(w - 1, Row(h, 300)), kRed);
        QCOMPARE(after.pixel(w - 1, Row(h, 200)), 0xFFFFFFFFu);
        // Older samples have moved left, not gone.
        QCOMPARE(after.pixel(w - 10 * Enlarged()->Graph()->GraphSpeed, Row(h, 200)), kGreen);
        QCOMPARE(Enlarged()->Graph()->InputList[0], 700);
        QCOMPARE(Enlarged()->Graph()->InputList[3], 200);
    }

    // The trace switches and "Pausa" act on it as on the station.
    void switchesAndPauseFollowTheStation() {
        Display(50, 20, 80, 10);
        Open();
        const int w = Picture().width(), h = Picture().height();
        Click(Check(w_->Form, "OutputCheck"));
        Display(50, 20, 80, 1);
        QCOMPARE(Picture().pixel(w - 1, Row(h, 800)), 0xFFFFFFFFu);
        QCOMPARE(Picture().pixel(w - 1, Row(h, 200)), kGreen);

        const int count = Enlarged()->Graph()->InputList.Count();
        Click(Button(w_->Form, "PauseBt"));
        Display(50, 90, 80, 5);
        QCOMPARE(Enlarged()->Graph()->InputList.Count(), count);
        QCOMPARE(Picture().pixel(w - 1, Row(h, 200)), kGreen);
        Click(Button(w_->Form, "PauseBt"));
        Display(50, 90, 80, 3);
        QCOMPARE(Picture().pixel(w - 1, Row(h, 900)), kGreen);
    }

    // A new size draws the graph again at that size, history and all.
    void resizeDrawsAtTheNewSize() {
        Display(50, 20, 80, 30);
        Open();
        const QSize first = Picture().size();
        Enlarged()->window()->resize(1400, 900);
        QTRY_VERIFY(Enlarged()->Graph()->Height() != first.height());
        const QImage picture = Picture();
        QCOMPARE(picture.size(), QSize(Enlarged()->Graph()->Width(), Enlarged()->Graph()->Height()));
        QVERIFY(picture.width() > first.width() && picture.height() > first.height());
        QVERIFY(Enlarged()->Plot()->geometry().right() < 1400);
        QVERIFY(Enlarged()->Plot()->geometry().bottom() < 900);
        const int w = picture.width(), h = picture.height();
        QCOMPARE(picture.pixel(w - 1, Row(h, 200)), kGreen);
        QCOMPARE(picture.pixel(w - 1, Row(h, 800)), kRed);
        QCOMPARE(Enlarged()->Graph()->InputList.Count(), 30);
    }

    // On a projector's full HD the traces are drawn at least 3 px wide (a
    // 1.5 px line there is lost at the back of the room); the station's stay.
    void tracesThickenOnABigPlot() {
        Display(50, 20, 80, 30);
        Open();
        Enlarged()->window()->resize(1920, 1080);
        QTRY_VERIFY(Enlarged()->Graph()->Height() > 900);
        const QImage picture = Picture();
        const int w = picture.width(), h = picture.height();
        int solid = 0;
        for (int y = 0; y < h; ++y) solid += picture.pixel(w - 20, y) == kGreen ? 1 : 0;
        QVERIFY2(solid >= 3, qPrintable(QString::number(solid)));
        QCOMPARE(w_->Form->Graph->StrokeScale(), 1.0);
        // Back to a small plot: back to the station's width.
        Enlarged()->window()->resize(700, 400);
        QTRY_COMPARE(Enlarged()->Graph()->StrokeScale(), 1.0);
    }

    // The cursor reads the sample under the mouse, in the operator's format.
    void cursorShowsTheValuesUnderTheMouse_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        QTest::newRow("comma") << "," << QStringLiteral("0,0 s · Set Point 50,0 % · Entrada 47,3 % · Salida 62,5 %");
        QTest::newRow("point") << "." << QStringLiteral("0.0 s · Set Point 50.0 % · Entrada 47.3 % · Salida 62.5 %");
    }
    void cursorShowsTheValuesUnderTheMouse() {
        QFETCH(QString, separator);
        QFETCH(QString, text);
        DecimalSeparatorScope scope(separator);
        Display(50, 20, 80, 10);
        Display(50, 47.3, 62.5, 1);
        Open();
        auto* plot = Enlarged()->Plot();
        auto* cursor = Find<GraphCursor>(plot, "GraphCursor");
        QTest::mouseMove(plot, QPoint(plot->width() - 1, plot->height() / 2));
        QTRY_VERIFY(cursor->isVisible());
        QCOMPARE(cursor->Text(), text);
        // Far left of the newest sample, an older one at 20 %.
        QTest::mouseMove(plot, QPoint(plot->width() - 3 * Enlarged()->Graph()->GraphSpeed, plot->height() / 2));
        QTRY_VERIFY(cursor->Text().contains(QStringLiteral("Entrada 20") + separator + QStringLiteral("0 %")));
        QVERIFY(cursor->Text().startsWith(QChar(0x2212) + QStringLiteral("0") + separator + QStringLiteral("12 s")));
    }

    // F11 in the window: full screen and back; Esc leaves full screen.
    void f11TogglesFullScreen() {
        Open();
        EnlargedGraphWindow* e = Enlarged();
        QWidget* top = e->window();
        QVERIFY(top != w_.get());
        QTest::keyClick(e, Qt::Key_F11);
        QTRY_VERIFY(top->windowState() & Qt::WindowFullScreen);
        QTest::keyClick(e, Qt::Key_F11);
        QTRY_VERIFY(!(top->windowState() & Qt::WindowFullScreen));
        QTest::keyClick(e, Qt::Key_F11);
        QTRY_VERIFY(top->windowState() & Qt::WindowFullScreen);
        QTest::keyClick(e, Qt::Key_Escape);
        QTRY_VERIFY(!(top->windowState() & Qt::WindowFullScreen));
        QVERIFY(e->isVisible());
    }
};

QTEST_MAIN(EnlargedGraphTest)
#include "enlargedgraph_test.moc"
