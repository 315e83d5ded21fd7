/*
 * Turns the coded outcomes of a run into the sentences a person reads. failureNotice picks the
 * words by ConversionFailure::Kind, writing short cases itself and passing groups of related kinds
 * to the helpers above it. Each kind gives its own meaning to the positions in failure.values, and
 * each StoreError code does the same for detail, path and nativeCode, so the code that fills them
 * and the text here must agree. Errors from the CAV driver go through driverText, which supplies
 * words when the driver left none. Nothing is kept between calls; cavDriverWriteProblem and
 * confirmOverwrite do more than word things, as one queries the driver and the other looks at the
 * disk and asks the person.
 */
#include "domain/messages.h"

#include "domain/run_messages.h"
#include "run/interaction.h"
#include "stores/cav_database.h"
#include "stores/conversion_state.h"
#include "stores/field_format.h"
#include "stores/sqlite_db.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace pedimora {

namespace {

// For display: on Windows the slashes become backslashes, so the result belongs in a message and
// not in a further file call that expects Qt's form.
QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

// Why an RSD source did not open, as far as the attempts tell.
QString rsdOpenReason(const StoreError& error)
{
    // The meaning of error.detail changes with the code: the reason a copy failed, a description
    // of the damage, or the cipher name that was not recognised. A code without a case shows the
    // detail as it stands.
    switch (error.code) {
    case StoreError::Code::FileMissing: return QStringLiteral("The file does not exist.");
    case StoreError::Code::FileUnreadable: return QStringLiteral("The file cannot be read: permission denied.");
    case StoreError::Code::Locked:
        return QStringLiteral("Another program is using the file and has locked it. Close that program and try again.");
    // Just the file's name goes in, not its folder, because the journal lies beside the database.
    // One argument fills both places: "dogs.db" gives "dogs.db-journal or dogs.db-wal".
    case StoreError::Code::Unfinished:
        return QStringLiteral("The file is locked or has an unfinished transaction: a program is writing it, or "
                              "stopped while writing it and left its journal (%1-journal or %1-wal) beside it. "
                              "Open the file in the Pedimora program and close it again, then try again.")
            .arg(QFileInfo(error.path).fileName());
    case StoreError::Code::FileWrite:
        return QStringLiteral("It has a write-ahead log beside it (%1-wal), and the two could not be copied to the "
                              "temporary folder to be read together: %2")
            .arg(QFileInfo(error.path).fileName(), error.detail);
    case StoreError::Code::Damaged: return QStringLiteral("The file is damaged: %1").arg(error.detail);
    case StoreError::Code::UnknownCipher:
        return QStringLiteral("The setting rsdCipher names no cipher scheme this converter knows: \"%1\".").arg(error.detail);
    // A wrong key and a foreign file look alike when opening fails, so this case and the next name
    // both possibilities. They differ in the advice: here a key was given and may be wrong, there
    // none was set.
    case StoreError::Code::NotRsdOrWrongKey:
        return QStringLiteral("Either it is not an RSD database, or it is encrypted with a key or cipher other than the "
                              "settings rsdEncryptionKey and rsdCipher give.");
    case StoreError::Code::NotRsdNoKey:
        return QStringLiteral("Either it is not an RSD database, or it is encrypted: set its key in the setting "
                              "rsdEncryptionKey.");
    default: return error.detail;
    }
}

// Builds a Notice of kind Failure with its second field empty. Callers that have a help topic for
// the failure pass its anchor; the others leave it empty.
Notice failed(const QString& text, const QString& helpAnchor = QString())
{
    return Notice{text, QString(), NoticeKind::Failure, helpAnchor};
}

// Both values go into one arg call, which fills the places in a single pass. A "%1" inside the
// driver's own text therefore stays as it is, which chained calls would not ensure.
QString databaseErrorText(const QString& code, const QString& text)
{
    return QStringLiteral("Database Error: %1\r\n\r\n%2").arg(code, text);
}

// What keeps a workbook from being read, naming the file and the sheet.
QString workbookFailureText(const ConversionFailure& failure)
{
    using Kind = ConversionFailure::Kind;
    // Positions in values for the workbook kinds: 0 is the sheet, 1 the reason for the damage, the
    // list of sheets or the number of columns, and 2 the column limit. A position that was not
    // filled reads as empty text.
    const QString file = nativePath(failure.path);
    const QString sheet = failure.values.value(0);
    // Starts with its own line break, so it can be added straight after a sentence. The cases that
    // already end in "there is nothing to convert" leave it out, since it would say the same
    // twice.
    const QString nothing = QStringLiteral("%1Nothing was converted.").arg(kEol);
    switch (failure.kind) {
    case Kind::WorkbookProtected:
        return QStringLiteral("The workbook %1 is protected with a password to open. Open it in your spreadsheet "
                              "program, save it without the password and try again.").arg(file) + nothing;
    case Kind::WorkbookDamaged:
        return QStringLiteral("The workbook %1 cannot be read: it is damaged or not a workbook of its kind.%2(%3)")
                   .arg(file, kEol, failure.values.value(1)) + nothing;
    case Kind::WorkbookWithoutData:
        return QStringLiteral("No sheet of the workbook %1 has any data: there is nothing to convert.").arg(file);
    case Kind::SheetNotFound:
        return QStringLiteral("The workbook %1 has no sheet \"%2\". Its sheets: %3.")
                   .arg(file, sheet, failure.values.value(1)) + nothing;
    case Kind::SheetEmpty:
        return QStringLiteral("The sheet \"%1\" of the workbook %2 is empty: there is nothing to convert.")
            .arg(sheet, file);
    case Kind::SheetTooWide:
        return QStringLiteral("The sheet \"%1\" of the workbook %2 has %3 columns; the converter reads at most %4 "
                              "fields in a row.").arg(sheet, file, failure.values.value(1), failure.values.value(2))
            + nothing;
    case Kind::SheetWithoutNameHeading:
        return QStringLiteral("The first row of the sheet \"%1\" of the workbook %2 has no heading for the animal "
                              "name. Make sure the sheet's first row holds the column headings, with NAME over the "
                              "animal names.").arg(sheet, file) + nothing;
    default: return {};
    }
}

// Where the run stopped in the CAV database, and what of it is there now.
QString cavFillEndedText(const ConversionFailure& failure)
{
    // The const reference keeps the temporary returned by value(0) alive to the end of the
    // function. An empty record means that the saving as a whole failed and not the writing of one
    // record, which decides the opening sentence.
    const QString& record = failure.values.value(0);
    // Counts travel as text. A missing or unreadable one becomes 0 here, and 0 for both leads to
    // the last sentence, which says that nothing of the run is in the database.
    const qint64 removed = failure.values.value(1).toLongLong();
    const qint64 remaining = failure.values.value(2).toLongLong();
    const QString file = nativePath(failure.path);
    QString text = record.isEmpty()
                       ? QStringLiteral("Saving the records in the CAV database %1 failed").arg(file)
                       : QStringLiteral("Writing %1 to the CAV database %2 failed").arg(record, file);
    text += QStringLiteral(", and the database ended this run's transaction with it:") + kEol + kEol
            + databaseErrorText(failure.error.nativeCode, driverText(failure.error)) + kEol + kEol
            + QStringLiteral("The run stopped. ");
    // A negative count stands for "could not be found out". It has to be tested before the other
    // cases, or an unknown state would fall through to a sentence promising that the database is
    // as it was.
    if (remaining < 0)
        return text + QStringLiteral("Whether records of this run are still in the CAV database could not be "
                                     "told: look at it before converting into it again.");
    // Records still there outrank records taken out: with 3 removed and 2 remaining, the text
    // speaks of the 2, since those are what the person has to act on. With 3 removed and 0
    // remaining the next case reports the 3.
    if (remaining > 0)
        return text + QStringLiteral("%1 record(s) of this run that the database had saved one by one could not be "
                                     "taken out again and are still in it: remove them before converting into it "
                                     "again.").arg(remaining);
    if (removed > 0)
        return text + QStringLiteral("The %1 record(s) of this run that the database had saved one by one were "
                                     "taken out again: the CAV database is as it was before.").arg(removed);
    return text + QStringLiteral("Nothing of this run is in the CAV database: it is as it was before.");
}

// Why a fill of the person's CAV database stopped, and what of it is there.
QString cavFillStoppedText(const ConversionFailure& failure)
{
    using Kind = ConversionFailure::Kind;
    switch (failure.kind) {
    // Here values holds what was being read, the records read, the records expected and the
    // reason. With 40 and 100 in the middle the text says "reading stopped after 40 of 100
    // records". The path is that of the CAV database, although the failure lies in the RSD one.
    case Kind::RsdReadStopped:
        return QStringLiteral("The RSD database could not be read to its end, so nothing was written to the CAV "
                              "database %1:\r\n\r\n%2: reading stopped after %3 of %4 records: %5")
            .arg(nativePath(failure.path), failure.values.value(0), failure.values.value(1), failure.values.value(2),
                 failure.values.value(3));
    case Kind::CavNotSaved:
        return QStringLiteral("The records could not be saved in the CAV database %1:\r\n\r\nDatabase Error: "
                              "%2\r\n\r\n%3")
            .arg(failure.path, failure.error.nativeCode, driverText(failure.error));
    // The reason stands in the middle of a sentence, so it comes from oneLine: a driver message
    // with line breaks would tear the sentence apart, and an empty one would leave nothing after
    // the colon.
    case Kind::PedigreeStepsFailed:
        return QStringLiteral("%1 failed: %2%3Nothing of this run was kept in the CAV database %4.")
            .arg(QStringLiteral("Setting the parents' names and the sexes"), oneLine(failure.error), kEol + kEol,
                 nativePath(failure.path));
    case Kind::CavFillEnded: return cavFillEndedText(failure);
    default: return {};
    }
}

// A value that could not be read, or a name that could not be stored,
// named with its record; nothing of the run is kept.
QString unreadOrUnstoredText(const ConversionFailure& failure)
{
    using Kind = ConversionFailure::Kind;
    // The positions depend on the kind: for an unreadable value they are table, record id and
    // column; for a custom field, position 0 is its name.
    const QStringList& v = failure.values;
    const QString gap = kEol + kEol;
    switch (failure.kind) {
    // The arguments are not in the order of values, because the column comes first in the
    // sentence. The values "Dogs", "7", "Born" give "The Born of Dogs record 7 could not be read",
    // and an empty id shows as "?".
    case Kind::ValueUnreadable:
        return QStringLiteral("The %1 of %2 record %3 could not be read from the CAV database:%4%5%4Nothing was "
                              "converted.")
            .arg(v.value(2), v.value(0), v.value(1).isEmpty() ? QStringLiteral("?") : v.value(1), gap,
                 oneLine(failure.error));
    // The error code stands in when the store left no description, so that the text between the
    // two gaps is not blank as long as either is set.
    case Kind::NamesUnreadable:
        return QStringLiteral("The names of the animals could not be read from the RSD database:%1%2%1Nothing was "
                              "converted.")
            .arg(gap, failure.error.detail.isEmpty() ? failure.error.nativeCode : failure.error.detail);
    // An empty name means that the failure concerns the custom field names as a whole, so the text
    // names just the new file instead of quoting an empty name.
    case Kind::CustomNameNotStored:
        return (v.value(0).isEmpty()
                    ? QStringLiteral("The names of the custom fields could not be saved in the new file %1:")
                          .arg(nativePath(failure.path))
                    : QStringLiteral("The custom field name \"%1\" could not be stored in the new file %2:")
                          .arg(v.value(0), nativePath(failure.path)))
               + gap + failure.error.detail + gap + QStringLiteral("The new file is not made.");
    default: return {};
    }
}

// Why a CSV file could not be read or imported as it stands.
QString csvReadingFailureText(const ConversionFailure& failure)
{
    using Kind = ConversionFailure::Kind;
    // Captures failure by reference, which is enough because the lambda is used within this call
    // alone. An index past the end gives empty text instead of failing.
    auto value = [&failure](int i) { return failure.values.value(i); };
    switch (failure.kind) {
    case Kind::CsvUnreadable: return QStringLiteral("Cannot read the file %1:%2%3").arg(failure.path, kEol, value(0));
    case Kind::CsvEmpty: return QStringLiteral("The file %1 is empty: there is nothing to convert.").arg(failure.path);
    // values holds the row, the number of fields found in it and the most that are read: "12",
    // "300", "250" give "Row 12 of the file has 300 fields; the converter reads at most 250
    // fields".
    case Kind::TooManyFields:
        return QStringLiteral("Row %1 of the file has %2 fields; the converter reads at most %3 fields "
                              "in a row.%4Nothing has been imported. Fix the file and try again.")
            .arg(value(0), value(1), value(2), kEol);
    case Kind::FieldCountsDiffer:
        // values: the separator's name, then its plural.
        return QStringLiteral("Tip - Open the file in a plain text editor eg. Notepad or Text Edit to fix %1 problems.")
                   .arg(value(0))
               + kEol + QStringLiteral("More %1 - check for %1 in the middle of names or text.").arg(value(1)) + kEol
               + QStringLiteral("Less %1 -often line breaks (carriage returns) in the middle of names or text.")
                     .arg(value(1));
    case Kind::ErrorReportNotWritten:
        return QStringLiteral("The error report could not be written to %1:%2%3")
            .arg(nativePath(failure.path), kEol, value(0));
    case Kind::NothingToImport:
        return QStringLiteral("The file has no animals below its heading line: there is nothing to import.");
    default: return {};
    }
}

}  // namespace

