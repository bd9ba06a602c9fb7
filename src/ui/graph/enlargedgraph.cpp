#include "enlargedgraph.h"

#include <QDockWidget>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/formats.h"
#include "ui/graph/graphcursor.h"
#include "ui/platform/widgets.h"

namespace corvelan::ui {

namespace {

const QColor kFrameColour(96, 96, 96);
constexpr int kStationWidth = 750;  // the station graph's columns

QString Number(double v) {
    QString s = QString::fromStdString(FormatFixed(v, 0, 1));
    if (s.startsWith(QLatin1Char('-'))) s.replace(0, 1, QChar(0x2212));
    return s;
}

}  // namespace

EnlargedGraphWindow::EnlargedGraphWindow(std::function<const TrendGraph*()> source, double sampleMs, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(std::move(source)), sampleMs_(sampleMs), plot_(new TPaintBox32(this)) {
    setObjectName(QStringLiteral("EnlargedGraphWindow"));
    plot_->setObjectName(QStringLiteral("EnlargedGraphPlot"));
    setWindowTitle(tr("Corvelan - RC: gráfico ampliado"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(400, 250);
    setFocusPolicy(Qt::StrongFocus);
    resize(1024, 600);
}

EnlargedGraphWindow::~EnlargedGraphWindow() = default;

double EnlargedGraphWindow::StrokeScaleFor(int plotHeight) {
    // The station's 1.5 px at its 250 rows and up to 400; from there the
    // strokes grow with the plot, so a projected trace stays visible from
    // the back of the room (about 3.6 px at full HD), to four times at most.
    return std::clamp(plotHeight / 400.0, 1.0, 4.0);
}

int EnlargedGraphWindow::SpeedFor(int plotWidth, int stationSpeed) {
    return std::max(1, plotWidth * std::max(stationSpeed, 1) / kStationWidth);
}

QRect EnlargedGraphWindow::plotArea() const {
    const QFontMetrics fm = fontMetrics();
    const int gap = fm.height() / 2;
    const int left = fm.horizontalAdvance(QStringLiteral("100 %")) + 2 * gap;
    const int top = fm.height() + 2 * gap;
    const int bottom = fm.height() + 2 * gap;
    return QRect(left, top, std::max(1, width() - left - 2 * gap), std::max(1, height() - top - bottom));
}

void EnlargedGraphWindow::rebuild() {
    const TrendGraph* src = source_();
    stationSpeed_ = src != nullptr ? src->GraphSpeed : 2;
    const QRect area = plotArea();
    const int speed = SpeedFor(area.width(), stationSpeed_);
    // A grid line a second, as on the station; the plot takes whole seconds
    // so that its right edge, 0 s, lies on one.
    secondsPx_ = speed * std::max(1, static_cast<int>(std::lround(1000.0 / sampleMs_)));
    const int seconds = std::max(1, area.width() / secondsPx_);
    const int w = std::min(area.width(), seconds * secondsPx_);
    graph_.reset();  // and with it the old cursor
    plot_->setGeometry(area.right() + 1 - w, area.top(), w, area.height());
    graph_ = std::make_unique<TrendGraph>(plot_);
    graph_->GraphSpeed = speed;
    graph_->SetStrokeScale(StrokeScaleFor(area.height()));
    graph_->DrawGraphBackground(w / secondsPx_, false);
    AttachGraphCursor(*graph_, sampleMs_);
    if (src != nullptr) graph_->Follow(*src);
    graph_->Redraw(show_);
    update();
}

void EnlargedGraphWindow::Follow(const TraceSwitches& show) {
    const bool switched = show.setPoint != show_.setPoint || show.input != show_.input ||
                          show.output != show_.output || show.error != show_.error;
    show_ = show;
    if (!isVisible() || graph_ == nullptr) return;
    const TrendGraph* src = source_();
    if (src == nullptr) return;
    if (src->GraphSpeed != stationSpeed_) {
        rebuild();
        return;
    }
    graph_->Follow(*src);
    graph_->Redraw(show_);
    if (switched) update();  // the legend
}

void EnlargedGraphWindow::ToggleFullScreen() {
    // Docked below the station, it floats first: the screen is its own.
    auto* dock = qobject_cast<QDockWidget*>(parentWidget());
    if (dock != nullptr && !dock->isFloating()) dock->setFloating(true);
    QWidget* top = window();
    const bool full = !top->isFullScreen();
    // Full screen is the graph alone: the dock's title bar goes with the frame.
    if (dock != nullptr && full) dock->setTitleBarWidget(new QWidget(dock));
    if (dock != nullptr && !full) {
        QWidget* gap = dock->titleBarWidget();
        dock->setTitleBarWidget(nullptr);
        delete gap;
    }
    if (full) {
        top->showFullScreen();
    } else {
        top->showNormal();
    }
}

void EnlargedGraphWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Text grows with the window, so that the room at the back can read it;
    // the cursor's label takes the same font.
    QFont f = font();
    f.setPixelSize(std::clamp(height() / 40, 12, 32));
    setFont(f);
    if (isVisible() || graph_ != nullptr) rebuild();
}

void EnlargedGraphWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuild();
}

bool EnlargedGraphWindow::event(QEvent* event) {
    // F11 and Esc are the graph's own here, before the program's shortcuts
    // (F11 there opens this graph).
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F11 || (key == Qt::Key_Escape && window()->isFullScreen())) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void EnlargedGraphWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F11) {
        ToggleFullScreen();
    } else if (event->key() == Qt::Key_Escape && window()->isFullScreen()) {
        ToggleFullScreen();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void EnlargedGraphWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (graph_ == nullptr) return;
    const QRect plot = plot_->geometry();
    const QFontMetrics fm = fontMetrics();
    const int gap = fm.height() / 2;
    const int w = plot.width(), h = plot.height();

    p.setPen(kFrameColour);
    p.drawRect(plot.adjusted(-1, -1, 0, 0));

    // Percent: the rows the graph draws its lines on.
    p.setPen(Qt::black);
    const struct {
        int percent, row;
    } rows[] = {{0, h - 1}, {25, 188 * h / 250}, {50, 124 * h / 250}, {75, 61 * h / 250}, {100, 0}};
    for (const auto& r : rows) {
        const QString text = QString::number(r.percent) + QStringLiteral(" %");
        const QRect box(0, plot.top() + r.row - fm.height() / 2, plot.left() - gap, fm.height());
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    }

    // Seconds before the newest sample, at the grid's lines, as many as fit.
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("\u2212000 s")) + 2 * gap;
    const int every = std::max(1, (labelWidth + secondsPx_ - 1) / secondsPx_);
    const int step = every * secondsPx_;
    for (int x = w; x >= 0; x -= step) {
        const double t = -(w - x) / static_cast<double>(graph_->GraphSpeed) * sampleMs_ / 1000.0;
        const QString text = Number(t) + QStringLiteral(" s");
        const int cx = plot.left() + x;
        p.setPen(kFrameColour);
        p.drawLine(cx, plot.bottom() + 1, cx, plot.bottom() + gap / 2);
        p.setPen(Qt::black);
        QRect box(cx - labelWidth / 2, plot.bottom() + gap, labelWidth, fm.height());
        if (box.right() > width() - 1) box.moveRight(width() - 1);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
    }

