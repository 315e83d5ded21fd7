#include "domain/pedigree.h"

#include "domain/name_search.h"
#include "stores/field_format.h"
#include "stores/interaction.h"
#include "stores/sqlite_db.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace pedimora {

QString convertSex(const QString& word)
{
    static const QSet<QString> male{"m", "male", "dog", "sire", "buck", "cock", "boar", "bull", "b", "c"};
    static const QSet<QString> female{"f", "female", "bitch", "dam", "doe", "hen", "sow", "cow", "d", "h"};
    const QString w = word.toLower();
    if (male.contains(w)) return QStringLiteral("male");
    if (female.contains(w)) return QStringLiteral("female");
    return QStringLiteral("undefined");
}

QString idToNameProgressText(int row) { return QStringLiteral("Getting name from id  #%1").arg(row); }

QString linkedProgressText(int linked, const QString& idColumn, const QString& table)
{
    return QStringLiteral("Linked %1 %2 records for Table %3").arg(linked).arg(idColumn, table.toUpper());
}

QString foundSexProgressText(const QString& storedName, bool male)
{
    return QStringLiteral("Found sex  of ") + rpa(storedName) +
           (male ? QStringLiteral(" - male") : QStringLiteral(" - female"));
}

namespace {

// Table and column names come from the program's fixed lists; quoting them
// still keeps any name a name.
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

bool isSqliteSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

}  // namespace

QString rsdIdKey(QStringView id)
{
    // SQLite turns a text into a number for an INTEGER column only when the
    // whole text, white space aside, is a decimal number.
    qsizetype b = 0, e = id.size();
    while (b < e && isSqliteSpace(id[b])) ++b;
    while (e > b && isSqliteSpace(id[e - 1])) --e;
    const QStringView t = id.mid(b, e - b);
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(t[i])) ++i, ++digits;
    bool real = false;
    if (i < n && t[i] == QLatin1Char('.')) {
        real = true;
        ++i;
        while (i < n && isDigit(t[i])) ++i, ++digits;
    }
    bool numeric = digits > 0;
    if (numeric && i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        real = true;
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(t[i])) ++i, ++expDigits;
        if (expDigits == 0) numeric = false;
    }
    if (!numeric || i != n) return QStringLiteral("t:") + id.toString();

    const QByteArray latin = t.toLatin1();
    if (!real) {
        bool ok = false;
        const qint64 value = t.toLongLong(&ok);
        if (ok) return QStringLiteral("i:%1").arg(value);
    }
    const double value = std::strtod(latin.constData(), nullptr);
    if (std::isfinite(value) && value == std::floor(value) && value >= -9223372036854775808.0 &&
        value < 9223372036854775808.0)
        return QStringLiteral("i:%1").arg(qint64(value));
    return QStringLiteral("r:%1").arg(value, 0, 'g', 17);
}

std::optional<qint64> rsdIdInteger(QStringView id)
{
    // Plain digits without a leading zero: the number itself.
    const qsizetype n = id.size();
    if (n > 0 && n <= 18 && (id[0] != QLatin1Char('0') || n == 1)) {
        qint64 value = 0;
        qsizetype i = 0;
        for (; i < n && isDigit(id[i]); ++i) value = value * 10 + (id[i].unicode() - '0');
        if (i == n) return value;
    }
    const QString key = rsdIdKey(id);
    if (key.startsWith(QLatin1String("i:"))) return QStringView(key).mid(2).toLongLong();
    return std::nullopt;
}

// ---- The RSD tree store ----

RsdTreeStore::RsdTreeStore(sql::Database& db) : db_(db) {}

RsdTreeStore::~RsdTreeStore()
{
    if (inTransaction_) rollback();
    if (copyMade_ && db_.isOpen()) db_.exec(QStringLiteral("DROP TABLE IF EXISTS temp.pedimora_ids"));
}

bool RsdTreeStore::readParentIds(std::vector<ParentIds>* rows)
{
    sql::Statement select(db_, QStringLiteral("Select name,fatherId,motherId From tree"));
    if (!select.isValid()) return false;
    sql::Statement::Step step;
    while ((step = select.step()) == sql::Statement::Step::Row)
        rows->push_back({select.text(0), select.text(1), select.text(2)});
    return step == sql::Statement::Step::Done;
}

qint64 RsdTreeStore::countAnimals()
{
    sql::Statement count(db_, QStringLiteral("SELECT count(*) FROM tree"));
    if (count.step() != sql::Statement::Step::Row) return -1;
    return count.integer(0);
}

