/*
 * Turns termination signals and the loss of the native window into Qt signals. SignalWatcher has
 * its handler write a byte to a pipe, and a socket notifier reads it back in the event loop, where
 * ordinary code may run. WindowLossWatcher listens to Qt's surface events and to raw X11 events,
 * and both lead to Lost, which reports once. The pipe is global, so one watcher at a time holds
 * the handlers.
 */
#include "shutdown.h"

#include <QCoreApplication>
#include <QPlatformSurfaceEvent>
#include <QSocketNotifier>
#include <QWindow>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#define CORVELAN_SIGNAL_PIPE 1
#else
#define CORVELAN_SIGNAL_PIPE 0
#endif

namespace corvelan::ui {

namespace {

#if CORVELAN_SIGNAL_PIPE
int g_signalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnTerminationSignal(int sig) {
    // Only async-signal-safe calls here.
    const int saved = errno;
    const unsigned char code = static_cast<unsigned char>(sig);
    // The pipe is non-blocking, so a full one drops the byte instead of stalling the interrupted
    // thread.
    if (g_signalPipe[1] >= 0) [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &code, 1);
    errno = saved;
}
#endif

}  // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
#if CORVELAN_SIGNAL_PIPE
    if (g_signalPipe[0] >= 0) return;  // another watcher holds the handlers
    if (::pipe(g_signalPipe) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    for (int fd : g_signalPipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    notifier_ = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadPending(); });
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, when the pipe and its reader are ready for the first byte.
    for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
#endif
}

SignalWatcher::~SignalWatcher() {
#if CORVELAN_SIGNAL_PIPE
    // notifier_ is set only by the watcher that installed the handlers; another one must leave
    // them and the pipe alone.
    if (notifier_ == nullptr) return;
    // The default actions come back before the descriptors are closed, so a later signal does not
    // write to a closed or reused number.
    for (int sig : kSignals) ::signal(sig, SIG_DFL);
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : g_signalPipe) {
        ::close(fd);
        fd = -1;
    }
#endif
}

void SignalWatcher::ReadPending() {
#if CORVELAN_SIGNAL_PIPE
    unsigned char codes[16];
    for (;;) {
        const auto n = ::read(g_signalPipe[0], codes, sizeof codes);
        // An empty non-blocking pipe returns -1, which ends the loop.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) emit terminationRequested(codes[i]);
    }
#endif
}

WindowLossWatcher::WindowLossWatcher(QWidget* window) : QObject(window), window_(window) {
    if (QWindow* handle = window->windowHandle()) handle->installEventFilter(this);
    nativeId_ = static_cast<quintptr>(window->winId());
    if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

WindowLossWatcher::~WindowLossWatcher() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void WindowLossWatcher::Lost() {
    // Both event sources can see the same loss, so reported_ keeps it to one signal; nothing is
    // reported once closing_ is set.
    if (closing_ || reported_) return;
    reported_ = true;
    emit windowLost();
}

bool WindowLossWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        Lost();
    }
    return QObject::eventFilter(watched, event);
}

bool WindowLossWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || message == nullptr || nativeId_ == 0) return false;
    // X11 DestroyNotify, by the protocol's own layout: type, pad, sequence,
    // event window, destroyed window. Spelt out so that no X header is needed.
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    constexpr std::uint8_t kDestroyNotify = 17;
    // The top bit marks events sent by a client rather than the server, so 145 and 17 both count
    // as DestroyNotify.
    if ((bytes[0] & 0x7f) != kDestroyNotify) return false;
    std::uint32_t destroyed = 0;
    std::memcpy(&destroyed, bytes + 8, sizeof destroyed);
    if (destroyed == static_cast<std::uint32_t>(nativeId_)) Lost();
    // False leaves the event to Qt, whether or not it matched.
    return false;
}

}  // namespace corvelan::ui
