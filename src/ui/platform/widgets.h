#pragma once
// Small stand-ins for the classic toolkit's controls: a label that can fit its
// text and keep its right edge, a focus-less tool button with an integer Tag,
// a panel with its own background colour and bevel, a bevel frame or line,
// and the paint box that shows the trend graph's buffer.
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <string>

namespace corvelan::ui {

// Label: a fixed one keeps its size; an auto-sized one fits its text and keeps
// its left edge, or its right edge when right-aligned. Plain text only, so an
// operator's number can never be read as markup. A press on a label is the
// label's own: it does not fall through to the panel below (a floating panel
// would start a move).
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    void setAutoSize(bool on);
    bool autoSize() const { return autoSize_; }
    // Sets the caption and refits an auto-sized label. Use this rather than
    // setText, which does not refit.
    void setCaption(const QString& text);
    // The same from UTF-8, for captions set at every display update: an
    // unchanged text returns before any string is built, so a steady
    // display allocates nothing here.
    void setCaptionUtf8(const std::string& text);
    // For a caption built from a few values at every display update: the
    // caller's key of those values. captionKeyed says whether the caption
    // standing was set with that key and nothing set another since, so that
    // the text need not be built again.
    void setCaptionKeyed(const QString& text, std::uint64_t key);
    bool captionKeyed(std::uint64_t key) const { return keyed_ && key_ == key; }
    // An auto-sized label grows no wider than this (0: no limit); a longer
    // caption is cut with "…" and shown whole as the label's hint.
    void setMaxFitWidth(int width);
    // The caption as set, before any cut.
    const QString& caption() const { return caption_; }
    int Tag = 0;

signals:
    void mousePressed(QMouseEvent* event);
    // Left button pressed and released over the label.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    void showCaption();
    bool autoSize_ = false;
    int maxFitWidth_ = 0;
    QString caption_;
    std::string utf8_;     // what setCaptionUtf8 last set, while it stands
    bool keyed_ = false;   // the caption standing came with key_
    std::uint64_t key_ = 0;
    bool cut_ = false;     // the hint shows the whole caption
    QString ownHint_;      // the hint to restore once the caption fits again
};

// Speed button: never takes the focus; sticky ones are checkable. Every
// sticky button here is alone in its group and may be released, so a plain
// checkable button is enough.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    int Tag = 0;

protected:
    // A sticky button that is down shows a sunken, lightened face, so that
    // its state reads at a glance.
    void paintEvent(QPaintEvent* event) override;
};

// Bevel: a 2-pixel-wide or -high bevel is a sunken separator line, a larger
// one a sunken frame. Mouse presses stop here, as on the panel's free area
// they would start a move.
class TBevel : public QFrame {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent = nullptr);
    // Places the bevel and picks line or frame from the size.
    void place(int x, int y, int w, int h);
};

// Panel with its own background colour and a raised or lowered bevel.
class TPanel : public QFrame {
    Q_OBJECT
public:
    enum class Bevel { Raised, Lowered };
    explicit TPanel(QWidget* parent = nullptr);
    void setColor(const QColor& colour);
    void setBevel(Bevel bevel);
    int Tag = 0;

signals:
    void mousePressed(QMouseEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The trend graph's paint box: shows its own buffer and nothing else.
class TPaintBox32 : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox32(QWidget* parent = nullptr);
    // The image the box shows; sized with the box.
    QImage& Buffer() { return buffer_; }
    void ForceFullInvalidate() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage buffer_;
};

// Keeps a child's distance to the given edges of its parent when the parent is
// resized: both left and right stretch it, right alone moves it (likewise for
// top and bottom). Call once the child and its parent have their sizes.
void AnchorTo(QWidget* child, Qt::Edges edges);

// The red cross of a floating panel's close button, 16 x 16.
QPixmap CloseGlyph();

}  // namespace corvelan::ui
