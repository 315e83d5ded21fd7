#include "convert/cav_to_rsd.h"

#include "run/interaction.h"
#include "domain/normalise.h"
#include "domain/pedigree.h"
#include "run/progress.h"
#include "domain/progress_words.h"
#include "convert/run_shares.h"
#include "domain/messages.h"
#include "run/waiting.h"
#include "stores/cav_database.h"
#include "stores/field_format.h"
#include "stores/output_file.h"
#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace pedimora {

namespace {

struct TablePair {
    const char* rsd;
    const char* cav;
};

// Copied in this order; the other RSD tables stay empty.
constexpr TablePair kTables[] = {
    {"settings", "cavyuser"}, {"tree", "tree"},         {"breeding", "breeding"}, {"soldstock", "soldstock"},
    {"weights", "weights"},   {"vaccinations", "vaccinations"}, {"contacts", "contacts"}, {"shows", "shows"},
    {"reminders", "reminders"}, {"expenditure", "expenditure"},
};

struct Relink {
    const char* table;
    const char* nameColumn;
    const char* idColumn;
};

// After the copy every reference to an animal is relinked from its name to
// the animal's new id.
constexpr Relink kRelinks[] = {
    {"tree", "ps", "fatherId"},      {"tree", "pd", "motherId"},         {"breeding", "Boar", "fatherId"},
    {"breeding", "Sow", "motherId"}, {"weights", "name", "nameId"},      {"vaccinations", "name", "nameId"},
    {"soldStock", "offspring", "nameId"}, {"shows", "name", "nameId"}, {"expenditure", "name", "nameId"},
};

// What the run reports after "Conversion completed".
struct Report {
    QStringList rejected;   // rows the RSD database would not take
    QStringList values;     // values that could not be passed on as stored
    QStringList missingTables;
};

enum class Rule { Text, DateSold, Boolean, YesNo };

struct ColumnCopy {
    QString rsdColumn;
    int cavColumn = -1;
    Rule rule = Rule::Text;
    bool cavIsDate = false;  // a date/time field of the CAV table
    bool rsdIsDate = false;  // declared DATE in the RSD schema
};

QString cavColumnFor(const QString& rsdTable, const QString& column)
{
    if (rsdTable == QLatin1String("settings")) {
        if (column.compare(QLatin1String("CustomDetails"), Qt::CaseInsensitive) == 0) return QStringLiteral("fldCustomDetail");
        return QStringLiteral("fld") + column;
    }
    if (column.compare(QLatin1String("expense"), Qt::CaseInsensitive) == 0) return QStringLiteral("amount");
    if (rsdTable == QLatin1String("breeding") && column.compare(QLatin1String("notes"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("colour");
    return column;
}

Rule ruleFor(const QString& cavColumn)
{
    const QString c = cavColumn.toLower();
    if (c == QLatin1String("datesold")) return Rule::DateSold;
    if (c == QLatin1String("deceased") || c == QLatin1String("sold")) return Rule::Boolean;
    if (c == QLatin1String("owner") || c == QLatin1String("breeder") || c == QLatin1String("leased")) return Rule::YesNo;
    return Rule::Text;
}

// A "$" whose first occurrence is not followed by a digit stands for an
// apostrophe: store it as a backtick, the stored form.
QString dollarRule(const QString& value)
{
    if (!dollarsAreApostrophes(value)) return value;
    QString result = value;
    return result.replace(QLatin1Char('$'), QLatin1Char('`'));
}

// The value for one RSD column; a null QString leaves it NULL. Text is
// copied unchanged: commas and line breaks stay.
QString convertValue(const ColumnCopy& copy, const odbc::Value& v, const DateReader& dates)
{
    QString value = v.text;
    if (copy.cavIsDate && value.endsWith(QLatin1String(" 00:00:00"))) value.chop(9);
    switch (copy.rule) {
    case Rule::DateSold: value = convDisplayDateToSql(value, dates); break;
    case Rule::Boolean: value = getBooleanString(value); break;
    case Rule::YesNo: value = findYesNoValue(value); break;
    case Rule::Text: break;
    }
    value = dollarRule(value);
    if (value.isEmpty()) return QString();
    if (copy.rsdIsDate) {
        value = value.left(10);
        // 1925 is the year the old import wrote for a missing date of birth.
        if (value.contains(QLatin1String("1925"))) return nonNull(QString());
    }
    return value;
}

struct RsdColumn {
    QString name;
    bool isDate = false;
};

QList<RsdColumn> rsdColumns(const std::shared_ptr<sql::Database>& db, const QString& table)
{
    QList<RsdColumn> columns;
    sql::Statement info(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (info.step() == sql::Statement::Step::Row)
        columns.append({info.text(1), info.text(2).compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0});
    return columns;
}

// The column mapping, once per table, in the CAV table's column order.
QList<ColumnCopy> columnCopies(const std::shared_ptr<sql::Database>& rsd, const odbc::Statement& select,
                               const QString& rsdTable)
{
    QList<ColumnCopy> copies;
    for (const RsdColumn& column : rsdColumns(rsd, rsdTable)) {
        if (column.name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) continue;
        ColumnCopy copy;
        copy.rsdColumn = column.name;
        copy.rsdIsDate = column.isDate;
        const QString cavName = cavColumnFor(rsdTable, column.name);
        copy.cavColumn = select.columnIndex(cavName);
        if (copy.cavColumn < 0) continue;
        copy.rule = ruleFor(cavName);
        copy.cavIsDate = odbc::isDateTimeType(select.columnType(copy.cavColumn));
        copies.append(copy);
    }
    return copies;
}

// The insert of one row of the copied columns.
QString insertSql(const QString& rsdTable, const QList<ColumnCopy>& copies)
{
    if (copies.isEmpty()) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(sql::quoteIdentifier(rsdTable));
    QStringList names, marks;
    for (int c = 0; c < copies.size(); ++c) {
        names << sql::quoteIdentifier(copies[c].rsdColumn);
        marks << QStringLiteral("?%1").arg(c + 1);
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(sql::quoteIdentifier(rsdTable), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

// Copies the row the CAV selection stands on into the RSD table, noting
// values that could not be passed on as stored and rows the table refused.
class RowCopier {
public:
    RowCopier(odbc::Statement& select, sql::Statement& insert, const QList<ColumnCopy>& copies,
              const QString& cavTable, const DateReader& dates, Report* report)
        : select_(select), insert_(insert), copies_(copies), cavTable_(cavTable), dates_(dates), report_(report),
          idColumn_(select.columnIndex(QStringLiteral("id")))
    {
        // Forward-only drivers need the columns of a row read in increasing order.
        for (const ColumnCopy& copy : copies) readOrder_ << copy.cavColumn;
        if (idColumn_ >= 0) readOrder_ << idColumn_;
        std::sort(readOrder_.begin(), readOrder_.end());
        readOrder_.erase(std::unique(readOrder_.begin(), readOrder_.end()), readOrder_.end());
    }

    // The i-th row (from 0). False on a write fault (the insert's error())
    // or a value the driver could not hand over (unreadable()), which stop
    // the run at once.
    bool copyRow(int i)
    {
        for (int column : readOrder_) select_.value(column);
        const QString id = select_.value(idColumn_).text;
        for (int column : readOrder_) {
            if (select_.value(column).issue != odbc::Value::Issue::ReadFailed) continue;
            unreadable_ = {ConversionFailure::Kind::ValueUnreadable, select_.error(), QString(),
                           {cavTable_, id.isEmpty() ? QString::number(i + 1) : id, select_.columnName(column)}};
            return false;
        }
        for (int c = 0; c < copies_.size(); ++c) {
            const odbc::Value v = select_.value(copies_[c].cavColumn);
            if (v.issue != odbc::Value::Issue::None)
                report_->values << valueIssueText(cavTable_, id, select_.columnName(copies_[c].cavColumn), v);
            insert_.bind(c + 1, convertValue(copies_[c], v, dates_));
        }
        if (insert_.step() != sql::Statement::Step::Done) {
            // A full disk or a failing file stops the run at once.
            if (sql::isWriteFault(insert_.error())) return false;
            report_->rejected << refusedRecordText(cavTable_, id.isEmpty() ? QString::number(i + 1) : id,
                                                   insert_.error().detail);
        }
        insert_.reset();
        return true;
    }
    const ConversionFailure& unreadable() const { return unreadable_; }

private:
    odbc::Statement& select_;
    sql::Statement& insert_;
    const QList<ColumnCopy>& copies_;
    const QString& cavTable_;
    const DateReader& dates_;
    Report* report_;
    const int idColumn_;
    QList<int> readOrder_;
    ConversionFailure unreadable_;
};

// Copies one table. Completed, Failed (with why) or Cancelled.
ConversionResult transferData(CavDatabase& source, RsdDatabase& rsd, const QString& destination, Interaction& ui,
                              const QString& rsdTable, const QString& cavTable, const DateReader& dates, Report* report)
{
    auto stopped = [&](const QString& why) {
        return ConversionResult::failedWith(ConversionFailure::Kind::TableCopyFailed, destination, {cavTable, why});
    };
    odbc::Connection& cav = source.connection();
    if (!source.hasTable(cavTable)) {
        if (source.error().code != StoreError::Code::NoTable) return stopped(source.error().detail);
        report->missingTables << cavTable;
        return ConversionResult::completed();
    }

    // The driver may read the whole table before the first row: Cancel stops
    // that read.
    qint64 total = -1;
    odbc::Statement select(cav);
    bool selected = false;
    const bool isTree = rsdTable.compare(QLatin1String("tree"), Qt::CaseInsensitive) == 0;
    Progress progress(ui, isTree ? ProgressStep::WritingAnimals : ProgressStep::WritingRecords, -1);
    if (!waitFor(ui, {readingTableText(rsdTable), [&] { cav.cancel(); }}, [&] {
            total = source.countRowsPlusOne(cavTable);
            selected = total >= 0 && select.execDirect(QStringLiteral("SELECT * FROM ") + cavTable);
        }))
        return ConversionResult::cancelled();
    if (!selected) return stopped(driverText(select.error()));

    const QList<ColumnCopy> copies = columnCopies(rsd.rsdDb(), select, rsdTable);
    sql::Database& db = *rsd.rsdDb();
    sql::Transaction transaction(db);
    sql::Statement insert(rsd.rsdDb(), insertSql(rsdTable, copies));
    if (!insert.isValid()) return stopped(insert.error().detail);
    RowCopier copier(select, insert, copies, cavTable, dates, report);

    int i = 0;
    progress.setTotal(total - 1);  // the count is one more than the rows
    for (;;) {
        const odbc::Statement::Fetch f = select.fetch();
        if (f == odbc::Statement::Fetch::Error)
            return stopped(QStringLiteral("reading record %1: %2").arg(i + 1).arg(driverText(select.error())));
        if (f == odbc::Statement::Fetch::Done) break;
        if (i % 5 == 0) showStep(progress, i, rsdTable);
        if (!copier.copyRow(i))
            return copier.unreadable().isSet() ? ConversionResult::failedWith(copier.unreadable())
                                               : stopped(insert.error().detail);
        ++i;
        if (progress.cancelled()) {
            closeBeside(select, ui, closingReadingText(rsdTable));
            return ConversionResult::cancelled();
        }
    }
    // The driver frees its copy of the table, then the new file takes the
    // rows: neither can be stopped, and a Cancel meanwhile ends the run after
    // them (the new file is incomplete either way).
    if (!closeBeside(select, ui, closingReadingText(rsdTable))) return ConversionResult::cancelled();
    bool committed = false;
    if (!waitFor(ui, {savingTableText(rsdTable)},
                 [&] { committed = transaction.commit(); }))
        return ConversionResult::cancelled();
    if (!committed) return stopped(db.error().detail);
    return ConversionResult::completed();
}

ConversionResult migrate(const ConversionRequest& request, ConversionState& state, Interaction& ui, Report* report)
{
    using Failure = ConversionFailure::Kind;
    CavDatabase cav(request.settings);
    if (!cav.openForReading(request.sourcePath) || !cav.hasTable(QStringLiteral("tree")))
        return ConversionResult::failedWith(Failure::CavNotOpened, cav.error());

    const QString destination = request.destinationPath;
    if (const auto end = endUnlessYes(confirmOverwrite(destination, ui))) return *end;

    RsdDatabase rsd;
    if (!rsd.createBeside(destination, &state.output)) {
        ui.beep();
        return ConversionResult::failedWith(Failure::NewRsdNotMade, rsd.error(), destination);
    }

    ui.progressShow();
    const DateReader dates(request.locale);
    for (const TablePair& pair : kTables) {
        const ConversionResult r = transferData(cav, rsd, destination, ui, QString::fromLatin1(pair.rsd),
                                                QString::fromLatin1(pair.cav), dates, report);
        if (r.status != ConversionResult::Status::Completed) return r;
    }
    cav.close();

    for (const Relink& pass : kRelinks) {
        const QString table = QString::fromLatin1(pass.table);
        const Linking linking = convertNameRecordToNewId(*rsd.rsdDb(), ui, table, QString::fromLatin1(pass.nameColumn),
                                                         QString::fromLatin1(pass.idColumn));
        if (linking == Linking::Done) continue;
        if (linking == Linking::Cancelled) return ConversionResult::cancelled();
        return ConversionResult::failedWith(Failure::RelinkFailed, destination,
                                            {table, QString::fromLatin1(pass.idColumn), rsd.rsdDb()->error().detail});
    }

    if (!rsd.stampVersion()) return ConversionResult::failedWith(Failure::VersionNotWritten, destination);
    if (!rsd.finish(*state.output))
        return ConversionResult::failedWith(Failure::WriteFailed, rsd.error(), destination);
    return ConversionResult::completed();
}

}  // namespace

ConversionResult convertCavToRsd(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    Report report;
    RunPlan plan(ui, cavToRsdSteps());
    ConversionResult result = migrate(request, state, ui, &report);
    if (result.status == ConversionResult::Status::Cancelled) return result;
    if (result.status == ConversionResult::Status::Completed) plan.complete();
    ui.progressClose();
    if (result.status != ConversionResult::Status::Completed) return result;
    if (const QString summary = cavToRsdSummary(report.rejected, report.missingTables, report.values);
        !summary.isEmpty())
        result.summary << summary;
    result.recordsLeftOut.noteAll(report.rejected);
    result.valuesChanged.noteAll(report.values);
    result.missingTables = report.missingTables;
    return result;
}

}  // namespace pedimora