// Every kind handled here ends in one Notice. Kinds passed on to a helper must have a case there
// too: the helpers return empty text for a kind they do not know, and failed would wrap that in a
// Failure notice without words. The settings serve the two CAV cases, whose texts name the ODBC
// driver.
Notice failureNotice(const ConversionFailure& failure, const AppSettings& settings)
{
    using Kind = ConversionFailure::Kind;
    const QStringList& v = failure.values;
    // Reads a position of values by number, giving empty text when the failure carries fewer. A
    // missing value thus leaves a gap in the sentence and does not stop the program.
    auto value = [&v](int i) { return v.value(i); };
    switch (failure.kind) {
    // No failure, and a question that got no answer, give a default Notice without text.
    case Kind::None:
    case Kind::Unanswered: return {};
    // Declining is the person's own choice, so this is the one kind here shown as Information and
    // not as Failure.
    case Kind::OverwriteDeclined: return Notice{QStringLiteral("Rename or move your old converted file and try again."), QString(),
                                                 NoticeKind::Information, QString()};
    case Kind::ReplacesSource:
        return failed(QStringLiteral("The new file would replace the CSV file itself. Rename the CSV file so that it "
                                     "ends in .csv and try again."));
    case Kind::SourceNotPlainFile: return failed(sourceNotPlainFileText(failure.path));
    case Kind::DestinationIsSource: return failed(replacesSourceText(failure.path, value(0)));
    case Kind::NewRsdNotMade: return failed(newRsdFailureText(failure.error, failure.path));
    case Kind::RsdNotOpened:
        return failed(rsdOpenFailureText(failure.error), QStringLiteral("error-cannot-open-database"));
    case Kind::NotRsd: return failed(QStringLiteral("This file is not an RSD database: it has no table \"tree\"."));
    case Kind::TreeWithoutNames:
        return failed(QStringLiteral("This file is not an RSD database the converter can read: its table \"tree\" has "
                                     "no column \"name\" for the animals' names. Its columns: %1.")
                          .arg(value(0)));
    case Kind::CavNotOpened: return failed(cavOpenFailureText(failure.error, settings));
    case Kind::CavNotFilled: return failed(cavFillFailureText(failure.error, settings));
    // A set store error is worded by fileFailureReason, which knows the system's error numbers.
    // Otherwise the cause is taken as ready text from position 0.
    case Kind::WriteFailed:
        return failed(writeFailedText(failure.path, failure.error.isSet() ? fileFailureReason(failure.error) : value(0)));
    case Kind::CsvUnreadable: case Kind::CsvEmpty: case Kind::TooManyFields: case Kind::FieldCountsDiffer:
    case Kind::ErrorReportNotWritten: case Kind::NothingToImport:
        return failed(csvReadingFailureText(failure));
    case Kind::NoNameColumn:
        return failed(QStringLiteral("The program cannot determine which column contains the animal name. Open your "
                                     "CSV file and make sure your first row contains the column headers. Rename the "
                                     "animal name column -   NAME")
                          + kEol + QStringLiteral("The headings found: %1").arg(value(0)) + kEol
                          + QStringLiteral("See Help for more details."),
                      QStringLiteral("error-no-name-column"));
    // Without any values the sentence ends after the first line, which avoids two line breaks
    // followed by nothing.
    case Kind::AnimalsUnreadable:
        return failed(v.isEmpty() ? QStringLiteral("The animals could not be read from this database.")
                                  : QStringLiteral("The animals could not be read from this database.\r\n\r\n%1")
                                        .arg(value(0)));
    case Kind::ReadingStopped:
        return failed(QStringLiteral("Reading the animals failed after %1 records:\r\n%2").arg(value(0), value(1)));
    case Kind::TableCopyFailed:
        return failed(QStringLiteral("Copying the table %1 failed:\r\n%2\r\n\r\nThe conversion stopped; the new file %3 "
                                     "was not made, and an earlier file of that name is as it was.")
                          .arg(value(0), value(1), nativePath(failure.path)));
    case Kind::RelinkFailed:
        return failed(QStringLiteral("Linking the %1 records to their animals (%2) failed: %3\r\n\r\nThe new file %4 is "
                                     "not made.")
                          .arg(value(0), value(1), value(2), failure.path));
    case Kind::VersionNotWritten:
        return failed(QStringLiteral("The version could not be written into the new file %1.").arg(failure.path));
    case Kind::RsdReadStopped: case Kind::CavNotSaved: case Kind::PedigreeStepsFailed: case Kind::CavFillEnded:
        return failed(cavFillStoppedText(failure));
    case Kind::ValueUnreadable: case Kind::NamesUnreadable: case Kind::CustomNameNotStored:
        return failed(unreadOrUnstoredText(failure));
    case Kind::WorkbookProtected: case Kind::WorkbookDamaged: case Kind::WorkbookWithoutData:
    case Kind::SheetNotFound: case Kind::SheetEmpty: case Kind::SheetTooWide: case Kind::SheetWithoutNameHeading:
        return failed(workbookFailureText(failure));
    }
    // Reached by a kind without a case above. The switch has no default label, so a compiler that
    // checks switches over enumerations can point out a newly added kind.
    return {};
}