bool RsdTreeStore::prepareIdCopy()
{
    if (copyMade_) return true;
    // A snapshot of the columns the steps compare, indexed: these steps
    // never change them. Its columns keep tree's affinities, so the
    // comparisons are SQLite's own.
    copyMade_ = db_.exec(QStringLiteral("DROP TABLE IF EXISTS temp.pedimora_ids")) &&
                db_.exec(QStringLiteral("CREATE TEMP TABLE pedimora_ids AS SELECT id AS id, oldId AS oldId, "
                                        "fatherId AS fatherId, motherId AS motherId, name AS name FROM main.tree")) &&
                db_.exec(QStringLiteral("CREATE INDEX temp.pedimora_ids_old ON pedimora_ids(oldId, id)")) &&
                db_.exec(QStringLiteral("CREATE INDEX temp.pedimora_ids_father ON pedimora_ids(fatherId)")) &&
                db_.exec(QStringLiteral("CREATE INDEX temp.pedimora_ids_mother ON pedimora_ids(motherId)"));
    return copyMade_;
}

bool RsdTreeStore::nameForOldId(const QString& id, std::optional<QString>* name)
{
    name->reset();
    if (!prepareIdCopy()) return false;
    sql::Statement select(db_,
                          QStringLiteral("SELECT name FROM temp.pedimora_ids WHERE oldId = ?1 ORDER BY id LIMIT 1"));
    select.bind(1, id);
    switch (select.step()) {
    case sql::Statement::Step::Row: *name = select.isNull(0) ? QString(QLatin1String("")) : select.text(0); return true;
    case sql::Statement::Step::Done: return true;
    case sql::Statement::Step::Error: return false;
    }
    return false;
}

bool RsdTreeStore::setParentName(Parent parent, const QString& parentId, const QString& name)
{
    if (!prepareIdCopy()) return false;
    const QString sql = parent == Parent::Father
                            ? QStringLiteral("UPDATE main.tree SET ps = ?1 WHERE id IN "
                                             "(SELECT id FROM temp.pedimora_ids WHERE fatherId = ?2)")
                            : QStringLiteral("UPDATE main.tree SET pd = ?1 WHERE id IN "
                                             "(SELECT id FROM temp.pedimora_ids WHERE motherId = ?2)");
    sql::Statement update(db_, sql);
    update.bind(1, name);
    update.bind(2, parentId);
    return update.step() == sql::Statement::Step::Done;
}

bool RsdTreeStore::setSexByOldId(const QString& oldId, const QString& sex)
{
    if (!prepareIdCopy()) return false;
    sql::Statement update(db_, QStringLiteral("UPDATE main.tree SET sex = ?1 WHERE id IN "
                                                      "(SELECT id FROM temp.pedimora_ids WHERE oldId = ?2)"));
    update.bind(1, sex);
    update.bind(2, oldId);
    return update.step() == sql::Statement::Step::Done;
}

bool RsdTreeStore::begin()
{
    // A savepoint works inside a caller's transaction as well as alone.
    inTransaction_ = db_.exec(QStringLiteral("SAVEPOINT pedimora_pedigree"));
    return inTransaction_;
}

bool RsdTreeStore::commit()
{
    if (!inTransaction_) return false;
    inTransaction_ = false;
    if (db_.exec(QStringLiteral("RELEASE pedimora_pedigree"))) return true;
    db_.exec(QStringLiteral("ROLLBACK TO pedimora_pedigree"));
    db_.exec(QStringLiteral("RELEASE pedimora_pedigree"));
    return false;
}

void RsdTreeStore::rollback()
{
    if (!inTransaction_) return;
    inTransaction_ = false;
    db_.exec(QStringLiteral("ROLLBACK TO pedimora_pedigree"));
    db_.exec(QStringLiteral("RELEASE pedimora_pedigree"));
    // The copy was made inside the savepoint and is gone with it.
    copyMade_ = false;
}

// ---- The steps ----

namespace {

qint64 progressMaximum(TreeStore& store, StoreKind kind, size_t rows)
{
    if (kind == StoreKind::Cav) return store.countAnimals();
    return qint64(rows);
}

void showBar(Interaction& ui, qint64 maximum)
{
    ui.progressShow();
    ui.progressSetBarVisible(true);
    ui.progressSetMaximum(int(qBound<qint64>(0, maximum, qint64(INT_MAX))));
}

}  // namespace

bool convertIdRecordToName(TreeStore& store, Interaction& ui, StoreKind kind, bool* cancelled)
{
    if (cancelled) *cancelled = false;
    std::vector<TreeStore::ParentIds> rows;
    if (!store.readParentIds(&rows)) return false;
    const qint64 maximum = progressMaximum(store, kind, rows.size());
    if (!store.begin()) return false;
    // Every row sharing a parent id gets the same name, so each distinct id
    // is looked up and written once.
    QSet<QString> done[2];
    auto fill = [&](Parent parent, const QString& parentId) {
        QSet<QString>& seen = done[parent == Parent::Father ? 0 : 1];
        if (parentId.isEmpty() || seen.contains(parentId)) return true;
        seen.insert(parentId);
        std::optional<QString> name;
        if (!store.nameForOldId(parentId, &name)) return false;
        return !name || store.setParentName(parent, parentId, *name);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!fill(Parent::Father, rows[i].fatherId) || !fill(Parent::Mother, rows[i].motherId)) {
            store.rollback();
            return false;
        }
        showBar(ui, maximum);
        if (i % 20 == 0) {
            ui.progressSetText(idToNameProgressText(int(i)));
            ui.progressSetValue(int(i));
            ui.progressRepaint();
        }
        if (ui.yieldPoint()) {
            store.rollback();
            if (cancelled) *cancelled = true;
            return false;
        }
    }
    return store.commit();
}

