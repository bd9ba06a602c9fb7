#pragma once
// Ways the program can be told to end other than its close button: a signal
// (SIGTERM, SIGINT, SIGHUP: a kill, Ctrl+C, a logout) and a top-level window
// destroyed from outside (the X server, `xdotool windowclose`). Each is turned
// into a plain Qt signal on the window thread, so that the program ends the way
// a close does and no recorded row is lost.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

namespace corvelan::ui {

// Catches SIGTERM, SIGINT and SIGHUP. The handler only writes the signal's
// number into a self-pipe; a socket notifier reads it on the window thread.
// One instance at a time (the handlers are process-wide).
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;
    bool Installed() const { return notifier_ != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void ReadPending();
    QSocketNotifier* notifier_ = nullptr;
};

// Notices when the native window of a top-level widget goes away while the
// widget still means to live: the surface destroyed under it, or (on X11)
// its window destroyed by someone else.
class WindowLossWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Call once the widget has its native window (after show()).
    explicit WindowLossWatcher(QWidget* window);
    ~WindowLossWatcher() override;
    // The owner closes on purpose from now on: a later loss is expected.
    void SetClosing() { closing_ = true; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void windowLost();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Lost();
    QPointer<QWidget> window_;
    quintptr nativeId_ = 0;
    bool closing_ = false;
    bool reported_ = false;
};

}  // namespace corvelan::ui
