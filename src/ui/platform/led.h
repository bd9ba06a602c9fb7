#pragma once
// LED lamp: an on/off lamp in a plastic colour, framed by a 1-pixel raised
// border, so the control is 2 pixels wider and higher than the lamp.
// Window thread only.
#include <QColor>
#include <QWidget>

namespace corvelan::ui {

class TLed : public QWidget {
    Q_OBJECT
public:
    explicit TLed(QWidget* parent = nullptr);

    // Repaints only when the state changes.
    void setLedOn(bool on);
    bool ledOn() const { return on_; }

    void setPlasticColor(const QColor& colour);
    QColor plasticColor() const { return plastic_; }

    // Sizes the control to the lamp plus its border.
    void setLampSize(const QSize& size);
    QSize lampSize() const { return lamp_; }

    // Free counter for the owner (the run lamp counts its blinks here).
    int Tag = 0;

    QSize sizeHint() const override { return lamp_ + QSize(2, 2); }

    static QColor BorderColour() { return {230, 230, 230}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
    QColor plastic_{255, 0, 0};
    QSize lamp_{30, 15};
};

}  // namespace corvelan::ui
