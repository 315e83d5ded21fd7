/*
 * Reads the tree table of a CAV database one row at a time and passes each row, rearranged into
 * the export's column order, to the caller's hold; the caller's write runs only once the whole
 * table has been read and closed. ColumnPlaces maps the table's columns to the export's, readRow
 * fills one row by that map, and readTree drives the opening, the question about overwriting, the
 * query and the fetching. exportCavTree wraps these in the progress plan and adds the findings
 * gathered while reading to a completed result.
 */
#include "convert/cav_tree_reading.h"

#include "domain/finding_messages.h"
#include "domain/messages.h"
#include "domain/progress_words.h"
#include "run/interaction.h"
#include "run/progress.h"
#include "run/waiting.h"
#include "stores/cav_database.h"

#include <algorithm>

namespace pedimora {

namespace {

// Indexed by CavTree::Column, so both lists must keep the same order. The parents' names come from
// ps and pd, at the positions of Father and Mother.
constexpr std::array<const char*, kCavTreeColumnCount> kColumnNames{
    "name", "Colour", "Breed", "Sex", "DOB", "Notes", "ps", "pd", "Cage", "Tag", "Prefix", "Suffix", "CallName", "id"};

// Where each column sits in the selection, and the order to read them in:
// increasing, as forward-only drivers need.
struct ColumnPlaces {
    explicit ColumnPlaces(const odbc::Statement& tree)
    {
        for (int c = 0; c < kCavTreeColumnCount; ++c) {
            // A column the table lacks gets a negative place and stays out of readOrder, so
            // readRow never assigns its cell and a missing column is no error.
            at[size_t(c)] = tree.columnIndex(QString::fromLatin1(kColumnNames[size_t(c)]));
            // The place comes first in the pair so that sorting orders by it. With id at place 0
            // and name at place 1, the pairs {1, 0} and {0, 13} sort to {0, 13}, {1, 0}: id is
            // read first.
            if (at[size_t(c)] >= 0) readOrder.push_back({at[size_t(c)], c});
        }
        std::sort(readOrder.begin(), readOrder.end());
    }
    std::array<int, kCavTreeColumnCount> at{};
    // (place in the selection, CavTree::Column)
    std::vector<std::pair<int, int>> readOrder;
};

// Reads the animal at the statement's row, noting each value the driver
// could not give as stored; false (with failure naming the record) for a
// value the driver could not hand over at all.
bool readRow(odbc::Statement& tree, const ColumnPlaces& places, CavTreeRow& row, QList<Finding>* notes,
             ConversionFailure* failure)
{
    // Fetched ahead of the loop so that a finding or failure in another column can name its
    // record; empty when the table has no id column.
    const QString id = places.at[CavTree::Id] >= 0 ? tree.value(places.at[CavTree::Id]).text : QString();
    for (const auto& [place, column] : places.readOrder) {
        odbc::Value v = tree.value(place);
        if (v.issue == odbc::Value::Issue::ReadFailed) {
            *failure = {ConversionFailure::Kind::ValueUnreadable, tree.error(), QString(),
                        {QStringLiteral("tree"), id, tree.columnName(place)}};
            return false;
        }
        if (v.issue != odbc::Value::Issue::None)
            notes->append(Finding{FindingKind::ValueNotAsStored, 0,
                                  {QStringLiteral("tree"), id, tree.columnName(place), QString::number(int(v.issue)), v.raw}});
        row[size_t(column)] = std::move(v.text);
    }
    return true;
}

// hold gets the same row object each time, and the next fetch overwrites it, so hold must copy or
// move out what it keeps.
ConversionResult readTree(const ConversionRequest& request, Interaction& ui,
                          const std::function<void(CavTreeRow& row)>& hold, QList<Finding>* notes)
{
    using Failure = ConversionFailure::Kind;
    CavDatabase source(request.settings);
    if (!source.openForReading(request.sourcePath) || !source.hasTable(QStringLiteral("tree")))
        return ConversionResult::failedWith(Failure::CavNotOpened, source.error());
    odbc::Connection& cav = source.connection();
    // Asked only after the source has opened and has a tree, so an unusable source fails without
    // troubling the person about the destination.
    if (const auto end = endUnlessYes(confirmOverwrite(request.destinationPath, ui))) return *end;
    const QString closing = closingReadingText(QStringLiteral("tree"));
    // The driver may read the whole table before the first row: Cancel stops
    // that read.
    qint64 total = -1;
    odbc::Statement tree(cav);
    bool selected = false;
    Progress progress(ui, ProgressStep::ReadingAnimals, -1);
    if (!waitFor(ui, {readingTableText(QStringLiteral("tree")), [&] { cav.cancel(); }}, [&] {
            total = source.countRowsPlusOne(QStringLiteral("tree"));
            // A negative count skips the SELECT, so selected stays false for a failed count as for
            // a failed query.
            selected = total >= 0 && tree.execDirect(QStringLiteral("SELECT * FROM tree"));
        }))
        return ConversionResult::cancelled();
    if (!selected) return ConversionResult::failedWith(Failure::AnimalsUnreadable, QString(), {driverText(tree.error())});

    const ColumnPlaces places(tree);
    progress.setTotal(total - 1);  // the count is one more than the rows
    CavTreeRow row;
    // read is the number of rows already handed over: an error at the eighth fetch reports 7.
    for (qint64 read = 0;; ++read) {
        const odbc::Statement::Fetch f = tree.fetch();
        if (f == odbc::Statement::Fetch::Error)
            return ConversionResult::failedWith(Failure::ReadingStopped, QString(),
                                                {QString::number(read), driverText(tree.error())});
        if (f == odbc::Statement::Fetch::Done) break;
        if (read % 5 == 0) showStep(progress, read);
        if (ConversionFailure failure; !readRow(tree, places, row, notes, &failure)) {
            closeBeside(tree, ui, closing);
            return ConversionResult::failedWith(std::move(failure));
        }
        hold(row);
        if (progress.cancelled()) {
            closeBeside(tree, ui, closing);
            return ConversionResult::cancelled();
        }
    }
    // The driver frees its copy of the table here.
    if (!closeBeside(tree, ui, closing)) return ConversionResult::cancelled();
    // A cancel during the closing ends the run as cancelled although hold has had every row, and
    // write is then not called.
    return ConversionResult::completed();
}

}  // namespace

QStringList cavExportHeadings()
{
    // The first 14 headings follow CavTree::Column, with the parents' ids at the places of Father
    // and Mother; the two names come last, which makes 16.
    return {QStringLiteral("NAME"),     QStringLiteral("COLOR"),     QStringLiteral("BREED"),
            QStringLiteral("SEX"),      QStringLiteral("DOB"),       QStringLiteral("NOTES"),
            QStringLiteral("FATHERID"), QStringLiteral("MOTHERID"),  QStringLiteral("CAGE NO."),
            QStringLiteral("TAG/REG."), QStringLiteral("PREFIX"),    QStringLiteral("SUFFIX"),
            QStringLiteral("CALL NAME"), QStringLiteral("ID"),       QStringLiteral("FATHER"),
            QStringLiteral("MOTHER")};
}

ConversionResult exportCavTree(const ConversionRequest& request, Interaction& ui, std::vector<StepShare> steps,
                               const std::function<void(CavTreeRow& row)>& hold,
                               const std::function<ConversionResult()>& write)
{
    RunPlan plan(ui, std::move(steps));
    ui.progressShow();
    QList<Finding> notes;
    ConversionResult result = readTree(request, ui, hold, &notes);
    // From here on the result is the one write returns, so a failure or cancel in writing is
    // treated like one in reading.
    if (result.status == ConversionResult::Status::Completed) result = write();
    if (result.status == ConversionResult::Status::Cancelled) return result;
    if (result.status == ConversionResult::Status::Completed) plan.complete();
    ui.progressClose();
    // Findings describe values that went into the file, so a failed run returns without them.
    if (result.status == ConversionResult::Status::Completed) {
        for (const Finding& note : notes) result.valuesChanged.noteMade([&] { return findingLine(note); });
        result.findings = std::move(notes);
    }
    return result;
}

}  // namespace pedimora
