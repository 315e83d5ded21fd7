#include "convert/rsd_to_cav.h"

#include "convert/rsd_export_columns.h"

#include "run/interaction.h"
#include "run/progress.h"
#include "domain/finding_messages.h"
#include "domain/progress_words.h"
#include "convert/run_shares.h"
#include "domain/messages.h"
#include "run/waiting.h"
#include "stores/cav_database.h"
#include "stores/cav_fill_guard.h"
#include "stores/field_format.h"
#include "stores/rsd_database.h"

#include <QDir>

#include <climits>
#include <optional>
#include <vector>

namespace pedimora {

namespace {

// How one CAV value comes from the current RSD record.
enum class From {
    Text,     // the field as read
    Stored,   // apostrophesStored of the field
    Empty,    // always the empty text
    Name,     // the name of the animal whose id the field holds
    Boolean,  // "True" or "False"
    Date,     // the field as read; no date is NULL, which a Date/Time field takes
};

struct Column {
    QString cav;
    From from;
    // RSD fields to try, letter case ignored; the first one present is read.
    std::vector<const char*> rsd;
};

struct TableExport {
    const char* rsd;
    const char* cav;
    std::vector<Column> columns;
};

// What fills each column of the CAV tree, in the order of cavTreeColumns().
std::vector<Column> treeColumns()
{
    struct Source {
        From from;
        std::vector<const char*> rsd;
    };
    std::vector<Source> sources{
        {From::Stored, {"name"}}, {From::Text, {"Colour"}}, {From::Text, {"Breed"}},  {From::Text, {"Sex"}},
        {From::Date, {"DOB"}},    {From::Empty, {}},        {From::Empty, {}},        {From::Empty, {}},  // ids
        {From::Stored, {"ps"}},   {From::Stored, {"pd"}},   {From::Text, {"tag"}},    {From::Text, {"Prefix"}},
        {From::Text, {"Suffix"}}, {From::Empty, {}},        {From::Text, {"Cage"}},   {From::Stored, {"Notes"}},
    };
    static const char* const custom[] = {"Customfield1",  "Customfield2",  "Customfield3",  "Customfield4",
                                         "Customfield5",  "Customfield6",  "Customfield7",  "Customfield8",
                                         "Customfield9",  "Customfield10", "Customfield11", "Customfield12",
                                         "Customfield13", "Customfield14", "Customfield15"};
    for (const char* c : custom) sources.push_back({From::Stored, {c}});
    const QStringList& cav = cavTreeColumns();
    Q_ASSERT(qsizetype(sources.size()) == cav.size());
    std::vector<Column> columns;
    for (size_t k = 0; k < sources.size(); ++k) columns.push_back({cav[qsizetype(k)], sources[k].from, sources[k].rsd});
    return columns;
}

const std::vector<TableExport>& exports()
{
    static const std::vector<TableExport> tables{
        {"tree", "tree", treeColumns()},
        {"breeding",
         "matings",
         {
             {"Breed", From::Text, {"breed"}},
             {"Boar", From::Name, {"fatherId"}},
             {"Sow", From::Name, {"motherId"}},
             {"Due", From::Date, {"due"}},
             {"Mated", From::Date, {"mated"}},
             {"Born", From::Date, {"born"}},
             {"numBoars", From::Text, {"numBoars"}},
             {"NumSows", From::Text, {"numSows"}},
             {"Colour", From::Text, {"notes"}},
             {"Sold", From::Boolean, {"sold"}},
             {"Unsuccessful", From::Boolean, {"unsuccessful"}},
             {"Stillborn", From::Text, {"stillborn"}},
             // The RSD schema calls the count of undefined young "undefined".
             {"numUndefined", From::Text, {"undefined", "numUndefined"}},
         }},
        {"soldStock",
         "soldStock",
         {
             {"Dam", From::Name, {"motherId"}},
             {"Offspring", From::Name, {"nameId"}},
             {"Colour", From::Text, {"notes"}},
             {"DateSold", From::Date, {"dateSold"}},
             {"SoldTo", From::Text, {"soldTo"}},
             {"Sire", From::Name, {"fatherId"}},
         }},
        {"vaccinations",
         "vaccinations",
         {
             {"dueDate", From::Date, {"dueDate"}},
             {"name", From::Name, {"nameId"}},
             {"vaccination", From::Text, {"vaccination"}},
             {"done", From::Text, {"done"}},
         }},
    };
    return tables;
}


struct Report {
    QList<Finding> rejected;    // records the CAV database did not take, tables it could not read
    QStringList missingTables;  // RSD tables that are not there
    bool connectionLost = false;
    QStringList readError;  // the source could not be read to its end: the table, records read, its records, the engine's text
    // The driver ended the run's transaction at a refused record: which one,
    // and its error.
    QString endedAt;
    StoreError endedError;
};

class Export {
public:
    Export(RsdDatabase& rsd, Interaction& ui, odbc::Connection& cav, const AnimalNames& names, Report& report)
        : rsd_(rsd), ui_(ui), cav_(cav), names_(names), report_(report)
    {
    }
    // What the run wrote, for the check after a refused record.
    void setGuard(CavFillGuard& guard) { guard_ = &guard; }
    // False when the person cancelled, the connection was lost, the driver
    // ended the run's transaction or the source could not be read.
    bool table(const TableExport& table);

private:
    RsdDatabase& rsd_;
    Interaction& ui_;
    odbc::Connection& cav_;
    CavFillGuard* guard_ = nullptr;
    const AnimalNames& names_;
    Report& report_;
};

bool Export::table(const TableExport& t)
{
    const QString rsdTable = QString::fromLatin1(t.rsd);
    if (!rsd_.rsdDb()->hasTable(rsdTable)) {
        report_.missingTables << rsdTable;
        return true;
    }
    const qint64 count = countRows(*rsd_.rsdDb(), rsdTable);
    auto records = count < 0 ? nullptr : rsd_.select(QStringLiteral("SELECT * FROM ") + rsdTable);
    if (!records) {
        report_.rejected.append(Finding{FindingKind::TableUnreadable, 0, {rsdTable, rsd_.rsdDb()->error().detail}});
        return true;
    }
    std::vector<int> fields;
    QStringList cavColumns;
    for (const Column& c : t.columns) {
        cavColumns << c.cav;
        int field = -1;
        for (const char* name : c.rsd)
            if ((field = records->fieldIndex(QString::fromLatin1(name))) >= 0) break;
        fields.push_back(field);
    }
    const int idField = records->fieldIndex(QStringLiteral("id"));
    const int nameField = records->fieldIndex(QStringLiteral("name"));
    const bool isTree = rsdTable == QLatin1String("tree");

    odbc::Statement insert(cav_);
    const bool prepared = insert.prepare(cavInsertSql(QString::fromLatin1(t.cav), cavColumns));
    const int n = int(qMin<qint64>(count, INT_MAX));
    int i = 0;
    Progress progress(ui_, isTree ? ProgressStep::WritingAnimals : ProgressStep::WritingRecords, n);
    while (!records->atEnd()) {
        for (size_t c = 0; c < t.columns.size(); ++c) {
            const QString text = nonNull(records->value(fields[c]));
            QString value;
            switch (t.columns[c].from) {
            case From::Text: value = text; break;
            case From::Stored: value = apostrophesStored(text); break;
            case From::Empty: value = nonNull(QString()); break;
            case From::Name: value = names_.nameFor(text); break;
            case From::Boolean: value = getBooleanString(text); break;
            case From::Date: value = text.isEmpty() ? QString() : text; break;
            }
            insert.bind(int(c) + 1, value);
        }
        if (!prepared || !insert.executeChanging(1)) {
            if (insert.error().code == StoreError::Code::ConnectionLost) {
                report_.connectionLost = true;
                return false;
            }
            if (!guard_->transactionHeld()) {
                QString label = QStringLiteral("%1 record %2").arg(rsdTable, nonNull(records->value(idField)));
                if (isTree) label += QStringLiteral(" (%1)").arg(apostrophesShown(nonNull(records->value(nameField))));
                report_.endedAt = label;
                report_.endedError = insert.error();
                return false;
            }
            QStringList record{rsdTable, nonNull(records->value(idField)), oneLine(insert.error())};
            if (isTree) record << apostrophesShown(nonNull(records->value(nameField)));
            report_.rejected.append(Finding{FindingKind::TableRecordRefused, 0, record});
        } else {
            guard_->noteWritten(QString::fromLatin1(t.cav));
        }
        if (i % 5 == 0) showStep(progress, i, rsdTable);
        ++i;
        records->moveNext();
        if (progress.cancelled()) return false;
    }
    if (records->failed()) {
        // A read that broke off stops the run: nothing of it is kept.
        report_.readError = {rsdTable, QString::number(i), QString::number(count), records->error().detail};
        return false;
    }
    return true;
}

// Counts what the rows of the run that were written in the lost
// transaction and those not yet read add up to.
qint64 recordsOfRun(sql::Database& db)
{
    qint64 total = 0;
    for (const TableExport& t : exports()) total += qMax<qint64>(0, countRows(db, QString::fromLatin1(t.rsd)));
    return total;
}

// What the run could not carry over, in the order its summary names it:
// the records lost with the connection (none of the run's then kept) or
// those the database refused, then the tables the source does not have.
QList<Finding> findingsOf(const Report& report, qint64 lost)
{
    QList<Finding> findings;
    if (lost > 0) findings.append(Finding{FindingKind::RecordsLost, 0, {QString::number(lost)}});
    else findings += report.rejected;
    for (const QString& table : report.missingTables) findings.append(Finding{FindingKind::TableMissing, 0, {table}});
    return findings;
}

}  // namespace

namespace {

// Every table inside one transaction: committed at the end, rolled back
// on a cancel; a transaction the driver ended by itself stops the run
// with what of it is left in the database said. Empty when the run goes
// on to its completion message (report says what it could not carry).
std::optional<ConversionResult> exportAll(Export& run, CavDatabase& destination, RsdDatabase& rsd, Interaction& ui,
                                          Report& report, qint64* lost)
{
    using Failure = ConversionFailure::Kind;
    odbc::Connection& cav = destination.connection();
    const QString& path = destination.path();
    odbc::Transaction transaction(cav);
    QStringList tables;
    for (const TableExport& t : exports()) tables << QString::fromLatin1(t.cav);
    CavFillGuard guard(destination, tables);
    if (!guard.begin()) return ConversionResult::failedWith(Failure::CavNotFilled, guard.error());
    run.setGuard(guard);
    auto cancelled = [&] {
        undoFill(transaction, ui);
        guard.undo(transaction);
        return ConversionResult::cancelled();
    };
    auto ended = [&](const QString& at, const StoreError& error) {
        const CavFillGuard::Undone undone = guard.undo(transaction);
        return ConversionResult::failedWith(ConversionFailure{
            Failure::CavFillEnded, error, path, {at, QString::number(undone.removed), QString::number(undone.remaining)}});
    };
    for (const TableExport& t : exports()) {
        if (run.table(t)) continue;
        if (!report.readError.isEmpty()) {
            guard.undo(transaction);
            return ConversionResult::failedWith(Failure::RsdReadStopped, path, report.readError);
        }
        if (!report.endedAt.isEmpty()) return ended(report.endedAt, report.endedError);
        if (!report.connectionLost) return cancelled();
        break;
    }
    const Progress saving(ui, ProgressStep::Saving, -1);
    const Saved saved = report.connectionLost ? Saved::Failed : commitFill(transaction, ui, savingCavRecordsWords());
    if (saved == Saved::Skipped) return cancelled();
    if (!report.connectionLost && saved == Saved::Failed) {
        if (cav.error().code != StoreError::Code::ConnectionLost) {
            const StoreError error = cav.error();
            // The driver may have ended the transaction earlier and
            // committed what followed one by one.
            const CavFillGuard::Undone undone = guard.undo(transaction);
            if (undone.removed != 0 || undone.remaining != 0)
                return ConversionResult::failedWith(ConversionFailure{
                    Failure::CavFillEnded, error, path, {QString(), QString::number(undone.removed),
                                                          QString::number(undone.remaining)}});
            return ConversionResult::failedWith(ConversionFailure{Failure::CavNotSaved, error, path, {}});
        }
        report.connectionLost = true;
    }
    if (report.connectionLost) *lost = recordsOfRun(*rsd.rsdDb());
    return std::nullopt;
}

}  // namespace

// The CAV database is the person's own: no new file for Cancel to handle,
// and the run's transaction goes back on a cancel.
ConversionResult convertRsdToCav(const ConversionRequest& request, ConversionState& /*state*/, Interaction& ui)
{
    RunPlan plan(ui, rsdToCavSteps());
    ui.progressShow();
    ui.progressSetBarVisible(true);

    using Failure = ConversionFailure::Kind;
    auto fail = [&](ConversionFailure failure) {
        ui.progressClose();
        return ConversionResult::failedWith(std::move(failure));
    };
    CavDatabase destination(request.settings);
    if (!destination.openForFilling(request.destinationPath)) {
        ui.beep();
        return fail({Failure::CavNotFilled, destination.error(), QString(), {}});
    }
    RsdDatabase rsd(request.settings);
    if (!rsd.openForReading(request.sourcePath)) return fail({Failure::RsdNotOpened, rsd.error(), QString(), {}});
    if (const auto refusal = unreadableTree(*rsd.rsdDb())) return fail(*refusal);

    // Every animal reference of the run is named from one read of the herd.
    const qint64 animals = countRows(*rsd.rsdDb(), QStringLiteral("tree"));
    Progress reading(ui, ProgressStep::ReadingNames, animals);
    ReadingStop stop(reading);
    const AnimalNames names(*rsd.rsdDb(), std::ref(stop));
    if (stop.cancelled()) return ConversionResult::cancelled();
    if (names.failed()) return fail({Failure::NamesUnreadable, names.error(), QString(), {}});
    Report report;
    Export run(rsd, ui, destination.connection(), names, report);
    qint64 lost = 0;
    if (auto end = exportAll(run, destination, rsd, ui, report, &lost)) {
        if (end->status != ConversionResult::Status::Cancelled) ui.progressClose();
        return std::move(*end);
    }
    rsd.close();
    plan.complete();
    ui.progressClose();
    ConversionResult result = ConversionResult::completed();
    result.connectionLost = report.connectionLost;
    result.findings = findingsOf(report, lost);
    // Records lost with the transaction have no names to give.
    if (lost > 0) {
        result.recordsLeftOut.count = lost;
    } else {
        for (const Finding& f : report.rejected) result.recordsLeftOut.noteMade([&] { return findingLine(f); });
    }
    result.missingTables = report.missingTables;
    return result;
}

}  // namespace pedimora
