#include "csv/csv_to_rsd.h"

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/findings.h"
#include "csv/headings.h"
#include "domain/interaction.h"
#include "domain/name_search.h"
#include "domain/normalise.h"
#include "domain/pedigree.h"
#include "domain/progress.h"
#include "domain/run_messages.h"
#include "domain/store_messages.h"
#include "domain/waiting.h"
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
#include <optional>
#include <string>
#include <memory>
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
    const qsizetype n = id.size();
    if (n > 0 && n <= 18 && (id[0] != '0' || n == 1)) {
        qint64 value = 0;
        qsizetype i = 0;
        for (; i < n && id[i] >= '0' && id[i] <= '9'; ++i) value = value * 10 + (id[i] - '0');
        if (i == n) return value;
    }
    return rsdIdInteger(utf8Text(id));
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
    // Searches the fathers' and the mothers' names in one read of the herd.
    void searchParentNames();
    // ps (pd) of a row in stored form, into out.
    void appendParentName(std::string& out, size_t row, Parent parent) const;
    // trim(prefix || ' ' || name) in stored form, spaces only; *name is the
    // stored name inside it.
    QByteArrayView searchText(size_t row, std::string& buffer, QByteArrayView* name) const;
    // The rows whose oldId equals id, as the database compares them.
    template <typename Visit>
    void forRowsWithOldId(QByteArrayView id, Visit visit);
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
    // Rows by their oldId, for sexes inferred from file ids: plain numbers
    // (nearly all) sorted by value, other ids by their key.
    std::vector<std::pair<qint64, qint32>> byIntegerId_;
    QHash<QString, std::vector<qint32>> byOtherId_;
    bool byOldIdMade_ = false;
    ParentLinker linker_;
    std::vector<int> fatherHandles_;  // per row: search handle, -1 not searched, -2 no name
    std::vector<int> motherHandles_;
    // The linking thread's progress (in rows of the herd) and the request to
    // stop. Row i of the step that begins at from/of of the way is i/of of
    // the way further; true once this thread is to stop.
    bool linkingStep(size_t i, int from, int of)
    {
        if ((i & 0xFFF) == 0) {
            const qint64 value = (qint64(rows_.size()) * from + qint64(i)) / of;
            if (value > linkingDone_.load(std::memory_order_relaxed)) linkingDone_.store(value, std::memory_order_relaxed);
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
        auto sex = sexes.constFind(word.toByteArray());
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

template <typename Visit>
void Import::forRowsWithOldId(QByteArrayView id, Visit visit)
{
    if (!byOldIdMade_) {
        byOldIdMade_ = true;
        for (size_t i = 0; i < rows_.size(); ++i) {
            const QByteArrayView oldId = cell(qsizetype(i) + 1, ImportField::OldId);
            if (const auto n = idInteger(oldId)) byIntegerId_.push_back({*n, qint32(i)});
            else byOtherId_[rsdIdKey(utf8Text(oldId))].push_back(qint32(i));
        }
        std::sort(byIntegerId_.begin(), byIntegerId_.end());
    }
    if (const auto n = idInteger(id)) {
        auto it = std::lower_bound(byIntegerId_.begin(), byIntegerId_.end(), std::pair<qint64, qint32>{*n, -1});
        for (; it != byIntegerId_.end() && it->first == *n; ++it) visit(size_t(it->second));
    } else if (const auto match = byOtherId_.constFind(rsdIdKey(utf8Text(id))); match != byOtherId_.constEnd()) {
        for (const qint32 row : *match) visit(size_t(row));
    }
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
    // id -> first row with it: integers apart, as they are nearly all ids.
    QHash<qint64, qint32> firstByInteger;
    QHash<QString, qint32> firstByKey;
    firstByInteger.reserve(qsizetype(rows_.size()));
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QByteArrayView id = cell(qsizetype(i) + 1, ImportField::OldId);
        if (const auto n = idInteger(id)) {
            if (!firstByInteger.contains(*n)) firstByInteger.insert(*n, qint32(i));
        } else if (const QString key = rsdIdKey(utf8Text(id)); !firstByKey.contains(key)) {
            firstByKey.insert(key, qint32(i));
        }
        if (linkingStep(i, 0, 4)) return;
    }
    auto lookup = [&](QByteArrayView id) -> qint32 {
        if (id.isEmpty()) return -1;
        if (const auto n = idInteger(id)) return firstByInteger.value(*n, -1);
        return firstByKey.value(rsdIdKey(utf8Text(id)), -1);
    };
    for (size_t i = 0; i < rows_.size(); ++i) {
        HerdRow& row = rows_[i];
        const qsizetype line = qsizetype(i) + 1;
        if (!row.fatherNull) row.fatherName = lookup(cell(line, ImportField::FatherId));
        if (!row.motherNull) row.motherName = lookup(cell(line, ImportField::MotherId));
        if (linkingStep(i, 1, 4)) return;
    }
}

void Import::appendParentName(std::string& out, size_t row, Parent parent) const
{
    const bool father = parent == Parent::Father;
    const qint32 from = father ? rows_[row].fatherName : rows_[row].motherName;
    if (from >= 0) appendStored(out, cell(qsizetype(from) + 1, ImportField::Name));
    else appendStored(out, cell(qsizetype(row) + 1, father ? ImportField::FatherName : ImportField::MotherName));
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

// Every parent name goes to the animal that bears it, or else to the lowest
// id whose search text contains it. The names do not change while the two
// passes run, so both passes' names are searched together.
void Import::searchParentNames()
{
    fatherHandles_.assign(rows_.size(), -2);
    motherHandles_.assign(rows_.size(), -2);
    std::string name;
    auto handle = [&](size_t i, Parent parent) {
        name.clear();
        appendParentName(name, i, parent);
        if (name.empty()) return -2;
        // Seven letters, each at most three bytes in UTF-8.
        if (name.size() <= 21 && utf8Text(utf8(name)).compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0)
            return -1;
        return linker_.add(QUtf8StringView(name));  // already in stored form
    };
    for (size_t i = 0; i < rows_.size(); ++i) {
        fatherHandles_[i] = handle(i, Parent::Father);
        motherHandles_[i] = handle(i, Parent::Mother);
        if (linkingStep(i, 4, 8)) return;
    }
    std::string buffer;
    QByteArrayView stored;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QByteArrayView text = searchText(i, buffer, &stored);
        linker_.feedExact(qint64(i) + 1, QUtf8StringView(text), QUtf8StringView(stored));
        if (linkingStep(i, 5, 8)) return;
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        linker_.want(fatherHandles_[i], qint64(i) + 1);
        linker_.want(motherHandles_[i], qint64(i) + 1);
    }
    // The substring search reads the herd once per pass; a herd whose
    // names are long and unmatched takes a few.
    while (linker_.nextSubstringPass()) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            const QByteArrayView text = searchText(i, buffer, &stored);
            if (!linker_.feedSubstring(qint64(i) + 1, QUtf8StringView(text))) break;
            if (linkingStep(i, 3, 4)) return;
        }
    }
}

