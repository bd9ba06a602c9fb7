/*
 * Sizes and paints small controls by explicit pixel geometry, without layout managers. In the
 * label, the UTF-8 and keyed setters both go through setCaption; showCaption decides on the cut
 * and the hint, and fit sets the size last. The paint box copies from an image that is remade when
 * its size changes, and anchored children follow their parent through an event filter.
 */
#include "widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <qdrawutil.h>

namespace corvelan::ui {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_NoMousePropagation);
}

void TLabel::setAutoSize(bool on) {
    autoSize_ = on;
    if (on) fit();
}

void TLabel::setCaption(const QString& text) {
    // Both shortcuts are forgotten before any early return, since this caption may come from
    // elsewhere. The UTF-8 and keyed setters therefore record theirs after calling here.
    utf8_.clear();
    keyed_ = false;
    // Without a limit the text shown is the caption itself, so it is what gets compared. With a
    // limit it may be a cut version, and only caption_ tells whether anything changed.
    if (maxFitWidth_ <= 0) {
        if (text == this->text()) return;
        caption_ = text;
        setText(text);
        if (autoSize_) fit();
        return;
    }
    if (text == caption_) return;
    caption_ = text;
    showCaption();
}

void TLabel::setCaptionUtf8(const std::string& text) {
    if (!utf8_.empty() && text == utf8_) return;
    setCaption(QString::fromStdString(text));
    utf8_ = text;
}

void TLabel::setCaptionKeyed(const QString& text, std::uint64_t key) {
    setCaption(text);
    keyed_ = true;
    key_ = key;
}

void TLabel::setMaxFitWidth(int width) {
    maxFitWidth_ = width;
    caption_ = text();
    showCaption();
}

void TLabel::showCaption() {
    const QFontMetrics metrics(font());
    const bool fits = maxFitWidth_ <= 0 || metrics.horizontalAdvance(caption_) <= maxFitWidth_;
    setText(fits ? caption_ : metrics.elidedText(caption_, Qt::ElideRight, maxFitWidth_));
    if (!fits) {
        // The label's own hint is saved on the first cut only. At a second one toolTip() already
        // holds a whole caption, which would replace the hint to restore.
        if (!cut_) ownHint_ = toolTip();
        cut_ = true;
        setToolTip(caption_);
    } else if (cut_) {
        cut_ = false;
        setToolTip(ownHint_);
    }
    if (autoSize_) fit();
}

void TLabel::fit() {
    const QRect old = geometry();
    const QSize size = sizeHint();
    if (alignment() & Qt::AlignRight) {
        // QRect::right() is left + width - 1, hence the + 1. A label at 10 with width 50 has
        // right() 59; refitted to width 30 it starts at 60 - 30 = 30 and ends at 59 again.
        setGeometry(old.right() + 1 - size.width(), old.top(), size.width(), size.height());
    } else {
        setGeometry(old.left(), old.top(), size.width(), size.height());
    }
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    // The event lives only during this call, so a receiver must be connected directly, not queued.
    emit mousePressed(event);
    event->accept();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The release comes here even when the pointer has left the label, so letting go outside
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    // A new font changes the text's width, so under a limit the cut has to be chosen afresh before
    // the size.
    if (maxFitWidth_ > 0) {
        showCaption();
    } else if (autoSize_) {
        fit();
    }
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
}

void TSpeedButton::paintEvent(QPaintEvent* event) {
    if (!isChecked()) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button));
    // The dense pattern whitens about half of the pixels, which lightens the button face below it.
    // The 1-pixel margin is left for the sunken edge.
    p.fillRect(r.adjusted(1, 1, -1, -1), QBrush(Qt::white, Qt::Dense4Pattern));
    qDrawShadePanel(&p, r, palette(), true, 1);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // The icon and text move one pixel right and down with the pressed face. Only the label is
    // drawn by the style, as its own frame would cover the pattern.
    opt.rect = r.translated(1, 1);
    opt.state &= ~QStyle::State_MouseOver;
    p.drawControl(QStyle::CE_ToolButtonLabel, opt);
}

