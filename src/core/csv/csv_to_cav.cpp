#include "csv/csv_to_cav.h"

#include "csv/cav_tree_store.h"
#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/headings.h"
#include "domain/normalise.h"
#include "domain/pedigree.h"
#include "stores/cav_database.h"
#include "stores/cav_writing.h"
#include "stores/field_format.h"
#include "stores/interaction.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <optional>

namespace pedimora {

namespace {

// Stands for a missing date of birth; the way back reads it as empty.
const QString kDefaultDob = QStringLiteral("1925-01-01");

// Every value is text; an empty cell is the empty text, never NULL.

enum class Form { Unchanged, Stored, Sex, Dob, ParentId };
struct CavColumn {
    ImportField field;
    Form form;
};
// In the order of cavTreeColumns().
const CavColumn kColumns[] = {
    {ImportField::Name, Form::Stored},       {ImportField::Colour, Form::Stored},   {ImportField::Breed, Form::Stored},
    {ImportField::Sex, Form::Sex},           {ImportField::Dob, Form::Dob},         {ImportField::OldId, Form::Unchanged},
    {ImportField::FatherId, Form::ParentId}, {ImportField::MotherId, Form::ParentId}, {ImportField::FatherName, Form::Stored},
    {ImportField::MotherName, Form::Stored}, {ImportField::Tag, Form::Unchanged},   {ImportField::Prefix, Form::Unchanged},
    {ImportField::Suffix, Form::Unchanged},  {ImportField::Health, Form::Stored},   {ImportField::Cage, Form::Unchanged},
    {ImportField::Notes, Form::Stored},
};

// What the run could not carry over, for the message after the completion
// message.
struct Report {
    QStringList rejected;   // records the database did not take
    QStringList dates;      // dates of birth stored as the default date
    QStringList settings;   // custom field names that could not be stored
    int leftOut() const { return int(rejected.size() + dates.size() + settings.size()); }
};

QString rowLabel(qsizetype line, QStringView name)
{
    // Line n of the grid is row n + 1 of the file (the heading is row 1).
    return name.isEmpty() ? QStringLiteral("row %1").arg(line + 1)
                          : QStringLiteral("row %1 (%2)").arg(line + 1).arg(rpa(name.toString()));
}

QString summary(const Report& report)
{
    QStringList parts;
    if (!report.rejected.isEmpty())
        parts << QStringLiteral("%1 record(s) could not be written to the CAV database and were left out:\r\n%2")
                     .arg(report.rejected.size())
                     .arg(summaryLines(report.rejected, 5));
    if (!report.dates.isEmpty())
        parts << QStringLiteral("%1 date(s) of birth could not be read as dates; those animals were stored with the "
                                "date of birth 1925-01-01, which stands for none:\r\n%2")
                     .arg(report.dates.size())
                     .arg(summaryLines(report.dates, 5));
    if (!report.settings.isEmpty())
        parts << QStringLiteral("%1 custom field name(s) could not be stored in the CAV database:\r\n%2")
                     .arg(report.settings.size())
                     .arg(summaryLines(report.settings, 5));
    return parts.join(kEol + kEol);
}

class CavImport {
public:
    CavImport(ConversionState& state, Interaction& ui, odbc::Connection& cav, const CsvGrid& grid, const ColumnMap& map,
              Report& report)
        : state_(state), ui_(ui), cav_(cav), grid_(grid), map_(map), dates_(state.locale), report_(report)
    {
    }

    enum class Outcome { Written, ConnectionLost, NotSaved, Cancelled };
    Outcome writeRecords();
    // After the run's transaction was lost: every record of the file is
    // named as left out, with the reason.
    void allLeftOut(const QString& reason);

private:
    QStringView cell(qsizetype line, ImportField field) const { return grid_.cell(line, map_.column(field)); }
    QString value(qsizetype line, const CavColumn& column);

