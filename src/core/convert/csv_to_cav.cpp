#include "convert/csv_to_cav.h"

#include "convert/cav_tree_store.h"
#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/date_columns.h"
#include "csv/findings.h"
#include "domain/finding_messages.h"
#include "csv/headings.h"
#include "csv/source_reading.h"
#include "run/interaction.h"
#include "domain/normalise.h"
#include "domain/parent_ids.h"
#include "domain/pedigree.h"
#include "domain/pedigree_check.h"
#include "run/progress.h"
#include "domain/progress_words.h"
#include "convert/run_shares.h"
#include "domain/messages.h"
#include "run/waiting.h"
#include "stores/cav_database.h"
#include "stores/cav_fill_guard.h"
#include "stores/field_format.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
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
    QList<Finding> rejected;   // records the database did not take
    QList<Finding> dates;      // dates of birth stored as the default date
    QList<Finding> settings;   // custom field names that could not be stored
    // Lines in error and records without a name (dates are in dates above).
    ImportFindings findings;

    // Everything, in the order the summary names it.
    QList<Finding> all() const { return rejected + dates + settings + findings.all(); }
};

class CavImport {
public:
    CavImport(const QLocale& locale, const CsvChoices& choices, Interaction& ui, CavDatabase& cav, CavFillGuard& guard,
              const CsvGrid& grid, const ColumnMap& map, Report& report)
        : ui_(ui), cav_(cav), guard_(guard), grid_(grid), map_(map),
          dob_(readDateColumn(grid, map, ImportField::Dob, locale, choices, report.findings)), report_(report)
    {
    }

    enum class Outcome { Written, ConnectionLost, NotSaved, Cancelled, TransactionEnded };
    // The pedigree steps, worked out over the file's records before they
    // are written so that their values go into the INSERTs: parents given
    // by ids linked to the animals of the file, and sexes from offspring
    // when asked. False when the person cancelled.
    bool planPedigree(bool sexes);
    // Writes the records inside the run's transaction: Written (records the
    // database refuses are named), ConnectionLost, Cancelled, or
    // TransactionEnded when the driver ended the transaction at a refused
    // record (ended() says where).
    Outcome writeRecords();
    // Commits the run's transaction, the one commit that decides whether
    // anything of the run is kept: Written, Cancelled (before it began), or
    // ConnectionLost or NotSaved, every record then named as left out.
    Outcome save(odbc::Transaction& run);
    // A parent linked by id gets the id the database gave its animal, known
    // once the records are written.
    enum class Settled { Done, Failed, Cancelled };
    Settled settlePedigree();
    // After the run's transaction was lost: every record of the file is
    // named as left out, with the driver's reason (empty: the connection
    // was lost).
    void allLeftOut(const QString& reason);
    // Where the run's transaction ended: the record, and the driver's error.
    const QString& endedAt() const { return endedAt_; }
    const StoreError& endedError() const { return endedError_; }
    // Why settlePedigree() failed.
    const StoreError& settleError() const { return settleError_; }

private:
    QString cell(qsizetype line, ImportField field) const { return grid_.cellText(line, map_.column(field)); }
    QByteArrayView cellUtf8(qsizetype line, ImportField field) const { return grid_.cellUtf8(line, map_.column(field)); }
    QString value(qsizetype line, const CavColumn& column);
    QString writtenValue(qsizetype line, const CavColumn& column);
    // ps (pd): the linked animal's name, else the file's parent name, else
    // the id that linked to no animal; empty for an unknown parent.
    QString parentName(qsizetype line, Parent parent);
    void noteParent(qsizetype line, Parent parent);
    void findProblems();

    Interaction& ui_;
    CavDatabase& cav_;
    CavFillGuard& guard_;
    const CsvGrid& grid_;
    const ColumnMap& map_;
    // Read in the order its values show, unless the person chose one.
    DateColumn dob_;
    Report& report_;

    bool sexes_ = false;
    // Per record (line - 1): how its father and mother are given.
    std::vector<ParentIds::Resolved> fathers_, mothers_;
    std::vector<InferredSex> inferred_;
    std::vector<qsizetype> written_;   // the lines the database took, in order
    QString endedAt_;
    StoreError endedError_;
    StoreError settleError_;
};

