#include "convert/csv_to_rsd.h"

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/date_columns.h"
#include "csv/findings.h"
#include "domain/finding_messages.h"
#include "csv/headings.h"
#include "csv/source_reading.h"
#include "run/interaction.h"
#include "domain/name_search.h"
#include "domain/normalise.h"
#include "domain/pedigree.h"
#include "domain/parent_ids.h"
#include "domain/pedigree_check.h"
#include "run/progress.h"
#include "domain/progress_words.h"
#include "convert/run_shares.h"
#include "domain/messages.h"
#include "run/waiting.h"
#include "stores/field_format.h"
#include "stores/output_file.h"
#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pedimora {

namespace {

// What a stored tree row holds, in the order the fields are set; each with
// the import field that fills it and how its cell is turned into the value.
enum class Form { Unchanged, Stored, Date, Dob };
struct TreeColumn {
    const char* column;
    ImportField field;
    Form form;
};
// Sex, fatherId, motherId, ps and pd come from the pedigree steps instead.
constexpr std::array<TreeColumn, 15> kPlainColumns{{
    {"name", ImportField::Name, Form::Stored},
    {"colour", ImportField::Colour, Form::Stored},
    {"breed", ImportField::Breed, Form::Stored},
    {"DOB", ImportField::Dob, Form::Dob},
    {"oldId", ImportField::OldId, Form::Unchanged},
    {"tag", ImportField::Tag, Form::Unchanged},
    {"prefix", ImportField::Prefix, Form::Unchanged},
    {"suffix", ImportField::Suffix, Form::Unchanged},
    {"callname", ImportField::CallName, Form::Unchanged},
    {"health", ImportField::Health, Form::Stored},
    {"cage", ImportField::Cage, Form::Unchanged},
    {"notes", ImportField::Notes, Form::Stored},
    {"BoughtFrom", ImportField::BoughtFrom, Form::Stored},
    {"dateBought", ImportField::DateBought, Form::Date},
    {"purchasePrice", ImportField::PurchasePrice, Form::Unchanged},
}};

// One animal's pedigree values while the steps run in memory; everything
// else is read from the grid when the row is written.
struct HerdRow {
    // For a parent given by an id that links (ParentFrom::Id): the row of
    // the parent, whose name becomes ps (pd).
    qint32 fatherRow = -1;
    qint32 motherRow = -1;
    // The database id of the linked parent, or 0: none. While the names are
    // searched, the search handle of the name instead (Import::handle).
    qint32 fatherLink = 0;
    qint32 motherLink = 0;
    // The sex text, an index into Import::sexTexts_.
    quint16 sex = 0;
    ParentFrom father = ParentFrom::Nothing;
    ParentFrom mother = ParentFrom::Nothing;
};

QByteArrayView utf8(const std::string& text)
{
    return QByteArrayView(text.data(), qsizetype(text.size()));
}

// The stored form of a text (apostrophesStored): an apostrophe is one byte in UTF-8.
void appendStored(std::string& out, QByteArrayView text)
{
    const size_t from = out.size();
    out.append(text.data(), size_t(text.size()));
    std::replace(out.begin() + qsizetype(from), out.end(), '\'', '`');
}

struct TreeInsert;
class MadeTexts;

class Import {
public:
    Import(const QLocale& locale, const CsvChoices& choices, Interaction& ui, const CsvGrid& grid, const ColumnMap& map)
        : ui_(ui), grid_(grid), map_(map),
          dob_(readDateColumn(grid, map, ImportField::Dob, locale, choices, findings_)),
          bought_(readDateColumn(grid, map, ImportField::DateBought, locale, choices, findings_))
    {
    }

    QByteArrayView cell(qsizetype line, ImportField field) const { return grid_.cellUtf8(line, map_.column(field)); }
    QString nameOf(qsizetype line) const { return utf8Text(cell(line, ImportField::Name)); }
    // Data line r (from 1) is animal r, with id r in the new database.
    QString storedName(size_t row) const { return apostrophesStored(nameOf(qsizetype(row) + 1)); }

    qsizetype countRecords() const
    {
        return grid_.lineCount() - 1;
    }

    bool buildRows(qsizetype count);
    // Parents given by name are linked (the default), or only kept.
    void setLinkingNames(bool link) { linkingNames_ = link; }
    // The parent names from ids and the name search, computed on a second
    // thread while this one shows how far it is and answers Cancel; false
    // when the person cancelled.
    bool computePedigree();
    bool linkParents(Parent parent);
    bool inferSexes();
    // Frees what the pedigree steps kept, before the rows are written.
    void endPedigree()
    {
        for (int partition = 0; partition < partitions_; ++partition)
            linkers_[size_t(partition)] = ParentLinker(partition, partitions_);
    }
    // The pedigree's problems, once its links and dates are known.
    // namesTaken: as LinkedPedigree has it.
    void findProblems(std::function<void()> namesTaken = {});
    // Every row's dates, read as they are written (the check before
    // converting, which writes nothing); false when the person cancelled.
    bool readDates();
    // The first rows as they would be stored, once the parents are linked.
    QList<StoredRecord> storedRecords(qsizetype count);
    // Writes every row into rsdDb (inside the caller's transaction). The
    // new file's writing to the disk is started as the rows go by.
    enum class Written { All, Failed, Cancelled };
    Written writeRows(const std::shared_ptr<sql::Database>& rsdDb, OutputFile& output);

