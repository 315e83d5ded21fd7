#pragma once
// The source of the CSV importers and the check, whatever its kind: a CSV
// file read by the reading pass, or one sheet of a workbook read into the
// same row grid. Which it is comes from the person's choice (the command
// line's --from) or else from the file's extension.

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "stores/conversion_state.h"

#include <QString>

namespace pedimora {

class Interaction;

// Whether the source at path, as choices name its kind, is a workbook: by
// its extension, or by its first bytes where a workbook was saved under a
// CSV file's name.
bool readsAsWorkbook(const QString& path, const CsvChoices& choices);

// One sheet of the workbook at path (choices.sheet, or the first with
// data) into grid. The sheet read is put in *sheetRead when it is known.
// A workbook that cannot be read, has no data, or whose sheet has no
// heading for the animal name gives the failure that says so, naming the
// file and the sheet; none when the grid holds the sheet.
ConversionFailure readWorkbookSheet(const QString& path, const CsvChoices& choices, bool apostrophesToDollar,
                                    CsvGrid& grid, QString* sheetRead = nullptr);

// The importers' reading: the request's source into a grid, as a CSV file
// (readCsvFile) or as a workbook's sheet.
CsvReading readCsvSource(const ConversionRequest& request, Interaction& ui, const ReadingOptions& options);

}  // namespace pedimora
