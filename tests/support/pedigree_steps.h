#pragma once
// The pedigree steps as they once ran against a store, a statement per
// parent: kept for the tests as the plain reading of what the in-memory
// steps of the importers must give.

#include "domain/pedigree.h"

#include <QString>

#include <optional>
#include <vector>

namespace pedimora {

class Interaction;
namespace sql {
class Database;
}

namespace test {

enum class StoreKind { Cav, Rsd };

// The tree table of a record store as the pedigree steps reach it: an RSD
// database through RsdTreeStore, a CAV database through its ODBC
// connection. Ids are handed over as bound parameters; how an id matches
// oldId is the store's own comparison.
class TreeStore {
public:
    struct ParentIds {
        QString name;  // the animal's stored name
        QString fatherId;
        QString motherId;
    };

    virtual ~TreeStore() = default;
    // Every row's name and parent ids (text; NULL reads as empty), in the
    // store's order.
    virtual bool readParentIds(std::vector<ParentIds>* rows) = 0;
    // The rows of "SELECT id FROM tree" as the store counts them; -1 on failure.
    virtual qint64 countAnimals() = 0;
    // The name of the first animal whose oldId equals id; *name stays empty
    // when none does. False when the store failed.
    virtual bool nameForOldId(const QString& id, std::optional<QString>* name) = 0;
    // Sets ps (father) or pd (mother) on every row whose fatherId or motherId equals parentId.
    virtual bool setParentName(Parent parent, const QString& parentId, const QString& name) = 0;
    // Sets sex on every row whose oldId equals oldId.
    virtual bool setSexByOldId(const QString& oldId, const QString& sex) = 0;
    // The steps' updates are one unit: begun before the first, committed
    // (or rolled back) at the end.
    virtual bool begin() = 0;
    virtual bool commit() = 0;
    virtual void rollback() = 0;
};

// The tree table of an open RSD database. Look-ups go through a temporary,
// indexed copy of the ids, so a step costs one read of tree, not one per
// parent; SQLite's own comparison decides which ids are equal.
class RsdTreeStore : public TreeStore {
public:
    explicit RsdTreeStore(sql::Database& db);
    ~RsdTreeStore() override;
    bool readParentIds(std::vector<ParentIds>* rows) override;
    qint64 countAnimals() override;
    bool nameForOldId(const QString& id, std::optional<QString>* name) override;
    bool setParentName(Parent parent, const QString& parentId, const QString& name) override;
    bool setSexByOldId(const QString& oldId, const QString& sex) override;
    bool begin() override;
    bool commit() override;
    void rollback() override;

private:
    bool prepareIdCopy();
    sql::Database& db_;
    bool copyMade_ = false;
    bool inTransaction_ = false;
};

// Fills ps and pd from fatherId and motherId: each parent id names the first
// animal whose oldId equals it. A parent id that matches no animal leaves
// that row's name as it was. kind decides where the progress maximum comes
// from. False when the store failed or the person cancelled (*cancelled set).
bool convertIdRecordToName(TreeStore& store, Interaction& ui, StoreKind kind, bool* cancelled = nullptr);

// Marks "male" every animal whose oldId equals some row's fatherId, and
// "female" for motherId, row by row (a later mother beats an earlier
// father). For stores whose parent ids are the file's ids.
bool findSex(TreeStore& store, Interaction& ui, StoreKind kind, bool* cancelled = nullptr);

}  // namespace test
}  // namespace pedimora
