#pragma once
// What the workbook exports share: a field written as a cell, the way the
// CSV export would write it but without what a CSV line needs (no commas
// replaced, line breaks kept), and the words for a failed write.

#include "stores/conversion_state.h"
#include "stores/xlsx_writer.h"

#include <QString>

namespace pedimora {

// A text cell: apostrophes as the exports give them back, nothing else changed.
void writeExportText(XlsxSheetWriter& sheet, int column, const QString& value);
// A date cell when value reads as a date (or a date and midnight), else a
// text cell as writeExportText.
void writeExportDate(XlsxSheetWriter& sheet, int column, const QString& value);

// The failure of a workbook that could not be written at path.
ConversionResult xlsxWriteFailed(const XlsxWriteError& error, const QString& path);

}  // namespace pedimora
