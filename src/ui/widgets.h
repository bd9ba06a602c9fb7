#pragma once
// Small stand-ins for the classic toolkit's controls: a label that can fit its
// text and keep its right edge, a focus-less tool button with an integer Tag,
// a panel with its own background colour and bevel, a bevel frame or line,
// and the paint box that shows the trend graph's buffer.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace corvelan::ui {

// Label: a fixed one keeps its size; an auto-sized one fits its text and keeps
// its left edge, or its right edge when right-aligned.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    void setAutoSize(bool on);
    bool autoSize() const { return autoSize_; }
    // Sets the caption and refits an auto-sized label.
    void setCaption(const QString& text);
    int Tag = 0;

signals:
    void mousePressed(QMouseEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool autoSize_ = false;
};

// Speed button: never takes the focus; sticky ones are checkable.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    int Tag = 0;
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

}  // namespace corvelan::ui
