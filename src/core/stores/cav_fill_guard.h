#pragma once
// What one run has written into the person's CAV database, so that a
// transaction the driver ended by itself (a trigger's rollback, a full disk)
// is found out and the run's rows are taken out again.
//
// Some drivers roll back on such a failure without a word and then commit
// every later statement on its own, while the connection still says its
// transaction is open; the only trace is that the run's earlier rows are
// gone. Autonumber ids only grow, so the run's rows are those above each
// table's highest id before the run.

#include "stores/cav_database.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace pedimora {

class CavFillGuard {
public:
    // tables: every table the run inserts into.
    CavFillGuard(CavDatabase& database, const QStringList& tables) : database_(database), tables_(tables) {}

    // Inside the run's transaction, before its first write: each table's
    // highest id. False (database's error()) when a table cannot be read.
    bool begin();
    // One more row of the run went into table.
    void noteWritten(const QString& table) { ++written_[table]; }

    // After a failed write: false when the driver no longer holds the run's
    // transaction (the rows the run wrote are gone, or the look fails). True
    // as well while the run has written no row yet: nothing shows it then,
    // and undo() puts right what followed.
    bool transactionHeld();

    struct Undone {
        qint64 removed = 0;    // rows of the run deleted again
        qint64 remaining = 0;  // rows of the run still there; -1 when that cannot be told
    };
    // The run's transaction ends without a commit: it is rolled back, and
    // rows of the run that are there all the same (committed one by one
    // after the driver ended it) are deleted by their ids in a new
    // transaction on a new connection, which then stays the database's.
    Undone undo(odbc::Transaction& run);
    // Why begin() failed.
    const StoreError& error() const { return error_; }

private:
    // The ids of the run's rows in table, in the database's view; false when
    // the look fails.
    bool runIds(odbc::Connection& connection, const QString& table, QList<qint64>* ids) const;
    bool deleteRows(const QHash<QString, QList<qint64>>& rows, qint64* removed);

    CavDatabase& database_;
    QStringList tables_;
    QHash<QString, qint64> before_;
    QHash<QString, qint64> written_;
    StoreError error_;
};

}  // namespace pedimora
