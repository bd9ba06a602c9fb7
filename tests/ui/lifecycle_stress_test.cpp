// Create, show, run, close and destroy the window again and again with the
// real timer ticking; any warning of Qt about threads or timers fails.
#include <QtGlobal>

#include "formfixture.h"

using namespace corvelan::ui;
using namespace corvelan::ui::testing;

namespace {

QtMessageHandler previousHandler = nullptr;
QStringList warnings;

void CollectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) warnings << message;
    previousHandler(type, context, message);
}

}  // namespace

class LifecycleStressTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(CollectWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void hundredRuns();
};

void LifecycleStressTest::hundredRuns() {
    for (int i = 0; i < 100; ++i) {
        auto form = std::make_unique<TMainForm>();
        form->show();
        Click(Button(form.get(), "StartBt"));
        QVERIFY(form->Loop.HRTimer.IsStarted);
        // Some runs also stop before closing.
        if (i % 3 == 0) Slider(form.get(), "SPTrack")->setValue(50);
        QTest::qWait(30);
        if (i % 4 == 0) Click(Button(form.get(), "StartBt"));
        form->close();
        QVERIFY(!form->Loop.HRTimer.IsStarted);
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }
}

QTEST_MAIN(LifecycleStressTest)
#include "lifecycle_stress_test.moc"