    int leftOut() const { return int(leftOutLines_.size()); }
    ImportFindings& findings() { return findings_; }
    const QList<qsizetype>& leftOutLines() const { return leftOutLines_; }
    // The rows of leftOutLines() over the length limit of the database.
    const QList<qsizetype>& tooBigLines() const { return tooBigLines_; }

private:
    // How each parent is given (an id, a name, or nothing), and the rows
    // the linking ids name.
    void resolveParentIds();
    // Counts and names the parents given by ids that link to no animal.
    void noteParentIds(size_t row, Parent parent);
    // Searches the fathers' and the mothers' names in one read of the herd,
    // the names of each partition on a thread of their own.
    void searchParentNames();
    // Runs step(partition) for every partition, each on a thread of its
    // own (one after the other when no thread can be had).
    template <typename Step>
    void inPartitions(Step step);
    // The search handle of a parent name in stored form, for a partition:
    // -1 for a text that says "unknown", -2 for no name, kOtherPartition
    // for a name of the other partition.
    int handleOf(ParentLinker& linker, int partition, const std::string& name) const;
    void findParentNames(int partition);
    void searchPartition(int partition);
    // The cell that gives ps (pd) of a row: the name of the animal its
    // parent id links to, or else the parent's name in the file, or else
    // the parent id that links to no animal; empty for an unknown parent.
    QByteArrayView parentNameCell(size_t row, Parent parent) const;
    // ps (pd) of a row in stored form, into out.
    void appendParentName(std::string& out, size_t row, Parent parent) const;
    // trim(prefix || ' ' || name) in stored form, spaces only; *name is the
    // stored name inside it.
    QByteArrayView searchText(size_t row, std::string& buffer, QByteArrayView* name) const;
    quint16 sexIndex(const QString& text);
    ParentLinker::Sex linkingSex(size_t row) const { return linkingSexes_[rows_[row].sex]; }
    ParentFrom& from(size_t row, Parent parent)
    {
        return parent == Parent::Father ? rows_[row].father : rows_[row].mother;
    }
    // Binds every value of a row to insert.
    void bindRow(sql::Statement& insert, const TreeInsert& shape, size_t row, MadeTexts& made);
    void noteBirth(size_t row, QByteArrayView storedDate);
    // The stored value of a date cell: the database's date text, or empty
    // (a date that cannot be read is named after completion).
    QByteArrayView dateValue(qsizetype line, ImportField field, Form form);

