// The value cursor over a real paint box: the label for the sample under the
// mouse at both spans and both decimal separators, its line on the box, and
// its going when the mouse leaves; it follows a running graph and a paused one.
#include <QtTest>
#include <memory>

#include "formfixture.h"
#include "ui/graph/graphcursor.h"
#include "ui/graph/trendgraph.h"
#include "ui/platform/widgets.h"

using corvelan::ui::GraphCursor;
using corvelan::ui::TPaintBox32;
using corvelan::ui::TraceSwitches;
using corvelan::ui::TrendGraph;
using corvelan::ui::testing::DecimalSeparatorScope;

namespace {

constexpr TraceSwitches kTraces{true, true, true, false};
constexpr QPoint kBoxAt(10, 10);

// A window with the graph's paint box, as in the graph panel.
struct GraphWindow {
    QWidget window;
    TPaintBox32* box;
    std::unique_ptr<TrendGraph> graph;
    GraphCursor* cursor;

    GraphWindow() : box(new TPaintBox32(&window)) {
        window.resize(800, 300);
        box->setGeometry(QRect(kBoxAt, QSize(750, 250)));
        graph = std::make_unique<TrendGraph>(box);
        graph->DrawGraphBackground(15, true);
        cursor = corvelan::ui::AttachGraphCursor(*graph, 40.0);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) qFatal("window not exposed");
    }

    // 200 samples; history sample i holds Set Point 50 %, Entrada 40.7 + i / 10 %,
    // Salida 62.3 + (i - 80) / 2 %.
    void Fill() {
        for (int k = 0; k < 200; ++k) {
            const int i = 199 - k;
            graph->Step(50.0, 40.7 + i * 0.1, 62.3 + (i - 80) * 0.5, false, kTraces);
        }
    }

    void MoveTo(int boxX) { QTest::mouseMove(&window, kBoxAt + QPoint(boxX, 120)); }
};

}  // namespace

class GraphCursorTest : public QObject {
    Q_OBJECT

private slots:
    void labelForTheSampleUnderTheMouse_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        const QString at80 = QStringLiteral("\u22123.2 s \u00B7 Set Point 50.0 % \u00B7 Entrada 48.7 % \u00B7 Salida 62.3 %");
        for (const QString& sep : {QStringLiteral("."), QStringLiteral(",")}) {
            auto row = [&](const char* name, int speed, int column, const QString& text) {
                QTest::addRow("%s %s", name, qPrintable(sep))
                    << sep << speed << column << QString(text).replace(QLatin1Char('.'), sep);
            };
            row("15 s, on sample 80", 2, 590, at80);
            row("15 s, between 80 and 81: the newer", 2, 589, at80);
            row("30 s, on sample 80", 1, 670, at80);
            row("newest", 2, 749, QStringLiteral("0.0 s \u00B7 Set Point 50.0 % \u00B7 Entrada 40.7 % \u00B7 Salida 22.3 %"));
            row("sample 1: 40 ms", 2, 748,
                QStringLiteral("\u22120.04 s \u00B7 Set Point 50.0 % \u00B7 Entrada 40.8 % \u00B7 Salida 22.8 %"));
            row("left of the oldest sample", 2, 300, QString());
        }
    }
    void labelForTheSampleUnderTheMouse() {
        QFETCH(QString, separator);
        QFETCH(int, speed);
        QFETCH(int, column);
        QFETCH(QString, text);
        DecimalSeparatorScope scope(separator);
        GraphWindow w;
        w.graph->GraphSpeed = speed;
        w.Fill();
        QVERIFY(w.cursor->isHidden());
        w.MoveTo(column);
        QCOMPARE(w.cursor->Text(), text);
        QVERIFY(w.cursor->isVisible());
    }

    void lineDrawnAndGoneAfterLeave() {
        GraphWindow w;
        w.Fill();
        w.MoveTo(360);  // sample 195
        QVERIFY(!w.cursor->Text().isEmpty());
        const QImage with = w.box->grab().toImage();
        QCOMPARE(with.pixelColor(360, 240), QColor(64, 64, 64));  // the line, to the bottom
        QCOMPARE(with.pixelColor(380, 4), QColor(128, 128, 128));  // the label's border, right of it
        // Away from the box: the label goes and the box shows the graph alone.
        QTest::mouseMove(&w.window, QPoint(400, 290));
        QVERIFY(w.cursor->isHidden());
        QCOMPARE(w.cursor->Text(), QString());
        QCOMPARE(w.cursor->SampleIndex(), -1);
        const QImage without = w.box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(without == w.graph->RenderBmp());
    }

    // Near the right edge the label turns to the line's left.
    void labelStaysInsideTheBox() {
        GraphWindow w;
        w.Fill();
        w.MoveTo(745);
        const QImage img = w.box->grab().toImage();
        QCOMPARE(img.pixelColor(720, 4), QColor(128, 128, 128));
        QCOMPARE(img.pixelColor(746, 100), QColor(64, 64, 64));  // the line on sample 2
    }

    // The mouse stands still while the samples move under it; a pause
    // freezes the label with the picture.
    void followsTheRunningAndThePausedGraph() {
        DecimalSeparatorScope scope(QStringLiteral(","));
        GraphWindow w;
        w.Fill();
        w.MoveTo(590);
        const QString before = w.cursor->Text();
        QVERIFY(before.contains(QStringLiteral("Entrada 48,7 %")));
        w.graph->Step(50, 99, 0, false, kTraces);  // sample 79 moves to 80
        QVERIFY(w.cursor->Text().contains(QStringLiteral("Entrada 48,6 %")));
        QVERIFY(w.cursor->Text().startsWith(QStringLiteral("\u22123,2 s")));
        w.graph->Step(50, 11, 0, true, kTraces);
        QVERIFY(w.cursor->Text().contains(QStringLiteral("Entrada 48,6 %")));
        // The overlay goes with the graph.
        QPointer<GraphCursor> cursor = w.cursor;
        w.graph.reset();
        QVERIFY(cursor.isNull());
    }
};

QTEST_MAIN(GraphCursorTest)
#include "graphcursor_test.moc"
