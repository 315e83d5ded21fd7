#include "convert/csv_to_cav.h"

#include "convert/cav_tree_store.h"
#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/findings.h"
#include "csv/headings.h"
#include "csv/source_reading.h"
#include "run/interaction.h"
#include "domain/normalise.h"
#include "domain/pedigree.h"
#include "run/progress.h"
#include "domain/messages.h"
#include "run/waiting.h"
#include "stores/cav_database.h"
#include "stores/field_format.h"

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
    // Lines in error and records without a name (dates are in dates above).
    ImportFindings findings;
    QChar separator = QLatin1Char(',');
};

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
    if (const QString more = findingsSummary(report.findings, separatorWord(report.separator)); !more.isEmpty())
        parts << more;
    return parts.join(kEol + kEol);
}

// The pedigree steps' reading of every animal's ids, before they begin.
QString readingIdsText(qint64 record, qint64 of)
{
    return readingProgressText(QStringLiteral("ids of the animals"), record, of);
}

class CavImport {
public:
    CavImport(const QLocale& locale, Interaction& ui, odbc::Connection& cav, const CsvGrid& grid, const ColumnMap& map,
              Report& report)
        : ui_(ui), cav_(cav), grid_(grid), map_(map), dates_(locale), report_(report)
    {
    }

    enum class Outcome { Written, ConnectionLost, NotSaved, Cancelled };
    // The pedigree steps, worked out before the records are written so that
    // their values go into the INSERTs: parent names from ids (names) and
    // sexes from offspring (sexes). False when the person cancelled.
    bool planPedigree(const std::vector<CavTreeStore::Stored>& stored, bool names, bool sexes);
    // Writes the records inside the run's transaction: Written (records the
    // database refuses are named), ConnectionLost or Cancelled.
    Outcome writeRecords();
    // Commits the run's transaction, the one commit that decides whether
    // anything of the run is kept: Written, Cancelled (before it began), or
    // ConnectionLost or NotSaved, every record then named as left out.
    Outcome save(odbc::Transaction& run);
    // Animals stored before this run, or records the database refused,
    // change what the steps give: those rows are set right afterwards.
    enum class Settled { Done, Failed, Cancelled };
    Settled settlePedigree();
    // After the run's transaction was lost: every record of the file is
    // named as left out, with the reason.
    void allLeftOut(const QString& reason);

private:
    QString cell(qsizetype line, ImportField field) const { return grid_.cellText(line, map_.column(field)); }
    QString value(qsizetype line, const CavColumn& column);

    Interaction& ui_;
    odbc::Connection& cav_;
    const CsvGrid& grid_;
    const ColumnMap& map_;
    DateReader dates_;
    Report& report_;

    bool names_ = false;
    bool sexes_ = false;
    size_t stored_ = 0;                // animals in tree before this run
    std::vector<CavAnimal> animals_;   // those, then the file's records
    CavPedigree pedigree_;
    std::vector<qsizetype> written_;   // the lines the database took, in order
    QString fileValue(qsizetype line, ImportField field);
    QString writtenValue(qsizetype line, const CavColumn& column);
};

QString CavImport::value(qsizetype line, const CavColumn& column)
{
    const QString text = cell(line, column.field);
    switch (column.form) {
    case Form::Unchanged: return nonNull(text);
    // The reading pass turned every apostrophe into "$", so rma has none
    // left to change; it stays for text that did not come through it.
    case Form::Stored: return text.contains(QLatin1Char('\'')) ? rma(text) : nonNull(text);
    case Form::Sex: return convertSex(text);
    case Form::ParentId: return text == QLatin1String("1") ? nonNull(QString()) : nonNull(text);
    case Form::Dob: {
        if (text.isEmpty()) return kDefaultDob;
        if (const std::optional<QDate> date = dates_.read(text))
            return sqlDateText(*date);
        report_.dates << QStringLiteral("%1: \"%2\"").arg(rowLabel(grid_.fileRow(line), rpa(cell(line, ImportField::Name))), rpa(text));
        return kDefaultDob;
    }
    }
    return {};
}

QString CavImport::fileValue(qsizetype line, ImportField field)
{
    for (const CavColumn& column : kColumns)
        if (column.field == field) return value(line, column);
    return {};
}

