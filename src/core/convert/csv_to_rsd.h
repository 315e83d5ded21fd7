#pragma once
// CSV to RSD: a breeder's spreadsheet becomes a new RSD database beside it,
// with its animals, custom field names, parent names and links, inferred
// sexes on request, and the schema-version stamp.

#include "csv/findings.h"
#include "stores/conversion_state.h"

#include <QLocale>
#include <QString>

namespace pedimora {

class ColumnMap;
class CsvGrid;
class Interaction;
namespace sql {
class Database;
}

// Reads request.sourcePath and creates request.destinationPath (asking before
// it replaces an earlier result).
ConversionResult convertCsvToRsd(const ConversionRequest& request, ConversionState& state, Interaction& ui);

// One record of the file as the import would store it.
struct StoredRecord {
    qsizetype fileRow = 0;
    QString name;
    // "male", "female" or "undefined" (a sex the import does not know);
    // empty when the file has no sex column.
    QString sex;
    // The stored date, or the cell's text when it cannot be read as one.
    QString dateOfBirth;
    bool dateOfBirthUnreadable = false;
    QString dateBought;
    bool dateBoughtUnreadable = false;
    // A parent as stored: its name, and the file row of the animal it links
    // to (0: it links to none).
    QString father;
    qsizetype fatherRow = 0;
    QString mother;
    qsizetype motherRow = 0;
};

// What the import would do with a file already read, without writing
// anything: dates that cannot be read, records without a name, how the
// parents link (by name too when linkNames), the pedigree's problems, and
// the first records as they would be stored. ui sees only progress, and
// may cancel.
struct ImportReview {
    ImportFindings findings;
    QList<StoredRecord> firstRecords;
    bool cancelled = false;
};
ImportReview reviewCsvImport(const CsvGrid& grid, const ColumnMap& map, const QLocale& locale, const CsvChoices& choices,
                             Interaction& ui, bool linkNames = true, int firstRecords = 20);

}  // namespace pedimora
