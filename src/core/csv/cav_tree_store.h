#pragma once
// The tree table of a CAV database as the pedigree steps reach it, through
// the caller's ODBC connection.

#include "domain/pedigree.h"

#include <QHash>
#include <QString>

#include <map>
#include <vector>

namespace pedimora {

namespace odbc {
class Connection;
class Statement;
}  // namespace odbc

// One read of tree gives the ids that the steps match; their updates are
// gathered per animal and written at commit, by id, so a step costs one
// read and a few writes instead of a scan of tree per parent. Ids match oldId as Access
// compares text: letter case ignored.
class CavTreeStore : public TreeStore {
public:
    explicit CavTreeStore(odbc::Connection& connection);
    ~CavTreeStore() override;
    bool readParentIds(std::vector<ParentIds>* rows) override;
    qint64 countAnimals() override;
    bool nameForOldId(const QString& id, std::optional<QString>* name) override;
    bool setParentName(Parent parent, const QString& parentId, const QString& name) override;
    bool setSexByOldId(const QString& oldId, const QString& sex) override;
    bool begin() override;
    bool commit() override;
    void rollback() override;

private:
    struct Animal {
        qint64 id = 0;
        QString name;
    };
    // What a step changes on one animal; a null text is no change.
    struct Change {
        QString ps;
        QString pd;
        QString sex;
    };

    odbc::Connection& connection_;
    std::vector<Animal> animals_;
    QHash<QString, std::vector<size_t>> byOldId_;
    QHash<QString, std::vector<size_t>> byFatherId_;
    QHash<QString, std::vector<size_t>> byMotherId_;
    std::map<size_t, Change> changes_;  // by position in animals_, written in that order
    bool active_ = false;
};

}  // namespace pedimora
