#include "convert/cav_to_xlsx.h"

#include "convert/xlsx_export.h"
#include "domain/messages.h"
#include "run/interaction.h"
#include "run/progress.h"
#include "run/waiting.h"
#include "stores/cav_database.h"
#include "stores/cav_name_index.h"
#include "stores/output_file.h"
#include "stores/xlsx_writer.h"

#include <algorithm>
#include <array>
#include <vector>

namespace pedimora {

namespace {

// The CSV export's columns: the tree's, with the parents' ids (found from
// the names the tree stores) between Notes and Cage; then the animal's id,
// which FATHERID and MOTHERID refer to, and the parents' stored names.
constexpr std::array<const char*, 16> kHeadings{"NAME",    "COLOR",    "BREED",     "SEX",      "DOB",     "NOTES",
                                                "FATHERID", "MOTHERID", "CAGE NO.", "TAG/REG.", "PREFIX",  "SUFFIX",
                                                "CALL NAME", "ID",      "FATHER",   "MOTHER"};
constexpr std::array<const char*, 14> kTreeColumns{"name", "Colour", "Breed", "Sex", "DOB", "Notes", "ps",
                                                   "pd",   "Cage",   "Tag",   "Prefix", "Suffix", "CallName", "id"};
constexpr int kDob = 4;
constexpr int kFather = 6;
constexpr int kMother = 7;

// The animals, held until every name is known: one text per column, side
// by side (the parents as the tree names them).
struct HeldAnimals {
    std::vector<QString> cells;
    qsizetype count() const { return qsizetype(cells.size() / kTreeColumns.size()); }
    const QString& cell(qsizetype animal, int column) const
    {
        return cells[size_t(animal) * kTreeColumns.size() + size_t(column)];
    }
};

// Reads every animal, in increasing column order as forward-only drivers
// need, noting each value the driver could not give as stored. A failed
// fetch or a value the driver could not hand over ends the read with
// failure set.
bool holdAnimals(odbc::Statement& tree, CavNameIndex& names, HeldAnimals& held, Progress& progress, qint64 total,
                 QStringList* notes, qint64* read, ConversionFailure* failure)
{
    std::array<int, kTreeColumns.size()> at{};
    for (size_t c = 0; c < kTreeColumns.size(); ++c) at[c] = tree.columnIndex(QString::fromLatin1(kTreeColumns[c]));
    const int id = tree.columnIndex(QStringLiteral("id"));
    QList<int> order(at.begin(), at.end());
    order << id;
    order.removeAll(-1);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    const QString label = QStringLiteral("Converting data table - TREE");
    for (*read = 0;; ++*read) {
        const odbc::Statement::Fetch f = tree.fetch();
        if (f == odbc::Statement::Fetch::Error)
            *failure = {ConversionFailure::Kind::ReadingStopped, StoreError(), QString(),
                        {QString::number(*read), driverText(tree.error())}};
        if (f != odbc::Statement::Fetch::Row) return true;
        if (*read % 5 == 0 && progress.due()) progress.show(recordProgressText(label, *read, total), *read);
        const QString animal = id >= 0 ? tree.value(id).text : QString();
        std::array<QString, kTreeColumns.size()> row;
        for (int column : order) {
            const odbc::Value v = tree.value(column);
            if (v.issue == odbc::Value::Issue::ReadFailed) {
                *failure = {ConversionFailure::Kind::ValueUnreadable, tree.error(), QString(),
                            {QStringLiteral("tree"), animal, tree.columnName(column)}};
                return true;
            }
            if (v.issue != odbc::Value::Issue::None)
                notes->append(valueIssueText(QStringLiteral("tree"), animal, tree.columnName(column), v));
            for (size_t c = 0; c < at.size(); ++c)
                if (at[c] == column) row[c] = v.text;
        }
        for (QString& cell : row) held.cells.push_back(std::move(cell));
        names.add(animal, held.cell(held.count() - 1, 0));
        if (progress.cancelled()) return false;
    }
}

ConversionResult writeWorkbook(const ConversionRequest& request, ConversionState& state, Interaction& ui,
                               const CavNameIndex& names, const HeldAnimals& held)
{
    auto out = std::make_shared<OutputFile>(request.destinationPath);
    if (!out->open(OutputFile::Kind::Database))
        return ConversionResult::failedWith(ConversionFailure::Kind::WriteFailed, request.destinationPath,
                                            {out->error().detail});
    XlsxSheetWriter sheet(out->temporaryPath(), QStringLiteral("tree"));
    QStringList headings;
    for (const char* h : kHeadings) headings << QString::fromLatin1(h);
    sheet.writeHeadings(headings);
    Progress writing(ui, held.count());
    for (qsizetype n = 0; n < held.count(); ++n) {
        if (n % 50 == 0 && writing.due())
            writing.show(recordProgressText(QStringLiteral("Writing the file"), n, held.count()), n);
        for (int c = 0; c < int(kTreeColumns.size()); ++c) {
            const QString& value = held.cell(n, c);
            // Parents by their stored names, unchanged: a name with a comma
            // still finds its animal.
            if (c == kFather || c == kMother) sheet.writeText(c, names.idFor(value));
            else if (c == kDob) writeExportDate(sheet, c, value);
            else writeExportText(sheet, c, value);
        }
        writeExportText(sheet, int(kTreeColumns.size()), held.cell(n, kFather));
        writeExportText(sheet, int(kTreeColumns.size()) + 1, held.cell(n, kMother));
        sheet.endRecord();
        if (writing.cancelled()) return ConversionResult::cancelled();
    }
    return saveWorkbook(sheet, out, state, ui);
}

ConversionResult exportTree(const ConversionRequest& request, ConversionState& state, Interaction& ui,
                            QStringList* notes)
{
    using Failure = ConversionFailure::Kind;
    CavDatabase source(request.settings);
    if (!source.openForReading(request.sourcePath) || !source.hasTable(QStringLiteral("tree")))
        return ConversionResult::failedWith(Failure::CavNotOpened, source.error());
    odbc::Connection& cav = source.connection();
    if (const auto end = endUnlessYes(confirmOverwrite(request.destinationPath, ui))) return *end;
    const QString closing = closingTableText(QStringLiteral("tree"));
    // The driver may read the whole table before the first row: Cancel
    // stops that read.
    qint64 total = -1;
    odbc::Statement tree(cav);
    bool selected = false;
    if (!waitFor(ui, {QStringLiteral("Converting data table - TREE"), [&] { cav.cancel(); }}, [&] {
            total = source.countRowsPlusOne(QStringLiteral("tree"));
            selected = total >= 0 && tree.execDirect(QStringLiteral("SELECT * FROM tree"));
        }))
        return ConversionResult::cancelled();
    if (!selected) return ConversionResult::failedWith(Failure::AnimalsUnreadable, QString(), {driverText(tree.error())});
    CavNameIndex names;
    HeldAnimals held;
    Progress progress(ui, total);
    qint64 read = 0;
    ConversionFailure failure;
    // Nothing is written before the last row, so a cancel leaves no file.
    if (!holdAnimals(tree, names, held, progress, total, notes, &read, &failure)) {
        closeBeside(tree, ui, closing);
        return ConversionResult::cancelled();
    }
    if (failure.isSet()) {
        closeBeside(tree, ui, closing);
        return ConversionResult::failedWith(std::move(failure));
    }
    if (!closeBeside(tree, ui, closing)) return ConversionResult::cancelled();
    return writeWorkbook(request, state, ui, names, held);
}

}  // namespace

ConversionResult convertCavToXlsx(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    ui.progressShow();
    QStringList notes;
    ConversionResult result = exportTree(request, state, ui, &notes);
    if (result.status == ConversionResult::Status::Cancelled) return result;
    ui.progressClose();
    if (result.status == ConversionResult::Status::Completed && !notes.isEmpty()) {
        result.summary << QStringLiteral("%1 values could not be exported as stored:\r\n%2")
                              .arg(notes.size())
                              .arg(summaryLines(notes));
        result.valuesChanged.noteAll(notes);
    }
    return result;
}

}  // namespace pedimora