QString rsdOpenFailureText(const StoreError& error)
{
    return QStringLiteral("Cannot open database.\r\n%1\r\n%2").arg(nativePath(error.path), rsdOpenReason(error));
}

// A failure has two possible origins. A FileWrite code, or an error without a native code,
// concerns the file on disk and is worded with the destination's name; anything else came from the
// database and shows its code.
QString newRsdFailureText(const StoreError& error, const QString& destination)
{
    // The temporary file itself could not be made.
    if (error.code == StoreError::Code::FileWrite || error.nativeCode.isEmpty())
        return writeFailedText(destination, fileFailureReason(error));
    // The empty second text makes the heading end after its blank line, and the detail is then
    // added behind it.
    return databaseErrorText(error.nativeCode, QString()) + error.detail;
}

// Codes with a known cause get their own sentence and return at once. The rest leave the switch
// and get the general text, which shows what the driver said or, failing that, lists likely
// causes.
QString cavOpenFailureText(const StoreError& error, const AppSettings& settings)
{
    const QString file = nativePath(error.path);
    const QString& code = error.nativeCode;
    switch (error.code) {
    case StoreError::Code::FileMissing: return QStringLiteral("The CAV database %1 does not exist.").arg(file);
    // The %PATH% in this text survives arg because a place marker needs a number after the percent
    // sign; just %1 is replaced by the file's name.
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
    // A missing driver and one that will not load share their advice and differ in the closing
    // words of one sentence. The driver's name appears twice in it, both times from the same
    // argument.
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
    // A missing driver manager is kept out of this branch even without a detail, because
    // driverText has a sentence for it; blaming the file or the driver would mislead. An empty
    // code is shown as -1 so that the heading does not end in nothing.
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

// Distinguishes three situations: no file chosen, a database that could not be opened, and one
// that opened but refused the writing.
QString cavFillFailureText(const StoreError& error, const AppSettings& settings)
{
    // FileMissing with an empty path means that no database was chosen. With a path it goes on to
    // cavOpenFailureText, which says that the named file does not exist, so this test must come
    // first.
    if (error.code == StoreError::Code::FileMissing && error.path.isEmpty())
        return QStringLiteral("No CAV database was chosen to fill. Make an empty database with the Pedimora program "
                              "first, then choose it.");
    if (error.code != StoreError::Code::WriteRefused) return cavOpenFailureText(error, settings);
    QString text = QStringLiteral("The CAV database %1 cannot be written through the ODBC driver \"%2\", so nothing "
                                  "was written to it.")
                       .arg(nativePath(error.path), cavDriverName(settings, error.path));
    // Both parts have a substitute, so a driver that reported neither code nor message still gives
    // a complete block: "-1" and "The driver gave no reason."
    text += QStringLiteral("\r\n\r\n")
        + databaseErrorText(error.nativeCode.isEmpty() ? QStringLiteral("-1") : error.nativeCode,
                            error.detail.isEmpty() ? QStringLiteral("The driver gave no reason.") : error.detail);
    text += QStringLiteral("\r\n\r\nThe driver may only read Access files (the mdbtools driver of Linux and macOS "
                           "cannot write them), or the file may be read-only or opened in another program.");
    return text;
}

// Answers whether this computer can fill a CAV database, without naming a particular file. A
// default Notice means that the driver can write; the two failures carry different help anchors,
// one for a driver that just reads and one for a driver that is not registered.
Notice cavDriverWriteProblem(const AppSettings& settings)
{
    // The error read below belongs to this local object, and the reference to it is valid until
    // the function returns. driverCanWrite has to run first, because its refusal is what
    // cav.error() is then asked to explain.
    CavDatabase cav(settings);
    if (cav.driverCanWrite()) return {};
    const StoreError& error = cav.error();
    // For this code detail is the driver's name and path is the text shown in brackets after
    // "mdbtools driver", not the path of a database.
    if (error.code == StoreError::Code::DriverReadOnly) {
        return failed(QStringLiteral("The ODBC driver \"%1\" on this computer is the mdbtools driver (%2), which only reads "
                              "Access files, so the converter cannot fill a CAV database here.\r\nA CAV destination "
                              "needs a driver that writes Access files: the Microsoft Access driver on Windows, "
                              "registered under that name or named in the setting cavConnectionString. CAV to CSV and "
                              "CAV to RSD work with this driver. See Help.")
                           .arg(error.detail, error.path),
                       QStringLiteral("access-driver-linux"));
    }
    return failed(QStringLiteral("No ODBC driver named \"%1\" is registered on this computer, so the converter cannot fill a "
                          "CAV database.\r\nA CAV destination needs a driver that writes Access files registered under "
                          "that name (on Windows, the Microsoft Access driver), or the setting cavConnectionString "
                                  "naming such a driver. See Help.")
                       .arg(error.detail),
                   QStringLiteral("access-driver"));
}

// A phrase without a capital or a full stop, so that it can stand inside a sentence where a record
// would be named.
QString parentIdsRecordText()
{
    return QStringLiteral("the parents' ids");
}

QString unableToConnectText()
{
    return QStringLiteral("Unable to connect to Pedimora database. Make sure the database isn't opened in your "
                          "Pedimora program.");
}

// The driver's own message wins whenever there is one. Without it the code is put into words, then
// the native code "0", and if nothing fits the result is empty; callers that need text must handle
// that, as oneLine does.
QString driverText(const StoreError& error)
{
    if (!error.detail.isEmpty()) return error.detail;
    switch (error.code) {
    case StoreError::Code::Cancelled: return QStringLiteral("Cancelled.");
    case StoreError::Code::NoDriverManager: return QStringLiteral("The ODBC driver manager could not be started.");
    // For this code nativeCode holds the number of rows changed, so "0" means that none was and
    // "3" gives "The database changed 3 rows instead of the ones written." It must be settled
    // before the general test for "0" below, which reads the same text as an error number.
    case StoreError::Code::RowsNotChanged:
        return error.nativeCode == QLatin1String("0")
                   ? QStringLiteral("The database did not store it and gave no reason (no row was changed).")
                   : QStringLiteral("The database changed %1 rows instead of the ones written.").arg(error.nativeCode);
    default: break;
    }
    // A statement whose driver left no diagnostic at all.
    if (error.nativeCode == QLatin1String("0")) return QStringLiteral("The ODBC driver reported an error without a message.");
    // The detail is empty at this point, so this returns empty text.
    return error.detail;
}

// For a reason that stands inside a sentence or a list line; the result is not empty, whatever the
// error holds.
QString oneLine(const StoreError& error)
{
    QString text = driverText(error);
    // The pair goes first and becomes one space. Replacing the single line feed first would break
    // up the pairs and leave carriage returns in the text.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.isEmpty() ? QStringLiteral("the driver gave no reason") : text;
}

// value.raw has a different meaning for each issue: the text the driver gave as a date, a number
// of bytes, or the reason the reading failed. A value without an issue gives empty text, so a
// caller can tell that there is nothing to report.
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
    case odbc::Value::Issue::ReadFailed:
        return QStringLiteral("%1: the driver could not hand it over: %2").arg(where, value.raw);
    case odbc::Value::Issue::None: break;
    }
    return {};
}

