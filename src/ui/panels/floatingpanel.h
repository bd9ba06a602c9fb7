#pragma once
// A floating panel in the look of the window's own (calculator, error,
// period): the floating grey, a title at the top left, a close cross at the
// top right and a bevel line under them. The operator drags it by its free
// area or its title; it keeps at least a grip's width inside its parent.
// A tool panel may instead live in a host (the workbench's dock): then the
// host shows, hides and moves it, and the panel only fills it.
#include <QPoint>
#include <QString>

#include "ui/platform/widgets.h"

namespace corvelan::ui {

class FloatingPanel : public TPanel {
    Q_OBJECT
public:
    static constexpr int kBodyTop = 32;  // first free row under the title's bevel
    static constexpr int kGrip = 20;     // pixels that stay inside the parent

    FloatingPanel(QWidget* parent, const char* name, const QString& title, QSize size);

    TLabel* Title() const { return title_; }
    TSpeedButton* CloseButton() const { return close_; }
    // Shows the panel on top of the others (in its host, the host's tab).
    void Open();
    // Hands showing, hiding and moving to host, an ancestor of the panel:
    // show() and hide() then act on the host, and the panel stays shown in it.
    void SetHost(QWidget* host);
    QWidget* Host() const { return host_; }
    void setVisible(bool visible) override;
    // A label in the panel's body, in the window's font; presses on it are its own.
    TLabel* AddLabel(const char* name, QRect place, const QString& text = QString());

signals:
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TLabel* title_;
    TSpeedButton* close_;
    QWidget* host_ = nullptr;
    bool dragging_ = false;
    QPoint grabGlobal_, grabPos_;
};

}  // namespace corvelan::ui