TBevel::TBevel(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_NoMousePropagation);
}

void TBevel::place(int x, int y, int w, int h) {
    // Height is tested first, so a 2 x 2 bevel becomes a horizontal line.
    if (h <= 2) {
        setFrameStyle(QFrame::HLine | QFrame::Sunken);
    } else if (w <= 2) {
        setFrameStyle(QFrame::VLine | QFrame::Sunken);
    } else {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    setLineWidth(1);
    setGeometry(x, y, w, h);
}

namespace {

// Follows the parent's resizes for one child. It is owned by that child and dies with it, which
// also removes the filter. The filter sits on the parent of the moment of creation, so the child
// must already have its final parent.
class Anchor : public QObject {
public:
    Anchor(QWidget* child, Qt::Edges edges)
        : QObject(child), child_(child), edges_(edges), parentSize_(child->parentWidget()->size()) {
        child->parentWidget()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == child_->parentWidget()) follow();
        return false;
    }

private:
    // Applies only the change since the last resize and then moves the baseline. When the parent
    // grows from 200 to 230, a child of width 50 held left and right becomes 80 wide; one held
    // right alone moves by 30; one without the right edge stays.
    void follow() {
        const QSize now = child_->parentWidget()->size();
        const int dx = now.width() - parentSize_.width();
        const int dy = now.height() - parentSize_.height();
        parentSize_ = now;
        QRect g = child_->geometry();
        if (edges_ & Qt::RightEdge) {
            if (edges_ & Qt::LeftEdge) g.setWidth(g.width() + dx); else g.translate(dx, 0);
        }
        if (edges_ & Qt::BottomEdge) {
            if (edges_ & Qt::TopEdge) g.setHeight(g.height() + dy); else g.translate(0, dy);
        }
        child_->setGeometry(g);
    }

    QWidget* child_;
    Qt::Edges edges_;
    QSize parentSize_;
};

}  // namespace

void AnchorTo(QWidget* child, Qt::Edges edges) {
    if (child && child->parentWidget()) new Anchor(child, edges);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
    setBevel(Bevel::Raised);
}

void TPanel::setColor(const QColor& colour) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void TPanel::setBevel(Bevel bevel) {
    setFrameStyle(QFrame::Panel | (bevel == Bevel::Raised ? QFrame::Raised : QFrame::Sunken));
    setLineWidth(1);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(event);
    QFrame::mousePressEvent(event);
}

TPaintBox32::TPaintBox32(QWidget* parent) : QWidget(parent) {
    // Tells Qt not to erase the background first. This holds because the buffer has the size of
    // the box, so paintEvent covers every exposed pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
}

void TPaintBox32::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.drawImage(event->rect(), buffer_, event->rect());
}

void TPaintBox32::resizeEvent(QResizeEvent*) {
    if (buffer_.size() != size()) {
        buffer_ = QImage(size(), QImage::Format_RGB32);
        // A new QImage has undefined contents. The old picture is not carried over, so whoever
        // draws into Buffer() must draw again after a resize.
        buffer_.fill(Qt::white);
    }
}

// A red-orange cross with a white outline.
QPixmap CloseGlyph() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cross;
    cross.moveTo(4, 4);
    cross.lineTo(12, 12);
    cross.moveTo(12, 4);
    cross.lineTo(4, 12);
    // The wide white stroke goes first; the 3-pixel one over it leaves (5.5 - 3) / 2 = 1.25 pixels
    // of white on either side.
    p.strokePath(cross, QPen(Qt::white, 5.5, Qt::SolidLine, Qt::RoundCap));
    p.strokePath(cross, QPen(QColor(240, 70, 20), 3, Qt::SolidLine, Qt::RoundCap));
    return pm;
}

}  // namespace corvelan::ui
