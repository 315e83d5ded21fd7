/*
 * Writes single export values as text or date cells, and finishes a filled sheet by closing the
 * writer and committing its output file, with the outcome turned into a ConversionResult.
 */
#include "convert/xlsx_export.h"

#include "domain/messages.h"
#include "domain/progress_words.h"
#include "run/progress.h"
#include "run/waiting.h"
#include "stores/field_format.h"
#include "stores/output_file.h"

#include <QDate>
#include <QDateTime>

namespace pedimora {

void writeExportText(XlsxSheetWriter& sheet, int column, const QString& value)
{
    sheet.writeText(column, apostrophesShown(value));
}

void writeExportDate(XlsxSheetWriter& sheet, int column, const QString& value)
{
    const QString text = value.trimmed();
    // For "2021-03-04 00:00:00" the first ten characters give the date and the rest is midnight,
    // so a date cell is written; "2021-03-04 14:30:00" stays text.
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    // A date with a time of day other than midnight stays text: a date cell
    // would lose the time.
    const QString rest = text.mid(10).trimmed();
    const bool midnight = rest.isEmpty() || rest == QLatin1String("00:00:00") || rest == QLatin1String("00:00") ||
                          rest == QLatin1String("T00:00:00");
    // The fallback passes value, not the trimmed text, so what is not a date keeps its outer
    // spaces.
    if (date.isValid() && midnight) sheet.writeDate(column, date);
    else writeExportText(sheet, column, value);
}

ConversionResult saveWorkbook(XlsxSheetWriter& sheet, const std::shared_ptr<OutputFile>& out, ConversionState& state,
                              Interaction& ui)
{
    state.output = out;
    const Progress saving(ui, ProgressStep::Saving, -1);
    // The order matters: close() writes the workbook that commit() gives out, and if close()
    // fails, commit() is not run.
    switch (saveBeside(ui, savingFileWords(), [&] { return sheet.close() && out->commit(); })) {
    case Saved::Done: return ConversionResult::completed();
    case Saved::Skipped: return ConversionResult::cancelled();
    case Saved::Failed: break;
    }
    // The writer's error goes first because out may have none to report when close() was what
    // failed.
    if (sheet.error().isSet()) return xlsxWriteFailed(sheet.error(), out->destination());
    return ConversionResult::failedWith(ConversionFailure::Kind::WriteFailed, out->error(), out->destination());
}

ConversionResult xlsxWriteFailed(const XlsxWriteError& error, const QString& path)
{
    return ConversionResult::failedWith(ConversionFailure::Kind::WriteFailed, path, {xlsxWriteFailureText(error)});
}

}  // namespace pedimora