QString CavImport::value(qsizetype line, const CavColumn& column)
{
    const QString text = cell(line, column.field);
    switch (column.form) {
    case Form::Unchanged: return nonNull(text);
    // The reading pass turned every apostrophe into "$", so apostrophesStored has none
    // left to change; it stays for text that did not come through it.
    case Form::Stored: return text.contains(QLatin1Char('\'')) ? apostrophesStored(text) : nonNull(text);
    case Form::Sex: return convertSex(text);
    // A parent's id is the database's own, set once the parent is written.
    case Form::ParentId: return nonNull(QString());
    case Form::Dob: {
        // An empty cell, or one that says there is none, is no date either.
        bool unreadable = false;
        const QByteArrayView date = dob_.value(grid_.cellUtf8(line, map_.column(column.field)), &unreadable);
        if (unreadable)
            report_.dates.append(Finding{FindingKind::CavDobDefaulted, grid_.fileRow(line),
                                         {apostrophesShown(cell(line, ImportField::Name)), apostrophesShown(text)}});
        return date.isEmpty() ? kDefaultDob : QString::fromLatin1(date);
    }
    }
    return {};
}

QString CavImport::parentName(qsizetype line, Parent parent)
{
    const bool father = parent == Parent::Father;
    const ParentIds::Resolved& given = (father ? fathers_ : mothers_)[size_t(line - 1)];
    const ImportField nameField = father ? ImportField::FatherName : ImportField::MotherName;
    const qsizetype parentLine = given.from == ParentFrom::Id ? qsizetype(given.animal) + 1 : 0;
    const QByteArrayView prefix = parentLine > 0 ? cellUtf8(parentLine, ImportField::Prefix) : QByteArrayView();
    const QByteArrayView linked = parentLine > 0 ? cellUtf8(parentLine, ImportField::Name) : QByteArrayView();
    auto stored = [](const QString& text) { return text.contains(QLatin1Char('\'')) ? apostrophesStored(text) : nonNull(text); };
    switch (parentNameText(given.from, cellUtf8(line, nameField), prefix, linked)) {
    case ParentNameText::None: break;
    case ParentNameText::FileName: return stored(cell(line, nameField));
    case ParentNameText::LinkedName: return stored(cell(parentLine, ImportField::Name));
    case ParentNameText::FileId: return stored(cell(line, father ? ImportField::FatherId : ImportField::MotherId));
    }
    return nonNull(QString());
}

// The value a record is written with: the steps' parent names and sex
// where they give one, else the file's.
QString CavImport::writtenValue(qsizetype line, const CavColumn& column)
{
    if (column.field == ImportField::FatherName) return parentName(line, Parent::Father);
    if (column.field == ImportField::MotherName) return parentName(line, Parent::Mother);
    if (sexes_ && column.field == ImportField::Sex && inferred_[size_t(line - 1)] != InferredSex::None)
        return inferredSexText(inferred_[size_t(line - 1)]);
    return value(line, column);
}

void CavImport::noteParent(qsizetype line, Parent parent)
{
    const bool father = parent == Parent::Father;
    const ParentIds::Resolved& given = (father ? fathers_ : mothers_)[size_t(line - 1)];
    noteParentGiven(report_.findings, given.from, cellUtf8(line, father ? ImportField::FatherId : ImportField::MotherId),
                    cellUtf8(line, father ? ImportField::FatherName : ImportField::MotherName), map_.has(ImportField::OldId),
                    ParentOf{grid_.fileRow(line), [&] { return apostrophesShown(cell(line, ImportField::Name)); },
                             father, true});
}

void CavImport::findProblems()
{
    LinkedPedigree pedigree;
    const size_t records = fathers_.size();
    pedigree.father.resize(records);
    pedigree.mother.resize(records);
    std::vector<qint32> births(records, 0);
    for (size_t i = 0; i < records; ++i) {
        pedigree.father[i] = fathers_[i].from == ParentFrom::Id ? fathers_[i].animal : -1;
        pedigree.mother[i] = mothers_[i].from == ParentFrom::Id ? mothers_[i].animal : -1;
        const qsizetype line = qsizetype(i) + 1;
        bool unreadable = false;
        births[i] = birthDayNumber(dob_.value(cellUtf8(line, ImportField::Dob), &unreadable));
    }
    pedigree.sexOf = [&](size_t i) {
        const QString sex = writtenValue(qsizetype(i) + 1, CavColumn{ImportField::Sex, Form::Sex});
        return sex == QLatin1String("male") ? RecordedSex::Male : sex == QLatin1String("female") ? RecordedSex::Female : RecordedSex::Unknown;
    };
    pedigree.birthOf = [&](size_t i) { return births[i]; };
    pedigree.rowOf = [&](size_t i) { return qint64(grid_.fileRow(qsizetype(i) + 1)); };
    pedigree.nameOf = [&](size_t i) { return apostrophesShown(cell(qsizetype(i) + 1, ImportField::Name)); };
    report_.findings.pedigree = findPedigreeProblems(pedigree);
}