    Interaction& ui_;
    const CsvGrid& grid_;
    const ColumnMap& map_;
    // Declared first: the date columns note their order in it.
    ImportFindings findings_;
    // Each read in the order its values show, unless the person chose one.
    DateColumn dob_;
    DateColumn bought_;
    std::vector<HerdRow> rows_;
    std::vector<QByteArray> sexTexts_;
    bool linkingNames_ = true;
    // Per sex text, the sex that choosing among animals of one name sees.
    std::vector<ParentLinker::Sex> linkingSexes_;
    // Per row, its date of birth as birthDayNumber gives it: filled as the
    // dates are read, for the pedigree's problems.
    std::vector<qint32> birthDays_;
    // The parent names in two partitions, linked side by side, when two
    // threads can run at once.
    const int partitions_ = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    std::array<ParentLinker, 2> linkers_{ParentLinker(0, partitions_), ParentLinker(1, partitions_)};
    // A row's search handle of a parent's name: the partition's handle
    // times the partitions plus the partition, -1 not searched, -2 no name;
    // kept in the row's link until the parent is linked.
    qint32& handle(size_t row, Parent parent)
    {
        return parent == Parent::Father ? rows_[row].fatherLink : rows_[row].motherLink;
    }
    // The linking thread's progress (in rows of the herd) and the request to
    // stop. Row i of the step that begins at from/of of the way is i/of of
    // the way further; true once this thread is to stop.
    bool linkingStep(size_t i, int from, int of)
    {
        if ((i & 0xFFF) == 0) {
            const qint64 value = (qint64(rows_.size()) * from + qint64(i)) / of;
            qint64 done = linkingDone_.load(std::memory_order_relaxed);
            while (value > done && !linkingDone_.compare_exchange_weak(done, value, std::memory_order_relaxed)) {
            }
        }
        return stopLinking_.load(std::memory_order_relaxed);
    }
    std::atomic<qint64> linkingDone_{0};
    std::atomic<bool> stopLinking_{false};
    QList<qsizetype> leftOutLines_;
    QList<qsizetype> tooBigLines_;
};

quint16 Import::sexIndex(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    for (size_t k = 0; k < sexTexts_.size(); ++k)
        if (sexTexts_[k] == bytes) return quint16(k);
    sexTexts_.push_back(bytes);
    return quint16(sexTexts_.size() - 1);
}

bool Import::buildRows(qsizetype count)
{
    rows_.assign(size_t(count), HerdRow{});
    QHash<QByteArray, quint16> sexes;  // a herd uses a handful of sex words
    Progress progress(ui_, ProgressStep::CheckingAnimals, count);
    for (qsizetype r = 1; r <= count; ++r) {
        HerdRow& row = rows_[size_t(r - 1)];
        const QByteArrayView word = cell(r, ImportField::Sex);
        auto sex = sexes.constFind(QByteArray::fromRawData(word.data(), word.size()));
        if (sex == sexes.constEnd()) {
            const QString text = convertSex(utf8Text(word));
            sex = sexes.insert(word.toByteArray(), sexIndex(text));
        }
        row.sex = *sex;
        if (cell(r, ImportField::Name).isEmpty()) findings_.unnamed.append(Finding{FindingKind::Unnamed, grid_.fileRow(r), {}});
        if (r % 20 == 0) showStep(progress, r);
        if (progress.cancelled()) return false;
    }
    for (const QByteArray& text : sexTexts_)
        linkingSexes_.push_back(text == "male"     ? ParentLinker::Sex::Male
                                : text == "female" ? ParentLinker::Sex::Female
                                                   : ParentLinker::Sex::Unknown);
    return true;
}

// Each parent id links to the one animal of the file whose id it is,
// compared as text; ids that link nowhere, and texts that say "unknown",
// are told apart here so that no step searches them as names.
void Import::resolveParentIds()
{
    const ParentIds ids(rows_.size(), map_.has(ImportField::OldId),
                        [&](size_t i) { return cell(qsizetype(i) + 1, ImportField::OldId); });
    for (size_t i = 0; i < rows_.size(); ++i) {
        HerdRow& row = rows_[i];
        const qsizetype line = qsizetype(i) + 1;
        const ParentIds::Resolved father = ids.resolve(qint32(i), cell(line, ImportField::FatherId), cell(line, ImportField::FatherName));
        const ParentIds::Resolved mother = ids.resolve(qint32(i), cell(line, ImportField::MotherId), cell(line, ImportField::MotherName));
        row.father = father.from;
        row.mother = mother.from;
        row.fatherLink = row.motherLink = -2;  // no name searched yet
        if (father.from == ParentFrom::Id) row.fatherRow = father.animal;
        if (mother.from == ParentFrom::Id) row.motherRow = mother.animal;
        if (linkingStep(i, 0, 2)) return;
    }
}

QByteArrayView Import::parentNameCell(size_t row, Parent parent) const
{
    const bool father = parent == Parent::Father;
    const qsizetype line = qsizetype(row) + 1;
    const QByteArrayView name = cell(line, father ? ImportField::FatherName : ImportField::MotherName);
    const ParentFrom from = father ? rows_[row].father : rows_[row].mother;
    const qsizetype parentLine = from == ParentFrom::Id ? qsizetype(father ? rows_[row].fatherRow : rows_[row].motherRow) + 1 : 0;
    const QByteArrayView parentName = parentLine > 0 ? cell(parentLine, ImportField::Name) : QByteArrayView();
    switch (parentNameText(from, name, parentLine > 0 ? cell(parentLine, ImportField::Prefix) : QByteArrayView(), parentName)) {
    case ParentNameText::None: break;
    case ParentNameText::FileName: return name;
    case ParentNameText::LinkedName: return parentName;
    case ParentNameText::FileId: return cell(line, father ? ImportField::FatherId : ImportField::MotherId);
    }
    return {};
}

void Import::appendParentName(std::string& out, size_t row, Parent parent) const
{
    appendStored(out, parentNameCell(row, parent));
}

QByteArrayView Import::searchText(size_t row, std::string& buffer, QByteArrayView* name) const
{
    const qsizetype line = qsizetype(row) + 1;
    buffer.clear();
    const QByteArrayView prefix = cell(line, ImportField::Prefix);
    buffer.append(prefix.data(), size_t(prefix.size()));
    buffer += ' ';
    const size_t nameAt = buffer.size();
    appendStored(buffer, cell(line, ImportField::Name));
    *name = QByteArrayView(buffer.data() + nameAt, qsizetype(buffer.size() - nameAt));
    size_t b = 0, e = buffer.size();
    while (b < e && buffer[b] == ' ') ++b;
    while (e > b && buffer[e - 1] == ' ') --e;
    return QByteArrayView(buffer.data() + b, qsizetype(e - b));
}

bool Import::computePedigree()
{
    linkingDone_ = 0;
    stopLinking_ = false;
    // This thread keeps the progress moving and answers Cancel meanwhile,
    // and once more when the work is done.
    Progress progress(ui_, ProgressStep::FindingParents, qint64(rows_.size()));
    showStep(progress, 0);
    const bool finished = runBeside(
        [&] {
            resolveParentIds();
            if (linkingNames_ && !stopLinking_.load()) searchParentNames();
        },
        [&] {
            showStep(progress, qMin<qint64>(linkingDone_.load(std::memory_order_relaxed), qint64(rows_.size())));
            return progress.cancelled();
        },
        [&] { stopLinking_.store(true); });
    return finished && !progress.cancelled();
}

QByteArrayView Import::dateValue(qsizetype line, ImportField field, Form form)
{
    const QByteArrayView text = cell(line, field);
    if (text.isEmpty()) return {};
    bool unreadable = false;
    const QByteArrayView value = (form == Form::Dob ? dob_ : bought_).value(text, &unreadable);
    if (unreadable) {
        const bool dob = form == Form::Dob;
        (dob ? findings_.unreadableDates : findings_.unreadableDatesBought)
            .append(Finding{dob ? FindingKind::DobUnreadable : FindingKind::BoughtUnreadable, grid_.fileRow(line),
                            {nameOf(line), utf8Text(text)}});
    }
    return value;
}

bool Import::readDates()
{
    for (const TreeColumn& c : kPlainColumns) {
        if (c.form != Form::Date && c.form != Form::Dob) continue;
        if (!map_.has(c.field)) continue;
        for (size_t i = 0; i < rows_.size(); ++i) {
            const QByteArrayView value = dateValue(qsizetype(i) + 1, c.field, c.form);
            if (c.form == Form::Dob) noteBirth(i, value);
            if (i % 1024 == 0 && ui_.yieldPoint()) return false;
        }
    }
    return true;
}

QList<StoredRecord> Import::storedRecords(qsizetype count)
{
    QList<StoredRecord> records;
    auto date = [this](qsizetype line, ImportField field, DateColumn& column, bool* unreadable) {
        const QByteArrayView text = cell(line, field);
        *unreadable = false;
        if (text.isEmpty()) return QString();
        const QByteArrayView value = column.value(text, unreadable);
        return utf8Text(*unreadable ? text : value);
    };
    // A linked parent's id is its row of the herd, from 1.
    auto linkedRow = [this](qint32 link) { return link > 0 ? grid_.fileRow(link) : qsizetype(0); };
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype line = i + 1;
        const HerdRow& row = rows_[size_t(i)];
        StoredRecord record;
        record.fileRow = grid_.fileRow(line);
        record.name = storedName(size_t(i));
        if (map_.has(ImportField::Sex)) record.sex = QString::fromUtf8(sexTexts_[row.sex]);
        record.dateOfBirth = date(line, ImportField::Dob, dob_, &record.dateOfBirthUnreadable);
        record.dateBought = date(line, ImportField::DateBought, bought_, &record.dateBoughtUnreadable);
        record.father = apostrophesStored(utf8Text(parentNameCell(size_t(i), Parent::Father)));
        record.mother = apostrophesStored(utf8Text(parentNameCell(size_t(i), Parent::Mother)));
        record.fatherRow = linkedRow(row.fatherLink);
        record.motherRow = linkedRow(row.motherLink);
        records << record;
    }
    return records;
}

