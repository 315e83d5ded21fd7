/*
 * Finds the animal that a parent id names, and picks the text to keep as that parent's name.
 * Animals sharing an id form a chain in row order: a lookup gives the first row, and next_ leads
 * to the rest. Resolving sorts out the texts for "unknown" before it looks up an id, and the
 * ParentFrom it returns then decides the name text.
 */
#include "domain/parent_ids.h"

#include "domain/missing_value.h"

namespace pedimora {

qint32* AnimalsById::slot(QByteArrayView id)
{
    if (const auto n = plainIdValue(id)) {
        // No range check is needed: build took base_ and the table's size from these same ids.
        // With base_ 100, id 105 is at index 5.
        if (!dense_.empty()) return &dense_[size_t(*n - base_)];
        return &numbers_.try_emplace(*n, kNone).first->second;
    }
    return &texts_.try_emplace(key(id), kNone).first->second;
}

qint32 AnimalsById::first(QByteArrayView id) const
{
    if (id.isEmpty()) return kNone;
    if (const auto n = plainIdValue(id)) {
        // Here the id comes from a parent cell and may lie outside the table, so both ends are
        // checked.
        if (!dense_.empty()) return *n >= base_ && *n - base_ < qint64(dense_.size()) ? dense_[size_t(*n - base_)] : kNone;
        const auto it = numbers_.find(*n);
        return it == numbers_.end() ? kNone : it->second;
    }
    const auto it = texts_.find(key(id));
    return it == texts_.end() ? kNone : it->second;
}

namespace {

// Whether a parent's name as a file gives it is the animal's name, or its
// title, a space and its name.
bool namesParent(QByteArrayView given, QByteArrayView prefix, QByteArrayView name)
{
    if (given.isEmpty()) return false;
    if (given == name) return true;
    // The exact size keeps the index in range and leaves no room for extra text: "Ch" and "Rex"
    // need six characters, with the space at index 2.
    return !prefix.isEmpty() && given.size() == prefix.size() + 1 + name.size() && given.startsWith(prefix) &&
           given[prefix.size()] == ' ' && given.endsWith(name);
}

}  // namespace

ParentNameText parentNameText(ParentFrom from, QByteArrayView fileName, QByteArrayView linkedPrefix,
                              QByteArrayView linkedName)
{
    const bool named = !fileName.isEmpty() && !isUnknownParentCell(fileName, false, false);
    switch (from) {
    case ParentFrom::Nothing: return ParentNameText::None;
    case ParentFrom::Id:
        return namesParent(fileName, linkedPrefix, linkedName) ? ParentNameText::FileName : ParentNameText::LinkedName;
    case ParentFrom::Name:
    case ParentFrom::NoParentOne: return named ? ParentNameText::FileName : ParentNameText::None;
    case ParentFrom::DanglingId:
    case ParentFrom::SharedId:
    // With id "77" and the name "unknown", the id is kept.
    case ParentFrom::OwnId: return named ? ParentNameText::FileName : ParentNameText::FileId;
    }
    return ParentNameText::None;
}

bool isUnknownParentCell(QByteArrayView cell, bool idColumn, bool zeroIsAnimal)
{
    return idColumn ? isMissingId(cell, !zeroIsAnimal) : isMissingValue(cell);
}

ParentIds::Resolved ParentIds::resolve(qint32 self, QByteArrayView id, QByteArrayView name) const
{
    const bool noId = id.isEmpty() || isUnknownParentCell(id, true, zeroIsAnimal_);
    const bool noName = name.isEmpty() || isUnknownParentCell(name, false, false);
    // A "1" that no animal bears gives NoParentOne with or without a name; a missing id gives Name
    // or Nothing.
    if (noId || (id == "1" && !oneIsAnimal_)) {
        const ParentFrom byName = noId ? ParentFrom::Name : ParentFrom::NoParentOne;
        if (!noName) return {byName, AnimalsById::kNone};
        return {noId ? ParentFrom::Nothing : ParentFrom::NoParentOne, AnimalsById::kNone};
    }
    // Without an id column the index was never built.
    if (!hasIdColumn_) return {ParentFrom::DanglingId, AnimalsById::kNone};
    const qint32 first = animals_.first(id);
    if (first == AnimalsById::kNone) return {ParentFrom::DanglingId, first};
    // Sharing is tested before the own id, because first is just the lowest row that bears it and
    // need not be self.
    if (animals_.next(first) != AnimalsById::kNone) return {ParentFrom::SharedId, first};
    if (first == self) return {ParentFrom::OwnId, first};
    return {ParentFrom::Id, first};
}

}  // namespace pedimora
