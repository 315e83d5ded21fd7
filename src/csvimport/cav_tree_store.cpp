/*
 * Loads the tree table into memory once, indexes its rows by their text ids, and gathers edits to
 * ps, pd and sex that reach the database on commit. readParentIds must run first: it fills the row
 * list and three indexes whose entries are positions in that list, and the lookup and the setters
 * work through them. begin opens a batch, the setters merge their values per row into changes_,
 * and commit writes the batch in one transaction, while rollback just drops it.
 */
#include "csvimport/cav_tree_store.h"

#include "stores/cav_database.h"

namespace pedimora {

namespace {

// Ids that differ in letter case alone count as the same, so both inserts and lookups must build
// their keys here.
QString idKey(const QString& id) { return id.toCaseFolded(); }

// commit takes a null string to mean "column not changed", so a name read here has to be non-null
// for an empty one to be written later.
QString nonNull(const QString& text) { return text.isNull() ? QString(QLatin1String("")) : text; }

}  // namespace

CavTreeStore::CavTreeStore(odbc::Connection& connection) : connection_(connection) {}

CavTreeStore::~CavTreeStore() = default;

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
        if (!ok) return false;
        const QString name = nonNull(select.value(1).text);
        const QString oldId = nonNull(select.value(2).text);
        const QString fatherId = nonNull(select.value(3).text);
        const QString motherId = nonNull(select.value(4).text);
        // The position in animals_ is the key used by the three indexes and by changes_. Many rows
        // can share a father or mother, so each index entry is a list.
        const size_t at = animals_.size();
        animals_.push_back({id, name});
        if (!oldId.isEmpty()) byOldId_[idKey(oldId)].push_back(at);
        if (!fatherId.isEmpty()) byFatherId_[idKey(fatherId)].push_back(at);
        if (!motherId.isEmpty()) byMotherId_[idKey(motherId)].push_back(at);
        rows->push_back({name, fatherId, motherId});
    }
    return true;
}

qint64 CavTreeStore::countAnimals() { return getODBCrecords(connection_, QStringLiteral("tree")); }

bool CavTreeStore::nameForOldId(const QString& id, std::optional<QString>* name)
{
    name->reset();
    const auto match = byOldId_.constFind(idKey(id));
    // When several rows carry the same oldId, the first one read wins. No match still returns true
    // and leaves name without a value.
    if (match != byOldId_.constEnd()) *name = animals_[match->front()].name;
    return true;
}

bool CavTreeStore::setParentName(Parent parent, const QString& parentId, const QString& name)
{
    if (!active_) return false;
    const auto& index = parent == Parent::Father ? byFatherId_ : byMotherId_;
    const auto match = index.constFind(idKey(parentId));
    // An id that no row refers to is not a failure.
    if (match == index.constEnd()) return true;
    // Creates the row's change on first use, so a later sex or second parent joins the same
    // UPDATE; a repeated call overwrites.
    for (size_t at : *match) (parent == Parent::Father ? changes_[at].ps : changes_[at].pd) = name;
    return true;
}

bool CavTreeStore::setSexByOldId(const QString& oldId, const QString& sex)
{
    if (!active_) return false;
    const auto match = byOldId_.constFind(idKey(oldId));
    if (match == byOldId_.constEnd()) return true;
    for (size_t at : *match) changes_[at].sex = sex;
    return true;
}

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
    // The batch is taken out before any write, so a failed commit leaves nothing pending and needs
    // a new begin.
    const std::map<size_t, Change> changes = std::move(changes_);
    changes_.clear();
    if (changes.empty()) return true;

    // One prepared UPDATE for each set of changed columns that occurs.
    std::unique_ptr<odbc::Statement> statements[8];
    auto statementFor = [&](int mask) -> odbc::Statement* {
        if (!statements[mask]) {
            QStringList sets;
            if (mask & 1) sets << QStringLiteral("ps = ?");
            if (mask & 2) sets << QStringLiteral("pd = ?");
            if (mask & 4) sets << QStringLiteral("sex = ?");
            auto statement = std::make_unique<odbc::Statement>(connection_);
            if (!statement->prepare(QStringLiteral("UPDATE tree SET %1 WHERE id = ?").arg(sets.join(QLatin1Char(',')))))
                return nullptr;
            statements[mask] = std::move(statement);
        }
        return statements[mask].get();
    };

    odbc::Transaction transaction(connection_);
    for (const auto& [at, change] : changes) {
        const int mask = (change.ps.isNull() ? 0 : 1) | (change.pd.isNull() ? 0 : 2) | (change.sex.isNull() ? 0 : 4);
        odbc::Statement* update = statementFor(mask);
        if (!update) return false;
        // The bind order must follow the order of the SET list above. With ps and sex changed the
        // mask is 1 + 4 = 5, so ps is parameter 1, sex 2 and the row's id 3.
        int p = 1;
        if (mask & 1) update->bind(p++, change.ps);
        if (mask & 2) update->bind(p++, change.pd);
        if (mask & 4) update->bind(p++, change.sex);
        update->bindInt(p, animals_[at].id);
        if (!update->execute()) return false;
    }
    return transaction.commit();
}

void CavTreeStore::rollback()
{
    active_ = false;
    changes_.clear();
}

}  // namespace pedimora
