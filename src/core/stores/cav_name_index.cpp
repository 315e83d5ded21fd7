/*
 * Maps animal names to ids through a hash table with linear probing whose keys and ids share one
 * string. build() feeds each tree row to add(), which keeps the first id for a key, and idFor()
 * looks a name up by the same key. Entries are never removed, so a probe may stop at the first
 * empty slot.
 */
#include "stores/cav_name_index.h"

#include "stores/field_format.h"
#include "stores/odbc.h"

#include <QHashFunctions>

#include <algorithm>

namespace pedimora {

namespace {

QString nameKey(const QString& name) { return apostrophesStored(name).toCaseFolded(); }

}  // namespace

// With Ann as 7 and Bob as 12, text_ is "ann7bob12", keyStarts_ is 0, 4 and idStarts_ is 3, 7;
// entry 1's key is therefore characters 4 to 6.
QStringView CavNameIndex::keyOf(size_t entry) const
{
    return QStringView(text_).sliced(keyStarts_[entry], idStarts_[entry] - keyStarts_[entry]);
}

size_t CavNameIndex::slotOf(QStringView key, size_t hash) const
{
    // Masking replaces a modulo because the size is a power of two. The table must not be empty
    // here: add() grows it first and idFor() returns early. The loop ends because at least half
    // the slots are free.
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
        if (slots_[i] < 0 || keyOf(size_t(slots_[i])) == key) return i;
}

void CavNameIndex::grow()
{
    slots_.assign(std::max<size_t>(16, slots_.size() * 2), -1);
    for (size_t entry = 0; entry < keyStarts_.size(); ++entry) {
        const QStringView key = keyOf(entry);
        slots_[slotOf(key, qHash(key))] = qint32(entry);
    }
}

void CavNameIndex::add(const QString& id, const QString& storedName)
{
    if (storedName.isEmpty()) return;
    const QString key = nameKey(storedName);
    // Growing comes before the slot is sought, as it moves entries. The first entry makes 16
    // slots; the ninth (18 > 16) makes 32.
    if ((keyStarts_.size() + 1) * 2 > slots_.size()) grow();
    const size_t slot = slotOf(key, qHash(QStringView(key)));
    if (slots_[slot] >= 0) return;  // the first animal with the name keeps it
    slots_[slot] = qint32(keyStarts_.size());
    keyStarts_.push_back(text_.size());
    text_ += key;
    idStarts_.push_back(text_.size());
    text_ += id;
}

QString CavNameIndex::idFor(const QString& name) const
{
    if (name.isEmpty() || slots_.empty()) return nonNull(QString());
    const QString key = nameKey(name);
    const qint32 entry = slots_[slotOf(key, qHash(QStringView(key)))];
    if (entry < 0) return nonNull(QString());
    const qsizetype end = size_t(entry) + 1 < keyStarts_.size() ? keyStarts_[size_t(entry) + 1] : text_.size();
    const qsizetype at = idStarts_[size_t(entry)];
    return at == end ? nonNull(QString()) : text_.sliced(at, end - at);
}

bool CavNameIndex::build(odbc::Connection& connection)
{
    odbc::Statement tree(connection);
    if (!tree.execDirect(QStringLiteral("SELECT * FROM tree"))) return false;
    const int idColumn = tree.columnIndex(QStringLiteral("id"));
    const int nameColumn = tree.columnIndex(QStringLiteral("name"));
    if (idColumn < 0 || nameColumn < 0) return false;
    // ODBC drivers may hand out a row's columns in ascending order only, so the lower index is
    // read first, whichever column it is.
    const int first = qMin(idColumn, nameColumn), second = qMax(idColumn, nameColumn);
    for (;;) {
        const auto f = tree.fetch();
        if (f == odbc::Statement::Fetch::Error) return false;
        if (f == odbc::Statement::Fetch::Done) return true;
        // A name the driver could not hand over is no empty name.
        if (tree.value(first).issue == odbc::Value::Issue::ReadFailed
            || tree.value(second).issue == odbc::Value::Issue::ReadFailed)
            return false;
        add(tree.value(idColumn).text, tree.value(nameColumn).text);
    }
}

}  // namespace pedimora
