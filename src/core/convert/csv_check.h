#pragma once
// The check before converting: reads a CSV file as an import would and
// writes nothing. It says which separator the file uses, what each heading
// fills, how many animals there are, and what an import would leave out or
// link by a guess, with a few examples of each.

#include "convert/csv_to_rsd.h"
#include "csv/csv_reader.h"
#include "csv/findings.h"
#include "csv/headings.h"

#include <QChar>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace pedimora {

class Interaction;

struct CsvCheckReport {
    // Set when the file cannot be imported at all (unreadable, empty, a
    // row over the field limit, no name column); the rest is then empty.
    QString refusal;
    // There is no file at the path: the refusal says only that.
    bool missing = false;
    QChar separator = QLatin1Char(',');
    // The encoding a CSV file was read in ("utf-8", "windows-1252", ...).
    QString encoding;
    // The source is a workbook: the sheet read (or named), if any, and the
    // sheets that have data.
    bool workbook = false;
    QString sheet;
    QStringList sheets;
    // The person cancelled: the report holds what was found until then.
    bool cancelled = false;
    struct Column {
        QString heading;
        QString field;  // "" when the column is not imported; fields a column fills, ", " between
    };
    QList<Column> columns;
    qsizetype animals = 0;
    QList<qsizetype> errorRows;  // rows whose field count differs from the heading row's (left out)
    // No name column: the import names each animal by its id.
    bool namedById = false;
    ImportFindings findings;
    // Sexes as the import reads them: "male", "female", and words it does
    // not know (stored as "undefined"); empty cells are not counted.
    qsizetype males = 0;
    qsizetype females = 0;
    Tally unknownSexes{5};
    bool sexColumn = false;
    // The first records as they would be stored.
    QList<StoredRecord> firstRecords;

    QStringList columnsNotImported() const;
    // A conversion would complete with nothing left out.
    bool clean() const;
};

// Checks the file at path (a CSV file or a workbook's sheet, as
// readsAsWorkbook tells) for the given import, read as choices say; where
// a date column's values leave the order open, locale's order decides.
CsvCheckReport checkCsvFile(const QString& path, ImportTarget target, const QLocale& locale,
                            const CsvChoices& choices = {});
// The same, showing its progress on watching, whose Cancel ends it (the
// report is then marked cancelled). No message or question reaches it.
CsvCheckReport checkCsvFile(const QString& path, ImportTarget target, const QLocale& locale, const CsvChoices& choices,
                            Interaction& watching);

// The report as plain text, one item a line.
QString formatCsvCheck(const CsvCheckReport& report);
// The last line: whether a conversion would take the file whole.
QString csvCheckConclusion(const CsvCheckReport& report);

}  // namespace pedimora
