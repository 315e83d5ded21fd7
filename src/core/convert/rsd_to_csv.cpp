#include "convert/rsd_to_csv.h"

#include "convert/csv_export.h"
#include "csv/headings.h"

#include "run/interaction.h"
#include "run/progress.h"
#include "domain/messages.h"
#include "domain/plain_id.h"
#include "stores/field_format.h"
#include "stores/output_file.h"
#include "stores/rsd_database.h"

#include <array>

namespace pedimora {

namespace {

// The headings of the tree columns; the 15 custom fields' follow.
constexpr std::array<const char*, 13> kHeadings{"NAME",   "COLOR",    "BREED",    "SEX",    "DOB",
                                               "NOTES",  "FATHER",   "MOTHER",   "CAGE NO.", "TAG/REG.",
                                               "PREFIX", "SUFFIX",   "CALL NAME"};

// The tree columns of the data line, in order; the parents sit between
// Notes and Cage.
constexpr std::array<const char*, 6> kBeforeParents{"name", "Colour", "Breed", "Sex", "DOB", "Notes"};
constexpr std::array<const char*, 5> kAfterParents{"Cage", "Tag", "Prefix", "Suffix", "CallName"};

// The columns the export reads, in a select list of those the table has:
// reading only these is faster than "SELECT *" over the 56 columns, and a
// missing column still gives empty fields.
QString selectExported(sql::Database& db)
{
    QStringList wanted;
    for (const char* c : kBeforeParents) wanted << QString::fromLatin1(c);
    wanted << QStringLiteral("fatherId") << QStringLiteral("motherId") << QStringLiteral("ps") << QStringLiteral("pd");
    for (const char* c : kAfterParents) wanted << QString::fromLatin1(c);
    for (int i = 1; i <= 15; ++i) wanted << QStringLiteral("CustomField%1").arg(i);

    const sql::Statement all(db, QStringLiteral("SELECT * FROM tree "));
    QStringList present;
    for (const QString& column : wanted)
        if (all.columnIndex(column) >= 0) present << column;
    if (present.isEmpty()) return QStringLiteral("SELECT NULL FROM tree ");
    return QStringLiteral("SELECT ") + present.join(QStringLiteral(", ")) + QStringLiteral(" FROM tree ");
}

// Whether the CSV import would read heading as another field than custom
// field n: a known field's heading, or another custom field's.
bool importsAsOtherField(const QString& heading, int n)
{
    const HeadingGroup* group = listedGroup(ImportTarget::Rsd, heading);
    return group && group->field != customField(n);
}

// The heading line: the tree columns, then the 15 custom fields by the
// names this database gives them, as stored. A custom field without a name,
// or with one the import would give to another field, is headed
// "customfieldN", which the import gives back to the same field.
QStringList exportHeadings(RsdDatabase& rsd)
{
    QStringList headings;
    for (const char* h : kHeadings) headings << QString::fromLatin1(h);
    for (int n = 1; n <= kCustomFieldCount; ++n) {
        const QString stored = rsd.customHeading(QStringLiteral("CustomField%1").arg(n));
        const bool usable = !stored.trimmed().isEmpty() && !importsAsOtherField(stored, n);
        headings << (usable ? stored : QStringLiteral("customfield%1").arg(n));
    }
    return headings;
}

// Where each field of a data line sits in the selection, worked out once.
struct LineColumns {
    explicit LineColumns(const RecordSet& tree)
    {
        for (const char* c : kBeforeParents) before << tree.fieldIndex(QString::fromLatin1(c));
        for (const char* c : kAfterParents) after << tree.fieldIndex(QString::fromLatin1(c));
        for (int i = 1; i <= 15; ++i) custom << tree.fieldIndex(QStringLiteral("CustomField%1").arg(i));
        father = tree.fieldIndex(QStringLiteral("fatherId"));
        mother = tree.fieldIndex(QStringLiteral("motherId"));
        fatherName = tree.fieldIndex(QStringLiteral("ps"));
        motherName = tree.fieldIndex(QStringLiteral("pd"));
    }
    QList<int> before, after, custom;
    int father, mother, fatherName, motherName;
};

// The fields of the animal at the record set's row; the parents by name: the
// linked animal's, or the name stored with the animal when its parent is not
// linked to one.
void writeAnimal(CsvExportWriter& csv, const RecordSet& tree, const LineColumns& columns, const AnimalNames& names)
{
    auto fieldAt = [&](int column) { csv.field(tree.utf8(column), [&] { return tree.value(column); }); };
    auto parent = [&](int idColumn, int nameColumn) {
        const QByteArrayView raw = tree.utf8(idColumn);
        const std::optional<qint64> id = plainIdValue(raw);  // as nearly every tree holds it, without a QString
        const QString linked = id ? names.nameFor(*id) : names.nameFor(tree.value(idColumn));
        if (linked.isEmpty()) fieldAt(nameColumn);
        else csv.field(linked);
    };
    for (int column : columns.before) fieldAt(column);
    parent(columns.father, columns.fatherName);
    parent(columns.mother, columns.motherName);
    for (int column : columns.after) fieldAt(column);
    for (int column : columns.custom) fieldAt(column);
}

// Writes the export; returns Completed, Failed (with why) or Cancelled.
ConversionResult exportTree(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    using Failure = ConversionFailure::Kind;
    RsdDatabase rsd(request.settings);
    if (!rsd.openForReading(request.sourcePath)) return ConversionResult::failedWith(Failure::RsdNotOpened, rsd.error());
    if (!rsd.rsdDb()->hasTable(QStringLiteral("tree"))) return ConversionResult::failedWith(Failure::NotRsd);
    const qint64 n = countRows(*rsd.rsdDb(), QStringLiteral("tree"));
    auto tree = rsd.select(selectExported(*rsd.rsdDb()));
    if (!tree || n < 0) return ConversionResult::failedWith(Failure::AnimalsUnreadable);

    if (const auto end = endUnlessYes(confirmOverwrite(request.destinationPath, ui))) return *end;
    auto out = std::make_shared<OutputFile>(request.destinationPath);
    auto writeFailed = [&] {
        return ConversionResult::failedWith(Failure::WriteFailed, request.destinationPath, {out->error().detail});
    };
    if (!out->open()) return writeFailed();
    state.output = out;

    Progress progress(ui, n);
    CsvExportWriter csv(*out, progress, QStringLiteral("Converting data table - TREE"), n, 50);
    csv.heading(exportHeadings(rsd));

    // Every parent name comes from one read of the ids and names.
    bool cancelled = false;
    const AnimalNames names(*rsd.rsdDb(), readingStop(progress, QStringLiteral("names of the animals"), n, &cancelled));
    if (cancelled) {
        csv.keepIncomplete();
        return ConversionResult::cancelled();
    }
    const LineColumns columns(*tree);
    for (; !tree->atEnd(); tree->moveNext()) {
        csv.beginLine();
        writeAnimal(csv, *tree, columns, names);
        switch (csv.endLine()) {
        case CsvExportWriter::LineEnd::Next: break;
        case CsvExportWriter::LineEnd::WriteFailed: return writeFailed();
        case CsvExportWriter::LineEnd::Cancelled: return ConversionResult::cancelled();
        }
    }
    if (tree->failed())
        return ConversionResult::failedWith(Failure::ReadingStopped, QString(),
                                            {QString::number(csv.lines()), tree->error().detail});
    tree.reset();
    if (!csv.flush() || !out->commit()) return writeFailed();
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
