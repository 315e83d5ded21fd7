#pragma once
// What the workbook exports share: a field written as a cell, the way the
// CSV export would write it but without what a CSV line needs (no commas
// replaced, line breaks kept), and the words for a failed write.

#include "stores/conversion_state.h"
#include "stores/xlsx_writer.h"

#include <QString>

#include <memory>

namespace pedimora {

class Interaction;
class OutputFile;

// A text cell: apostrophes as the exports give them back, nothing else changed.
void writeExportText(XlsxSheetWriter& sheet, int column, const QString& value);
// A date cell when value reads as a date (or a date and midnight), else a
// text cell as writeExportText.
void writeExportDate(XlsxSheetWriter& sheet, int column, const QString& value);

// The failure of a workbook that could not be written at path.
ConversionResult xlsxWriteFailed(const XlsxWriteError& error, const QString& path);

// Writes the workbook out (at close) and gives out the destination's name,
// while the window shows "Saving the file"; from here a cancel may keep the
// incomplete file (state.output). Completed, Cancelled or the failure.
ConversionResult saveWorkbook(XlsxSheetWriter& sheet, const std::shared_ptr<OutputFile>& out, ConversionState& state,
                              Interaction& ui);

}  // namespace pedimora