bool CavImport::planPedigree(bool sexes)
{
    sexes_ = sexes;
    const size_t records = size_t(qMax<qsizetype>(0, grid_.lineCount() - 1));
    Progress progress(ui_, ProgressStep::FindingParents, qint64(records));
    const ParentIds ids(records, map_.has(ImportField::OldId),
                        [&](size_t i) { return cellUtf8(qsizetype(i) + 1, ImportField::OldId); });
    fathers_.resize(records);
    mothers_.resize(records);
    for (size_t i = 0; i < records; ++i) {
        const qsizetype line = qsizetype(i) + 1;
        fathers_[i] = ids.resolve(qint32(i), cellUtf8(line, ImportField::FatherId), cellUtf8(line, ImportField::FatherName));
        mothers_[i] = ids.resolve(qint32(i), cellUtf8(line, ImportField::MotherId), cellUtf8(line, ImportField::MotherName));
        noteParent(line, Parent::Father);
        noteParent(line, Parent::Mother);
        if (i % 20 == 0) showStep(progress, qint64(i));
        if (progress.cancelled()) return false;
    }
    if (sexes) {
        // Row by row, so a later mother beats an earlier father.
        Progress finding(ui_, ProgressStep::FindingSexes, qint64(records));
        inferred_.assign(records, InferredSex::None);
        for (size_t i = 0; i < records; ++i) {
            for (const bool male : {true, false}) {
                const ParentIds::Resolved& given = (male ? fathers_ : mothers_)[i];
                if (given.from != ParentFrom::Id) continue;
                inferred_[size_t(given.animal)] = male ? InferredSex::Male : InferredSex::Female;
            }
            if (i % 64 == 0) showStep(finding, qint64(i));
            if (finding.cancelled()) return false;
        }
    }
    findProblems();
    return true;
}