void Import::findProblems(std::function<void()> namesTaken)
{
    LinkedPedigree pedigree;
    pedigree.father.resize(rows_.size());
    pedigree.mother.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        pedigree.father[i] = rows_[i].fatherLink - 1;
        pedigree.mother[i] = rows_[i].motherLink - 1;
    }
    std::vector<RecordedSex> recorded;  // per sex text
    for (const QByteArray& sex : sexTexts_)
        recorded.push_back(sex == "male" ? RecordedSex::Male : sex == "female" ? RecordedSex::Female : RecordedSex::Unknown);
    pedigree.sexOf = [&](size_t i) { return recorded[rows_[i].sex]; };
    pedigree.birthOf = [this](size_t i) { return birthDays_.empty() ? 0 : birthDays_[i]; };
    pedigree.rowOf = [this](size_t i) { return qint64(grid_.fileRow(qsizetype(i) + 1)); };
    pedigree.nameOf = [this](size_t i) { return storedName(i); };
    pedigree.appendName = [this](size_t i, QByteArray& out) {
        const qsizetype from = out.size();
        out += cell(qsizetype(i) + 1, ImportField::Name);
        std::replace(out.begin() + from, out.end(), '\'', '`');
    };
    pedigree.namesTaken = std::move(namesTaken);
    findings_.pedigree = findPedigreeProblems(pedigree);
}