QString refusedRecordText(const QString& table, const QString& recordId, const QString& reason)
{
    return QStringLiteral("%1 record %2: %3").arg(table, recordId, reason);
}

// Each list that is not empty adds one paragraph, and blank lines go between paragraphs alone.
// With all three empty the result is empty text. The counts are those of the full lists, even when
// summaryLines shows fewer lines.
QString cavToRsdSummary(const QStringList& refused, const QStringList& missingTables, const QStringList& values)
{
    QStringList parts;
    // The number is filled in before the lines, and the order matters with chained arg calls: a
    // refused record whose text holds "%2" is inserted last, so nothing is replaced inside it.
    if (!refused.isEmpty())
        parts << QStringLiteral("%1 records could not be copied into the new file:\r\n%2")
                     .arg(refused.size())
                     .arg(summaryLines(refused));
    if (!missingTables.isEmpty())
        parts << QStringLiteral("These tables are not in the CAV database, so nothing was copied from them: %1.")
                     .arg(missingTables.join(QStringLiteral(", ")));
    if (!values.isEmpty())
        parts << QStringLiteral("%1 values could not be copied as stored:\r\n%2").arg(values.size()).arg(summaryLines(values));
    return parts.join(QStringLiteral("\r\n\r\n"));
}

// Shows at most limit lines and then one that counts the rest: 8 lines with a limit of 5 give five
// lines and "... and 3 more." Exactly 5 lines get no closing line, and an empty list gives empty
// text.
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

