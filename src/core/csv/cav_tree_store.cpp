/*
 * Keeps the tree table's ids in memory and turns changes asked for by old id or parent id into
 * batched UPDATE statements. readParentIds has to run first: it fills animals_ and three indexes
 * that hold positions in animals_, and the lookups and setters see only what it read. Between
 * begin and commit the setters collect values in changes_ under the same positions, and commit
 * writes them in one transaction. Another read in between would leave those positions pointing at
 * different animals.
 */
#include "csv/cav_tree_store.h"

#include "stores/cav_database.h"
#include "stores/field_format.h"

#include <QStringList>

#include <map>
#include <memory>

namespace pedimora {

namespace {

// Used both to fill the indexes and to search them, so "Ab12" and "AB12" land on one entry; a
// lookup without it would miss.
QString idKey(const QString& id) { return id.toCaseFolded(); }


}  // namespace

CavTreeStore::CavTreeStore(odbc::Connection& connection) : connection_(connection) {}

CavTreeStore::~CavTreeStore() = default;

// Appends to rows without clearing it. On false, rows and the indexes may hold the part read so
// far.
bool CavTreeStore::readParentIds(std::vector<ParentIds>* rows)
{
    animals_.clear();
    byOldId_.clear();
    byFatherId_.clear();
    byMotherId_.clear();
    odbc::Statement select(connection_);
    if (!select.execDirect(QStringLiteral("SELECT id, name, oldId, fatherId, motherId FROM tree"))) return false;
    for (;;) {
        const odbc::Statement::Fetch f = select.fetch();
        if (f == odbc::Statement::Fetch::Error) return false;
        if (f == odbc::Statement::Fetch::Done) break;
        bool ok = false;
        const qint64 id = select.value(0).text.toLongLong(&ok);
        // The id is what commit updates by, so one that is null or not a number ends the whole
        // read.
        if (!ok) return false;
        const QString name = nonNull(select.value(1).text);
        const QString oldId = nonNull(select.value(2).text);
        const QString fatherId = nonNull(select.value(3).text);
        const QString motherId = nonNull(select.value(4).text);
        const size_t at = animals_.size();
        animals_.push_back({id, name});
        // Empty ids stay out of the indexes; otherwise all animals without a father would share
        // one entry.
        if (!oldId.isEmpty()) byOldId_[idKey(oldId)].push_back(at);
        if (!fatherId.isEmpty()) byFatherId_[idKey(fatherId)].push_back(at);
        if (!motherId.isEmpty()) byMotherId_[idKey(motherId)].push_back(at);
        rows->push_back({name, fatherId, motherId});
    }
    return true;
}

qint64 CavTreeStore::countAnimals() { return getODBCrecords(connection_, QStringLiteral("tree")); }

// Of several animals with the same old id, the first one read gives the name. An unknown id is no
// error: name stays empty and the result is true.
bool CavTreeStore::nameForOldId(const QString& id, std::optional<QString>* name)
{
    name->reset();
    const auto match = byOldId_.constFind(idKey(id));
    if (match != byOldId_.constEnd()) *name = animals_[match->front()].name;
    return true;
}

// Reaches every animal that has this parent id, and a later call replaces the name set before. An
// id nobody has changes nothing and still gives true; false means that begin was not called.
bool CavTreeStore::setParentName(Parent parent, const QString& parentId, const QString& name)
{
    if (!active_) return false;
    const auto& index = parent == Parent::Father ? byFatherId_ : byMotherId_;
    const auto match = index.constFind(idKey(parentId));
    if (match == index.constEnd()) return true;
    for (size_t at : *match) (parent == Parent::Father ? changes_[at].ps : changes_[at].pd) = name;
    return true;
}

bool CavTreeStore::setSexByOldId(const QString& oldId, const QString& sex)
{
    if (!active_) return false;
    const auto match = byOldId_.constFind(idKey(oldId));
    if (match == byOldId_.constEnd()) return true;
    // Unlike nameForOldId, this takes in all animals that share the old id.
    for (size_t at : *match) changes_[at].sex = sex;
    return true;
}

// Only opens the gathering in memory; the database transaction starts in commit.
bool CavTreeStore::begin()
{
    changes_.clear();
    active_ = true;
    return true;
}

bool CavTreeStore::commit()
{
    if (!active_) return false;
    active_ = false;
    // Taken out before anything is written, so after a failed commit the changes are gone and have
    // to be gathered again from begin.
    const std::map<size_t, Change> changes = std::move(changes_);
    changes_.clear();
    if (changes.empty()) return true;

    // Animals that get the same value in the same column are updated
    // together, up to 64 ids per statement: a herd's sexes take a few
    // thousand statements instead of one per animal. Batches come in powers
    // of two (one prepared statement each) so that few ids are padded.
    constexpr size_t kLargest = 64;
    struct ColumnUpdate {
        const char* column;
        QString Change::*value;
    };
    const ColumnUpdate columns[] = {{"ps", &Change::ps}, {"pd", &Change::pd}, {"sex", &Change::sex}};

    odbc::Transaction transaction(connection_);
    for (const ColumnUpdate& c : columns) {
        QHash<QString, std::vector<qint64>> idsByValue;
        QStringList order;  // values in the order first met
        for (const auto& [at, change] : changes) {
            const QString& value = change.*c.value;
            if (value.isNull()) continue;
            auto& ids = idsByValue[value];
            if (ids.empty()) order << value;
            ids.push_back(animals_[at].id);
        }
        // Made anew for each column, as the column's name is part of the SQL text. At most seven
        // sizes occur, 1 to 64.
        std::map<size_t, std::unique_ptr<odbc::Statement>> bySize;
        auto statementFor = [&](size_t size) -> odbc::Statement* {
            auto& statement = bySize[size];
            if (!statement) {
                QStringList marks;
                for (size_t i = 0; i < size; ++i) marks << QStringLiteral("?");
                statement = std::make_unique<odbc::Statement>(connection_);
                if (!statement->prepare(QStringLiteral("UPDATE tree SET %1 = ? WHERE id IN (%2)")
                                            .arg(QLatin1String(c.column), marks.join(QLatin1Char(',')))))
                    return nullptr;
            }
            return statement.get();
        };
        for (const QString& value : order) {
            const std::vector<qint64>& ids = idsByValue[value];
            for (size_t from = 0; from < ids.size();) {
                const size_t left = ids.size() - from;
                // With 100 ids the first batch takes 64; the 36 left need 64 again, 28 of them
                // repeats, which change nothing in an IN list. Five ids go out as a batch of 8.
                size_t size = 1;
                while (size < left && size < kLargest) size *= 2;
                odbc::Statement* update = statementFor(size);
                if (!update) return false;
                // Parameter 1 is the new value, so the ids start at parameter 2.
                update->bind(1, value);
                // A batch larger than the ids left repeats the last one.
                for (size_t k = 0; k < size; ++k) update->bindInt(int(k) + 2, ids[qMin(from + k, ids.size() - 1)]);
                if (!update->execute()) return false;
                from += qMin(size, left);
            }
        }
    }
    return transaction.commit();
}

// Needs no database call, since the setters have changed nothing but changes_.
void CavTreeStore::rollback()
{
    active_ = false;
    changes_.clear();
}

}  // namespace pedimora
