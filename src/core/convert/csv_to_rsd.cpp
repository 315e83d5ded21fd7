#include "convert/csv_to_rsd.h"

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/findings.h"
#include "csv/headings.h"
#include "csv/source_reading.h"
#include "run/interaction.h"
#include "domain/name_search.h"
#include "domain/normalise.h"
#include "domain/pedigree.h"
#include "domain/plain_id.h"
#include "run/progress.h"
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
    // Where ps (pd) comes from: -1 the file's father (mother) name, else
    // the row whose name the father's (mother's) id named.
    qint32 fatherName = -1;
    qint32 motherName = -1;
    // The database id of the parent linked by name, or 0: the file's id.
    // While the names are searched, the search handle of the name instead
    // (Import::handle).
    qint32 fatherLink = 0;
    qint32 motherLink = 0;
    // The sex text, an index into Import::sexTexts_.
    quint16 sex = 0;
    bool fatherNull = false;  // the file said "1": the column stays NULL
    bool motherNull = false;
};

QByteArrayView utf8(const std::string& text)
{
    return QByteArrayView(text.data(), qsizetype(text.size()));
}

// The stored form of a text (rma): an apostrophe is one byte in UTF-8.
void appendStored(std::string& out, QByteArrayView text)
{
    const size_t from = out.size();
    out.append(text.data(), size_t(text.size()));
    std::replace(out.begin() + qsizetype(from), out.end(), '\'', '`');
}

// The id compared as the database compares oldId: plain digits straight
// from the bytes, anything else through the full rules.
std::optional<qint64> idInteger(QByteArrayView id)
{
    if (const std::optional<qint64> value = plainIdValue(id)) return value;
    return rsdIdInteger(utf8Text(id));
}

// The rows by their oldId, as the database compares ids: built once, for
// the parent names from ids and for the sexes inferred from them. Ids that
// are plain numbers (nearly all) go in a table by value when they lie close
// together, as numbered herds do, or else in a hash; other ids by their key.
// Rows with the same id are chained in row order.
class RowsById {
public:
    template <typename IdOf>
    void build(size_t rows, IdOf idOf);
    bool isBuilt() const { return built_; }
    // The first row with the id, or -1.
    qint32 first(QByteArrayView id) const
    {
        if (const auto n = idInteger(id)) {
            if (!dense_.empty()) return *n >= base_ && *n - base_ < qint64(dense_.size()) ? dense_[size_t(*n - base_)] : -1;
            return sparse_.value(*n, -1);
        }
        return byKey_.value(rsdIdKey(utf8Text(id)), -1);
    }
    // The next row with the same id, or -1.
    qint32 next(qint32 row) const { return next_[size_t(row)]; }

private:
    bool built_ = false;
    qint64 base_ = 0;
    std::vector<qint32> dense_;  // by value - base_
    QHash<qint64, qint32> sparse_;
    QHash<QString, qint32> byKey_;
    std::vector<qint32> next_;
};

template <typename IdOf>
void RowsById::build(size_t rows, IdOf idOf)
{
    built_ = true;
    qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
    size_t numbers = 0;
    for (size_t i = 0; i < rows; ++i) {
        if (const auto n = idInteger(idOf(i))) {
            low = std::min(low, *n);
            high = std::max(high, *n);
            ++numbers;
        }
    }
    // A table by value costs four bytes a value: at most four times a hash's.
    if (numbers > 0 && quint64(high) - quint64(low) < quint64(numbers) * 4 + 1024) {
        base_ = low;
        dense_.assign(size_t(high - low) + 1, -1);
    } else {
        sparse_.reserve(qsizetype(numbers));
    }
    // From the last row to the first, each row goes before the ones after it.
    next_.assign(rows, -1);
    for (size_t i = rows; i-- > 0;) {
        const QByteArrayView id = idOf(i);
        auto in = [](auto& hash, const auto& key) -> qint32* {
            auto it = hash.find(key);
            if (it == hash.end()) it = hash.insert(key, -1);
            return &it.value();
        };
        qint32* head;
        if (const auto n = idInteger(id)) head = dense_.empty() ? in(sparse_, *n) : &dense_[size_t(*n - base_)];
        else head = in(byKey_, rsdIdKey(utf8Text(id)));
        next_[i] = *head;
        *head = qint32(i);
    }
}

