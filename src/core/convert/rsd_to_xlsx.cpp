#include "convert/rsd_to_xlsx.h"

#include "convert/xlsx_export.h"
#include "domain/messages.h"
#include "domain/plain_id.h"
#include "run/interaction.h"
#include "run/progress.h"
#include "run/waiting.h"
#include "stores/field_format.h"
#include "stores/output_file.h"
#include "stores/rsd_database.h"
#include "stores/xlsx_writer.h"

#include <array>

namespace pedimora {

namespace {

// The columns and headings of the CSV export: the tree columns, the
// parents by name between Notes and Cage, then the 15 custom fields by the
// names this database gives them.
struct ExportColumn {
    const char* heading;
    const char* column;  // in the tree; null for a parent
    enum Kind { Text, Date, Father, Mother } kind;
};
constexpr std::array<ExportColumn, 13> kColumns{{
    {"NAME", "name", ExportColumn::Text},
    {"COLOR", "Colour", ExportColumn::Text},
    {"BREED", "Breed", ExportColumn::Text},
    {"SEX", "Sex", ExportColumn::Text},
    {"DOB", "DOB", ExportColumn::Date},
    {"NOTES", "Notes", ExportColumn::Text},
    {"FATHER", "fatherId", ExportColumn::Father},
    {"MOTHER", "motherId", ExportColumn::Mother},
    {"CAGE NO.", "Cage", ExportColumn::Text},
    {"TAG/REG.", "Tag", ExportColumn::Text},
    {"PREFIX", "Prefix", ExportColumn::Text},
    {"SUFFIX", "Suffix", ExportColumn::Text},
    {"CALL NAME", "CallName", ExportColumn::Text},
}};
constexpr int kCustomFields = 15;

QString customColumn(int n)
{
    return QStringLiteral("CustomField%1").arg(n);
}

// The exported columns the tree has (reading only these beats "SELECT *");
// a missing column gives empty cells.
QString selectExported(sql::Database& db)
{
    QStringList wanted;
    for (const ExportColumn& c : kColumns) wanted << QString::fromLatin1(c.column);
    for (int n = 1; n <= kCustomFields; ++n) wanted << customColumn(n);
    const sql::Statement all(db, QStringLiteral("SELECT * FROM tree "));
    QStringList present;
    for (const QString& column : wanted)
        if (all.columnIndex(column) >= 0) present << column;
    if (present.isEmpty()) return QStringLiteral("SELECT NULL FROM tree ");
    return QStringLiteral("SELECT ") + present.join(QStringLiteral(", ")) + QStringLiteral(" FROM tree ");
}

QStringList exportHeadings(RsdDatabase& rsd)
{
    QStringList headings;
    for (const ExportColumn& c : kColumns) headings << QString::fromLatin1(c.heading);
    for (int n = 1; n <= kCustomFields; ++n) headings << rsd.customHeading(customColumn(n));
    return headings;
}

// The animal at the record set's row as one row of cells.
void writeAnimal(XlsxSheetWriter& sheet, const RecordSet& tree, const QList<int>& columns, const AnimalNames& names)
{
    for (int c = 0; c < columns.size(); ++c) {
        const int column = columns[c];
        if (column < 0) continue;
        const ExportColumn::Kind kind = c < int(kColumns.size()) ? kColumns[size_t(c)].kind : ExportColumn::Text;
        if (kind == ExportColumn::Father || kind == ExportColumn::Mother) {
            const std::optional<qint64> id = plainIdValue(tree.utf8(column));
            writeExportText(sheet, c, id ? names.nameFor(*id) : names.nameFor(tree.value(column)));
        } else if (kind == ExportColumn::Date) {
            writeExportDate(sheet, c, tree.value(column));
        } else {
            writeExportText(sheet, c, tree.value(column));
        }
    }
    sheet.endRecord();
}

ConversionResult writeSheet(const ConversionRequest& request, ConversionState& state, Interaction& ui,
                            RsdDatabase& rsd, RecordSet& tree, qint64 n)
{
    auto out = std::make_shared<OutputFile>(request.destinationPath);
    if (!out->open(OutputFile::Kind::Database))
        return ConversionResult::failedWith(ConversionFailure::Kind::WriteFailed, request.destinationPath,
                                            {out->error().detail});
    Progress progress(ui, n);
    bool cancelled = false;
    const AnimalNames names(*rsd.rsdDb(), readingStop(progress, QStringLiteral("names of the animals"), n, &cancelled));
    if (cancelled) return ConversionResult::cancelled();

    XlsxSheetWriter sheet(out->temporaryPath(), QStringLiteral("tree"));
    sheet.writeHeadings(exportHeadings(rsd));
    QList<int> columns;
    for (const ExportColumn& c : kColumns) columns << tree.fieldIndex(QString::fromLatin1(c.column));
    for (int i = 1; i <= kCustomFields; ++i) columns << tree.fieldIndex(customColumn(i));
    const QString label = QStringLiteral("Converting data table - TREE");
    for (qint64 i = 0; !tree.atEnd(); tree.moveNext(), ++i) {
        if (i % 50 == 0 && progress.due()) progress.show(recordProgressText(label, i, n), i);
        writeAnimal(sheet, tree, columns, names);
        if (progress.cancelled()) return ConversionResult::cancelled();
    }
    if (tree.failed())
        return ConversionResult::failedWith(ConversionFailure::Kind::ReadingStopped, QString(),
                                            {QString::number(n), tree.error().detail});
    // Until now a cancel left nothing to keep: the workbook is written at close().
    state.output = out;
    switch (saveBeside(ui, QStringLiteral("Saving the file"), [&] { return sheet.close() && out->commit(); })) {
    case Saved::Done: return ConversionResult::completed();
    case Saved::Skipped: return ConversionResult::cancelled();
    case Saved::Failed: break;
    }
    if (sheet.error().isSet()) return xlsxWriteFailed(sheet.error(), request.destinationPath);
    return ConversionResult::failedWith(ConversionFailure::Kind::WriteFailed, request.destinationPath,
                                        {out->error().detail});
}

}  // namespace

ConversionResult convertRsdToXlsx(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    using Failure = ConversionFailure::Kind;
    ui.progressShow();
    ConversionResult result = [&] {
        RsdDatabase rsd(request.settings);
        if (!rsd.openForReading(request.sourcePath))
            return ConversionResult::failedWith(Failure::RsdNotOpened, rsd.error());
        if (!rsd.rsdDb()->hasTable(QStringLiteral("tree"))) return ConversionResult::failedWith(Failure::NotRsd);
        const qint64 n = countRows(*rsd.rsdDb(), QStringLiteral("tree"));
        auto tree = rsd.select(selectExported(*rsd.rsdDb()));
        if (!tree || n < 0) return ConversionResult::failedWith(Failure::AnimalsUnreadable);
        if (const auto end = endUnlessYes(confirmOverwrite(request.destinationPath, ui))) return *end;
        return writeSheet(request, state, ui, rsd, *tree, n);
    }();
    if (result.status != ConversionResult::Status::Cancelled) ui.progressClose();
    return result;
}

}  // namespace pedimora
