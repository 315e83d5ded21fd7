#pragma once
// Parents given by the file's own ids: each parent id links to the animal
// of the file that bears it, compared as text ("07" is not "7", and no id
// is too long), never through the animal's name.

#include <QByteArrayView>

#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/plain_id.h"

namespace pedimora {

// How one parent of an animal is given.
enum class ParentFrom : quint8 {
    Nothing,      // neither an id nor a name (or only texts for "unknown")
    Name,         // a name, to be searched among the animals' names
    NoParentOne,  // the id "1" where no animal bears it: no parent (the
                  // name, when one is given, is still searched)
    Id,           // an id that one other animal of the file bears: linked
    DanglingId,   // an id that no animal of the file bears
    SharedId,     // an id that several animals bear: not linked
    OwnId,        // the animal's own id: never its own parent
};

inline bool isGivenById(ParentFrom from)
{
    return from == ParentFrom::Id || from == ParentFrom::DanglingId || from == ParentFrom::SharedId ||
           from == ParentFrom::OwnId;
}

// The animals of a file by their ids, built once; animal i is row i.
class AnimalsById {
public:
    static constexpr qint32 kNone = -1;
    // idOf(i) is animal i's id (empty: none); the texts must outlive this.
    template <typename IdOf>
    void build(size_t animals, IdOf idOf);
    // The first animal with the id, or kNone.
    qint32 first(QByteArrayView id) const;
    // The next animal with the same id, or kNone.
    qint32 next(qint32 animal) const { return next_[size_t(animal)]; }

private:
    qint32* slot(QByteArrayView id);
    static std::string_view key(QByteArrayView id) { return std::string_view(id.data(), size_t(id.size())); }

    // Ids that are plain numbers (nearly all) lie in a table by value when
    // they are close together, as numbered herds are; other ids by text.
    qint64 base_ = 0;
    std::vector<qint32> dense_;
    std::unordered_map<qint64, qint32> numbers_;
    std::unordered_map<std::string_view, qint32> texts_;
    std::vector<qint32> next_;
};

// Resolves every parent id of a file: the animal it links to, or why none.
class ParentIds {
public:
    // hasIdColumn: the file gives each animal an id (idOf, see AnimalsById);
    // without one no parent id can name an animal of the file.
    template <typename IdOf>
    ParentIds(size_t animals, bool hasIdColumn, IdOf idOf);

    struct Resolved {
        ParentFrom from = ParentFrom::Nothing;
        qint32 animal = AnimalsById::kNone;  // for Id: the parent
    };
    // The parent of animal `self` given by the cells id and name (either
    // may be empty).
    Resolved resolve(qint32 self, QByteArrayView id, QByteArrayView name) const;

    // Some animal bears the id "1" (so "1" links to it and does not mean
    // "no parent"), or "0" (so "0" is not a text for "unknown").
    bool oneIsAnimal() const { return oneIsAnimal_; }
    bool zeroIsAnimal() const { return zeroIsAnimal_; }
    const AnimalsById& animals() const { return animals_; }

private:
    bool hasIdColumn_;
    bool oneIsAnimal_ = false;
    bool zeroIsAnimal_ = false;
    AnimalsById animals_;
};

// Which text of the file a parent's stored name (ps, pd) is: none for an
// unknown parent; the file's parent name where it is the linked animal's
// name (with or without its title) and for a parent given by name; the
// linked animal's name; or, for an id that links to no animal and no name
// given, the id itself (so nothing the file said is lost).
enum class ParentNameText { None, FileName, LinkedName, FileId };
ParentNameText parentNameText(ParentFrom from, QByteArrayView fileName, QByteArrayView linkedPrefix,
                              QByteArrayView linkedName);

// A parent cell that stands for an unknown parent: a text for a missing
// value, or "0" in an id column when no animal bears it.
bool isUnknownParentCell(QByteArrayView cell, bool idColumn, bool zeroIsAnimal);

template <typename IdOf>
void AnimalsById::build(size_t animals, IdOf idOf)
{
    qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
    size_t plain = 0;
    for (size_t i = 0; i < animals; ++i) {
        if (const auto n = plainIdValue(idOf(i))) {
            low = std::min(low, *n);
            high = std::max(high, *n);
            ++plain;
        }
    }
    // A table by value costs four bytes a value: at most four times a hash's.
    if (plain > 0 && quint64(high) - quint64(low) < quint64(plain) * 4 + 1024) {
        base_ = low;
        dense_.assign(size_t(high - low) + 1, kNone);
    }
    // From the last animal to the first, each goes before the ones after it.
    next_.assign(animals, kNone);
    for (size_t i = animals; i-- > 0;) {
        const QByteArrayView id = idOf(i);
        if (id.isEmpty()) continue;
        qint32* head = slot(id);
        next_[i] = *head;
        *head = qint32(i);
    }
}

template <typename IdOf>
ParentIds::ParentIds(size_t animals, bool hasIdColumn, IdOf idOf) : hasIdColumn_(hasIdColumn)
{
    if (!hasIdColumn) return;
    animals_.build(animals, idOf);
    oneIsAnimal_ = animals_.first("1") != AnimalsById::kNone;
    zeroIsAnimal_ = animals_.first("0") != AnimalsById::kNone;
}

}  // namespace pedimora