template <typename Step>
void Import::inPartitions(Step step)
{
    if (partitions_ == 1) {
        step(0);
        return;
    }
    // A failure on either thread ends the run as it would on this one.
    std::exception_ptr failure;
    std::thread other;
    try {
        other = std::thread([&] {
            try {
                step(1);
            } catch (...) {
                failure = std::current_exception();
                stopLinking_.store(true);
            }
        });
    } catch (const std::system_error&) {
    }
    try {
        step(0);
    } catch (...) {
        stopLinking_.store(true);
        if (other.joinable()) other.join();
        throw;
    }
    if (other.joinable()) other.join();
    else step(1);
    if (failure) std::rethrow_exception(failure);
}

// Every parent name goes to the animal that bears it (of the parent's sex
// first), or else to the lowest id whose search text contains it. The names
// do not change while the two passes run, so both passes' names are
// searched together. Each step ends in both partitions before the next
// begins: a partition reads what the other wrote only then.
void Import::searchParentNames()
{
    inPartitions([this](int partition) { findParentNames(partition); });
    if (!stopLinking_.load()) inPartitions([this](int partition) { searchPartition(partition); });
}

int Import::handleOf(ParentLinker& linker, int partition, const std::string& name) const
{
    if (name.empty()) return -2;
    if (isUnknownParentCell(utf8(name), false, false)) return -1;
    const int mine = linker.add(QUtf8StringView(name));
    return mine == ParentLinker::kOtherPartition ? mine : mine * partitions_ + partition;
}

// A partition's names get their handles, and its animals with those names.
void Import::findParentNames(int partition)
{
    ParentLinker& linker = linkers_[size_t(partition)];
    std::string name;
    auto handleOfRow = [&](size_t i, Parent parent) {
        // Parents given by ids are never searched as names.
        const ParentFrom given = from(i, parent);
        if (given != ParentFrom::Name && given != ParentFrom::NoParentOne) return;
        name.clear();
        appendParentName(name, i, parent);
        const int h = handleOf(linker, partition, name);
        const bool ours = h >= 0 ? h % partitions_ == partition : (h != ParentLinker::kOtherPartition && partition == 0);
        if (ours) handle(i, parent) = h;
    };
    for (size_t i = 0; i < rows_.size(); ++i) {
        handleOfRow(i, Parent::Father);
        handleOfRow(i, Parent::Mother);
        if (linkingStep(i, 9, 16)) return;
    }
    std::string buffer;
    QByteArrayView stored;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QByteArrayView text = searchText(i, buffer, &stored);
        linker.feedExact(qint64(i) + 1, QUtf8StringView(text), QUtf8StringView(stored), linkingSex(i));
        if (linkingStep(i, 5, 8)) return;
    }
}

// The names of a partition that no animal bears go to the substring search.
void Import::searchPartition(int partition)
{
    ParentLinker& linker = linkers_[size_t(partition)];
    for (size_t i = 0; i < rows_.size(); ++i) {
        for (const int h : {rows_[i].fatherLink, rows_[i].motherLink})
            if (h >= 0 && h % partitions_ == partition) linker.want(h / partitions_, qint64(i) + 1);
    }
    // The substring search reads the herd once per pass; a herd whose
    // names are long and unmatched takes a few.
    std::string buffer;
    QByteArrayView stored;
    while (linker.nextSubstringPass()) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            const QByteArrayView text = searchText(i, buffer, &stored);
            if (!linker.feedSubstring(qint64(i) + 1, QUtf8StringView(text))) break;
            if (linkingStep(i, 3, 4)) return;
        }
    }
}

void Import::noteParentIds(size_t row, Parent parent)
{
    const bool father = parent == Parent::Father;
    const qsizetype line = qsizetype(row) + 1;
    const QByteArrayView id = cell(line, father ? ImportField::FatherId : ImportField::MotherId);
    const QByteArrayView name = cell(line, father ? ImportField::FatherName : ImportField::MotherName);
    noteParentGiven(findings_, from(row, parent), id, name, map_.has(ImportField::OldId),
                    ParentOf{grid_.fileRow(line), [&] { return storedName(row); }, father});
}

