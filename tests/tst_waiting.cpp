// One long call run beside the window's thread: what Cancel does before and
// during it, and what the person is shown.

#include "domain/progress_words.h"
#include "run/waiting.h"
#include "recording_interaction.h"

#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <new>

using namespace pedimora;
using namespace pedimora::test;

namespace {

// A person who cancels at a chosen wait point, and a call that goes on until
// it is let go: by its interrupt, or once the person has cancelled (a call
// that cannot be stopped but ends some time after), or at once.
struct Scene : RecordingInteraction {
    int cancelAtWait = 0;
    bool letGoOnCancel = false;

    bool waitPoint() override
    {
        RecordingInteraction::waitPoint();
        const bool cancel = cancelAtWait > 0 && waits >= cancelAtWait;
        if (cancel && letGoOnCancel) letGo();
        return cancel;
    }
    void letGo()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        free = true;
        freed.notify_all();
    }
    void call()
    {
        ran = true;
        std::unique_lock<std::mutex> lock(mutex);
        freed.wait(lock, [&] { return free; });
    }

    std::mutex mutex;
    std::condition_variable freed;
    bool free = false;
    bool ran = false;
};

}  // namespace

class TestWaiting : public QObject {
    Q_OBJECT

private slots:
    void cancel_data();
    void cancel();
    void saveOnceBegun_data();
    void saveOnceBegun();
    void failureComesBack();
    void throwingTickWaitsForTheWork();
};

void TestWaiting::cancel_data()
{
    QTest::addColumn<int>("cancelAtWait");  // 1: before the call; 2: while it runs; 0: never
    QTest::addColumn<bool>("interruptible");
    QTest::addColumn<bool>("evenIfCancelled");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("ran");
    QTest::addColumn<int>("interrupts");
    QTest::addColumn<bool>("cancellingShown");
    QTest::newRow("no cancel") << 0 << true << false << true << true << 0 << false;
    QTest::newRow("cancel before: skipped") << 1 << true << false << false << false << 0 << false;
    // Closing or undoing still runs, and is never interrupted.
    QTest::newRow("cancel before: run all the same") << 1 << true << true << false << true << 0 << true;
    QTest::newRow("cancel while running: interrupted") << 2 << true << false << false << true << 1 << true;
    QTest::newRow("cancel while running: runs to its end") << 2 << false << false << false << true << 0 << true;
}

void TestWaiting::cancel()
{
    QFETCH(int, cancelAtWait);
    QFETCH(bool, interruptible);
    QFETCH(bool, evenIfCancelled);
    QFETCH(bool, result);
    QFETCH(bool, ran);
    QFETCH(int, interrupts);
    QFETCH(bool, cancellingShown);
    Scene scene;
    scene.cancelAtWait = cancelAtWait;
    scene.letGoOnCancel = !interruptible;
    if (cancelAtWait == 0 || evenIfCancelled) scene.letGo();
    int interrupted = 0;
    Wait wait(QStringLiteral("Reading the animals"));
    if (interruptible) wait.interrupt = [&] {
        ++interrupted;
        scene.letGo();
    };
    wait.evenIfCancelled = evenIfCancelled;
    QCOMPARE(waitFor(scene, wait, [&] { scene.call(); }), result);
    QCOMPARE(scene.ran, ran);
    QCOMPARE(interrupted, interrupts);
    // The wait's text comes first, before the call; the time waited is kept
    // apart by the recorder.
    QCOMPARE(scene.waitTexts.first(), QStringLiteral("Reading the animals"));
    QCOMPARE(scene.waitTexts.contains(QStringLiteral("Cancelling")), cancellingShown);
    QVERIFY(scene.progressTexts.isEmpty());
    // Waits are not yield points.
    QCOMPARE(scene.yields, 0);
}

void TestWaiting::saveOnceBegun_data()
{
    QTest::addColumn<int>("cancelAtWait");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("no cancel") << 0 << true << false;
    QTest::newRow("cancel before it begins: skipped") << 1 << false << true;
    // A commit that has begun cannot be undone: it ends, and says so.
    QTest::newRow("cancel once begun: too late") << 2 << true << false;
}

void TestWaiting::saveOnceBegun()
{
    QFETCH(int, cancelAtWait);
    QFETCH(bool, saved);
    QFETCH(bool, cancelled);
    Scene scene;
    scene.cancelAtWait = cancelAtWait;
    scene.letGoOnCancel = true;
    if (cancelAtWait == 0) scene.letGo();
    const Saved outcome = saveBeside(scene, savingFileWords(), [&] {
        scene.call();
        return true;
    });
    QCOMPARE(outcome == Saved::Done, saved);
    QCOMPARE(outcome == Saved::Skipped, cancelled);
    QCOMPARE(scene.ran, saved);
    QCOMPARE(scene.waitTexts.contains(QStringLiteral("Too late to cancel: Saving the file")), cancelAtWait == 2);
}

// Running out of memory on the second thread ends the run as it would on
// this one.
void TestWaiting::failureComesBack()
{
    RecordingInteraction ui;
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, waitFor(ui, Wait(QStringLiteral("Reading")), [] { throw std::bad_alloc(); }));
}

// Running out of memory on this thread while the call runs beside: the
// call is stopped and waited for before the failure goes on (a thread left
// running would end the program).
void TestWaiting::throwingTickWaitsForTheWork()
{
    Scene scene;
    int stops = 0;
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, runBeside([&] { scene.call(); },
                                                       []() -> bool { throw std::bad_alloc(); },
                                                       [&] {
                                                           ++stops;
                                                           scene.letGo();
                                                       }));
    QVERIFY(scene.ran);
    QCOMPARE(stops, 1);
}

QTEST_GUILESS_MAIN(TestWaiting)
#include "tst_waiting.moc"