QString writingProgressText(qint64 written, qint64 total)
{
    return QStringLiteral("Writing the new file: %1 of %2 animals").arg(written).arg(total);
}

class Import {
public:
    Import(const QLocale& locale, Interaction& ui, const CsvGrid& grid, const ColumnMap& map)
        : ui_(ui), grid_(grid), map_(map), dates_(locale)
    {
    }

    QByteArrayView cell(qsizetype line, ImportField field) const { return grid_.cellUtf8(line, map_.column(field)); }
    QString nameOf(qsizetype line) const { return utf8Text(cell(line, ImportField::Name)); }
    // Data line r (from 1) is animal r, with id r in the new database.
    QString storedName(size_t row) const { return rma(nameOf(qsizetype(row) + 1)); }

    qsizetype countRecords() const
    {
        return grid_.lineCount() - 1;
    }

    bool buildRows(qsizetype count);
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
        rowsById_ = RowsById();
    }
    // Every row's dates, read as they are written (the check before
    // converting, which writes nothing).
    void readDates();
    // Writes every row into rsdDb (inside the caller's transaction); false
    // when the database failed (said) or the person cancelled (*cancelled).
    // The new file's writing to the disk is started as the rows go by.
    bool writeRows(const std::shared_ptr<sql::Database>& rsdDb, OutputFile& output, bool* cancelled);

    int leftOut() const { return int(leftOutLines_.size()); }
    ImportFindings& findings() { return findings_; }
    const QList<qsizetype>& leftOutLines() const { return leftOutLines_; }

private:
    void fillParentNames();
    // Searches the fathers' and the mothers' names in one read of the herd,
    // the names of each partition on a thread of their own.
    void searchParentNames();
    // Runs step(partition) for every partition, each on a thread of its
    // own (one after the other when no thread can be had).
    template <typename Step>
    void inPartitions(Step step);
    // The search handle of a parent name in stored form, for a partition:
    // -1 for the word "unknown", -2 for no name, kOtherPartition for a name
    // of the other partition.
    int handleOf(ParentLinker& linker, int partition, const std::string& name) const;
    void findNamesOfParents(int partition);
    void findParentNames(int partition);
    void searchPartition(int partition);
    // The cell that gives ps (pd) of a row: the name of the animal its
    // parent id names, or else its parent's name.
    QByteArrayView parentNameCell(size_t row, Parent parent) const;
    // ps (pd) of a row in stored form, into out.
    void appendParentName(std::string& out, size_t row, Parent parent) const;
    // trim(prefix || ' ' || name) in stored form, spaces only; *name is the
    // stored name inside it.
    QByteArrayView searchText(size_t row, std::string& buffer, QByteArrayView* name) const;
    const RowsById& rowsById();
    quint16 sexIndex(const QString& text);
    // The stored value of a date cell: the database's date text, or empty
    // (a date of birth that cannot be read is named after completion).
    QByteArrayView dateValue(qsizetype line, ImportField field, Form form);

    Interaction& ui_;
    const CsvGrid& grid_;
    const ColumnMap& map_;
    DateReader dates_;
    std::vector<HerdRow> rows_;
    std::vector<QByteArray> sexTexts_;
    RowsById rowsById_;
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
    // Per row named by a parent id, the handle of its name (as above); the
    // name is looked up once, however many animals it is the parent of.
    static constexpr int kNotNamed = -4;
    static constexpr int kNamed = -5;
    std::vector<int> nameHandles_;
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
    // Date texts as read and as stored: a herd has a few thousand dates.
    QHash<QByteArray, QByteArray> dateCache_[2];
    QList<qsizetype> leftOutLines_;
    ImportFindings findings_;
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
    Progress progress(ui_, -1);
    for (qsizetype r = 1; r <= count; ++r) {
        HerdRow& row = rows_[size_t(r - 1)];
        const QByteArrayView word = cell(r, ImportField::Sex);
        auto sex = sexes.constFind(QByteArray::fromRawData(word.data(), word.size()));
        if (sex == sexes.constEnd()) {
            const QString text = convertSex(utf8Text(word));
            sex = sexes.insert(word.toByteArray(), sexIndex(text));
        }
        row.sex = *sex;
        row.fatherNull = cell(r, ImportField::FatherId) == "1";
        row.motherNull = cell(r, ImportField::MotherId) == "1";
        if (cell(r, ImportField::Name).isEmpty()) findings_.unnamed.note(rowLabel(grid_.fileRow(r), {}));
        if (r % 20 == 0 && progress.due()) showRecordProgress(ui_, nameOf(r), r);
        if (progress.cancelled()) return false;
    }
    return true;
}

