#include "run/waiting.h"

#include "run/progress.h"

#include "stores/odbc.h"

#include <QElapsedTimer>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace pedimora {

namespace {

// A call beside may free millions of small blocks (a driver's copy of a
// table). glibc keeps such blocks unmerged until its next larger allocation
// from the same heap, which can then fall on the window's thread: closing
// the connection frees the driver's page cache there, and merging the
// 36 million blocks of a 990,000-animal table took 0.56 s of frozen
// progress. One larger allocation here pays it on this thread, while the
// progress still moves; elsewhere it costs a malloc. 4 KiB is above what
// glibc serves from its per-thread caches, so the request reaches the heap.
void settleFreedBlocks()
{
    void* volatile block = std::malloc(4096);
    std::free(block);
}

}  // namespace

bool runBeside(const std::function<void()>& work, const std::function<bool()>& tick, const std::function<void()>& stop,
               const std::function<void()>& afterStop)
{
    // Running out of memory on the second thread ends the run as it does on
    // this one, instead of aborting the program.
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    auto run = [&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        settleFreedBlocks();
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        ended.notify_all();
    };
    std::thread worker;
    try {
        worker = std::thread(run);
    } catch (const std::system_error&) {
        run();  // no second thread to be had: one after the other
    }
    bool stopped = false;
    try {
        while (true) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; })) break;
            }
            if (stopped) {
                if (afterStop) afterStop();
            } else if (tick()) {
                stopped = true;
                if (stop) stop();
            }
        }
    } catch (...) {
        // A thread still joinable when it goes would end the program: the
        // work is stopped where it can be and waited for first.
        if (!stopped && stop) stop();
        if (worker.joinable()) worker.join();
        throw;
    }
    if (worker.joinable()) worker.join();
    if (failure) std::rethrow_exception(failure);
    return !stopped;
}

QString cancellingText() { return QStringLiteral("Cancelling"); }

bool waitFor(Interaction& ui, const Wait& wait, const std::function<void()>& call)
{
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer sinceShown;
    const int interval = ui.progressIntervalMs();
    bool cancelled = false;
    auto show = [&] {
        if (interval > 0 && sinceShown.isValid() && sinceShown.elapsed() < interval) return;
        sinceShown.restart();
        ui.progressShow();
        showRunPosition(ui);
        ui.progressSetText(QStringLiteral("%1\r\nWaiting: %2 s")
                               .arg(cancelled ? wait.afterCancel : wait.text)
                               .arg(double(waited.elapsed()) / 1000.0, 0, 'f', 1));
        ui.progressRepaint();
    };
    show();
    if (ui.waitPoint()) {
        cancelled = true;
        if (!wait.evenIfCancelled) return false;
        sinceShown.invalidate();
        show();
    }
    const bool uncancelled = runBeside(
        call,
        [&] {
            show();
            // Asked even after an earlier Cancel, so the window stays
            // answerable; a call run despite it is never interrupted.
            if (!ui.waitPoint() || cancelled) return false;
            cancelled = true;
            sinceShown.invalidate();
            show();
            return true;
        },
        wait.interrupt,
        [&] {
            // The window stays answerable while the call runs out.
            show();
            ui.waitPoint();
        });
    return uncancelled && !cancelled;
}

bool closeBeside(odbc::Statement& statement, Interaction& ui, const QString& text)
{
    Wait wait(text);
    wait.evenIfCancelled = true;
    return waitFor(ui, wait, [&] { statement.closeCursor(); });
}

Saved saveBeside(Interaction& ui, const SavingWords& words, const std::function<bool()>& save)
{
    bool began = false;
    bool saved = false;
    Wait wait(words.saving);
    wait.afterCancel = words.tooLate;
    waitFor(ui, wait, [&] {
        began = true;
        saved = save();
    });
    if (!began) return Saved::Skipped;
    return saved ? Saved::Done : Saved::Failed;
}

Saved commitFill(odbc::Transaction& transaction, Interaction& ui, const SavingWords& words)
{
    return saveBeside(ui, words, [&] { return transaction.commit(); });
}

void undoFill(odbc::Transaction& transaction, Interaction& ui)
{
    Wait wait(cancellingText());
    wait.evenIfCancelled = true;
    waitFor(ui, wait, [&] { transaction.rollback(); });
}

}  // namespace pedimora