// The value a record is written with: the steps' parent names and sex
// where they give one, else the file's.
QString CavImport::writtenValue(qsizetype line, const CavColumn& column)
{
    const size_t at = stored_ + size_t(line - 1);
    if (names_ && (column.field == ImportField::FatherName || column.field == ImportField::MotherName)) {
        const int parent = (column.field == ImportField::FatherName ? pedigree_.father : pedigree_.mother)[at];
        if (parent >= 0) return animals_[size_t(parent)].name;
    }
    if (sexes_ && column.field == ImportField::Sex && pedigree_.sex[at] != InferredSex::None)
        return inferredSexText(pedigree_.sex[at]);
    return value(line, column);
}

bool CavImport::planPedigree(const std::vector<CavTreeStore::Stored>& stored, bool names, bool sexes)
{
    names_ = names;
    sexes_ = sexes;
    if (!names && !sexes) return true;
    stored_ = stored.size();
    const qsizetype dataEnd = grid_.lineCount();
    const qsizetype records = qMax<qsizetype>(0, dataEnd - 1);
    animals_.clear();
    animals_.reserve(stored.size() + size_t(records));
    for (const CavTreeStore::Stored& s : stored) animals_.push_back(s.animal);
    {
        Progress progress(ui_, records);
        for (qsizetype line = 1; line < dataEnd; ++line) {
            animals_.push_back({fileValue(line, ImportField::Name), fileValue(line, ImportField::OldId),
                                fileValue(line, ImportField::FatherId), fileValue(line, ImportField::MotherId)});
            if ((line - 1) % 20 == 0 && progress.due()) progress.show(readingIdsText(line - 1, records), line - 1);
            if (progress.cancelled()) return false;
        }
    }
    std::optional<CavPedigree> pedigree = cavPedigree(animals_, names, sexes, ui_);
    if (!pedigree) return false;
    pedigree_ = std::move(*pedigree);
    return true;
}

CavImport::Settled CavImport::settlePedigree()
{
    if (!names_ && !sexes_) return Settled::Done;
    const qsizetype dataEnd = grid_.lineCount();
    if (stored_ == 0 && qsizetype(written_.size()) == qMax<qsizetype>(0, dataEnd - 1)) return Settled::Done;
    CavTreeStore store(cav_, ui_);
    std::vector<CavTreeStore::Stored> now;
    const qint64 expected = qint64(stored_ + written_.size());
    bool cancelled = false;
    {
        Progress progress(ui_, expected);
        const bool read = store.read(&now, [&] {
            const qint64 row = qint64(now.size());
            if (row % 20 == 0 && progress.due()) progress.show(readingIdsText(row, expected), row);
            return cancelled = progress.cancelled();
        });
        if (!read) return cancelled || store.cancelled() ? Settled::Cancelled : Settled::Failed;
    }
    // Read back in the order written: the animals stored before, then the
    // records taken, as the steps would have read them.
    const bool aligned = now.size() == stored_ + written_.size();
    std::vector<CavAnimal> animals;
    animals.reserve(now.size());
    for (const CavTreeStore::Stored& s : now) animals.push_back(s.animal);
    const std::optional<CavPedigree> worked = cavPedigree(animals, names_, sexes_, ui_);
    if (!worked) return Settled::Cancelled;
    const CavPedigree& pedigree = *worked;
    std::vector<CavTreeStore::Change> changes;
    Progress progress(ui_, qint64(now.size()));
    for (size_t i = 0; i < now.size(); ++i) {
        if (progress.cancelled()) return Settled::Cancelled;
        // A record of this run whose value came from a refused animal gets
        // the file's value back.
        const qsizetype line = aligned && i >= stored_ ? written_[i - stored_] : 0;
        CavTreeStore::Change change;
        change.id = now[i].id;
        auto settle = [&](QString* into, const QString& was, const QString& wanted) {
            if (!wanted.isNull() && wanted != was) *into = wanted;
        };
        if (names_) {
            const int father = pedigree.father[i], mother = pedigree.mother[i];
            settle(&change.ps, now[i].ps,
                   father >= 0 ? animals[size_t(father)].name : line > 0 ? fileValue(line, ImportField::FatherName) : QString());
            settle(&change.pd, now[i].pd,
                   mother >= 0 ? animals[size_t(mother)].name : line > 0 ? fileValue(line, ImportField::MotherName) : QString());
        }
        if (sexes_) {
            const InferredSex sex = pedigree.sex[i];
            settle(&change.sex, now[i].sex,
                   sex != InferredSex::None ? inferredSexText(sex) : line > 0 ? fileValue(line, ImportField::Sex) : QString());
        }
        if (!change.ps.isNull() || !change.pd.isNull() || !change.sex.isNull()) changes.push_back(std::move(change));
    }
    if (store.write(std::move(changes), [&] { return cancelled = progress.cancelled(); })) return Settled::Done;
    return cancelled ? Settled::Cancelled : Settled::Failed;
}

