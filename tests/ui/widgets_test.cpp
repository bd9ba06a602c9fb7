// The cylinder gauge, the LED lamp and the classic-control stand-ins: their
// ranges and states, what they paint, and that they repaint only on change.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "ui/platform/led.h"
#include "ui/platform/progresscyl.h"
#include "ui/platform/style.h"
#include "ui/platform/widgets.h"

using namespace corvelan::ui;

namespace {

// Counts the paint events that reach one widget and lets them through. The count is public so that
// a test can zero it once the widget is quiet and then measure a single step.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // False passes the event on; true would swallow the paint, and the widget would never draw
        // itself.
        return false;
    }
};

// Lets queued repaints run; long enough for the backing store to flush.
void Settle() {
    // Handling one event may post another, so a single pass is not enough. The three rounds take
    // at least 60 ms together.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

// The sum runs from 0 to 765, so a margin of 60 in the tests means about 20 per channel.
int Brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

// Only neighbouring channels are compared, so red and blue may differ by up to 12: (100, 106, 112)
// still passes.
bool IsGrey(QRgb c) {
    return std::abs(qRed(c) - qGreen(c)) <= 6 && std::abs(qGreen(c) - qBlue(c)) <= 6;
}

}  // namespace

// Qt Test runs each private slot as a test and pairs a slot ending in _data with its namesake.
// Every test builds its own widgets, so none depends on what another left behind.
class WidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // QSignalSpy stores signal arguments as variants, which needs their types registered. A
        // recorded event pointer is dead once the event is over, so the tests read only the
        // counts.
        qRegisterMetaType<QMouseEvent*>();
        // The look is applied before any widget exists, since the pixel checks below are made
        // against it.
        ApplyClassicLook(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }

    // ---- Cylinder gauge ----

    void gaugeClamps_data() {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("held");
        QTest::newRow("below") << -5 << 0;
        QTest::newRow("bottom") << 0 << 0;
        QTest::newRow("half") << 100 << 100;
        QTest::newRow("one step") << 1 << 1;
        QTest::newRow("top") << 200 << 200;
        QTest::newRow("above") << 250 << 200;
        // The largest int catches a clamp that does arithmetic on the request before limiting it,
        // as that would overflow.
        QTest::newRow("far above") << std::numeric_limits<int>::max() << 200;
    }
    void gaugeClamps() {
        QFETCH(int, requested);
        QFETCH(int, held);
        TProgressCyl g;
        // The range goes first because the position is clamped against the maximum in force when
        // it is set.
        g.setMax(200);
        g.setPosition(requested);
        QCOMPARE(g.position(), held);
    }

    void gaugeRangeChangeReclamps() {
        TProgressCyl g;
        g.setMax(200);
        g.setPosition(150);
        g.setMax(100);
        QCOMPARE(g.position(), 100);
        // A minimum above the maximum pushes the maximum up with it: 120 over a range ending at
        // 100 leaves 120 to 120, and the position rises from 100 to the only value left.
        g.setMin(120);
        QCOMPARE(g.min(), 120);
        QCOMPARE(g.max(), 120);
        QCOMPARE(g.position(), 120);
    }

    void gaugeRepaintsOnlyOnChange() {
        TProgressCyl g;
        g.setMax(200);
        g.resize(40, 200);
        g.show();
        // A hidden widget gets no paint events, so the zero counts below would prove nothing
        // without an exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        Settle();
        PaintCounter paints(&g);

        g.setPosition(120);
        // Repaints are queued and may be merged, so the test waits for at least one instead of an
        // exact number.
        QTRY_VERIFY(paints.count >= 1);
        Settle();
        // Zeroed only after settling; otherwise a late paint from the real change would count
        // against the calls that change nothing.
        paints.count = 0;
        g.setPosition(120);
        g.setForeColor(g.foreColor());
        g.setForeLineColor(g.foreLineColor());
        Settle();
        QCOMPARE(paints.count, 0);

        g.setPosition(200);
        QTRY_VERIFY(paints.count >= 1);
        Settle();
        paints.count = 0;
        g.setPosition(500);  // held at 200: no change
        Settle();
        QCOMPARE(paints.count, 0);
    }

    // Fills from the bottom in the fore colour, shaded light to dark across,
    // with the line colour on the top row of the fill, grey above it, black
    // border, no text.
    void gaugePaintsFill() {
        TProgressCyl g;
        g.setMax(200);
        g.resize(40, 200);
        g.setForeColor(QColor(0, 0, 255));
        g.setForeLineColor(QColor(255, 0, 0));

        // The one-pixel border leaves 198 of the 200 rows, and position 100 of 200 fills 198 * 100
        // / 200 = 99 of them.
        g.setPosition(100);  // half of the 198 inner rows: 99
        QCOMPARE(g.filledHeight(), 99);
        // grab() draws at once, even for a widget that was never shown, so no waiting is needed.
        // The pixel coordinates match the widget's only at a device pixel ratio of 1.
        QImage img = g.grab().toImage();
        for (QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 199), QPoint(39, 199), QPoint(20, 0)}) {
            QCOMPARE(QColor(img.pixel(corner)), QColor(Qt::black));
        }
        // The inner rows are 1 to 198 and the fill takes the last 99, rows 100 to 198, so the line
        // lies on row 100.
        const int lineRow = 1 + 198 - 99;
        QCOMPARE(QColor(img.pixel(20, lineRow)), QColor(255, 0, 0));
        QVERIFY(IsGrey(img.pixel(20, lineRow - 1)));
        QVERIFY(IsGrey(img.pixel(20, 10)));
        // Just under the line, well inside the fill, and the last row before the bottom border.
        for (int y : {lineRow + 1, 150, 198}) {
            const QRgb c = img.pixel(20, y);
            QVERIFY2(qBlue(c) > qRed(c) + 60 && qBlue(c) > qGreen(c) + 60, qPrintable(QString::number(y)));
        }
        // Cylinder: lit a third of the way across, darker at the far edge.
        QVERIFY(Brightness(img.pixel(13, 150)) > Brightness(img.pixel(37, 150)) + 60);
        // Row 10 lies above the fill: the grey part is shaded across as well, with a smaller
        // margin.
        QVERIFY(Brightness(img.pixel(13, 10)) > Brightness(img.pixel(37, 10)) + 30);

        // An empty gauge has neither fill nor line, so even the lowest inner row is grey.
        g.setPosition(0);
        img = g.grab().toImage();
        QVERIFY(IsGrey(img.pixel(20, 198)));
        g.setPosition(200);
        img = g.grab().toImage();
        // When full, the line sits on row 1, right under the border, and the fill starts on row 2.
        QCOMPARE(QColor(img.pixel(20, 1)), QColor(255, 0, 0));
        QVERIFY(qBlue(img.pixel(20, 2)) > qRed(img.pixel(20, 2)) + 60);
    }

    // The shades are kept between repaints: after each change of colour, size
    // or palette the gauge must look like one made with the new settings.
    void gaugeShadeFollowsColourAndSize() {
        struct Look {
            QColor fore;
            QSize size;
            QColor button;
        };
        auto setUp = [](TProgressCyl& g, const Look& look) {
            QPalette pal = g.palette();
            pal.setColor(QPalette::Button, look.button);
            g.setPalette(pal);
            g.setMax(200);
            g.setPosition(100);
            g.setForeColor(look.fore);
            g.resize(look.size);
        };
        const QColor grey(192, 192, 192);
        // This gauge lives through all rounds, and each grab draws it with the settings of that
        // round, so shades left from the round before would show up against the fresh one.
        TProgressCyl kept;
        // Each entry changes one thing from the last: the colour, then the size, then the
        // palette's button colour. A failing round therefore names the change that was missed.
        for (const Look& look : {Look{QColor(0, 0, 255), QSize(40, 200), grey},
                                 Look{QColor(0, 160, 0), QSize(40, 200), grey},
                                 Look{QColor(0, 160, 0), QSize(30, 150), grey},
                                 Look{QColor(0, 160, 0), QSize(30, 150), QColor(200, 180, 120)}}) {
            setUp(kept, look);
            TProgressCyl fresh;
            setUp(fresh, look);
            QCOMPARE(kept.grab().toImage(), fresh.grab().toImage());
        }
    }

    // ---- LED lamp ----

    void lampSizesAndState() {
        TLed led;
        QVERIFY(!led.ledOn());
        QCOMPARE(led.Tag, 0);
        led.setLampSize(QSize(22, 38));
        QCOMPARE(led.lampSize(), QSize(22, 38));
        // The lamp size leaves out the border, one pixel on each side: 22 x 38 makes a widget of
        // 24 x 40.
        QCOMPARE(led.size(), QSize(24, 40));
        led.setLedOn(true);
        QVERIFY(led.ledOn());
        led.setLedOn(false);
        QVERIFY(!led.ledOn());
    }

    // Lit: bright in its plastic colour; off: a dark version of the same
    // colour; a raised border lit top-left and shaded bottom-right.
    void lampPaints() {
        TLed led;
        led.setPlasticColor(QColor(255, 51, 40));
        led.setLampSize(QSize(30, 15));
        // The widget is 32 x 17 with its border, so this is the middle of the lamp.
        const QPoint centre(16, 8);
        const QImage off = led.grab().toImage();
        led.setLedOn(true);
        const QImage on = led.grab().toImage();

        const QRgb lit = on.pixel(centre), dark = off.pixel(centre);
        QVERIFY(Brightness(lit) > Brightness(dark) + 150);
        QVERIFY(qRed(lit) > 240);
        QVERIFY(qRed(dark) > qGreen(dark) + 20);  // still red, only dark
        QVERIFY(qRed(dark) < 140);
        // The first column inside the border. Low green tells the plastic colour from a near-white
        // glow, whose red would also be above 240.
        const QRgb rim = on.pixel(1, 8);
        QVERIFY(qRed(rim) > 240 && qGreen(rim) < 120);  // plastic colour at the rim

        for (const QImage& img : {off, on}) {
            QVERIFY(Brightness(img.pixel(0, 0)) > Brightness(img.pixel(31, 16)) + 100);
            QCOMPARE(img.pixel(0, 5), img.pixel(0, 0));
        }
    }

    void lampRepaintsOnlyOnChange() {
        TLed led;
        led.setLampSize(QSize(30, 15));
        led.show();
        QVERIFY(QTest::qWaitForWindowExposed(&led));
        Settle();
        PaintCounter paints(&led);

        // A new lamp is already off, so this asks for the state it has.
        led.setLedOn(false);
        led.setPlasticColor(led.plasticColor());
        Settle();
        QCOMPARE(paints.count, 0);

        led.setLedOn(true);
        QTRY_VERIFY(paints.count >= 1);
        Settle();
        paints.count = 0;
        led.setLedOn(true);
        Settle();
        QCOMPARE(paints.count, 0);

        led.Tag = 12;  // the blink counter alone never repaints
        led.setLedOn(false);
        QTRY_VERIFY(paints.count >= 1);
    }

    // ---- Labels ----

    void labelFitsAndKeepsItsEdge() {
        QWidget parent;
        // Declared after the parent, so destroyed before it. In the reverse order the parent would
        // delete objects that live on the stack.
        TLabel left(&parent), right(&parent), fixed(&parent);
        left.setGeometry(10, 5, 40, 13);
        right.setAlignment(Qt::AlignRight | Qt::AlignTop);
        right.setGeometry(10, 25, 40, 13);
        fixed.setGeometry(10, 45, 40, 13);
        left.setAutoSize(true);
        right.setAutoSize(true);
        // The right edge to keep is 10 + 40 - 1 = 49, as QRect counts the last pixel inside.
        QCOMPARE(right.geometry().right(), 49);

        // Two growing captions and then a short one, so the labels must shrink as well as grow.
        for (const QString& text : {QStringLiteral("1000ms"), QStringLiteral("10010ms"), QStringLiteral("5")}) {
            left.setCaption(text);
            right.setCaption(text);
            fixed.setCaption(text);
            QCOMPARE(left.size(), left.sizeHint());
            QCOMPARE(left.pos(), QPoint(10, 5));
            QCOMPARE(right.size(), right.sizeHint());
            QCOMPARE(right.geometry().right(), 49);
            QCOMPARE(right.y(), 25);
            QCOMPARE(fixed.geometry(), QRect(10, 45, 40, 13));
        }
        const int narrow = left.width();
        QFont big = left.font();
        big.setPixelSize(30);
        // The caption stays "5": a new font alone must refit the label.
        left.setFont(big);
        QVERIFY(left.width() > narrow);
    }

    void labelTextIsPlain() {
        TLabel l;
        l.setCaption(QStringLiteral("<b>1</b>"));
        QCOMPARE(l.textFormat(), Qt::PlainText);
    }

    // A press on a label is the label's; a left click emits clicked().
    void labelPressesAndClicks() {
        TPanel panel;
        panel.resize(200, 100);
        TLabel label(&panel);
        label.setText(QStringLiteral("15 segundos"));
        label.setGeometry(10, 10, 80, 13);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy panelPress(&panel, &TPanel::mousePressed);
        QSignalSpy labelPress(&label, &TLabel::mousePressed);
        QSignalSpy clicked(&label, &TLabel::clicked);

        // A press the label ignored would travel up to its parent, so the panel's zero count shows
        // that the label accepted it.
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(labelPress.count(), 1);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(panelPress.count(), 0);

        QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(4, 4));
        QCOMPARE(labelPress.count(), 2);
        QCOMPARE(clicked.count(), 1);

        // The release still goes to the label, but at a point outside its 80 x 13 area, so it is
        // no click.
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(150, 60));  // let go elsewhere
        QCOMPARE(clicked.count(), 1);

        // This point is clear of the label and shows that the panel's spy does record presses,
        // which gives the earlier zero its meaning.
        QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(150, 60));
        QCOMPARE(panelPress.count(), 1);
    }

    // ---- Speed buttons, bevels, anchors ----

    void speedButtonNeverTakesFocus() {
        QWidget w;
        TSpeedButton b(&w);
        QCOMPARE(b.focusPolicy(), Qt::NoFocus);
        // setChecked() has no effect on a button that is not checkable.
        b.setCheckable(true);
        b.setText(QStringLiteral("Pausa"));
        b.resize(100, 22);
        const QImage up = b.grab().toImage();
        b.setChecked(true);
        const QImage down = b.grab().toImage();
        QVERIFY(up != down);  // a sticky button shows that it is down
    }

    void bevelPicksLineOrFrame() {
        TBevel h, v, frame;
        // The shape follows from the size: wide and 2 high gives a horizontal line, 2 wide and
        // tall a vertical one, and anything large both ways a frame.
        h.place(1, 27, 298, 2);
        v.place(101, 31, 2, 245);
        frame.place(5, 72, 752, 252);
        QCOMPARE(h.frameShape(), QFrame::HLine);
        QCOMPARE(v.frameShape(), QFrame::VLine);
        QCOMPARE(frame.frameShape(), QFrame::Panel);
        for (TBevel* b : {&h, &v, &frame}) QCOMPARE(b->frameShadow(), QFrame::Sunken);
        QCOMPARE(frame.geometry(), QRect(5, 72, 752, 252));
    }

    void anchorsFollowTheParent() {
        QWidget parent;
        parent.resize(763, 346);
        QWidget corner(&parent), header(&parent);
        corner.setGeometry(683, 326, 71, 13);
        header.setGeometry(3, 3, 757, 24);
        // In the 763 x 346 parent the corner label lies 763 - 683 - 71 = 9 from the right and 346
        // - 326 - 13 = 7 from the bottom.
        AnchorTo(&corner, Qt::RightEdge | Qt::BottomEdge);
        AnchorTo(&header, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // The parent is resized only once shown, because Qt holds back the resize event of a
        // hidden widget.
        parent.resize(800, 400);
        // The margins of 9 and 7 are kept: 800 - 9 - 71 = 720 and 400 - 7 - 13 = 380.
        QCOMPARE(corner.geometry(), QRect(720, 380, 71, 13));
        // Held at both sides, the header stretches instead of moving: 800 - 3 - 3 = 794 wide.
        QCOMPARE(header.geometry(), QRect(3, 3, 794, 24));
    }
};

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