const RowsById& Import::rowsById()
{
    if (!rowsById_.isBuilt())
        rowsById_.build(rows_.size(), [&](size_t i) { return cell(qsizetype(i) + 1, ImportField::OldId); });
    return rowsById_;
}

// Each parent id names the first animal whose oldId equals it, compared as
// the database compares them; an id that names nobody leaves the name.
void Import::fillParentNames()
{
    bool anyParentId = false;
    for (size_t i = 0; i < rows_.size() && !anyParentId; ++i) {
        const qsizetype line = qsizetype(i) + 1;
        anyParentId = (!rows_[i].fatherNull && !cell(line, ImportField::FatherId).isEmpty()) ||
                      (!rows_[i].motherNull && !cell(line, ImportField::MotherId).isEmpty());
    }
    if (!anyParentId) return;
    const RowsById& byId = rowsById();
    auto lookup = [&](QByteArrayView id) -> qint32 { return id.isEmpty() ? -1 : byId.first(id); };
    for (size_t i = 0; i < rows_.size(); ++i) {
        HerdRow& row = rows_[i];
        const qsizetype line = qsizetype(i) + 1;
        if (!row.fatherNull) row.fatherName = lookup(cell(line, ImportField::FatherId));
        if (!row.motherNull) row.motherName = lookup(cell(line, ImportField::MotherId));
        if (linkingStep(i, 0, 2)) return;
    }
    // Only sexes inferred for a file without a sex column look ids up again.
    if (map_.has(ImportField::Sex)) rowsById_ = RowsById();
}

QByteArrayView Import::parentNameCell(size_t row, Parent parent) const
{
    const bool father = parent == Parent::Father;
    const qint32 from = father ? rows_[row].fatherName : rows_[row].motherName;
    if (from >= 0) return cell(qsizetype(from) + 1, ImportField::Name);
    return cell(qsizetype(row) + 1, father ? ImportField::FatherName : ImportField::MotherName);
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
    Progress progress(ui_, qint64(rows_.size()));
    const bool finished = runBeside(
        [&] {
            fillParentNames();
            if (!stopLinking_.load()) searchParentNames();
        },
        [&] {
            if (progress.due()) {
                const qint64 done = qMin<qint64>(linkingDone_.load(std::memory_order_relaxed), qint64(rows_.size()));
                progress.show(idToNameProgressText(int(done)), done);
            }
            return progress.cancelled();
        },
        [&] { stopLinking_.store(true); });
    return finished && !progress.cancelled();
}

QByteArrayView Import::dateValue(qsizetype line, ImportField field, Form form)
{
    const QByteArrayView text = cell(line, field);
    if (text.isEmpty()) return {};
    QHash<QByteArray, QByteArray>& cache = dateCache_[form == Form::Dob ? 1 : 0];
    const QByteArray key = QByteArray::fromRawData(text.data(), text.size());
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        // Bounded: a herd of all different dates reads each on its own.
        if (cache.size() >= 65536) cache.clear();
        QByteArray value;
        const QString date = utf8Text(text);
        if (form == Form::Date) {
            value = convDisplayDateToSql(date, dates_).toUtf8();
        } else if (const auto read = dates_.read(date)) {
            // Read in full (a time of day goes).
            value = sqlDateText(*read).toUtf8();
        } else {
            value = QByteArray("");  // not null: noted below on every row that has it
        }
        it = cache.insert(text.toByteArray(), value);
    }
    if (form == Form::Dob && it->isEmpty())
        findings_.unreadableDates.note(QStringLiteral("%1: \"%2\"").arg(rowLabel(grid_.fileRow(line), nameOf(line)), utf8Text(text)));
    return QByteArrayView(*it);
}

