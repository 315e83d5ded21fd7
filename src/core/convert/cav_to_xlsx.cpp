#include "convert/cav_to_xlsx.h"

#include "convert/xlsx_export.h"
#include "domain/messages.h"
#include "run/interaction.h"
#include "run/progress.h"
#include "domain/progress_words.h"
#include "convert/run_shares.h"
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
// need, noting each value the driver could not give as stored.
bool holdAnimals(odbc::Statement& tree, CavNameIndex& names, HeldAnimals& held, Progress& progress,
                 QStringList* notes, qint64* read, bool* failed)
{
    std::array<int, kTreeColumns.size()> at{};
    for (size_t c = 0; c < kTreeColumns.size(); ++c) at[c] = tree.columnIndex(QString::fromLatin1(kTreeColumns[c]));
    const int id = tree.columnIndex(QStringLiteral("id"));
    QList<int> order(at.begin(), at.end());
    order << id;
    order.removeAll(-1);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (*read = 0;; ++*read) {
        const odbc::Statement::Fetch f = tree.fetch();
        if (f == odbc::Statement::Fetch::Error) *failed = true;
        if (f != odbc::Statement::Fetch::Row) return true;
        if (*read % 5 == 0) showStep(progress, *read);
        const QString animal = id >= 0 ? tree.value(id).text : QString();
        std::array<QString, kTreeColumns.size()> row;
        for (int column : order) {
            const odbc::Value v = tree.value(column);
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
    Progress writing(ui, ProgressStep::WritingAnimals, held.count());
    for (qsizetype n = 0; n < held.count(); ++n) {
        if (n % 50 == 0) showStep(writing, n);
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
    const QString closing = closingReadingText(QStringLiteral("tree"));
    // The driver may read the whole table before the first row: Cancel
    // stops that read.
    qint64 total = -1;
    odbc::Statement tree(cav);
    bool selected = false;
    Progress progress(ui, ProgressStep::ReadingAnimals, -1);
    if (!waitFor(ui, {readingTableText(QStringLiteral("tree")), [&] { cav.cancel(); }}, [&] {
            total = source.countRowsPlusOne(QStringLiteral("tree"));
            selected = total >= 0 && tree.execDirect(QStringLiteral("SELECT * FROM tree"));
        }))
        return ConversionResult::cancelled();
    if (!selected) return ConversionResult::failedWith(Failure::AnimalsUnreadable, QString(), {driverText(tree.error())});
    CavNameIndex names;
    HeldAnimals held;
    progress.setTotal(total - 1);  // the count is one more than the rows
    qint64 read = 0;
    bool failed = false;
    // Nothing is written before the last row, so a cancel leaves no file.
    if (!holdAnimals(tree, names, held, progress, notes, &read, &failed)) {
        closeBeside(tree, ui, closing);
        return ConversionResult::cancelled();
    }
    if (failed)
        return ConversionResult::failedWith(Failure::ReadingStopped, QString(),
                                            {QString::number(read), driverText(tree.error())});
    if (!closeBeside(tree, ui, closing)) return ConversionResult::cancelled();
    return writeWorkbook(request, state, ui, names, held);
}

}  // namespace

ConversionResult convertCavToXlsx(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    RunPlan plan(ui, cavToXlsxSteps());
    ui.progressShow();
    QStringList notes;
    ConversionResult result = exportTree(request, state, ui, &notes);
    if (result.status == ConversionResult::Status::Cancelled) return result;
    if (result.status == ConversionResult::Status::Completed) plan.complete();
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
