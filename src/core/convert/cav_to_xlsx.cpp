/*
 * Exports the animals of a CAV database to a workbook with a single sheet. The work takes two
 * passes, because a parent may stand later in the table than its offspring: while exportCavTree
 * reads the rows, each animal's name and id go into a CavNameIndex and its texts into HeldAnimals.
 * Once the reading has completed, writeWorkbook goes through the held animals and turns the
 * parents' names into ids.
 */
#include "convert/cav_to_xlsx.h"

#include "convert/cav_tree_reading.h"
#include "convert/run_shares.h"
#include "domain/progress_words.h"
#include "convert/xlsx_export.h"
#include "run/interaction.h"
#include "run/progress.h"
#include "stores/cav_name_index.h"
#include "stores/output_file.h"
#include "stores/xlsx_writer.h"

#include <vector>

namespace pedimora {

namespace {

// The animals, held until every name is known: one text per column, side
// by side (the parents as the tree names them).
struct HeldAnimals {
    std::vector<QString> cells;
    qsizetype count() const { return qsizetype(cells.size() / kCavTreeColumnCount); }
    const QString& cell(qsizetype animal, int column) const
    {
        // Each animal takes kCavTreeColumnCount (14) cells, so column 6 of animal 2 is cell 2 * 14
        // + 6 = 34.
        return cells[size_t(animal) * kCavTreeColumnCount + size_t(column)];
    }
    // Moves the texts out of row, so the caller must take what it needs from row first. Empty
    // columns are added too, as cell and count rely on every animal having the same number of
    // cells.
    void add(CavTreeRow& row)
    {
        for (QString& cell : row) cells.push_back(std::move(cell));
    }
};

ConversionResult writeWorkbook(const ConversionRequest& request, ConversionState& state, Interaction& ui,
                               const CavNameIndex& names, const HeldAnimals& held)
{
    auto out = std::make_shared<OutputFile>(request.destinationPath);
    if (!out->open(OutputFile::Kind::Database))
        return ConversionResult::failedWith(ConversionFailure::Kind::WriteFailed, out->error(), request.destinationPath);
    XlsxSheetWriter sheet(out->temporaryPath(), QStringLiteral("tree"));
    sheet.writeHeadings(cavExportHeadings());
    Progress writing(ui, ProgressStep::WritingAnimals, held.count());
    for (qsizetype n = 0; n < held.count(); ++n) {
        if (n % 50 == 0) showStep(writing, n);
        for (int c = 0; c < kCavTreeColumnCount; ++c) {
            const QString& value = held.cell(n, c);
            // Parents by their stored names, unchanged: a name with a comma
            // still finds its animal.
            if (c == CavTree::Father || c == CavTree::Mother) sheet.writeText(c, names.idFor(value));
            else if (c == CavTree::Dob) writeExportDate(sheet, c, value);
            else writeExportText(sheet, c, value);
        }
        // The parents' names as the tree has them follow the 14 columns, under the last two
        // headings.
        writeExportText(sheet, kCavTreeColumnCount, held.cell(n, CavTree::Father));
        writeExportText(sheet, kCavTreeColumnCount + 1, held.cell(n, CavTree::Mother));
        sheet.endRecord();
        if (writing.cancelled()) return ConversionResult::cancelled();
    }
    return saveWorkbook(sheet, out, state, ui);
}

}  // namespace

ConversionResult convertCavToXlsx(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    CavNameIndex names;
    HeldAnimals held;
    return exportCavTree(
        request, ui, cavToXlsxSteps(),
        [&](CavTreeRow& row) {
            // Must come before held.add, which moves the name and id out of the row.
            names.add(row[CavTree::Id], row[CavTree::Name]);
            held.add(row);
        },
        [&] { return writeWorkbook(request, state, ui, names, held); });
}

}  // namespace pedimora