CavImport::Outcome CavImport::writeRecords()
{
    odbc::Statement insert(cav_);
    const bool prepared = insert.prepare(cavInsertSql(QStringLiteral("tree"), cavTreeColumns()));
    Progress progress(ui_, -1);
    bool lost = false;
    qsizetype r = 1;
    for (const qsizetype dataEnd = grid_.lineCount(); r < dataEnd; ++r) {
        const qsizetype datesBefore = report_.dates.size();
        if (cell(r, ImportField::Name).isEmpty()) report_.findings.unnamed.note(rowLabel(grid_.fileRow(r), {}));
        int p = 1;
        for (const CavColumn& column : kColumns) insert.bind(p++, writtenValue(r, column));
        for (int n = 1; n <= kCustomFieldCount; ++n) {
            const QString text = cell(r, customField(n));
            insert.bind(p++, text.contains(QLatin1Char('\'')) ? rma(text) : nonNull(text));
        }
        if (!prepared || !insert.execute()) {
            const StoreError& error = insert.error();
            if (error.code == StoreError::Code::ConnectionLost) {
                lost = true;
                break;
            }
            // The animal is not there, so its date is not worth a second line.
            report_.dates.resize(datesBefore);
            report_.rejected << QStringLiteral("%1: %2").arg(rowLabel(grid_.fileRow(r), rpa(cell(r, ImportField::Name))), oneLine(error));
        } else {
            written_.push_back(r);
        }
        if (r % 20 == 0 && progress.due()) showRecordProgress(ui_, cell(r, ImportField::Name), r);
        if (progress.cancelled()) return Outcome::Cancelled;
    }
    if (!lost) return Outcome::Written;
    allLeftOut(QStringLiteral("the connection to the database was lost"));
    return Outcome::ConnectionLost;
}

CavImport::Outcome CavImport::save(odbc::Transaction& run)
{
    switch (commitFill(run, ui_)) {
    case Saved::Done: return Outcome::Written;
    case Saved::Skipped: return Outcome::Cancelled;
    case Saved::Failed: break;
    }
    const StoreError& error = cav_.error();
    const bool lost = error.code == StoreError::Code::ConnectionLost;
    allLeftOut(lost ? QStringLiteral("the connection to the database was lost")
                    : QStringLiteral("the database did not save them: ") + oneLine(error));
    return lost ? Outcome::ConnectionLost : Outcome::NotSaved;
}

void CavImport::allLeftOut(const QString& reason)
{
    // Whatever the transaction held is gone: every record of the file is
    // left out.
    const qsizetype end = grid_.lineCount();
    report_.rejected.clear();
    report_.dates.clear();
    report_.findings.unnamed = {};
    for (qsizetype line = 1; line < end; ++line)
        report_.rejected << QStringLiteral("%1: not written, %2").arg(rowLabel(grid_.fileRow(line), rpa(cell(line, ImportField::Name))), reason);
}