// A Tally may count more than it keeps as examples, so the rest is worked out from the two: a
// count of 12 with 5 examples gives those five and then "and 7 more". When every counted case has
// its example, nothing is added.
QStringList tallyLines(const Tally& tally)
{
    QStringList all = tally.examples;
    if (tally.count > tally.examples.size()) all << andMoreText(tally.count - tally.examples.size());
    return all;
}

// An empty optional means carry on; a result means that the run ends with it. No and Unanswered
// stay apart, because failureNotice tells the person what to do after declining but has no words
// for an unanswered question.
std::optional<ConversionResult> endUnlessYes(Answer answer)
{
    switch (answer) {
    case Answer::Yes: return std::nullopt;
    case Answer::No: return ConversionResult::failedWith(ConversionFailure::Kind::OverwriteDeclined);
    case Answer::Unanswered: return ConversionResult::unanswered();
    }
    // Reached just when answer holds none of the three values above; the run then ends as failed
    // and does not go on as if the answer had been Yes.
    return ConversionResult::failed();
}

// Asks only when something is in the way; a free name counts as Yes without a question. The answer
// is passed back unchanged, in the form that endUnlessYes takes.
Answer confirmOverwrite(const QString& destination, Interaction& ui)
{
    // exists follows symbolic links, so a link whose target is gone counts as absent. The second
    // test catches it, because the link itself still occupies the name.
    if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink()) return Answer::Yes;
    const Answer answer = ui.ask(Question::Overwrite, QStringLiteral("Overwrite file"),
                                 QStringLiteral("This file has been converted before. Do you want to overwrite the "
                                                "old converted file?"));
    return answer;
}