CavImport::Settled CavImport::settlePedigree()
{
    bool anyLink = false;
    for (size_t i = 0; i < fathers_.size() && !anyLink; ++i)
        anyLink = fathers_[i].from == ParentFrom::Id || mothers_[i].from == ParentFrom::Id;
    if (!anyLink || written_.empty()) return Settled::Done;
    CavTreeStore store(cav_.connection(), ui_);
    std::vector<CavTreeStore::Stored> now;
    bool cancelled = false;
    // Reading the tree back is the first half of the step, writing the ids the second.
    Progress progress(ui_, ProgressStep::LinkingInDatabase, 2 * qint64(written_.size()));
    {
        const bool read = store.read(&now, [&] {
            const qint64 row = qint64(now.size());
            if (row % 20 == 0 && progress.due())
                progress.show(stepProgressText(ProgressStep::ReadingAnimals, row, qint64(written_.size())),
                              qMin(row, qint64(written_.size())));
            return cancelled = progress.cancelled();
        });
        if (!read) {
            settleError_ = store.error();
            return cancelled || store.cancelled() ? Settled::Cancelled : Settled::Failed;
        }
    }
    // This run's records are the newest: the last ids, in the order written.
    std::sort(now.begin(), now.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    if (now.size() < written_.size()) {
        // The run's rows are not all there: the transaction is gone.
        settleError_ = {StoreError::Code::RowsNotChanged, QString::number(now.size()), QString(), QString()};
        return Settled::Failed;
    }
    const size_t first = now.size() - written_.size();
    std::vector<qint64> idOfRecord(fathers_.size(), -1);
    for (size_t k = 0; k < written_.size(); ++k) idOfRecord[size_t(written_[k] - 1)] = now[first + k].id;
    std::vector<CavTreeStore::Change> changes;
    for (size_t k = 0; k < written_.size(); ++k) {
        const size_t record = size_t(written_[k] - 1);
        CavTreeStore::Change change;
        change.id = now[first + k].id;
        auto settle = [&](QString* into, const ParentIds::Resolved& given) {
            if (given.from == ParentFrom::Id && idOfRecord[size_t(given.animal)] >= 0)
                *into = QString::number(idOfRecord[size_t(given.animal)]);
        };
        settle(&change.fatherId, fathers_[record]);
        settle(&change.motherId, mothers_[record]);
        if (!change.fatherId.isNull() || !change.motherId.isNull()) changes.push_back(std::move(change));
    }
    progress.showValue(qint64(written_.size()));
    if (store.write(std::move(changes), [&] { return cancelled = progress.cancelled(); })) return Settled::Done;
    settleError_ = store.error();
    return cancelled ? Settled::Cancelled : Settled::Failed;
}

CavImport::Outcome CavImport::writeRecords()
{
    odbc::Statement insert(cav_.connection());
    const bool prepared = insert.prepare(cavInsertSql(QStringLiteral("tree"), cavTreeColumns()));
    Progress progress(ui_, ProgressStep::WritingAnimals, qint64(qMax<qsizetype>(0, grid_.lineCount() - 1)));
    bool lost = false;
    qsizetype r = 1;
    for (const qsizetype dataEnd = grid_.lineCount(); r < dataEnd; ++r) {
        const qsizetype datesBefore = report_.dates.size();
        if (cell(r, ImportField::Name).isEmpty())
            report_.findings.unnamed.append(Finding{FindingKind::Unnamed, grid_.fileRow(r), {}});
        int p = 1;
        for (const CavColumn& column : kColumns) insert.bind(p++, writtenValue(r, column));
        for (int n = 1; n <= kCustomFieldCount; ++n) {
            const QString text = cell(r, customField(n));
            insert.bind(p++, text.contains(QLatin1Char('\'')) ? apostrophesStored(text) : nonNull(text));
        }
        if (!prepared || !insert.executeChanging(1)) {
            const StoreError& error = insert.error();
            if (error.code == StoreError::Code::ConnectionLost) {
                lost = true;
                break;
            }
            if (!guard_.transactionHeld()) {
                endedAt_ = animalLabel(grid_.fileRow(r), apostrophesShown(cell(r, ImportField::Name)));
                endedError_ = error;
                return Outcome::TransactionEnded;
            }
            // The animal is not there, so its date is not worth a second line.
            report_.dates.resize(datesBefore);
            report_.rejected.append(Finding{FindingKind::CavRecordRefused, grid_.fileRow(r),
                                            {apostrophesShown(cell(r, ImportField::Name)), oneLine(error)}});
        } else {
            written_.push_back(r);
            guard_.noteWritten(QStringLiteral("tree"));
        }
        if (r % 20 == 0) showStep(progress, r);
        if (progress.cancelled()) return Outcome::Cancelled;
    }
    if (!lost) return Outcome::Written;
    allLeftOut(QString());
    return Outcome::ConnectionLost;
}

CavImport::Outcome CavImport::save(odbc::Transaction& run)
{
    const Progress saving(ui_, ProgressStep::Saving, -1);
    switch (commitFill(run, ui_, savingCavRecordsWords())) {
    case Saved::Done: return Outcome::Written;
    case Saved::Skipped: return Outcome::Cancelled;
    case Saved::Failed: break;
    }
    const StoreError& error = cav_.connection().error();
    const bool lost = error.code == StoreError::Code::ConnectionLost;
    allLeftOut(lost ? QString() : oneLine(error));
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
        report_.rejected.append(Finding{FindingKind::CavRecordNotWritten, grid_.fileRow(line),
                                        {apostrophesShown(cell(line, ImportField::Name)), reason}});
}

// The run stopped where the driver ended its transaction (or at a step
// after which the run cannot be kept): whatever of the run is in the
// database all the same is taken out, and the failure says what is left.
ConversionResult endedFill(const CavFillGuard::Undone& undone, const QString& path, const QString& record,
                           const StoreError& error, Report& report)
{
    report.rejected.clear();
    report.dates.clear();
    report.settings.clear();
    return ConversionResult::failedWith(ConversionFailure{ConversionFailure::Kind::CavFillEnded, error, path,
                                                          {record, QString::number(undone.removed),
                                                           QString::number(undone.remaining)}});
}

// The records, their pedigree steps and the commit, inside the run's
// transaction.
ConversionResult fill(CavImport& records, CavFillGuard& guard, odbc::Transaction& run, CavDatabase& destination,
                      Interaction& ui, Report& report)
{
    const QString& path = destination.path();
    auto cancelled = [&] {
        undoFill(run, ui);
        guard.undo(run);
        return ConversionResult::cancelled();
    };
    const CavImport::Outcome outcome = records.writeRecords();
    switch (outcome) {
    case CavImport::Outcome::Written: break;
    case CavImport::Outcome::Cancelled: return cancelled();
    case CavImport::Outcome::TransactionEnded:
        return endedFill(guard.undo(run), path, records.endedAt(), records.endedError(), report);
    case CavImport::Outcome::ConnectionLost:
    case CavImport::Outcome::NotSaved: {
        // Nothing to name or infer: no animal of this run is in the database.
        ConversionResult result = ConversionResult::completed();
        result.connectionLost = outcome == CavImport::Outcome::ConnectionLost;
        return result;
    }
    }
    switch (records.settlePedigree()) {
    case CavImport::Settled::Done: break;
    case CavImport::Settled::Cancelled: return cancelled();
    case CavImport::Settled::Failed: {
        ui.progressClose();
        const StoreError error = records.settleError();
        if (const CavFillGuard::Undone left = guard.undo(run); left.removed != 0 || left.remaining != 0)
            return endedFill(left, path, parentIdsRecordText(), error, report);
        return ConversionResult::failedWith(ConversionFailure::Kind::PedigreeStepsFailed, error, path);
    }
    }
    ConversionResult result = ConversionResult::completed();
    switch (records.save(run)) {
    case CavImport::Outcome::Cancelled: return cancelled();
    case CavImport::Outcome::ConnectionLost: result.connectionLost = true; break;
    case CavImport::Outcome::NotSaved: {
        // A commit that failed because the driver had ended the transaction
        // earlier: what it committed one by one is taken out again.
        const StoreError error = destination.connection().error();
        if (const CavFillGuard::Undone left = guard.undo(run); left.removed != 0 || left.remaining != 0)
            return endedFill(left, path, QString(), error, report);
        break;
    }
    case CavImport::Outcome::Written:
    case CavImport::Outcome::TransactionEnded: break;
    }
    return result;
}

ConversionResult import(const ConversionRequest& request, Interaction& ui, Report& report)
{
    CavDatabase destination(request.settings);
    if (!destination.openForFilling(request.destinationPath)) {
        ui.beep();
        return ConversionResult::failedWith(ConversionFailure::Kind::CavNotFilled, destination.error());
    }
    ReadingOptions options;
    options.apostrophesToDollar = true;
    const CsvReading reading = readCsvSource(request, ui, options);
    const CsvGrid& grid = reading.grid;
    switch (reading.outcome) {
    case ReadingOutcome::Continue: break;
    case ReadingOutcome::Ended: return ConversionResult::failedWith(reading.failure);
    case ReadingOutcome::Cancelled: return ConversionResult::cancelled();
    case ReadingOutcome::Unanswered: return ConversionResult::unanswered();
    }
    report.findings.misfits = reading.misfits;

    // Everything the run writes, from the custom field names to the last
    // pedigree step, is one transaction: a cancel, No to a question or any
    // failure leaves the database as it was.
    odbc::Transaction run(destination.connection());
    CavFillGuard guard(destination, {QStringLiteral("tree"), QStringLiteral("cavyUser")});
    if (!guard.begin()) return ConversionResult::failedWith(ConversionFailure::Kind::CavNotFilled, guard.error());
    const HeadingRecognition headings =
        recogniseHeadings(grid, ImportTarget::Cav, ui, [&](int field, const QString& name) {
            if (!destination.saveCustomName(field, name))
                report.settings.append(Finding{FindingKind::CustomNameNotStored, 0,
                                               {QString::number(field), apostrophesShown(name),
                                                oneLine(destination.error())}});
        }, request.csv);
    if (!headings.proceed) return ConversionResult::failedWith(headings.failure);

    CavImport records(request.locale, request.csv, ui, destination, guard, grid, headings.map, report);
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
    if (!records.planPedigree(inferSexes)) {
        undoFill(run, ui);
        return ConversionResult::cancelled();
    }
    return fill(records, guard, run, destination, ui, report);
}

}  // namespace

// The CAV database is the person's own: no new file for Cancel to handle,
// and the run's transaction goes back on a cancel.
ConversionResult convertCsvToCav(const ConversionRequest& request, ConversionState& /*state*/, Interaction& ui)
{
    Report report;
    RunPlan plan(ui, csvToCavSteps());
    ConversionResult result = import(request, ui, report);
    if (result.status == ConversionResult::Status::Cancelled
        || result.failure.kind == ConversionFailure::Kind::Unanswered)
        return result;
    if (result.status == ConversionResult::Status::Completed) plan.complete();
    ui.progressClose();
    // A run that failed still says what it had not carried over.
    result.findings = report.all();
    if (result.status == ConversionResult::Status::Completed) {
        for (const QList<Finding>* leftOut : {&report.rejected, &report.findings.misfits})
            for (const Finding& f : *leftOut) result.recordsLeftOut.noteMade([&] { return findingLine(f); });
        for (const QList<Finding>* changed : {&report.dates, &report.settings})
            for (const Finding& f : *changed) result.valuesChanged.noteMade([&] { return findingLine(f); });
        result.valuesChanged.count += report.findings.faults();
    }
    return result;
}

}  // namespace pedimora