    ConversionState& state_;
    Interaction& ui_;
    odbc::Connection& cav_;
    const CsvGrid& grid_;
    const ColumnMap& map_;
    DateReader dates_;
    Report& report_;
};

QString CavImport::value(qsizetype line, const CavColumn& column)
{
    const QStringView text = cell(line, column.field);
    switch (column.form) {
    case Form::Unchanged: return nonNull(text);
    // The reading pass turned every apostrophe into "$", so rma has none
    // left to change; it stays for text that did not come through it.
    case Form::Stored: return text.contains(QLatin1Char('\'')) ? rma(text.toString()) : nonNull(text);
    case Form::Sex: return convertSex(text.toString());
    case Form::ParentId: return text == QLatin1String("1") ? QString(QLatin1String("")) : nonNull(text);
    case Form::Dob: {
        if (text.isEmpty()) return kDefaultDob;
        if (const std::optional<QDate> date = dates_.read(text.toString()))
            return sqlDateText(*date);
        report_.dates << QStringLiteral("%1: \"%2\"").arg(rowLabel(line, cell(line, ImportField::Name)), rpa(text.toString()));
        return kDefaultDob;
    }
    }
    return {};
}

CavImport::Outcome CavImport::writeRecords()
{
    odbc::Statement insert(cav_);
    const bool prepared = insert.prepare(cavInsertSql(QStringLiteral("tree"), cavTreeColumns()));
    // The records are one unit: committed after the last, rolled back on a
    // cancel.
    odbc::Transaction transaction(cav_);
    bool lost = false;
    qsizetype r = 1;
    for (const qsizetype dataEnd = dataEndLine(grid_, map_, r); r < dataEnd; ++r) {
        const qsizetype datesBefore = report_.dates.size();
        int p = 1;
        for (const CavColumn& column : kColumns) insert.bind(p++, value(r, column));
        for (int n = 1; n <= kCustomFieldCount; ++n) {
            const QStringView text = cell(r, customField(n));
            insert.bind(p++, text.contains(QLatin1Char('\'')) ? rma(text.toString()) : nonNull(text));
        }
        if (!prepared || !insert.execute()) {
            const odbc::Error& error = insert.lastError();
            if (isConnectionLost(error)) {
                lost = true;
                break;
            }
            // The animal is not there, so its date is not worth a second line.
            report_.dates.resize(datesBefore);
            report_.rejected << QStringLiteral("%1: %2").arg(rowLabel(r, cell(r, ImportField::Name)), oneLine(error));
        }
        if (r % 20 == 0) {
            showRecordProgress(ui_, cell(r, ImportField::Name), r);
        }
        if (ui_.yieldPoint()) return Outcome::Cancelled;
    }
    if (!lost && transaction.commit()) return Outcome::Written;
    allLeftOut(lost ? QStringLiteral("the connection to the database was lost")
                    : QStringLiteral("the database did not save them: ") + oneLine(cav_.lastError()));
    return lost ? Outcome::ConnectionLost : Outcome::NotSaved;
}

void CavImport::allLeftOut(const QString& reason)
{
    // Whatever the transaction held is gone: every record of the file is
    // left out.
    const qsizetype end = dataEndLine(grid_, map_, 1);
    report_.rejected.clear();
    report_.dates.clear();
    for (qsizetype line = 1; line < end; ++line)
        report_.rejected << QStringLiteral("%1: not written, %2").arg(rowLabel(line, cell(line, ImportField::Name)), reason);
}

ConversionResult import(ConversionState& state, Interaction& ui, Report& report, bool* completed)
{
    *completed = false;
    odbc::Connection cav;
    if (!connectCavForWriting(cav, state, state.destinationPath, ui)) return ConversionResult::failed();

    ReadingOptions options;
    options.apostrophesToDollar = true;
    const CsvReading reading = readCsvFile(state, ui, options);
    const CsvGrid& CSVa = reading.CSVa;
    switch (reading.outcome) {
    case ReadingOutcome::Continue: break;
    case ReadingOutcome::Ended: return ConversionResult::failed();
    case ReadingOutcome::Cancelled: return ConversionResult::cancelled();
    }

    // Everything the run writes, from the custom field names to the last
    // pedigree step, is one transaction: a cancel, No to a question or any
    // failure leaves the database as it was.
    odbc::Transaction run(cav);
    const HeadingRecognition headings =
        recogniseHeadings(CSVa, ImportTarget::Cav, ui, [&](const QString& column, const QString& name) {
            if (!saveToSettings(cav, column, name))
                report.settings << QStringLiteral("%1 (%2)").arg(column, rpa(name));
        });
    if (!headings.proceed) return ConversionResult::failed();

    CavImport records(state, ui, cav, CSVa, headings.map, report);
    switch (records.writeRecords()) {
    case CavImport::Outcome::Written: break;
    case CavImport::Outcome::Cancelled: return ConversionResult::cancelled();
    case CavImport::Outcome::ConnectionLost:
        ui.message(unableToConnectText());
        [[fallthrough]];
    case CavImport::Outcome::NotSaved:
        // Nothing to name or infer: no animal of this run is in the database.
        *completed = true;
        return ConversionResult::completed(report.leftOut());
    }

    CavTreeStore store(cav);
    bool cancelled = false;
    auto stepFailed = [&](const QString& step) {
        ui.progressClose();
        ui.message(QStringLiteral("%1 failed: %2%3Nothing of this run was kept in the CAV database %4.")
                       .arg(step, oneLine(cav.lastError()), kEol + kEol, QDir::toNativeSeparators(state.destinationPath)));
        return ConversionResult::failed();
    };
    if (headings.noFatherNameColumn || headings.noMotherNameColumn) {
        const bool done = convertIdRecordToName(store, ui, StoreKind::Cav, &cancelled);
        if (cancelled) return ConversionResult::cancelled();
        if (!done) return stepFailed(QStringLiteral("Naming the parents from their ids"));
    }
    if (headings.noSexColumn) {
        const bool infer = ui.ask(
            Question::MissingSex, QStringLiteral("Missing field"),
            QStringLiteral("The converter cannot find information for the sex field. Do you want to determine the sex by "
                           "whether the animal has been a father or mother in the past?") +
                kEol +
                QStringLiteral("Click NO if you have called your sex field something else. The converter will exit. "
                               "Go back to your file and fix it.") +
                QStringLiteral("?"));
        if (!infer) return ConversionResult::failed();
        const bool done = findSex(store, ui, StoreKind::Cav, &cancelled);
        if (cancelled) return ConversionResult::cancelled();
        if (!done) return stepFailed(QStringLiteral("Finding the sexes from the parents"));
    }
    if (!run.commit()) {
        records.allLeftOut(isConnectionLost(cav.lastError())
                               ? QStringLiteral("the connection to the database was lost")
                               : QStringLiteral("the database did not save them: ") + oneLine(cav.lastError()));
        if (isConnectionLost(cav.lastError())) ui.message(unableToConnectText());
    }
    *completed = true;
    return ConversionResult::completed(report.leftOut());
}

}  // namespace

bool saveToSettings(odbc::Connection& cav, const QString& settingColumn, const QString& value)
{
    // The column comes from the fixed list fldCustomName1..fldCustomName15.
    static const QRegularExpression allowed(QStringLiteral("^fldCustomName([1-9]|1[0-5])$"));
    if (!allowed.match(settingColumn).hasMatch()) return false;
    bool rowOne = false;
    {
        odbc::Statement first(cav);
        if (first.execDirect(QStringLiteral("SELECT id FROM cavyUser")) && first.fetch() == odbc::Statement::Fetch::Row)
            rowOne = first.value(0).text.trimmed() == QLatin1String("1");
    }
    odbc::Statement write(cav);
    if (!write.prepare(rowOne ? QStringLiteral("UPDATE cavyUser SET %1 = ? WHERE id = 1").arg(settingColumn)
                              : QStringLiteral("INSERT INTO cavyUser (%1) VALUES (?)").arg(settingColumn)))
        return false;
    write.bind(1, rma(value));
    return write.execute();
}

ConversionResult convertCsvToCav(ConversionState& state, Interaction& ui)
{
    Report report;
    bool completed = false;
    const ConversionResult result = import(state, ui, report, &completed);
    if (result.status == ConversionResult::Status::Cancelled) return result;
    ui.progressClose();
    if (completed) ui.message(QStringLiteral("Operation completed"));
    if (report.leftOut() > 0) ui.message(summary(report));
    return result;
}

}  // namespace pedimora