QString xlsxWriteFailureText(const XlsxWriteError& error)
{
    switch (error.failure) {
    // The number is one less than the 1,048,576 rows of an xlsx sheet, so it leaves one row over
    // besides the animals.
    case XlsxWriteFailure::TooManyRows: return QStringLiteral("There are more animals than a sheet holds (1,048,575).");
    case XlsxWriteFailure::TooManyColumns: return QStringLiteral("There are more columns than a sheet holds.");
    case XlsxWriteFailure::TextTooLong:
        return QStringLiteral("A value of record %1 is longer than a cell holds (32,767 characters).").arg(error.record);
    // A general write failure has no fixed sentence; its cause is in the detail, which is returned
    // as it is.
    case XlsxWriteFailure::None:
    case XlsxWriteFailure::CannotWrite: break;
    }
    return error.detail;
}

// The cause is a finished sentence with its own full stop, since the closing words follow on a new
// line without further punctuation. The text promises that an earlier file is untouched, so it
// suits writers that replace the destination only after success.
QString writeFailedText(const QString& path, const QString& cause)
{
    return QStringLiteral("The new file %1 could not be written: %2%3The conversion stopped; no new file was made, "
                          "and an earlier file of that name is as it was.")
        .arg(nativePath(path), cause, kEol);
}

