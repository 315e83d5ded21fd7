/*
 * Turns failures of the stores into messages for the person. Each wrapper of a store function
 * hands it a StoreError of its own, which also selects the store's overload, and passes the
 * outcome on to the caller. Failures of the RSD database mostly go through sayRsdFailure, which
 * chooses the wording by whether the database is open after the call. Failures to connect to a CAV
 * database are worded by cavConnectProblem from the error code and the driver's message. Opening
 * one for writing goes further, through a table check and a trial write, before the connection is
 * handed over.
 */
#include "domain/store_messages.h"

#include "run/interaction.h"
#include "domain/run_messages.h"

#include <QDir>

namespace pedimora {

namespace {

// A failed open of the RSD database (rsd.rsdDb then not open) gets the
// "Cannot open database." text; a refused statement its own message.
void sayRsdFailure(const RsdConnection& rsd, Interaction& ui, const StoreError& error)
{
    // An unset error means there is nothing to tell. Callers rely on this: getRsdCustomHeading
    // calls here after success too, and GetRecordset may get a null set without an error.
    if (!error.isSet()) return;
    // The connection is looked at as the failed call left it, so call this before anything opens
    // or closes the database again.
    if (rsdIsOpen(rsd)) ui.message(error.message);
    else ui.message(cannotOpenText(rsd.rsdPath, error.message));
}

}  // namespace

bool connectData(RsdConnection& rsd, Interaction& ui)
{
    StoreError error;
    // The StoreError pointer selects the store's function; passing ui here instead would make this
    // function call itself.
    if (connectData(rsd, &error)) return true;
    sayRsdFailure(rsd, ui, error);
    return false;
}

bool connectDataForWriting(RsdConnection& rsd, Interaction& ui)
{
    StoreError error;
    if (connectDataForWriting(rsd, &error)) return true;
    sayRsdFailure(rsd, ui, error);
    return false;
}

std::shared_ptr<RecordSet> GetRecordset(RsdConnection& rsd, Interaction& ui, const QString& sql)
{
    StoreError error;
    auto set = GetRecordset(rsd, sql, &error);
    // The null set is returned either way, so callers must test it even when no message appeared.
    if (!set) sayRsdFailure(rsd, ui, error);
    return set;
}

bool saveToFile(RsdConnection& rsd, Interaction& ui, const RsdRecord& record, const QString& table)
{
    StoreError error;
    if (saveToFile(rsd, record, table, &error)) return true;
    sayRsdFailure(rsd, ui, error);
    return false;
}

std::shared_ptr<sql::Database> startNewRsd(const QString& destination, RsdConnection& rsd,
                                           std::shared_ptr<OutputFile>* output, Interaction& ui)
{
    StoreError error;
    std::shared_ptr<sql::Database> db = startNewRsd(destination, rsd, output, &error);
    if (db) return db;
    ui.beep();
    // No code: the temporary file itself could not be made.
    if (error.code.isEmpty()) ui.message(writeFailedText(destination, error.message));
    else ui.message(QStringLiteral("Database Error: %1").arg(error.code) + kEol + kEol + error.message);
    return nullptr;
}

bool UpdateVersion(RsdConnection& rsd, Interaction& ui)
{
    StoreError error;
    if (UpdateVersion(rsd, &error)) return true;
    sayRsdFailure(rsd, ui, error);
    return false;
}

QString getRsdCustomHeading(RsdConnection& rsd, Interaction& ui, const QString& customField)
{
    StoreError error;
    const QString heading = getRsdCustomHeading(rsd, customField, &error);
    // Called without looking at the heading: an empty heading is no sign of failure, only a set
    // error is.
    sayRsdFailure(rsd, ui, error);
    return heading;
}

bool hasCavTable(odbc::Connection& connection, const QString& table, Interaction& ui)
{
    StoreError error;
    if (hasCavTable(connection, table, &error)) return true;
    // False with an unset error means that the look-up worked and the table is not there; a set
    // error means that the database could not be read, which needs the other text.
    if (!error.isSet()) ui.message(QStringLiteral("This file is not a CAV database: it has no table \"%1\".").arg(table));
    else ui.message(QStringLiteral("The CAV database cannot be read:\r\n\r\n%1").arg(error.message));
    return false;
}

QString cavConnectProblem(const odbc::Connection& connection, const AppSettings& settings, const QString& path,
                          const StoreError& error)
{
    const QString file = QDir::toNativeSeparators(path);
    // The two codes compared with the kCav constants come first, since their texts need neither
    // the driver's name nor its message.
    if (error.code == QLatin1String(kCavFileMissing))
        return QStringLiteral("The CAV database %1 does not exist.").arg(file);
    // arg() replaces only place markers with a number, so the literal %PATH% in this text stays as
    // it is and only %1 becomes the file's name.
    if (error.code == QLatin1String(kCavNoPathInSetting))
        return QStringLiteral("The setting cavConnectionString has no %PATH%, so it cannot open the CAV database "
                              "%1. Put %PATH% where the driver takes the file's name (DBQ=%PATH% for the Access "
                              "driver).")
            .arg(file);
    const QString driver = cavDriverName(settings, path);
    QString text = QStringLiteral("Cannot open the CAV database %1.").arg(file);
    const QString& code = error.code;
    // With no driver name there is nothing to look up, so the driver counts as installed and the
    // text falls to the later branches unless the code says otherwise. A named driver without
    // attributes is one the driver manager does not list.
    const bool installed = driver.isEmpty() || !connection.driverAttributes(driver).isEmpty();
    // IM002 and IM003 are the ODBC states for a data source or driver that was not found and a
    // driver that could not be loaded. They lead here even when the driver is listed, which is why
    // the text below can say "installed but cannot be loaded".
    if (!installed || code == QLatin1String("IM002") || code == QLatin1String("IM003")) {
        text += QStringLiteral("\r\n\r\nDatabase Error: %1\r\n\r\n%2").arg(code, error.message);
        text += QStringLiteral(
                    "\r\n\r\nThe ODBC driver \"%1\" is %2. On Linux or macOS, install the mdbtools ODBC "
                    "driver (on Debian or Ubuntu: apt install odbc-mdbtools) and register it in odbcinst.ini under "
                    "the name \"%1\", or name an installed driver in the setting cavConnectionString.")
                    .arg(driver, installed ? QStringLiteral("installed but cannot be loaded") : QStringLiteral("not installed"));
    } else if (error.message.isEmpty()) {
        // An empty code is shown as -1, so that the line never ends after the colon.
        text += QStringLiteral("\r\n\r\nDatabase Error: %1\r\n\r\n").arg(code.isEmpty() ? QStringLiteral("-1") : code);
        text += QStringLiteral("The ODBC driver \"%1\" gave no reason. The file may not be an Access database, it may "
                               "be damaged or locked, or its path may hold characters the driver cannot take (such as "
                               "a semicolon).")
                    .arg(driver);
    } else {
        text += QStringLiteral("\r\n\r\nDatabase Error: %1\r\n\r\n%2").arg(code, error.message);
    }
    return text;
}

bool openCavSource(odbc::Connection& connection, const AppSettings& settings, const QString& path, Interaction& ui)
{
    StoreError error;
    if (!connectCav(connection, settings, path, &error)) {
        ui.message(cavConnectProblem(connection, settings, path, error));
        return false;
    }
    // A file that opens may still be some other database; the tree table is what makes it count as
    // a CAV one.
    return hasCavTable(connection, QStringLiteral("tree"), ui);
}

bool connectCavForWriting(odbc::Connection& connection, const AppSettings& settings, const QString& path,
                          Interaction& ui)
{
    // Every branch that fails fills this text and runs on to the shared beep and message at the
    // end; success returns from the middle.
    QString problem;
    StoreError error;
    if (path.isEmpty()) {
        problem = QStringLiteral("No CAV database was chosen to fill. Make an empty database with the Pedimora "
                                 "program first, then choose it.");
    } else if (!connectCav(connection, settings, path, &error, odbc::Connection::Access::ReadWrite)) {
        problem = cavConnectProblem(connection, settings, path, error);
    } else {
        if (!hasCavTable(connection, QStringLiteral("tree"), &error)) {
            problem = QStringLiteral("This file is not a CAV database: it has no table \"tree\".");
        } else {
            // Checked before the first record instead of failing at every record.
            if (probeCavWrite(connection, &error)) return true;
            const QString driver = cavDriverName(settings, path);
            problem = QStringLiteral("The CAV database %1 cannot be written through the ODBC driver \"%2\", so "
                                     "nothing was written to it.")
                          .arg(QDir::toNativeSeparators(path), driver);
            // Appended after the path and driver were filled in, each part with its own arg call,
            // so percent signs in one part cannot disturb the markers of another.
            problem += QStringLiteral("\r\n\r\nDatabase Error: %1\r\n\r\n%2")
                           .arg(error.code,
                                error.message.isEmpty() ? QStringLiteral("The driver gave no reason.") : error.message);
            problem += QStringLiteral("\r\n\r\nThe driver may only read Access files (the mdbtools driver of Linux and "
                                      "macOS cannot write them), or the file may be read-only or opened in another "
                                      "program.");
        }
        // Reached after a missing table and after a refused write alike, so a failed check does
        // not leave the file open. Success has returned above with the connection still open for
        // the caller.
        connection.close();
    }
    ui.beep();
    ui.message(problem);
    return false;
}

}  // namespace pedimora
