#include "domain/store_messages.h"

#include "domain/interaction.h"

#include <QDir>

namespace pedimora {

namespace {

// A failed open of the RSD database (state.rsdDb then not open) gets the
// "Cannot open database." text; a refused statement its own message.
void sayRsdFailure(const ConversionState& state, Interaction& ui, const StoreError& error)
{
    if (!error.isSet()) return;
    if (rsdIsOpen(state)) ui.message(error.message);
    else ui.message(cannotOpenText(state.rsdPath, error.message));
}

}  // namespace

bool connectData(ConversionState& state, Interaction& ui)
{
    StoreError error;
    if (connectData(state, &error)) return true;
    sayRsdFailure(state, ui, error);
    return false;
}

bool connectDataForWriting(ConversionState& state, Interaction& ui)
{
    StoreError error;
    if (connectDataForWriting(state, &error)) return true;
    sayRsdFailure(state, ui, error);
    return false;
}

std::shared_ptr<RecordSet> GetRecordset(ConversionState& state, Interaction& ui, const QString& sql)
{
    StoreError error;
    auto set = GetRecordset(state, sql, &error);
    if (!set) sayRsdFailure(state, ui, error);
    return set;
}

bool saveToFile(ConversionState& state, Interaction& ui, const RsdRecord& record, const QString& table)
{
    StoreError error;
    if (saveToFile(state, record, table, &error)) return true;
    sayRsdFailure(state, ui, error);
    return false;
}

bool UpdateVersion(ConversionState& state, Interaction& ui)
{
    StoreError error;
    if (UpdateVersion(state, &error)) return true;
    sayRsdFailure(state, ui, error);
    return false;
}

QString getRsdCustomHeading(ConversionState& state, Interaction& ui, const QString& customField)
{
    StoreError error;
    const QString heading = getRsdCustomHeading(state, customField, &error);
    sayRsdFailure(state, ui, error);
    return heading;
}

bool hasCavTable(odbc::Connection& connection, const QString& table, Interaction& ui)
{
    StoreError error;
    if (hasCavTable(connection, table, &error)) return true;
    if (!error.isSet()) ui.message(QStringLiteral("This file is not a CAV database: it has no table \"%1\".").arg(table));
    else ui.message(QStringLiteral("The CAV database cannot be read:\r\n\r\n%1").arg(error.message));
    return false;
}

bool openCavSource(odbc::Connection& connection, const ConversionState& state, Interaction& ui)
{
    QString problem;
    if (!connectCav(connection, state, state.sourcePath, &problem)) {
        ui.message(problem);
        return false;
    }
    return hasCavTable(connection, QStringLiteral("tree"), ui);
}

bool connectCavForWriting(odbc::Connection& connection, const ConversionState& state, const QString& path,
                          Interaction& ui)
{
    QString problem;
    if (path.isEmpty()) {
        problem = QStringLiteral("No CAV database was chosen to fill. Make an empty database with the Pedimora "
                                 "program first, then choose it.");
    } else if (connectCav(connection, state, path, &problem, odbc::Connection::Access::ReadWrite)) {
        StoreError error;
        if (!hasCavTable(connection, QStringLiteral("tree"), &error)) {
            problem = QStringLiteral("This file is not a CAV database: it has no table \"tree\".");
        } else {
            // Checked before the first record instead of failing at every record.
            if (probeCavWrite(connection, &error)) return true;
            const QString driver = odbc::attributeValue(
                cavConnectionString(state.settings.cavConnectionString, path, QString()), QStringLiteral("DRIVER"));
            problem = QStringLiteral("The CAV database %1 cannot be written through the ODBC driver \"%2\", so "
                                     "nothing was written to it.")
                          .arg(QDir::toNativeSeparators(path), driver);
            problem += QStringLiteral("\r\n\r\nDatabase Error: %1\r\n\r\n%2")
                           .arg(error.code,
                                error.message.isEmpty() ? QStringLiteral("The driver gave no reason.") : error.message);
            problem += QStringLiteral("\r\n\r\nThe driver may only read Access files (the mdbtools driver of Linux and "
                                      "macOS cannot write them), or the file may be read-only or opened in another "
                                      "program.");
        }
        connection.close();
    }
    ui.beep();
    ui.message(problem);
    return false;
}

}  // namespace pedimora
