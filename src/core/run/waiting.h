#pragma once
// One long call that cannot yield inside (a database's execute, commit or
// cursor close; a large step in memory), run on a second thread so that
// this one, the window's, keeps the progress moving and answers Cancel.
// Only the call moves; every Interaction method stays on this thread.

#include "run/interaction.h"

#include <QString>

#include <functional>
#include <utility>

namespace pedimora {

namespace odbc {
class Statement;
class Transaction;
}  // namespace odbc

// Runs work on a second thread while this one calls tick() about every
// 50 ms until work returns. The first time tick() returns true, stop() (when
// given) is called once, and from then on afterStop() (when given) instead
// of tick(); work is always over on return. An exception of work is thrown
// here. Without a second thread, work runs here first (and tick() is not
// asked). False when tick() returned true.
bool runBeside(const std::function<void()>& work, const std::function<bool()>& tick,
               const std::function<void()>& stop = {}, const std::function<void()>& afterStop = {});

// "Cancelling": what a wait shows once the person cancelled, until the call
// is over.
QString cancellingText();

struct Wait {
    Wait(const QString& text, std::function<void()> interrupt = {}) : text(text), interrupt(std::move(interrupt)) {}
    // Shown above the time waited ("Waiting: 2.4 s").
    QString text;
    // Stops the call at once (from this thread); without it the call runs
    // to its end after a Cancel.
    std::function<void()> interrupt;
    // Shown instead of text once the person cancelled.
    QString afterCancel = cancellingText();
    // Runs the call even when the person cancelled before it began (closing
    // a cursor, undoing): else it is skipped.
    bool evenIfCancelled = false;
};

// Runs call beside this thread as wait says, showing the time waited at the
// progress cadence and asking Interaction::waitPoint meanwhile (once before
// the call begins). False when the person cancelled, before or during it.
bool waitFor(Interaction& ui, const Wait& wait, const std::function<void()>& call);

// Closes the statement's cursor beside this thread (a driver may free its
// whole copy of the table there, for seconds), even after a Cancel. False
// when the person cancelled, before or during it.
bool closeBeside(odbc::Statement& statement, Interaction& ui, const QString& text);

// How a last step went: done, failed (its own result), or skipped by a
// Cancel before it began.
enum class Saved { Done, Failed, Skipped };

// What a last step shows while it runs ("Saving the file"), and once a
// Cancel came too late ("Too late to cancel: Saving the file").
struct SavingWords {
    QString saving;
    QString tooLate;
};

// A last step that cannot be undone once it has begun (a commit, a new
// file put in its place), beside this thread, showing words.saving. A
// Cancel before it begins skips it; once it has begun, a Cancel is
// answered words.tooLate and the step runs to its end, so what it returns
// is the run's outcome.
Saved saveBeside(Interaction& ui, const SavingWords& words, const std::function<bool()>& save);

// The commit of the run's fill of the person's own CAV database, by
// saveBeside ("Saving the records in the CAV database"). A skipped commit
// leaves the fill to go back with the transaction.
Saved commitFill(odbc::Transaction& transaction, Interaction& ui, const SavingWords& words);

// After a Cancel: undoes the run's fill of the person's own CAV database
// beside this thread, showing "Cancelling" meanwhile.
void undoFill(odbc::Transaction& transaction, Interaction& ui);

}  // namespace pedimora
