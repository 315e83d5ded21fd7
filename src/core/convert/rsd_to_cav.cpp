#include "convert/rsd_to_cav.h"

#include "run/interaction.h"
#include "run/progress.h"
#include "domain/progress_words.h"
#include "convert/run_shares.h"
#include "domain/messages.h"
#include "run/waiting.h"
#include "stores/cav_database.h"
#include "stores/field_format.h"
#include "stores/rsd_database.h"

#include <QDir>

#include <climits>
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
    QStringList rejected;       // records the CAV database did not take
    QStringList missingTables;  // RSD tables that are not there
    bool connectionLost = false;
    QString readError;  // the source could not be read to its end
};

class Export {
public:
    Export(RsdDatabase& rsd, Interaction& ui, odbc::Connection& cav, const AnimalNames& names, Report& report)
        : rsd_(rsd), ui_(ui), cav_(cav), names_(names), report_(report)
    {
    }
    // False when the person cancelled, the connection was lost or the
    // source could not be read.
    bool table(const TableExport& table);

private:
    RsdDatabase& rsd_;
    Interaction& ui_;
    odbc::Connection& cav_;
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
        report_.rejected << QStringLiteral("%1: the table could not be read: %2").arg(rsdTable, rsd_.rsdDb()->error().detail);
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
        if (!prepared || !insert.execute()) {
            if (insert.error().code == StoreError::Code::ConnectionLost) {
                report_.connectionLost = true;
                return false;
            }
            QString label = QStringLiteral("%1 record %2").arg(rsdTable, nonNull(records->value(idField)));
            if (isTree) label += QStringLiteral(" (%1)").arg(apostrophesShown(nonNull(records->value(nameField))));
            report_.rejected << QStringLiteral("%1: %2").arg(label, oneLine(insert.error()));
        }
        if (i % 5 == 0) showStep(progress, i, rsdTable);
        ++i;
        records->moveNext();
        if (progress.cancelled()) return false;
    }
    if (records->failed()) {
        // A read that broke off stops the run: nothing of it is kept.
        report_.readError = QStringLiteral("%1: reading stopped after %2 of %3 records: %4")
                                .arg(rsdTable)
                                .arg(i)
                                .arg(count)
                                .arg(records->error().detail);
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

QString summary(const Report& report, qint64 lost)
{
    QStringList parts;
    if (lost > 0)
        parts << QStringLiteral("%1 record(s) could not be written to the CAV database: the connection to it was "
                                "lost, and nothing of this run was kept.")
                     .arg(lost);
    else if (!report.rejected.isEmpty())
        parts << QStringLiteral("%1 record(s) could not be written to the CAV database and were left out:\r\n%2")
                     .arg(report.rejected.size())
                     .arg(summaryLines(report.rejected, 5));
    if (!report.missingTables.isEmpty())
        parts << QStringLiteral("These tables are not in the RSD database, so nothing was copied from them: %1.")
                     .arg(report.missingTables.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral("\r\n\r\n"));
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
    odbc::Connection& cav = destination.connection();
    RsdDatabase rsd(request.settings);
    if (!rsd.openForReading(request.sourcePath)) return fail({Failure::RsdNotOpened, rsd.error(), QString(), {}});
    if (!rsd.rsdDb()->hasTable(QStringLiteral("tree"))) return fail({Failure::NotRsd, StoreError(), QString(), {}});

    // Every animal reference of the run is named from one read of the herd.
    const qint64 animals = countRows(*rsd.rsdDb(), QStringLiteral("tree"));
    Progress reading(ui, ProgressStep::ReadingNames, animals);
    ReadingStop stop(reading);
    const AnimalNames names(*rsd.rsdDb(), std::ref(stop));
    if (stop.cancelled()) return ConversionResult::cancelled();
    Report report;
    Export run(rsd, ui, cav, names, report);
    qint64 lost = 0;
    {
        // The whole export is one unit: committed at the end, rolled back on
        // a cancel.
        odbc::Transaction transaction(cav);
        for (const TableExport& t : exports()) {
            if (run.table(t)) continue;
            if (!report.readError.isEmpty())
                return fail({Failure::RsdReadStopped, StoreError(), request.destinationPath, {report.readError}});
            if (!report.connectionLost) {
                undoFill(transaction, ui);
                return ConversionResult::cancelled();
            }
            break;
        }
        const Progress saving(ui, ProgressStep::Saving, -1);
        const Saved saved = report.connectionLost ? Saved::Failed : commitFill(transaction, ui);
        if (saved == Saved::Skipped) {
            undoFill(transaction, ui);
            return ConversionResult::cancelled();
        }
        if (!report.connectionLost && saved == Saved::Failed) {
            if (cav.error().code == StoreError::Code::ConnectionLost) {
                report.connectionLost = true;
            } else {
                return fail({Failure::CavNotSaved, cav.error(), request.destinationPath, {}});
            }
        }
        if (report.connectionLost) lost = recordsOfRun(*rsd.rsdDb());
    }
    rsd.close();
    plan.complete();
    ui.progressClose();
    ConversionResult result = ConversionResult::completed();
    result.connectionLost = report.connectionLost;
    if (const QString text = summary(report, lost); !text.isEmpty()) result.summary << text;
    // Records lost with the transaction have no names to give.
    if (lost > 0) result.recordsLeftOut.count = lost;
    else result.recordsLeftOut.noteAll(report.rejected);
    result.missingTables = report.missingTables;
    return result;
}

}  // namespace pedimora