ConversionResult import(const ConversionRequest& request, Interaction& ui, Report& report)
{
    CavDatabase destination(request.settings);
    if (!destination.openForFilling(request.destinationPath)) {
        ui.beep();
        return ConversionResult::failedWith(ConversionFailure::Kind::CavNotFilled, destination.error());
    }
    odbc::Connection& cav = destination.connection();

    ReadingOptions options;
    options.apostrophesToDollar = true;
    const CsvReading reading = readCsvSource(request, ui, options);
    const CsvGrid& CSVa = reading.CSVa;
    switch (reading.outcome) {
    case ReadingOutcome::Continue: break;
    case ReadingOutcome::Ended: return ConversionResult::failedWith(reading.failure);
    case ReadingOutcome::Cancelled: return ConversionResult::cancelled();
    case ReadingOutcome::Unanswered: return ConversionResult::unanswered();
    }
    report.findings.linesInError = reading.linesInError;
    report.separator = reading.separator;

    // Everything the run writes, from the custom field names to the last
    // pedigree step, is one transaction: a cancel, No to a question or any
    // failure leaves the database as it was.
    odbc::Transaction run(cav);
    auto undone = [&] {
        undoFill(run, ui);
        return ConversionResult::cancelled();
    };
    const HeadingRecognition headings =
        recogniseHeadings(CSVa, ImportTarget::Cav, ui, [&](const QString& column, const QString& name) {
            if (!saveToSettings(cav, column, name))
                report.settings << QStringLiteral("%1 (%2)").arg(column, rpa(name));
        });
    if (!headings.proceed) return ConversionResult::failedWith(headings.failure);

    CavImport records(request.locale, ui, cav, CSVa, headings.map, report);
    // The sex question comes before the records are written: its answer
    // decides what they are written with, and No ends the run with nothing
    // of it in the database.
    bool inferSexes = false;
    if (headings.noSexColumn) {
        switch (askToInferSexes(ui, ImportTarget::Cav)) {
        case Answer::Yes: inferSexes = true; break;
        case Answer::No: return ConversionResult::failed();
        case Answer::Unanswered: return ConversionResult::unanswered();
        }
    }
    const bool names = headings.noFatherNameColumn || headings.noMotherNameColumn;
    std::vector<CavTreeStore::Stored> stored;
    // A tree that cannot be read leaves the steps out, as a failed step
    // always did; the animals are still written.
    bool steps = false;
    if (names || inferSexes) {
        Progress progress(ui, -1);
        bool cancelled = false;
        CavTreeStore store(cav, ui);
        steps = store.read(&stored, [&] { return cancelled = progress.cancelled(); });
        if (cancelled || store.cancelled()) return undone();
    }
    if (!records.planPedigree(stored, steps && names, steps && inferSexes))
        return undone();
    switch (records.writeRecords()) {
    case CavImport::Outcome::Written: break;
    case CavImport::Outcome::Cancelled: return undone();
    case CavImport::Outcome::ConnectionLost:
        ui.message(unableToConnectText());
        [[fallthrough]];
    case CavImport::Outcome::NotSaved:
        // Nothing to name or infer: no animal of this run is in the database.
        return ConversionResult::completed();
    }
    switch (records.settlePedigree()) {
    case CavImport::Settled::Done: break;
    case CavImport::Settled::Cancelled: return undone();
    case CavImport::Settled::Failed:
        ui.progressClose();
        return ConversionResult::failedWith(ConversionFailure::Kind::PedigreeStepsFailed, cav.error(),
                                            request.destinationPath);
    }
    switch (records.save(run)) {
    case CavImport::Outcome::Cancelled: return undone();
    case CavImport::Outcome::ConnectionLost: ui.message(unableToConnectText()); break;
    case CavImport::Outcome::Written:
    case CavImport::Outcome::NotSaved: break;
    }
    return ConversionResult::completed();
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

// The CAV database is the person's own: no new file for Cancel to handle,
// and the run's transaction goes back on a cancel.
ConversionResult convertCsvToCav(const ConversionRequest& request, ConversionState& /*state*/, Interaction& ui)
{
    Report report;
    ConversionResult result = import(request, ui, report);
    if (result.status == ConversionResult::Status::Cancelled
        || result.failure.kind == ConversionFailure::Kind::Unanswered)
        return result;
    ui.progressClose();
    // A run that failed still says what it had not carried over.
    if (const QString text = summary(report); !text.isEmpty()) result.summary << text;
    if (result.status == ConversionResult::Status::Completed) {
        result.recordsLeftOut.noteAll(report.rejected);
        result.valuesChanged.noteAll(report.dates);
        result.valuesChanged.noteAll(report.settings);
        // Lines in error went in as split; their examples are in the summary.
        result.valuesChanged.count += report.findings.faults();
    }
    return result;
}

}  // namespace pedimora
