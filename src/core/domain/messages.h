#pragma once
// The one place where a failure becomes a sentence for the person: the
// stores' typed failures (StoreError) and what every converter says the
// same way about its new file.

#include "run/interaction.h"
#include "stores/app_settings.h"
#include "stores/conversion_state.h"
#include "stores/odbc.h"
#include "stores/store_error.h"
#include "stores/xlsx_writer.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pedimora {


// Why a run failed, for the person, with the guide's section that explains
// it; an empty text for a failure already said (Kind::None, Unanswered).
Notice failureNotice(const ConversionFailure& failure, const AppSettings& settings);

// "Cannot open database.", the file's name and the likely reason, one per
// line: an RSD database that did not open (RsdDatabase::openForReading).
QString rsdOpenFailureText(const StoreError& error);
// Why the new RSD database of a run could not be made beside destination
// (RsdDatabase::createBeside).
QString newRsdFailureText(const StoreError& error, const QString& destination);

// Why the CAV database did not open for reading (CavDatabase::openForReading,
// then hasTable("tree")): the driver's code and text, with our own words
// where the driver gives none or is not installed.
QString cavOpenFailureText(const StoreError& error, const AppSettings& settings);
// Why the CAV database cannot be filled (CavDatabase::openForFilling).
QString cavFillFailureText(const StoreError& error, const AppSettings& settings);
// Before anything is asked or opened: an empty text when the ODBC driver
// that the setting cavConnectionString names can write (or that cannot be
// told without a file), otherwise what is needed (CavDatabase::driverCanWrite).
Notice cavDriverWriteProblem(const AppSettings& settings);
// What a failed write of the parents' ids wrote, as a CavFillEnded failure
// names the record it wrote.
QString parentIdsRecordText();
// Shown once when the connection to a CAV database is lost during a run.
QString unableToConnectText();

// The driver's text of a failed statement ("Cancelled." after a cancel).
QString driverText(const StoreError& error);
// The driver's reason for a failed statement, on one line.
QString oneLine(const StoreError& error);

// One line for the run's summary about a value that could not be passed on
// as stored: "tree record 5, dob: ...".
QString valueIssueText(const QString& table, const QString& recordId, const QString& column, const odbc::Value& value);
// A record the new file refused: "tree record 5: <the engine's reason>".
QString refusedRecordText(const QString& table, const QString& recordId, const QString& reason);
// What a CAV to RSD run says after its completion message: the records the
// new file refused, the tables the CAV database does not have and the
// values not copied as stored (empty when there is nothing to say).
QString cavToRsdSummary(const QStringList& refused, const QStringList& missingTables, const QStringList& values);
// The lines of a run's summary, at most limit of them, then how many more.
QString summaryLines(const QStringList& lines, int limit = 100);
// "and N more": what follows the examples shown of count more.
QString andMoreText(qsizetype count);
// A tally's examples, then "and N more" for those not kept.
QStringList tallyLines(const Tally& tally);

// Asks "Overwrite file" when destination exists (or is a link). Yes when
// there is nothing to overwrite; Yes replaces the old file only once the new
// one is complete.
Answer confirmOverwrite(const QString& destination, Interaction& ui);
// How a run ends when the person did not say Yes to replacing a file: No
// stops it as declined (worded as what to do instead), no answer as
// unanswered; nothing for Yes.
std::optional<ConversionResult> endUnlessYes(Answer answer);
// Why a workbook could not be written, for writeFailedText.
QString xlsxWriteFailureText(const XlsxWriteError& error);
// Why a run stopped at a failed write: the new file's name and the cause.
QString writeFailedText(const QString& path, const QString& cause);
// The system's reason for a failed file operation in words ("There is no
// space left on the disk."), from its errno; the system's own text when the
// code is not one of those a person can act on.
QString fileFailureReason(const StoreError& error);
// Why a database could not be read: the length limit named when a value
// or record is over it, else the engine's own text.
QString readFailureReason(const StoreError& error);

}  // namespace pedimora