bool Import::linkParents(Parent parent)
{
    const bool father = parent == Parent::Father;
    const ParentLinker::Wanted wanted = father ? ParentLinker::Wanted::Father : ParentLinker::Wanted::Mother;
    int total = 0;
    for (size_t i = 0; i < rows_.size(); ++i) total += handle(i, parent) != -2 || from(i, parent) == ParentFrom::Id;
    int linked = 0;
    Progress progress(ui_, father ? ProgressStep::LinkingFathers : ProgressStep::LinkingMothers, total);
    std::string name;
    for (size_t i = 0; i < rows_.size(); ++i) {
        noteParentIds(i, parent);
        const int h = std::exchange(handle(i, parent), 0);
        qint64 id = -1;
        if (from(i, parent) == ParentFrom::Id) {
            id = qint64(father ? rows_[i].fatherRow : rows_[i].motherRow) + 1;
        } else if (h >= 0) {
            const ParentLinker::Link link = linkers_[size_t(h % partitions_)].link(h / partitions_, qint64(i) + 1, wanted);
            id = link.id;
            if (link.how == ParentLinker::How::Exact) {
                ++findings_.linkedExactly;
            } else {
                name.clear();
                appendParentName(name, i, parent);
                const qint64 fileRow = grid_.fileRow(qsizetype(i) + 1);
                QStringList values{storedName(i), utf8Text(utf8(name))};
                if (link.how == ParentLinker::How::Substring) {
                    values << storedName(size_t(id - 1));
                    findings_.bySubstring.append(Finding{FindingKind::ParentByPart, fileRow, std::move(values)});
                } else {
                    findings_.unmatched.append(Finding{FindingKind::ParentUnmatched, fileRow, std::move(values)});
                }
            }
        }
        if (id >= 0) {
            handle(i, parent) = qint32(id);
            ++linked;
            if (linked % 20 == 0) showStep(progress, linked);
        }
        if (progress.cancelled()) return false;
    }
    ui_.progressClose();
    return true;
}

// Every linked parent, by name or by id; row by row, so a later mother
// beats an earlier father.
bool Import::inferSexes()
{
    const quint16 male = sexIndex(QStringLiteral("male"));
    const quint16 female = sexIndex(QStringLiteral("female"));
    Progress progress(ui_, ProgressStep::FindingSexes, qint64(rows_.size()));
    auto mark = [&](size_t i, Parent parent) {
        const bool isMale = parent == Parent::Father;
        const HerdRow& row = rows_[i];
        const qint32 linkedTo = isMale ? row.fatherLink : row.motherLink;
        const quint16 sex = isMale ? male : female;
        if (linkedTo <= 0) return;
        rows_[size_t(linkedTo - 1)].sex = sex;
    };
    for (size_t i = 0; i < rows_.size(); ++i) {
        mark(i, Parent::Father);
        mark(i, Parent::Mother);
        if (i % 64 == 0) showStep(progress, qint64(i));
        if (progress.cancelled()) return false;
    }
    return true;
}

// The INSERT of the tree rows: the values that come from the file are
// bound, a field without a column is the constant empty text.
struct TreeInsert {
    QString sql;
    std::vector<std::pair<ImportField, Form>> bound;  // parameters 1, 2, ...
    int pedigree = 0;  // the parameter of sex, then fatherId, motherId, ps, pd
};

TreeInsert treeInsert(const ColumnMap& map)
{
    TreeInsert insert;
    QStringList columns, values;
    int parameter = 0;
    auto add = [&](const QString& column, bool isBound) {
        columns << column;
        values << (isBound ? QStringLiteral("?%1").arg(++parameter) : QStringLiteral("''"));
    };
    for (const TreeColumn& c : kPlainColumns) {
        add(QString::fromLatin1(c.column), map.has(c.field));
        if (map.has(c.field)) insert.bound.push_back({c.field, c.form});
    }
    for (int n = 1; n <= kCustomFieldCount; ++n) {
        add(QStringLiteral("customfield%1").arg(n), map.has(customField(n)));
        if (map.has(customField(n))) insert.bound.push_back({customField(n), Form::Stored});
    }
    insert.pedigree = parameter + 1;
    for (const char* column : {"sex", "fatherId", "motherId", "ps", "pd"}) add(QString::fromLatin1(column), true);
    insert.sql = QStringLiteral("INSERT INTO tree (%1) VALUES (%2)").arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
    return insert;
}

// The texts of one row that are not the grid's own bytes, made side by side
// and bound once the row's last is made (the buffer may move as it grows).
class MadeTexts {
public:
    void clear()
    {
        made_.clear();
        at_.clear();
    }
    template <typename Fill>
    void make(int parameter, Fill&& fill)
    {
        const size_t from = made_.size();
        fill(made_);
        at_.push_back({parameter, from, made_.size() - from});
    }
    void bindAll(sql::Statement& insert) const
    {
        for (const At& m : at_) insert.bindUtf8(m.parameter, made_.data() + m.from, qsizetype(m.size));
    }

private:
    struct At {
        int parameter;
        size_t from, size;
    };
    std::string made_;
    std::vector<At> at_;
};

void Import::noteBirth(size_t row, QByteArrayView storedDate)
{
    if (birthDays_.empty()) birthDays_.assign(rows_.size(), 0);
    birthDays_[row] = birthDayNumber(storedDate);
}

