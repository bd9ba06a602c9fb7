#pragma once
// Cylinder gauge: a vertical bar that fills from the bottom, shaded as a
// cylinder, with a line at the fill level. Window thread only.
#include <QColor>
#include <QImage>
#include <QWidget>

namespace corvelan::ui {

class TProgressCyl : public QWidget {
    Q_OBJECT
public:
    explicit TProgressCyl(QWidget* parent = nullptr);

    // The range; a position outside it is held at its ends. Changing an end
    // re-clamps the position.
    void setMin(int value);
    void setMax(int value);
    int min() const { return min_; }
    int max() const { return max_; }

    // Clamped to min..max; repaints only when the clamped value changes.
    void setPosition(int value);
    int position() const { return position_; }

    void setForeColor(const QColor& colour);
    QColor foreColor() const { return foreColour_; }
    void setForeLineColor(const QColor& colour);
    QColor foreLineColor() const { return foreLineColour_; }

    // Height in pixels of the filled part inside the border.
    int filledHeight() const;

    QSize sizeHint() const override { return {40, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // One colour's shaded cylinder, the size of the inside.
    struct Shade {
        QColor colour;
        QImage image;
    };
    const QImage& ShadeImage(Shade& shade, const QColor& colour, const QRect& inner);
    void setPositionClamped(int value);

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    QColor foreColour_{51, 148, 255};
    QColor foreLineColour_{0, 0, 255};
    Shade emptyShade_;
    Shade filledShade_;
};

}  // namespace corvelan::ui