QString readFailureReason(const StoreError& error)
{
    // The limit is kept in bytes and shown in whole megabytes. The division drops a remainder, so
    // a limit that is not a multiple of 1,048,576 would be shown too small.
    if (sql::isTooBig(error))
        return QStringLiteral("A value or record in it is larger than %1 MB, the most the converter reads.")
            .arg(sql::kSourceLengthLimit / (1024 * 1024));
    return error.detail;
}

// Puts the system's reason for a failed write into plain words. This works for FileWrite errors
// alone, whose nativeCode is the errno value written as decimal text; other codes, or an empty
// number, return the detail unchanged.
QString fileFailureReason(const StoreError& error)
{
    if (error.code != StoreError::Code::FileWrite || error.nativeCode.isEmpty()) return error.detail;
    // Text that is not a number becomes 0, which matches no case and ends at the detail. The names
    // from cerrno are used because the numbers behind them differ between systems.
    switch (error.nativeCode.toInt()) {
    case ENOSPC: return QStringLiteral("There is no space left on the disk.");
#ifdef EDQUOT
    // Not every platform defines this error number, so without the guard around it the file would
    // not compile there.
    case EDQUOT: return QStringLiteral("Your share of the disk (quota) is used up.");
#endif
    case EROFS: return QStringLiteral("The disk or folder is read-only.");
    case EACCES:
    case EPERM: return QStringLiteral("You have no permission to write there.");
    case EIO: return QStringLiteral("The disk reported an error while writing (it may be failing or was removed).");
    case EFBIG: return QStringLiteral("The file is larger than this disk's file system allows.");
    case ENAMETOOLONG: return QStringLiteral("The name is too long for this disk's file system.");
    case ENOENT: return QStringLiteral("The folder does not exist.");
    default: return error.detail;
    }
}

}  // namespace pedimora