void Import::bindRow(sql::Statement& insert, const TreeInsert& shape, size_t row, MadeTexts& made)
{
    const qsizetype line = qsizetype(row) + 1;
    made.clear();
    int p = 1;
    for (const auto& [field, form] : shape.bound) {
        const QByteArrayView text = cell(line, field);
        if (form == Form::Date || form == Form::Dob) {
            const QByteArrayView value = dateValue(line, field, form);
            if (form == Form::Dob) noteBirth(row, value);
            insert.bindUtf8(p, value.data(), value.size());
        } else if (form == Form::Stored && text.contains('\'')) {
            made.make(p, [&](std::string& out) { appendStored(out, text); });
        } else {
            insert.bindUtf8(p, text.data(), text.size());
        }
        ++p;
    }
    const QByteArray& sex = sexTexts_[rows_[row].sex];
    insert.bindUtf8(shape.pedigree, sex.constData(), sex.size());
    for (const Parent parent : {Parent::Father, Parent::Mother}) {
        const bool father = parent == Parent::Father;
        // A linked parent's id; "1" read as no parent stays NULL; any
        // other parent is no animal of the new database: the empty text.
        const int at = shape.pedigree + (father ? 1 : 2);
        if (const qint32 link = father ? rows_[row].fatherLink : rows_[row].motherLink; link > 0)
            made.make(at, [&](std::string& out) { out += std::to_string(link); });
        else if (from(row, parent) == ParentFrom::NoParentOne)
            insert.bindNull(at);
        else
            insert.bindUtf8(at, "", 0);
        const QByteArrayView name = parentNameCell(row, parent);
        const int nameAt = shape.pedigree + (father ? 3 : 4);
        if (name.contains('\'')) made.make(nameAt, [&](std::string& out) { appendStored(out, name); });
        else insert.bindUtf8(nameAt, name.data(), name.size());
    }
    made.bindAll(insert);
}

Import::Written Import::writeRows(const std::shared_ptr<sql::Database>& rsdDb, OutputFile& output)
{
    const TreeInsert shape = treeInsert(map_);
    sql::Statement insert(rsdDb, shape.sql);
    if (!insert.isValid()) return Written::Failed;
    MadeTexts made;
    Progress progress(ui_, ProgressStep::WritingAnimals, qint64(rows_.size()));
    for (size_t i = 0; i < rows_.size(); ++i) {
        bindRow(insert, shape, i, made);
        if (insert.step() != sql::Statement::Step::Done) {
            // A full disk or a failing file stops the run at once; only a
            // row the database refuses on its own is left out.
            if (sql::isWriteFault(insert.error())) return Written::Failed;
            leftOutLines_ << grid_.fileRow(qsizetype(i) + 1);
            if (sql::isTooBig(insert.error())) tooBigLines_ << leftOutLines_.constLast();
        }
        insert.reset();
        if (i % 64 == 0 && progress.due()) {
            progress.show(stepProgressText(ProgressStep::WritingAnimals, qint64(i), qint64(rows_.size())), qint64(i));
            output.startWriteback();
        }
        if (progress.cancelled()) return Written::Cancelled;
    }
    return Written::All;
}

}  // namespace

ImportReview reviewCsvImport(const CsvGrid& grid, const ColumnMap& map, const QLocale& locale, const CsvChoices& choices,
                             Interaction& ui, bool linkNames, int firstRecords)
{
    ImportReview review;
    Import import(locale, choices, ui, grid, map);
    import.setLinkingNames(linkNames);
    const qsizetype count = import.countRecords();
    if (count > 0) {
        review.cancelled = !import.buildRows(count) || !import.computePedigree();
        if (!review.cancelled)
            review.cancelled = !import.readDates() || !import.linkParents(Parent::Father) ||
                               !import.linkParents(Parent::Mother);
        if (!review.cancelled) {
            import.findProblems();
            review.firstRecords = import.storedRecords(qMin<qsizetype>(count, firstRecords));
        }
    }
    review.findings = import.findings();
    return review;
}

