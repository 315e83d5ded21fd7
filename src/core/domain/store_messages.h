#pragma once
// The stores' failures in the person's words: each function opens or reads
// through the store function of the same name and says what went wrong
// through Interaction.

#include "stores/cav_database.h"
#include "stores/cav_writing.h"
#include "stores/field_format.h"
#include "stores/rsd_database.h"

#include <QString>

#include <memory>

namespace pedimora {

class Interaction;

// Opens rsd.rsdPath read-only (see the store's connectData); shows
// "Cannot open database." with the file's name and the likely reason when
// it cannot. An empty rsdPath does nothing and returns false.
bool connectData(RsdConnection& rsd, Interaction& ui);
// Opens rsd.rsdPath for writing; shows "Cannot open database." when it cannot.
bool connectDataForWriting(RsdConnection& rsd, Interaction& ui);
// Runs one SELECT; shows "Cannot open database." when the database cannot be
// opened. Null, without a message, when the selection fails.
std::shared_ptr<RecordSet> GetRecordset(RsdConnection& rsd, Interaction& ui, const QString& sql);
// Inserts one row; on failure shows why and returns false.
bool saveToFile(RsdConnection& rsd, Interaction& ui, const RsdRecord& record, const QString& table);
// Starts a new RSD database for destination under a temporary name (see
// the store's startNewRsd); sounds the beep and says why when it cannot be
// made.
std::shared_ptr<sql::Database> startNewRsd(const QString& destination, RsdConnection& rsd,
                                           std::shared_ptr<OutputFile>* output, Interaction& ui);
// Stamps the schema version; shows why when the database cannot be opened
// or the new settings row is refused.
bool UpdateVersion(RsdConnection& rsd, Interaction& ui);
// The heading of custom field "CustomField1".."CustomField15"; shows
// "Cannot open database." when the database cannot be opened.
QString getRsdCustomHeading(RsdConnection& rsd, Interaction& ui, const QString& customField);

// Why the CAV database at path did not open (error from the store's
// connectCav): the error code and the driver's message, with our own words
// where the driver gives none or the driver is not installed.
QString cavConnectProblem(const odbc::Connection& connection, const AppSettings& settings, const QString& path,
                          const StoreError& error);
// True when the CAV database has the table. Otherwise tells the person
// that the file is no CAV database, or why it cannot be read.
bool hasCavTable(odbc::Connection& connection, const QString& table, Interaction& ui);
// Opens a CAV source for reading and checks that it has animals; tells the
// person what is wrong otherwise.
bool openCavSource(odbc::Connection& connection, const AppSettings& settings, const QString& path, Interaction& ui);
// Opens the CAV database at path for writing and makes sure that it has a
// tree table and that the driver accepts a write. On failure sounds the
// beep, shows the reason and returns false: nothing has been written then.
bool connectCavForWriting(odbc::Connection& connection, const AppSettings& settings, const QString& path,
                          Interaction& ui);

}  // namespace pedimora
