#include "domain/messages.h"

#include "run/interaction.h"
#include "stores/cav_database.h"
#include "stores/conversion_state.h"
#include "stores/field_format.h"

#include <QDir>
#include <QFileInfo>

namespace pedimora {

namespace {

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

// Why an RSD source did not open, as far as the attempts tell.
QString rsdOpenReason(const StoreError& error)
{
    switch (error.code) {
    case StoreError::Code::FileMissing: return QStringLiteral("The file does not exist.");
    case StoreError::Code::FileUnreadable: return QStringLiteral("The file cannot be read: permission denied.");
    case StoreError::Code::Locked:
        return QStringLiteral("Another program is using the file and has locked it. Close that program and try again.");
    case StoreError::Code::Damaged: return QStringLiteral("The file is damaged: %1").arg(error.detail);
    case StoreError::Code::UnknownCipher:
        return QStringLiteral("The setting rsdCipher names no cipher scheme this converter knows: \"%1\".").arg(error.detail);
    case StoreError::Code::NotRsdOrWrongKey:
        return QStringLiteral("Either it is not an RSD database, or it is encrypted with a key or cipher other than the "
                              "settings rsdEncryptionKey and rsdCipher give.");
    case StoreError::Code::NotRsdNoKey:
        return QStringLiteral("Either it is not an RSD database, or it is encrypted: set its key in the setting "
                              "rsdEncryptionKey.");
    default: return error.detail;
    }
}

QString databaseErrorText(const QString& code, const QString& text)
{
    return QStringLiteral("Database Error: %1\r\n\r\n%2").arg(code, text);
}

}  // namespace

QString rsdOpenFailureText(const StoreError& error)
{
    return QStringLiteral("Cannot open database.\r\n%1\r\n%2").arg(nativePath(error.path), rsdOpenReason(error));
}

QString newRsdFailureText(const StoreError& error, const QString& destination)
{
    // No code: the temporary file itself could not be made.
    if (error.nativeCode.isEmpty()) return writeFailedText(destination, error.detail);
    return databaseErrorText(error.nativeCode, QString()) + error.detail;
}

QString cavOpenFailureText(const StoreError& error, const AppSettings& settings)
{
    const QString file = nativePath(error.path);
    const QString& code = error.nativeCode;
    switch (error.code) {
    case StoreError::Code::FileMissing: return QStringLiteral("The CAV database %1 does not exist.").arg(file);
    case StoreError::Code::NoPathInSetting:
        return QStringLiteral("The setting cavConnectionString has no %PATH%, so it cannot open the CAV database "
                              "%1. Put %PATH% where the driver takes the file's name (DBQ=%PATH% for the Access "
                              "driver).")
            .arg(file);
    case StoreError::Code::NoTable:
        return QStringLiteral("This file is not a CAV database: it has no table \"%1\".").arg(error.detail);
    case StoreError::Code::TableUnreadable:
        return QStringLiteral("The CAV database cannot be read:\r\n\r\n%1").arg(error.detail);
    case StoreError::Code::DriverMissing:
    case StoreError::Code::DriverNotLoadable: {
        const bool installed = error.code == StoreError::Code::DriverNotLoadable;
        return QStringLiteral("Cannot open the CAV database %1.").arg(file) + QStringLiteral("\r\n\r\n")
            + databaseErrorText(code, driverText(error))
            + QStringLiteral("\r\n\r\nThe ODBC driver \"%1\" is %2. On Linux or macOS, install the mdbtools ODBC "
                             "driver (on Debian or Ubuntu: apt install odbc-mdbtools) and register it in odbcinst.ini "
                             "under the name \"%1\", or name an installed driver in the setting cavConnectionString.")
                  .arg(cavDriverName(settings, error.path),
                       installed ? QStringLiteral("installed but cannot be loaded") : QStringLiteral("not installed"));
    }
    default: break;
    }
    QString text = QStringLiteral("Cannot open the CAV database %1.").arg(file);
    if (error.detail.isEmpty() && error.code != StoreError::Code::NoDriverManager) {
        text += QStringLiteral("\r\n\r\nDatabase Error: %1\r\n\r\n").arg(code.isEmpty() ? QStringLiteral("-1") : code);
        text += QStringLiteral("The ODBC driver \"%1\" gave no reason. The file may not be an Access database, it may "
                               "be damaged or locked, or its path may hold characters the driver cannot take (such as "
                               "a semicolon).")
                    .arg(cavDriverName(settings, error.path));
    } else {
        text += QStringLiteral("\r\n\r\n") + databaseErrorText(code, driverText(error));
    }
    return text;
}

QString cavFillFailureText(const StoreError& error, const AppSettings& settings)
{
    if (error.code == StoreError::Code::FileMissing && error.path.isEmpty())
        return QStringLiteral("No CAV database was chosen to fill. Make an empty database with the Pedimora program "
                              "first, then choose it.");
    if (error.code != StoreError::Code::WriteRefused) return cavOpenFailureText(error, settings);
    QString text = QStringLiteral("The CAV database %1 cannot be written through the ODBC driver \"%2\", so nothing "
                                  "was written to it.")
                       .arg(nativePath(error.path), cavDriverName(settings, error.path));
    text += QStringLiteral("\r\n\r\n")
        + databaseErrorText(error.nativeCode.isEmpty() ? QStringLiteral("-1") : error.nativeCode,
                            error.detail.isEmpty() ? QStringLiteral("The driver gave no reason.") : error.detail);
    text += QStringLiteral("\r\n\r\nThe driver may only read Access files (the mdbtools driver of Linux and macOS "
                           "cannot write them), or the file may be read-only or opened in another program.");
    return text;
}

QString cavDriverWriteProblem(const AppSettings& settings)
{
    CavDatabase cav(settings);
    if (cav.driverCanWrite()) return {};
    const StoreError& error = cav.error();
    if (error.code == StoreError::Code::DriverReadOnly) {
        return QStringLiteral("The ODBC driver \"%1\" on this computer is the mdbtools driver (%2), which only reads "
                              "Access files, so the converter cannot fill a CAV database here.\r\nA CAV destination "
                              "needs a driver that writes Access files: the Microsoft Access driver on Windows, "
                              "registered under that name or named in the setting cavConnectionString. CAV to CSV and "
                              "CAV to RSD work with this driver. See Help.")
            .arg(error.detail, error.path);
    }
    return QStringLiteral("No ODBC driver named \"%1\" is registered on this computer, so the converter cannot fill a "
                          "CAV database.\r\nA CAV destination needs a driver that writes Access files registered under "
                          "that name (on Windows, the Microsoft Access driver), or the setting cavConnectionString "
                          "naming such a driver. See Help.")
        .arg(error.detail);
}

QString unableToConnectText()
{
    return QStringLiteral("Unable to connect to Pedimora database. Make sure the database isn't opened in your "
                          "Pedimora program.");
}

QString driverText(const StoreError& error)
{
    if (!error.detail.isEmpty()) return error.detail;
    switch (error.code) {
    case StoreError::Code::Cancelled: return QStringLiteral("Cancelled.");
    case StoreError::Code::NoDriverManager: return QStringLiteral("The ODBC driver manager could not be started.");
    default: break;
    }
    // A statement whose driver left no diagnostic at all.
    if (error.nativeCode == QLatin1String("0")) return QStringLiteral("The ODBC driver reported an error without a message.");
    return error.detail;
}

QString oneLine(const StoreError& error)
{
    QString text = driverText(error);
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.isEmpty() ? QStringLiteral("the driver gave no reason") : text;
}

QString valueIssueText(const QString& table, const QString& recordId, const QString& column, const odbc::Value& value)
{
    const QString where = QStringLiteral("%1 record %2, %3").arg(table, recordId.isEmpty() ? QStringLiteral("?") : recordId, column);
    switch (value.issue) {
    case odbc::Value::Issue::ImpossibleDate:
        return QStringLiteral("%1: the driver gave \"%2\", which is not a date (dates before 1900 cannot be read "
                              "through this driver); left empty.")
            .arg(where, value.raw);
    case odbc::Value::Issue::PossiblyCut:
        return QStringLiteral("%1: %2 bytes, the most this ODBC driver hands over; the value may have been cut.")
            .arg(where, value.raw);
    case odbc::Value::Issue::None: break;
    }
    return {};
}

QString summaryLines(const QStringList& lines, int limit)
{
    QStringList shown = lines.mid(0, limit);
    if (lines.size() > limit) shown << QStringLiteral("... ") + andMoreText(lines.size() - limit) + QLatin1Char('.');
    return shown.join(QStringLiteral("\r\n"));
}

QString andMoreText(qsizetype count)
{
    return QStringLiteral("and %1 more").arg(count);
}

QStringList tallyLines(const Tally& tally)
{
    QStringList all = tally.examples;
    if (tally.count > tally.examples.size()) all << andMoreText(tally.count - tally.examples.size());
    return all;
}

bool confirmOverwrite(const QString& destination, Interaction& ui)
{
    if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink()) return true;
    if (ui.ask(Question::Overwrite, QStringLiteral("Overwrite file"),
               QStringLiteral("This file has been converted before. Do you want to overwrite the old converted file?")))
        return true;
    ui.message(QStringLiteral("Rename or move your old converted file and try again."));
    return false;
}

QString writeFailedText(const QString& path, const QString& cause)
{
    return QStringLiteral("The new file %1 could not be written: %2%3The conversion stopped; no new file was made, "
                          "and an earlier file of that name is as it was.")
        .arg(nativePath(path), cause, kEol);
}

}  // namespace pedimora
