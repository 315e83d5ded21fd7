#pragma once
// Writing into an empty CAV database: the connection that the two fillers
// use, the check that the driver will write at all, the animal INSERT they
// share, and the summary of what could not be written.

#include "stores/cav_database.h"

#include <QString>
#include <QStringList>

namespace pedimora {

// Whether the driver accepts a write on the open CAV database (a write that
// changes nothing): drivers that only read refuse it. False with *error
// (the SQLSTATE, "-1" when none, and the driver's message) otherwise.
bool probeCavWrite(odbc::Connection& connection, StoreError* error);

// Before anything is asked or opened: whether the ODBC driver that the
// setting cavConnectionString names is registered and can write. Empty when
// it can, or when that cannot be told without a file (a DSN instead of a
// DRIVER); otherwise the message for the person, naming what is needed.
QString cavDriverWriteProblem(const AppSettings& settings);

// The connection itself is gone (SQLSTATE class 08), not just one statement.
bool isConnectionLost(const odbc::Error& error);

// Shown once when the connection is lost during a run.
QString unableToConnectText();

// The 31 columns of an animal, in the order of both fillers.
const QStringList& cavTreeColumns();
// "INSERT INTO table (c1,c2,...) VALUES (?,?,...)".
QString cavInsertSql(const QString& table, const QStringList& columns);

// The driver's reason for a failed statement, on one line.
QString oneLine(const odbc::Error& error);

}  // namespace pedimora
