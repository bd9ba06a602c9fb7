#pragma once
// The program's window as the window tests start from it: created, shown and
// exposed, with its station at hand.
#include <QFile>
#include <QObject>
#include <QTest>
#include <memory>

#include "formfixture.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/workbench.h"

namespace corvelan::ui::testing {

class WindowTest : public QObject {
protected:
    // A new window in place of the last one; false when it was never exposed.
    // It starts from the default layout unless keepLayout (a restart).
    bool OpenWindow(bool keepLayout = false) {
        w_.reset();
        if (!keepLayout) QFile::remove(Workbench::LayoutFile());
        w_ = std::make_unique<TMainWindow>();
        w_->show();
        return QTest::qWaitForWindowExposed(w_.get());
    }
    TMainForm& F() { return *w_->Form; }
    TMainForm* f() { return w_->Form; }

    std::unique_ptr<TMainWindow> w_;
};

}  // namespace corvelan::ui::testing
