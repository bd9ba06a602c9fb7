#pragma once
// Shared helpers of the window tests: a shown main window, its controls by
// name, the decimal separator of a test case, a run that is "active" without
// the timer ticking, and the operator's error boxes.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "core/formats.h"
#include "ui/platform/led.h"
#include "ui/platform/progresscyl.h"
#include "support/decimal_separator.h"
#include "ui/platform/widgets.h"
#include "ui/station/mainform.h"

namespace corvelan::ui::testing {

// Sets the process-wide decimal separator for one test and restores it.
class DecimalSeparatorScope : public corvelan::test::DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(const QString& separator)
        : corvelan::test::DecimalSeparatorScope(separator.toStdString()) {}
};

// A number written with '.' as the tests' tables hold it, in the locale's form.
inline QString Local(QString text) {
    return text.replace(QLatin1Char('.'), QString::fromStdString(GetFormatSettings().DecimalSeparator));
}

template <class T>
T* Find(QWidget* form, const char* name) {
    T* control = form->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("no control %s of the expected kind", name);
    return control;
}

inline TLabel* Label(QWidget* f, const char* name) { return Find<TLabel>(f, name); }
inline QLineEdit* Edit(QWidget* f, const char* name) { return Find<QLineEdit>(f, name); }
inline TSpeedButton* Button(QWidget* f, const char* name) { return Find<TSpeedButton>(f, name); }
inline TLed* Led(QWidget* f, const char* name) { return Find<TLed>(f, name); }
inline TProgressCyl* Gauge(QWidget* f, const char* name) { return Find<TProgressCyl>(f, name); }
inline QCheckBox* Check(QWidget* f, const char* name) { return Find<QCheckBox>(f, name); }
inline QSlider* Slider(QWidget* f, const char* name) { return Find<QSlider>(f, name); }
inline TPanel* Panel(QWidget* f, const char* name) { return Find<TPanel>(f, name); }

// A created and shown main window (its first showing ran the start-up).
inline std::unique_ptr<TMainForm> ShownForm() {
    auto form = std::make_unique<TMainForm>();
    form->show();
    return form;
}

// A run the tick display accepts, while the timer does not tick: the test
// alone drives WMLoopTick and the loop state.
inline void BeginIdleRun(TMainForm& f) {
    f.Loop.HRTimer.IsStarted = true;
    f.Loop.Running = true;
}

inline void EndIdleRun(TMainForm& f) {
    f.Loop.HRTimer.IsStarted = false;
    f.Loop.Running = false;
}

// Writes loop-state fields under the loop lock.
inline void WithLoopLocked(TMainForm& f, const std::function<void(ControlLoop&)>& write) {
    f.Loop.LockLoop();
    write(f.Loop);
    f.Loop.UnlockLoop();
}

// Replaces a box's text by typing, as the operator does.
inline void TypeInto(QLineEdit* edit, const QString& text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(edit, text);
}

inline void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// The error box the window opened, if any.
inline QMessageBox* OpenErrorBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible()) return box;
    }
    return nullptr;
}

// Closes the open error box and returns its text; empty when there is none.
inline QString TakeErrorText() {
    QMessageBox* box = OpenErrorBox();
    if (box == nullptr) return {};
    const QString text = box->text();
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return text;
}

// Runs act on the modal widget named name as soon as it shows (a dialog that
// exec() would otherwise wait on).
inline void WhenModal(const char* name, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != QLatin1String(name)) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

}  // namespace corvelan::ui::testing