bool Import::linkParents(Parent parent)
{
    const bool father = parent == Parent::Father;
    const std::vector<int>& handles = father ? fatherHandles_ : motherHandles_;
    const QString idColumn = father ? QStringLiteral("fatherId") : QStringLiteral("motherId");
    const QString table = QStringLiteral("tree");
    int total = 0;
    for (int h : handles) total += h != -2;
    int linked = 0;
    Progress progress(ui_, total);
    std::string name;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (handles[i] == -2) continue;  // rows without a name are not visited
        const ParentLinker::Link link = linker_.link(handles[i], qint64(i) + 1);
        const qint64 id = link.id;
        if (handles[i] >= 0 && link.how != ParentLinker::How::Exact) {
            name.clear();
            appendParentName(name, i, parent);
            const QString text = utf8Text(utf8(name));
            if (link.how == ParentLinker::How::Substring) findings_.bySubstring.note(QStringLiteral("%1: \"%2\" linked to \"%3\"").arg(rowLabel(grid_.fileRow(qsizetype(i) + 1), storedName(i)), text, storedName(size_t(id - 1))));
            else findings_.unmatched.note(QStringLiteral("%1: \"%2\"").arg(rowLabel(grid_.fileRow(qsizetype(i) + 1), storedName(i)), text));
        } else if (handles[i] >= 0) {
            ++findings_.linkedExactly;
        }
        if (id >= 0) {
            (father ? rows_[i].fatherLink : rows_[i].motherLink) = qint32(id);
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
            forRowsWithOldId(id, [&](size_t target) { rows_[target].sex = sex; });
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

    sql::Database& db = *rsdDb;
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
        make(pedigree + 3, [&](std::string& out) { appendParentName(out, i, Parent::Father); });
        make(pedigree + 4, [&](std::string& out) { appendParentName(out, i, Parent::Mother); });
        for (const Made& m : madeAt) insert.bindUtf8(m.parameter, made.data() + m.from, qsizetype(m.size));
        if (insert.step() != sql::Statement::Step::Done) {
            // A full disk or a failing file stops the run at once; only a
            // row the database refuses on its own is left out.
            if (sql::isWriteFault(db.lastErrorCode())) return false;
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

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

QString leftOutMessage(const QList<qsizetype>& lines)
{
    QStringList first;
    for (qsizetype i = 0; i < lines.size() && i < 5; ++i) first << QString::number(lines.at(i));
    QString text = QStringLiteral("%1 record(s) could not be written to the new database and were left out: "
                                  "row(s) %2")
                       .arg(lines.size())
                       .arg(first.join(QStringLiteral(", ")));
    if (lines.size() > first.size()) text += QStringLiteral(" and %1 more").arg(lines.size() - first.size());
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
    if (destination.isEmpty() || sameFile(destination, request.sourcePath)) {
        ui.message(QStringLiteral("The new file would replace the CSV file itself. Rename the CSV file so that it "
                                  "ends in .csv and try again."));
        return ConversionResult::failed();
    }
    if (!confirmOverwrite(destination, ui)) return ConversionResult::failed();

    // The database is built under a temporary name and takes the
    // destination's name only when the import completes.
    RsdConnection rsd;
    std::shared_ptr<sql::Database> db = startNewRsd(destination, rsd, &state.output, ui);
    if (!db) return ConversionResult::failed();
    StoreError error;

    CsvReading reading = readCsvFile(request.sourcePath, ui, ReadingOptions{});
    const CsvGrid& CSVa = reading.CSVa;
    switch (reading.outcome) {
    case ReadingOutcome::Continue: break;
    case ReadingOutcome::Ended: return ConversionResult::failed();
    case ReadingOutcome::Cancelled: return ConversionResult::cancelled();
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
    if (!headings.proceed) return ConversionResult::failed();

    Import import(request.locale, ui, CSVa, headings.map);
    const qsizetype count = import.countRecords();
    if (count == 0) {
        ui.message(QStringLiteral("The file has no animals below its heading line: there is nothing to import."));
        return ConversionResult::failed();
    }
    if (!import.buildRows(count)) return ConversionResult::cancelled();
    if (!import.computePedigree()) return ConversionResult::cancelled();
    if (!import.linkParents(Parent::Father)) return ConversionResult::cancelled();
    if (!import.linkParents(Parent::Mother)) return ConversionResult::cancelled();

    bool stamp = true;
    if (headings.noSexColumn) {
        stamp = ui.ask(Question::MissingSex, QStringLiteral("Missing field"),
                       QStringLiteral("The converter cannot find a column for the animal's sex. Do you want to "
                                      "determine the sex by whether it has been a father or mother in the past?") +
                           kEol +
                           QStringLiteral("Click NO if you have called your sex field something else. The converter "
                                          "will exit. Go back to your file and fix it.") +
                           QStringLiteral("?"));
        if (stamp && !import.inferSexes()) return ConversionResult::cancelled();
    }

    // No to "Missing field" ends the import: nothing is written.
    if (!stamp) return ConversionResult::failed();
    {
        // The records and the version stamp are one transaction: one commit.
        sql::Transaction records(*db);
        bool cancelled = false;
        if (!records.isActive() || !import.writeRows(db, *state.output, &cancelled)) {
            if (cancelled) return ConversionResult::cancelled();
            ui.progressClose();
            ui.beep();
            ui.message(writeFailedText(destination, db->lastError()));
            return ConversionResult::failed();
        }
        if (!UpdateVersion(rsd, ui) || !records.commit()) {
            ui.progressClose();
            ui.beep();
            ui.message(writeFailedText(destination, db->lastError()));
            return ConversionResult::failed();
        }
    }
    db.reset();
    if (!finishNewRsd(rsd, *state.output, &error)) {
        ui.progressClose();
        ui.beep();
        ui.message(writeFailedText(destination, error.message));
        return ConversionResult::failed();
    }
    reading.CSVa.clear();  // the grid is not needed for the messages
    ui.progressClose();
    ui.message(QStringLiteral("Operation completed"));
    if (import.leftOut() > 0) ui.message(leftOutMessage(import.leftOutLines()));
    ImportFindings& findings = import.findings();
    findings.linesInError = reading.linesInError;
    if (const QString summary = findingsSummary(findings, separatorWord(reading.separator)); !summary.isEmpty())
        ui.message(summary);
    ConversionResult result = ConversionResult::completed();
    for (const qsizetype line : import.leftOutLines()) result.recordsLeftOut.note(QStringLiteral("row %1").arg(line));
    // Only the first few dates are kept; the count takes them all, and the
    // lines in error that went in as split.
    result.valuesChanged.examples = findings.unreadableDates.examples;
    result.valuesChanged.count = findings.faults();
    return result;
}

}  // namespace pedimora
