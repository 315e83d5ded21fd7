#pragma once
// ODBC for the tests: a private driver registry (ODBCSYSINI) with the
// SQLite ODBC driver as the stand-in for the Access driver and the mdbtools
// driver under the Access driver's name, CAV stand-in files laid out as
// fixtures/cav/schema.sql, and the real Access fixtures.

#include "stores/conversion_state.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pedimora::test {

class OdbcSandbox {
public:
    // Writes odbcinst.ini and an empty odbc.ini into a temporary folder and
    // points ODBCSYSINI at it for this process.
    OdbcSandbox();
    bool isValid() const { return dir_.isValid(); }
    QString folder() const { return dir_.path(); }

    static QString standInDriver() { return QStringLiteral("Pedimora CAV stand-in"); }
    // cavConnectionString for stand-in files.
    static QString standInConnectionString();
    // Settings that read CAV files through the stand-in.
    static AppSettings standInSettings();

    // The environment for the command line: ODBCSYSINI, LC_ALL, and
    // XDG_CONFIG_HOME with a settings file holding cavConnectionString
    // (none: the default string, the Access driver's name).
    QProcessEnvironment environment(const QString& cavConnectionString = QString()) const;

private:
    QTemporaryDir dir_;
};

// One row for insertRows: column names with values (a null QString is NULL).
using CavRow = QList<QPair<QString, QString>>;

// Makes a CAV stand-in file at path (replacing one there) with every table
// of fixtures/cav/schema.sql, through the stand-in driver. Tables named in
// leaveOut are not created.
bool makeStandInCav(const QString& path, QString* error = nullptr, const QStringList& leaveOut = {});
// Runs one statement on a stand-in file (to shape a damaged or older layout).
bool execStandIn(const QString& path, const QString& sql, QString* error = nullptr);
// Inserts rows into a stand-in file with bound parameters, in one transaction.
bool insertRows(const QString& path, const QString& table, const QList<CavRow>& rows, QString* error = nullptr);

// Holds an exclusive lock on a stand-in file from another process (the
// sqlite3 shell), as another program writing to the file would.
class StandInLock {
public:
    explicit StandInLock(const QString& path);
    ~StandInLock();
    bool isLocked() const { return locked_; }

private:
    QProcess* shell_;
    bool locked_ = false;
};

// A copy of fixtures/access/<name> in folder (the conversions write beside
// their source); empty on failure.
QString copyAccessFixture(const QString& name, const QString& folder);

// SHA-256 of a file's bytes.
QByteArray fileDigest(const QString& path);

}  // namespace pedimora::test
