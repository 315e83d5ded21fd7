/*
 * Builds a workbook with one sheet of animals from an RSD database. The entry point opens the
 * source, settles the overwrite question and hands the open record set to writeSheet, which reads
 * the parents' names, fills the sheet row by row and leaves the saving to saveWorkbook. Until that
 * last call the output file is held by writeSheet alone, not by state.output.
 */
#include "convert/rsd_to_xlsx.h"

#include "convert/rsd_export_columns.h"
#include "convert/xlsx_export.h"
#include "domain/messages.h"
#include "run/interaction.h"
#include "run/progress.h"
#include "domain/progress_words.h"
#include "convert/run_shares.h"
#include "run/waiting.h"
#include "stores/field_format.h"
#include "stores/output_file.h"
#include "stores/rsd_database.h"
#include "stores/xlsx_writer.h"

namespace pedimora {

namespace {

// The animal at the record set's row as one row of cells, the fields of
// the CSV export.
void writeAnimal(XlsxSheetWriter& sheet, const RecordSet& tree, const RsdExportFields& fields, const AnimalNames& names)
{
    const QList<int>& columns = fields.columns();
    for (int c = 0; c < columns.size(); ++c) {
        switch (const RsdExportColumn::Kind kind = RsdExportFields::kind(c)) {
        case RsdExportColumn::Father:
        case RsdExportColumn::Mother: {
            writeExportText(sheet, c, fields.parentName(tree, kind, names));
            break;
        }
        case RsdExportColumn::FatherId:
        case RsdExportColumn::MotherId: writeExportText(sheet, c, fields.parentId(tree, kind, names)); break;
        case RsdExportColumn::Date:
            // A negative column writes no cell. The cell position is c, not a running count, so
            // the cells after a gap still stand under their own headings.
            if (columns[c] >= 0) writeExportDate(sheet, c, tree.value(columns[c]));
            break;
        case RsdExportColumn::Text:
            if (columns[c] >= 0) writeExportText(sheet, c, tree.value(columns[c]));
            break;
        }
    }
    sheet.endRecord();
}

ConversionResult writeSheet(const ConversionRequest& request, ConversionState& state, Interaction& ui,
                            RsdDatabase& rsd, RecordSet& tree, qint64 n)
{
    auto out = std::make_shared<OutputFile>(request.destinationPath);
    if (!out->open(OutputFile::Kind::Database))
        return ConversionResult::failedWith(ConversionFailure::Kind::WriteFailed, out->error(), request.destinationPath);
    Progress reading(ui, ProgressStep::ReadingNames, n);
    ReadingStop stop(reading);
    const AnimalNames names(*rsd.rsdDb(), std::ref(stop),
                            AnimalNames::Read::NamesAndOldIds);
    // Checked before the sheet exists, so a cancel while names are read ends the run without a
    // workbook being started.
    if (stop.cancelled()) return ConversionResult::cancelled();
    if (names.failed())
        return ConversionResult::failedWith(ConversionFailure::Kind::NamesUnreadable, names.error());

    // The writer works on the temporary path; the destination's name is given out at commit.
    // Declared after out, the writer is also destroyed before it.
    XlsxSheetWriter sheet(out->temporaryPath(), QStringLiteral("tree"));
    sheet.writeHeadings(rsdExportHeadings(rsd));
    const RsdExportFields fields(tree);
    Progress progress(ui, ProgressStep::WritingAnimals, n);
    for (qint64 i = 0; !tree.atEnd(); tree.moveNext(), ++i) {
        // Progress is shown at rows 0, 50, 100 and so on, while a cancel is looked for after every
        // row.
        if (i % 50 == 0) showStep(progress, i);
        writeAnimal(sheet, tree, fields, names);
        if (progress.cancelled()) return ConversionResult::cancelled();
    }
    // Must come before saveWorkbook, or a sheet cut short by a read error would be saved as if it
    // were whole.
    if (tree.failed())
        return ConversionResult::failedWith(ConversionFailure::Kind::ReadingStopped, QString(),
                                            {QString::number(n), readFailureReason(tree.error())});
    // Until now a cancel left nothing to keep: the workbook is written at close().
    return saveWorkbook(sheet, out, state, ui);
}

}  // namespace

ConversionResult convertRsdToXlsx(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    RunPlan plan(ui, rsdToXlsxSteps());
    ui.progressShow();
    // The lambda gives the early returns one common exit, and its end destroys the record set and
    // then the database before the plan is completed and the progress closed.
    ConversionResult result = [&] {
        RsdDatabase rsd(request.settings);
        RsdExportTree tree;
        if (ConversionFailure failure = openRsdExportTree(rsd, request.sourcePath, &tree); failure.isSet())
            return ConversionResult::failedWith(std::move(failure));
        if (const auto end = endUnlessYes(confirmOverwrite(request.destinationPath, ui))) return *end;
        return writeSheet(request, state, ui, rsd, *tree.rows, tree.count);
    }();
    if (result.status == ConversionResult::Status::Completed) plan.complete();
    // Completed and Failed close the progress; a cancelled run leaves it as it is.
    if (result.status != ConversionResult::Status::Cancelled) ui.progressClose();
    return result;
}

}  // namespace pedimora
