#pragma once
// The program's window as the window tests start from it: created, shown and
// exposed, with its station at hand.
#include <QObject>
#include <QTest>
#include <memory>

#include "formfixture.h"
#include "ui/shell/mainwindow.h"

namespace corvelan::ui::testing {

class WindowTest : public QObject {
protected:
    // A new window in place of the last one; false when it was never exposed.
    bool OpenWindow() {
        w_ = std::make_unique<TMainWindow>();
        w_->show();
        return QTest::qWaitForWindowExposed(w_.get());
    }
    TMainForm& F() { return *w_->Form; }
    TMainForm* f() { return w_->Form; }

    std::unique_ptr<TMainWindow> w_;
};

}  // namespace corvelan::ui::testing
