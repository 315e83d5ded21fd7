#pragma once
// Animal ids by name in a CAV database, built once per run.

#include <QString>
#include <QStringView>

#include <vector>

namespace pedimora {

namespace odbc {
class Connection;
}

// Animal ids by name, built once from one read of tree: the first animal
// (in the order the database returns them) whose name equals the stored
// text form of a name, letter case ignored, as Access compares.
// The keys and ids lie side by side in one text with an open table of
// entry numbers: a million names are a few blocks of memory, freed at once
// (a million pairs of strings took seconds to free).
class CavNameIndex {
public:
    // Reads every tree row's id and name; false when tree cannot be read.
    bool build(odbc::Connection& connection);
    void add(const QString& id, const QString& storedName);
    // Empty for the empty name (no parent) and for a name nobody has.
    QString idFor(const QString& name) const;
    int size() const { return int(keyStarts_.size()); }

private:
    QStringView keyOf(size_t entry) const;
    // The slot of key: its entry's, or the empty one where it would go.
    size_t slotOf(QStringView key, size_t hash) const;
    void grow();
    QString text_;  // per entry: its key, then its id
    std::vector<qsizetype> keyStarts_;
    std::vector<qsizetype> idStarts_;
    std::vector<qint32> slots_;  // entry numbers, -1 empty; a power of two, at most half full
};

}  // namespace pedimora