    // Legend above the plot: what is drawn, in the order drawn.
    const struct {
        bool on;
        QString name;
        QRgb colour;
        bool fill;
    } entries[] = {{show_.error, tr("Error"), TrendGraph::BandLineColor, true},
                   {show_.setPoint, tr("Set Point"), TrendGraph::SetPointColor, false},
                   {show_.input, tr("Entrada"), TrendGraph::InputColor, false},
                   {show_.output, tr("Salida"), TrendGraph::OutputColor, false}};
    int x = plot.left();
    const int y = plot.top() - gap - fm.height() / 2;
    const int swatch = 2 * fm.height();
    for (const auto& e : entries) {
        if (!e.on) continue;
        if (e.fill) {
            p.setPen(QColor::fromRgba(e.colour));
            p.setBrush(QColor::fromRgba(TrendGraph::BandFillColor));
            p.drawRect(QRect(x, y - fm.height() / 4, swatch, fm.height() / 2));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(QPen(QColor::fromRgba(e.colour), std::max(2, fm.height() / 6), Qt::SolidLine, Qt::FlatCap));
            p.drawLine(x, y, x + swatch, y);
        }
        p.setPen(Qt::black);
        p.drawText(QRect(x + swatch + gap, y - fm.height() / 2, 1000, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   e.name);
        x += swatch + 2 * gap + fm.horizontalAdvance(e.name) + 2 * gap;
    }
}

}  // namespace corvelan::ui
