/*
 * Streams the animals of an RSD database into CSV lines, one record-set row to a line. The
 * parents' names and ids come from an AnimalNames lookup read before the first row is written.
 * Once open, the output file is shared through state.output, so the caller can still reach it
 * after an early return. Flush and commit come last, and the run is Completed if both succeed.
 */
#include "convert/rsd_to_csv.h"

#include "convert/csv_export.h"
#include "convert/rsd_export_columns.h"

#include "run/interaction.h"
#include "run/progress.h"
#include "domain/progress_words.h"
#include "convert/run_shares.h"
#include "domain/messages.h"
#include "stores/field_format.h"
#include "stores/output_file.h"
#include "stores/rsd_database.h"

namespace pedimora {

namespace {

// The fields of the animal at the record set's row; the parents by the names
// stored with the animal (the linked animal's where none is stored) and by
// the ids the import links them by again.
void writeAnimal(CsvExportWriter& csv, const RecordSet& tree, const RsdExportFields& fields, const AnimalNames& names)
{
    auto fieldAt = [&](int column) { csv.field(tree.utf8(column), [&] { return tree.value(column); }); };
    const QList<int>& columns = fields.columns();
    // Each kind writes a field, since a position left out would shift the rest of the line away
    // from its headings.
    for (int i = 0; i < columns.size(); ++i) {
        switch (const RsdExportColumn::Kind kind = RsdExportFields::kind(i)) {
        case RsdExportColumn::Father:
        case RsdExportColumn::Mother: csv.field(fields.parentName(tree, kind, names)); break;
        case RsdExportColumn::FatherId:
        case RsdExportColumn::MotherId: csv.field(fields.parentId(tree, kind, names)); break;
        case RsdExportColumn::Text:
        case RsdExportColumn::Date: fieldAt(columns[i]); break;
        }
    }
}

// Writes the export; returns Completed, Failed (with why) or Cancelled.
ConversionResult exportTree(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    // Names weigh 329 and writing 931, so writing starts at about 26 percent (329 of 1260).
    RunPlan plan(ui, rsdToCsvSteps());
    using Failure = ConversionFailure::Kind;
    RsdDatabase rsd(request.settings);
    RsdExportTree selected;
    if (ConversionFailure failure = openRsdExportTree(rsd, request.sourcePath, &selected); failure.isSet())
        return ConversionResult::failedWith(std::move(failure));
    const qint64 n = selected.count;
    std::shared_ptr<RecordSet>& tree = selected.rows;

    // Asked once the source has opened but before the output does: an unreadable source raises no
    // question, and a refusal leaves the destination unopened.
    if (const auto end = endUnlessYes(confirmOverwrite(request.destinationPath, ui))) return *end;
    auto out = std::make_shared<OutputFile>(request.destinationPath);
    auto writeFailed = [&] {
        return ConversionResult::failedWith(Failure::WriteFailed, out->error(), request.destinationPath);
    };
    if (!out->open()) return writeFailed();
    state.output = out;

    // Every parent's name and id come from one read of the ids, names and oldIds.
    Progress reading(ui, ProgressStep::ReadingNames, n);
    ReadingStop stop(reading);
    // std::ref passes this very stop, so a cancel noticed during the read shows in
    // stop.cancelled() below; a copy would keep it to itself.
    const AnimalNames names(*rsd.rsdDb(), std::ref(stop),
                            AnimalNames::Read::NamesAndOldIds);
    Progress writing(ui, ProgressStep::WritingAnimals, n);
    CsvExportWriter csv(*out, writing, 50);
    csv.heading(rsdExportHeadings(rsd));
    // Tested before names.failed(), so a read that was both cancelled and failed ends as
    // Cancelled.
    if (stop.cancelled()) {
        csv.keepIncomplete();
        return ConversionResult::cancelled();
    }
    if (names.failed())
        return ConversionResult::failedWith(ConversionFailure::Kind::NamesUnreadable, names.error());
    const RsdExportFields fields(*tree);
    for (; !tree->atEnd(); tree->moveNext()) {
        csv.beginLine();
        writeAnimal(csv, *tree, fields, names);
        switch (csv.endLine()) {
        case CsvExportWriter::LineEnd::Next: break;
        case CsvExportWriter::LineEnd::WriteFailed: return writeFailed();
        case CsvExportWriter::LineEnd::Cancelled: return ConversionResult::cancelled();
        }
    }
    // Leaving the loop does not prove that the last animal was reached; this check keeps a list
    // cut short by a read error from being committed.
    if (tree->failed())
        return ConversionResult::failedWith(Failure::ReadingStopped, QString(),
                                            {QString::number(csv.lines()), readFailureReason(tree->error())});
    // Clears selected.rows itself, as tree is a reference to it; fields was built on that record
    // set and must not be used from here on.
    tree.reset();
    if (!csv.flush() || !out->commit()) return writeFailed();
    plan.complete();
    return ConversionResult::completed();
}

}  // namespace

ConversionResult convertRsdToCsv(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    ui.progressShow();
    const ConversionResult result = exportTree(request, state, ui);
    if (result.status != ConversionResult::Status::Cancelled) ui.progressClose();
    return result;
}

}  // namespace pedimora