namespace {

// The pedigree steps in memory, up to the rows' writing; how the run ends
// when it ends there.
std::optional<ConversionResult> linkPedigree(Import& import, const HeadingRecognition& headings, Interaction& ui)
{
    const qsizetype count = import.countRecords();
    if (count == 0) return ConversionResult::failedWith(ConversionFailure::Kind::NothingToImport);
    if (!import.buildRows(count) || !import.computePedigree() || !import.linkParents(Parent::Father) ||
        !import.linkParents(Parent::Mother))
        return ConversionResult::cancelled();
    if (headings.noSexColumn) {
        // No to "Missing field" ends the import: nothing is written.
        switch (askToInferSexes(ui, ImportTarget::Rsd)) {
        case Answer::Yes: break;
        case Answer::No: return ConversionResult::failed();
        case Answer::Unanswered: return ConversionResult::unanswered();
        }
        if (!import.inferSexes()) return ConversionResult::cancelled();
    }
    import.endPedigree();
    return std::nullopt;
}

// The rows and the version stamp, in one transaction: one commit.
std::optional<ConversionResult> writeTree(Import& import, RsdDatabase& rsd, const std::shared_ptr<sql::Database>& db,
                                          ConversionState& state, const QString& destination, Interaction& ui)
{
    sql::Transaction records(*db);
    const Import::Written written = records.isActive() ? import.writeRows(db, *state.output) : Import::Written::Failed;
    if (written == Import::Written::Cancelled) return ConversionResult::cancelled();
    if (written == Import::Written::Failed || !rsd.stampVersion() || !records.commit()) {
        ui.progressClose();
        ui.beep();
        return ConversionResult::failedWith(ConversionFailure::Kind::WriteFailed, destination, {db->error().detail});
    }
    return std::nullopt;
}

// The import's findings move into the result: the import ends here.
ConversionResult completedImport(Import& import, CsvReading& reading)
{
    ConversionResult result = ConversionResult::completed();
    for (const qsizetype line : import.leftOutLines())
        result.findings.append(Finding{FindingKind::RowNotWritten, line, {}});
    for (const qsizetype line : import.tooBigLines())
        result.findings.append(Finding{FindingKind::RowTooLong, line, {}});
    ImportFindings& findings = import.findings();
    findings.misfits = std::move(reading.misfits);
    result.valuesChanged.count = findings.faults();
    if (result.findings.isEmpty())
        result.findings = std::move(findings).all();
    else
        result.findings += std::move(findings).all();
    for (const Finding& f : result.findings) {
        if (f.kind == FindingKind::RowNotWritten || f.kind == FindingKind::RecordLeftOut)
            result.recordsLeftOut.noteMade([&] { return findingLine(f); });
    }
    return result;
}

}  // namespace

ConversionResult convertCsvToRsd(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    const QString& destination = request.destinationPath;
    using Failure = ConversionFailure::Kind;
    if (destination.isEmpty() || isSameFile(destination, request.sourcePath))
        return ConversionResult::failedWith(Failure::ReplacesSource);
    if (const auto end = endUnlessYes(confirmOverwrite(destination, ui))) return *end;
    RunPlan plan(ui, csvToRsdSteps());

    // The database is built under a temporary name and takes the
    // destination's name only when the import completes.
    RsdDatabase rsd;
    if (!rsd.createBeside(destination, &state.output)) {
        ui.beep();
        return ConversionResult::failedWith(Failure::NewRsdNotMade, rsd.error(), destination);
    }
    std::shared_ptr<sql::Database> db = rsd.rsdDb();

    CsvReading reading = readCsvSource(request, ui, ReadingOptions{});
    switch (reading.outcome) {
    case ReadingOutcome::Continue: break;
    case ReadingOutcome::Ended: return ConversionResult::failedWith(reading.failure);
    case ReadingOutcome::Cancelled: return ConversionResult::cancelled();
    case ReadingOutcome::Unanswered: return ConversionResult::unanswered();
    }

    HeadingRecognition headings;
    {
        // The custom names stay stored even when recognition then ends the
        // import; a name the database refuses stops it.
        sql::Transaction names(*db);
        std::optional<ConversionFailure> refused;
        headings = recogniseHeadings(
            reading.grid, ImportTarget::Rsd, ui, [&](int field, const QString& name) {
                if (!refused && !rsd.saveCustomName(field, name))
                    refused = ConversionFailure{Failure::CustomNameNotStored, rsd.error(), destination, {name}};
            },
            request.csv);
        if (!refused && !names.commit())
            refused = ConversionFailure{Failure::CustomNameNotStored, db->error(), destination, {QString()}};
        if (refused) {
            ui.progressClose();
            return ConversionResult::failedWith(std::move(*refused));
        }
    }
    if (!headings.proceed) return ConversionResult::failedWith(headings.failure);

    Import import(request.locale, request.csv, ui, reading.grid, headings.map);
    if (auto end = linkPedigree(import, headings, ui)) return std::move(*end);
    if (auto end = writeTree(import, rsd, db, state, destination, ui)) return std::move(*end);
    db.reset();
    if (!rsd.finish(*state.output)) {
        ui.progressClose();
        ui.beep();
        return ConversionResult::failedWith(Failure::WriteFailed, rsd.error(), destination);
    }
    // With the database closed and, once the check has the names it needs,
    // the file's cells gone: a herd with a finding for most animals then
    // needs no more memory at its end than while it is read.
    import.findProblems([&] { reading.grid.clear(); });
    ConversionResult result = completedImport(import, reading);
    plan.complete();
    ui.progressClose();
    return result;
}

}  // namespace pedimora