bool findSex(TreeStore& store, Interaction& ui, StoreKind kind, bool* cancelled)
{
    if (cancelled) *cancelled = false;
    std::vector<TreeStore::ParentIds> rows;
    if (!store.readParentIds(&rows)) return false;
    const qint64 maximum = progressMaximum(store, kind, rows.size());
    if (!store.begin()) return false;
    auto mark = [&](size_t i, const QString& parentId, bool male) {
        if (parentId.isEmpty()) return true;
        if (!store.setSexByOldId(parentId, male ? QStringLiteral("male") : QStringLiteral("female"))) return false;
        showBar(ui, maximum);
        ui.progressSetValue(int(i));
        ui.progressSetText(foundSexProgressText(rows[i].name, male));
        ui.progressRepaint();
        return true;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!mark(i, rows[i].fatherId, true) || !mark(i, rows[i].motherId, false)) {
            // What was marked so far stays.
            store.commit();
            return false;
        }
        if (ui.yieldPoint()) {
            store.rollback();
            if (cancelled) *cancelled = true;
            return false;
        }
    }
    return store.commit();
}

bool convertNameRecordToNewId(sql::Database& rsd, Interaction& ui, const QString& table, const QString& nameColumn,
                              const QString& idColumn, bool* cancelled)
{
    if (cancelled) *cancelled = false;
    struct Row {
        qint64 id;
        int handle;
    };
    std::vector<Row> rows;
    ParentLinker linker;
    {
        sql::Statement select(rsd, QStringLiteral("SELECT id, %1 FROM %2 WHERE %1 <> ''").arg(quoted(nameColumn), quoted(table)));
        if (!select.isValid()) {
            ui.progressClose();
            return false;
        }
        sql::Statement::Step step;
        while ((step = select.step()) == sql::Statement::Step::Row) {
            const QString name = select.text(1);
            const bool searched = !name.isEmpty() && name.toLower() != QLatin1String("unknown");
            rows.push_back({select.integer(0), searched ? linker.add(rma(name)) : -1});
        }
        if (step == sql::Statement::Step::Error) {
            ui.progressClose();
            return false;
        }
    }
    if (rows.empty()) {
        ui.progressClose();
        return true;
    }
    // Rows of tree itself never name themselves as a parent.
    const bool ofTree = table == QLatin1String("tree");
    auto readHerd = [&](bool exact) {
        sql::Statement texts(rsd, QStringLiteral("SELECT id, trim(coalesce(prefix, '') || ' ' || coalesce(name, '')), "
                                                "coalesce(name, '') FROM tree ORDER BY id"));
        sql::Statement::Step step = sql::Statement::Step::Error;
        while (texts.isValid() && (step = texts.step()) == sql::Statement::Step::Row) {
            if (exact) linker.feedExact(texts.integer(0), texts.text(1), texts.text(2));
            else if (!linker.feedSubstring(texts.integer(0), texts.text(1))) break;
        }
        return step != sql::Statement::Step::Error;
    };
    if (!readHerd(true)) {
        ui.progressClose();
        return false;
    }
    for (const Row& row : rows) linker.want(row.handle, ofTree ? row.id : -1);
    if (linker.substringWanted() && !readHerd(false)) {
        ui.progressClose();
        return false;
    }

    if (!rsd.exec(QStringLiteral("SAVEPOINT pedimora_link"))) {
        ui.progressClose();
        return false;
    }
    auto undo = [&] {
        rsd.exec(QStringLiteral("ROLLBACK TO pedimora_link"));
        rsd.exec(QStringLiteral("RELEASE pedimora_link"));
        ui.progressClose();
        return false;
    };
    sql::Statement update(rsd, QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE id = ?2").arg(quoted(table), quoted(idColumn)));
    if (!update.isValid()) return undo();
    const int total = int(qMin<size_t>(rows.size(), INT_MAX));
    int linked = 0;
    for (const Row& row : rows) {
        const qint64 found = linker.link(row.handle, ofTree ? row.id : -1).id;
        if (found >= 0) {
            update.bind(1, QString::number(found));
            update.bindInt(2, row.id);
            if (update.step() != sql::Statement::Step::Done) return undo();
            update.reset();
            showBar(ui, total);
            ++linked;
            if (linked % 20 == 0) {
                ui.progressSetText(linkedProgressText(linked, idColumn, table));
                ui.progressSetValue(linked);
                ui.progressRepaint();
            }
        }
        if (ui.yieldPoint()) {
            if (cancelled) *cancelled = true;
            return undo();
        }
    }
    if (!rsd.exec(QStringLiteral("RELEASE pedimora_link"))) return undo();
    ui.progressClose();
    return true;
}

}  // namespace pedimora
