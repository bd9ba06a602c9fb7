/*
 * Shows the values under the mouse on an overlay laid over the graph's paint box. An event filter
 * on the box records the mouse column, and SampleIndex turns that column into a history index with
 * the graph's speed and history of that moment. paintEvent and Text both start from SampleIndex
 * and read the sample lists afresh, so the column is all that is remembered between events. New
 * samples therefore change the label while the mouse rests.
 */
#include "graphcursor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/formats.h"
#include "ui/graph/trendgraph.h"
#include "ui/platform/widgets.h"

namespace corvelan::ui {

namespace {
// This file's words, translated in i18n/corvelan_en.ts.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(GraphCursor)
};
}  // namespace

namespace {

const QColor kLineColour(64, 64, 64);
const QColor kLabelBack(255, 255, 255, 235);
const QColor kLabelBorder(128, 128, 128);
constexpr int kPad = 3;   // px around the label's text
constexpr int kGap = 6;   // px between the line and the label
constexpr int kTop = 4;   // px from the top edge

// The locale's number with a true minus sign.
QString Signed(const std::string& text) {
    QString s = QString::fromStdString(text);
    if (s.startsWith(QLatin1Char('-'))) s.replace(0, 1, QChar(0x2212));
    return s;
}

QString Percent(std::int32_t tenths) { return Signed(FormatF1(tenths / 10.0)) + QStringLiteral(" %"); }

}  // namespace

QString GraphCursorText(int sampleIndex, double sampleMs, std::int32_t sp, std::int32_t in, std::int32_t ou) {
    // "0.0#": samples 40 ms apart need the second decimal.
    const QString ago = QString::fromStdString(FormatF2(sampleIndex * sampleMs / 1000.0));
    // The newest sample, index 0, gets no minus; sample 80 at 40 ms is 80 * 40 / 1000 = 3.2 s back
    // and gets one.
    const QString time = sampleIndex > 0 ? QChar(0x2212) + ago : ago;
    // The graph panel's own names for the traces.
    return Words::tr("%1 s · Set Point %2 · Entrada %3 · Salida %4")
        .arg(time, Percent(sp), Percent(in), Percent(ou));
}

GraphCursor::GraphCursor(TrendGraph& graph, double sampleMs)
    : QWidget(graph.Box()), graph_(graph), sampleMs_(sampleMs) {
    setObjectName(QStringLiteral("GraphCursor"));
    // The overlay covers the whole box, so without this it would take the mouse events the filter
    // waits for on the box.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QWidget* box = parentWidget();
    setGeometry(box->rect());
    // Without tracking, Qt reports moves only while a button is held down.
    box->setMouseTracking(true);
    box->installEventFilter(this);
    hide();
    graph.AdoptOverlay(this);
}

int GraphCursor::SampleIndex() const {
    if (mouseX_ < 0 || mouseX_ >= graph_.Width()) return -1;
    const int speed = graph_.GraphSpeed;
    if (speed <= 0) return -1;
    // Sample i lies on column W - i x speed; between two, the newer one.
    const int d = graph_.Width() - mouseX_;
    // Rounds d / speed to the nearest integer with halves going down, in integers. At speed 4, d =
    // 6 lies midway between samples 1 and 2 and gives 15 / 8 = 1; d = 7 gives 17 / 8 = 2.
    const int i = (2 * d + speed - 1) / (2 * speed);
    return i < graph_.SetpointList.Count() ? i : -1;
}

QString GraphCursor::Text() const {
    const int i = SampleIndex();
    if (i < 0) return {};
    return GraphCursorText(i, sampleMs_, graph_.SetpointList[i], graph_.InputList[i], graph_.OutputList[i]);
}

bool GraphCursor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parentWidget()) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
        // A purely vertical move changes nothing on the overlay, so it causes no repaint.
        if (x != mouseX_ || isHidden()) {
            mouseX_ = x;
            show();
            update();
        }
        break;
    }
    case QEvent::Leave:
        mouseX_ = -1;
        hide();
        break;
    case QEvent::Resize:
        setGeometry(parentWidget()->rect());
        break;
    default:
        break;
    }
    // False leaves the event to the box, which handles it as if no filter were there.
    return false;
}

void GraphCursor::paintEvent(QPaintEvent*) {
    const int i = SampleIndex();
    if (i < 0) return;
    const QString text = GraphCursorText(i, sampleMs_, graph_.SetpointList[i], graph_.InputList[i],
                                         graph_.OutputList[i]);
    // Sample 0 lies at x = Width, one column past the last, so it is pulled back to stay visible.
    const int x = std::clamp(graph_.Width() - i * graph_.GraphSpeed, 0, width() - 1);
    QPainter p(this);
    p.setPen(kLineColour);
    p.drawLine(x, 0, x, height() - 1);

    const QFontMetrics fm = fontMetrics();
    const QSize textSize(fm.horizontalAdvance(text), fm.height());
    QRect box(0, kTop, textSize.width() + 2 * kPad, textSize.height() + 2 * kPad);
    // Right of the line where it fits, else left of it.
    if (x + kGap + box.width() <= width()) {
        box.moveLeft(x + kGap);
    } else {
        // The lower bound keeps the label's left edge at 0 or more when the left side is too
        // narrow as well.
        box.moveRight(std::max(x - kGap, box.width() - 1));
    }
    p.setPen(kLabelBorder);
    p.setBrush(kLabelBack);
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, hence the
    // reduced size.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.drawText(box.adjusted(kPad, kPad, -kPad, -kPad), Qt::AlignLeft | Qt::AlignVCenter, text);
}

GraphCursor* AttachGraphCursor(TrendGraph& graph, double sampleMs) {
    if (graph.Box() == nullptr) return nullptr;
    return new GraphCursor(graph, sampleMs);
}

}  // namespace corvelan::ui