void Import::readDates()
{
    for (const TreeColumn& c : kPlainColumns) {
        if (c.form != Form::Date && c.form != Form::Dob) continue;
        if (!map_.has(c.field)) continue;
        for (size_t i = 0; i < rows_.size(); ++i) dateValue(qsizetype(i) + 1, c.field, c.form);
    }
}

// The word that asks for no link, in any letter case ("unknown").
bool isUnknownName(QByteArrayView name)
{
    // Seven letters, each at most three bytes in UTF-8; all but a few
    // names are plain ASCII and compared as bytes.
    if (name.size() < 7 || name.size() > 21) return false;
    if (std::all_of(name.begin(), name.end(), [](char c) { return quint8(c) < 0x80; }))
        return name.size() == 7 && name.compare("unknown", Qt::CaseInsensitive) == 0;
    return utf8Text(name).compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0;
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

// Every parent name goes to the animal that bears it, or else to the lowest
// id whose search text contains it. The names do not change while the two
// passes run, so both passes' names are searched together. Each step ends
// in both partitions before the next begins: a partition reads what the
// other wrote only then.
void Import::searchParentNames()
{
    for (HerdRow& row : rows_) row.fatherLink = row.motherLink = -2;
    nameHandles_.assign(rows_.size(), kNotNamed);
    for (const HerdRow& row : rows_) {
        for (const qint32 from : {row.fatherName, row.motherName})
            if (from >= 0) nameHandles_[size_t(from)] = kNamed;
    }
    inPartitions([this](int partition) { findNamesOfParents(partition); });
    if (!stopLinking_.load()) inPartitions([this](int partition) { findParentNames(partition); });
    std::vector<int>().swap(nameHandles_);
    if (!stopLinking_.load()) inPartitions([this](int partition) { searchPartition(partition); });
}

int Import::handleOf(ParentLinker& linker, int partition, const std::string& name) const
{
    if (name.empty()) return -2;
    if (isUnknownName(utf8(name))) return -1;
    const int mine = linker.add(QUtf8StringView(name));
    return mine == ParentLinker::kOtherPartition ? mine : mine * partitions_ + partition;
}

// The names of the animals that parent ids name, each once, in row order.
// The first partition also notes the names that are not searched.
void Import::findNamesOfParents(int partition)
{
    ParentLinker& linker = linkers_[size_t(partition)];
    std::string name;
    for (size_t j = 0; j < rows_.size(); ++j) {
        // Each partition writes only its own names while the other reads.
        std::atomic_ref<int> named(nameHandles_[j]);
        if (named.load(std::memory_order_relaxed) == kNotNamed) continue;
        name.clear();
        appendStored(name, cell(qsizetype(j) + 1, ImportField::Name));
        const int h = handleOf(linker, partition, name);
        if (h >= 0 || (h != ParentLinker::kOtherPartition && partition == 0)) named.store(h, std::memory_order_relaxed);
        if (linkingStep(j, 4, 8)) return;
    }
}

// A partition's names get their handles, and its animals with those names.
void Import::findParentNames(int partition)
{
    ParentLinker& linker = linkers_[size_t(partition)];
    std::string name;
    auto handleOfRow = [&](size_t i, Parent parent) {
        const qint32 from = parent == Parent::Father ? rows_[i].fatherName : rows_[i].motherName;
        int h;
        if (from >= 0) {
            h = nameHandles_[size_t(from)];
        } else {
            name.clear();
            appendParentName(name, i, parent);
            h = handleOf(linker, partition, name);
        }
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
        linker.feedExact(qint64(i) + 1, QUtf8StringView(text), QUtf8StringView(stored));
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

bool Import::linkParents(Parent parent)
{
    const bool father = parent == Parent::Father;
    const QString idColumn = father ? QStringLiteral("fatherId") : QStringLiteral("motherId");
    const QString table = QStringLiteral("tree");
    int total = 0;
    for (size_t i = 0; i < rows_.size(); ++i) total += handle(i, parent) != -2;
    int linked = 0;
    Progress progress(ui_, total);
    std::string name;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const int h = std::exchange(handle(i, parent), 0);
        if (h == -2) continue;  // rows without a name are not visited
        const ParentLinker::Link link = h >= 0 ? linkers_[size_t(h % partitions_)].link(h / partitions_, qint64(i) + 1) : ParentLinker::Link{};
        const qint64 id = link.id;
        if (h >= 0 && link.how != ParentLinker::How::Exact) {
            name.clear();
            appendParentName(name, i, parent);
            const QString text = utf8Text(utf8(name));
            if (link.how == ParentLinker::How::Substring) findings_.bySubstring.note(QStringLiteral("%1: \"%2\" linked to \"%3\"").arg(rowLabel(grid_.fileRow(qsizetype(i) + 1), storedName(i)), text, storedName(size_t(id - 1))));
            else findings_.unmatched.note(QStringLiteral("%1: \"%2\"").arg(rowLabel(grid_.fileRow(qsizetype(i) + 1), storedName(i)), text));
        } else if (h >= 0) {
            ++findings_.linkedExactly;
        }
        if (id >= 0) {
            handle(i, parent) = qint32(id);
            ++linked;
            if (linked % 20 == 0 && progress.due()) progress.show(linkedProgressText(linked, idColumn, table), linked);
        }
        if (progress.cancelled()) return false;
    }
    ui_.progressClose();
    return true;
}

// A parent linked by name is the animal with that id; a parent given by the
// file's id is every animal whose file id equals it. Row by row, so a later
// mother beats an earlier father.
bool Import::inferSexes()
{
    const quint16 male = sexIndex(QStringLiteral("male"));
    const quint16 female = sexIndex(QStringLiteral("female"));
    Progress progress(ui_, qint64(rows_.size()));
    auto mark = [&](size_t i, Parent parent) {
        const bool isMale = parent == Parent::Father;
        const HerdRow& row = rows_[i];
        const qint32 linkedTo = isMale ? row.fatherLink : row.motherLink;
        const quint16 sex = isMale ? male : female;
        if (linkedTo > 0) {
            rows_[size_t(linkedTo - 1)].sex = sex;
        } else {
            if (isMale ? row.fatherNull : row.motherNull) return;
            const QByteArrayView id = cell(qsizetype(i) + 1, isMale ? ImportField::FatherId : ImportField::MotherId);
            if (id.isEmpty()) return;
            const RowsById& byId = rowsById();
            for (qint32 target = byId.first(id); target >= 0; target = byId.next(target)) rows_[size_t(target)].sex = sex;
        }
        if (progress.due()) progress.show(foundSexProgressText(storedName(i), isMale), qint64(i));
    };
    for (size_t i = 0; i < rows_.size(); ++i) {
        mark(i, Parent::Father);
        mark(i, Parent::Mother);
        if (progress.cancelled()) return false;
    }
    return true;
}

bool Import::writeRows(const std::shared_ptr<sql::Database>& rsdDb, OutputFile& output, bool* cancelled)
{
    *cancelled = false;
    // Values that come from the file are bound; a field without a column
    // is the constant empty text.
    QStringList columns, values;
    int parameter = 0;
    std::vector<std::pair<ImportField, Form>> bound;
    auto add = [&](const QString& column, bool isBound) {
        columns << column;
        values << (isBound ? QStringLiteral("?%1").arg(++parameter) : QStringLiteral("''"));
    };
    for (const TreeColumn& c : kPlainColumns) {
        add(QString::fromLatin1(c.column), map_.has(c.field));
        if (map_.has(c.field)) bound.push_back({c.field, c.form});
    }
    for (int n = 1; n <= kCustomFieldCount; ++n) {
        add(QStringLiteral("customfield%1").arg(n), map_.has(customField(n)));
        if (map_.has(customField(n))) bound.push_back({customField(n), Form::Stored});
    }
    const int pedigree = parameter + 1;
    for (const char* column : {"sex", "fatherId", "motherId", "ps", "pd"}) add(QString::fromLatin1(column), true);

    sql::Statement insert(rsdDb, QStringLiteral("INSERT INTO tree (%1) VALUES (%2)")
                                            .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
    if (!insert.isValid()) return false;
    // The texts of one row that are not the grid's own bytes, made side by
    // side and bound once the row's last is made (made may move as it grows).
    std::string made;
    struct Made {
        int parameter;
        size_t from, size;
    };
    std::vector<Made> madeAt;
    Progress progress(ui_, qint64(rows_.size()));
    for (size_t i = 0; i < rows_.size(); ++i) {
        const qsizetype line = qsizetype(i) + 1;
        const HerdRow& row = rows_[i];
        made.clear();
        madeAt.clear();
        auto make = [&](int parameter, auto&& fill) {
            const size_t from = made.size();
            fill(made);
            madeAt.push_back({parameter, from, made.size() - from});
        };
        int p = 1;
        for (const auto& [field, form] : bound) {
            const QByteArrayView text = cell(line, field);
            if (form == Form::Date || form == Form::Dob) {
                const QByteArrayView value = dateValue(line, field, form);
                insert.bindUtf8(p, value.data(), value.size());
            } else if (form == Form::Stored && text.contains('\'')) {
                make(p, [&](std::string& out) { appendStored(out, text); });
            } else {
                insert.bindUtf8(p, text.data(), text.size());
            }
            ++p;
        }
        const QByteArray& sex = sexTexts_[row.sex];
        insert.bindUtf8(pedigree, sex.constData(), sex.size());
        auto bindId = [&](int at, qint32 link, bool isNull, ImportField field) {
            if (link > 0) {
                make(at, [&](std::string& out) { out += std::to_string(link); });
            } else if (isNull) {
                insert.bindNull(at);
            } else {
                const QByteArrayView id = cell(line, field);
                insert.bindUtf8(at, id.data(), id.size());
            }
        };
        bindId(pedigree + 1, row.fatherLink, row.fatherNull, ImportField::FatherId);
        bindId(pedigree + 2, row.motherLink, row.motherNull, ImportField::MotherId);
        for (const Parent parent : {Parent::Father, Parent::Mother}) {
            const int at = parent == Parent::Father ? pedigree + 3 : pedigree + 4;
            const QByteArrayView name = parentNameCell(i, parent);
            if (name.contains('\'')) make(at, [&](std::string& out) { appendStored(out, name); });
            else insert.bindUtf8(at, name.data(), name.size());
        }
        for (const Made& m : madeAt) insert.bindUtf8(m.parameter, made.data() + m.from, qsizetype(m.size));
        if (insert.step() != sql::Statement::Step::Done) {
            // A full disk or a failing file stops the run at once; only a
            // row the database refuses on its own is left out.
            if (sql::isWriteFault(insert.error())) return false;
            leftOutLines_ << grid_.fileRow(line);
        }
        insert.reset();
        if (i % 64 == 0 && progress.due()) {
            progress.show(writingProgressText(qint64(i), qint64(rows_.size())), qint64(i));
            output.startWriteback();
        }
        if (progress.cancelled()) {
            *cancelled = true;
            return false;
        }
    }
    return true;
}

QString leftOutMessage(const QList<qsizetype>& lines)
{
    QStringList first;
    for (qsizetype i = 0; i < lines.size() && i < 5; ++i) first << QString::number(lines.at(i));
    QString text = QStringLiteral("%1 record(s) could not be written to the new database and were left out: "
                                  "row(s) %2")
                       .arg(lines.size())
                       .arg(first.join(QStringLiteral(", ")));
    if (lines.size() > first.size()) text += QLatin1Char(' ') + andMoreText(lines.size() - first.size());
    return text + QStringLiteral(" of the file.");
}

}  // namespace

ImportFindings csvToRsdFindings(const CsvGrid& grid, const ColumnMap& map, const QLocale& locale, Interaction& ui)
{
    Import import(locale, ui, grid, map);
    const qsizetype count = import.countRecords();
    if (count > 0 && import.buildRows(count) && import.computePedigree()) {
        import.readDates();
        if (import.linkParents(Parent::Father)) import.linkParents(Parent::Mother);
    }
    return import.findings();
}

bool saveToSettings(sql::Database& db, const QString& settingColumn, const QString& value)
{
    // The column comes from the fixed list CustomName1..CustomName15.
    static const QRegularExpression allowed(QStringLiteral("^CustomName([1-9]|1[0-5])$"));
    if (!allowed.match(settingColumn).hasMatch()) return false;
    bool rowOne = false;
    {
        sql::Statement first(db, QStringLiteral("SELECT id FROM settings"));
        if (first.step() == sql::Statement::Step::Row) rowOne = first.integer(0) == 1;
    }
    sql::Statement write(db, rowOne ? QStringLiteral("UPDATE settings SET %1 = ?1 WHERE id = 1").arg(settingColumn)
                                        : QStringLiteral("INSERT INTO settings (%1) VALUES (?1)").arg(settingColumn));
    write.bind(1, rma(value));
    return write.step() == sql::Statement::Step::Done;
}

ConversionResult convertCsvToRsd(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    const QString& destination = request.destinationPath;
    using Failure = ConversionFailure::Kind;
    if (destination.isEmpty() || isSameFile(destination, request.sourcePath))
        return ConversionResult::failedWith(Failure::ReplacesSource);
    if (const auto end = endUnlessYes(confirmOverwrite(destination, ui))) return *end;

    // The database is built under a temporary name and takes the
    // destination's name only when the import completes.
    RsdDatabase rsd;
    if (!rsd.createBeside(destination, &state.output)) {
        ui.beep();
        return ConversionResult::failedWith(Failure::NewRsdNotMade, rsd.error(), destination);
    }
    std::shared_ptr<sql::Database> db = rsd.rsdDb();

    CsvReading reading = readCsvSource(request, ui, ReadingOptions{});
    const CsvGrid& CSVa = reading.CSVa;
    switch (reading.outcome) {
    case ReadingOutcome::Continue: break;
    case ReadingOutcome::Ended: return ConversionResult::failedWith(reading.failure);
    case ReadingOutcome::Cancelled: return ConversionResult::cancelled();
    case ReadingOutcome::Unanswered: return ConversionResult::unanswered();
    }

    HeadingRecognition headings;
    {
        // The custom names stay stored even when recognition then ends the import.
        sql::Transaction names(*db);
        headings = recogniseHeadings(CSVa, ImportTarget::Rsd, ui, [&db](const QString& column, const QString& value) {
            saveToSettings(*db, column, value);
        });
        names.commit();
    }
    if (!headings.proceed) return ConversionResult::failedWith(headings.failure);

    Import import(request.locale, ui, CSVa, headings.map);
    const qsizetype count = import.countRecords();
    if (count == 0) return ConversionResult::failedWith(Failure::NothingToImport);
    if (!import.buildRows(count)) return ConversionResult::cancelled();
    if (!import.computePedigree()) return ConversionResult::cancelled();
    if (!import.linkParents(Parent::Father)) return ConversionResult::cancelled();
    if (!import.linkParents(Parent::Mother)) return ConversionResult::cancelled();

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
    {
        // The records and the version stamp are one transaction: one commit.
        sql::Transaction records(*db);
        bool cancelled = false;
        if (!records.isActive() || !import.writeRows(db, *state.output, &cancelled)) {
            if (cancelled) return ConversionResult::cancelled();
            ui.progressClose();
            ui.beep();
            return ConversionResult::failedWith(Failure::WriteFailed, destination, {db->error().detail});
        }
        if (!rsd.stampVersion() || !records.commit()) {
            ui.progressClose();
            ui.beep();
            return ConversionResult::failedWith(Failure::WriteFailed, destination, {db->error().detail});
        }
    }
    db.reset();
    if (!rsd.finish(*state.output)) {
        ui.progressClose();
        ui.beep();
        return ConversionResult::failedWith(Failure::WriteFailed, destination, {rsd.error().detail});
    }
    reading.CSVa.clear();  // the grid is not needed for the messages
    ui.progressClose();
    ConversionResult result = ConversionResult::completed();
    if (import.leftOut() > 0) result.summary << leftOutMessage(import.leftOutLines());
    ImportFindings& findings = import.findings();
    findings.linesInError = reading.linesInError;
    if (const QString summary = findingsSummary(findings, separatorWord(reading.separator)); !summary.isEmpty())
        result.summary << summary;
    for (const qsizetype line : import.leftOutLines()) result.recordsLeftOut.note(QStringLiteral("row %1").arg(line));
    // Only the first few dates are kept; the count takes them all, and the
    // lines in error that went in as split.
    result.valuesChanged.examples = findings.unreadableDates.examples;
    result.valuesChanged.count = findings.faults();
    return result;
}

}  // namespace pedimora
