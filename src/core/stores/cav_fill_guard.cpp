#include "stores/cav_fill_guard.h"

#include <optional>

namespace pedimora {

namespace {

// The highest id of table (0 for an empty one); none when it cannot be
// read (with the driver's error) or is no number.
StoreOutcome<std::optional<qint64>> highestId(odbc::Connection& connection, const QString& table)
{
    odbc::Statement max(connection);
    if (!max.execDirect(QStringLiteral("SELECT max(id) FROM ") + table) || max.fetch() != odbc::Statement::Fetch::Row)
        return {std::nullopt, max.error()};
    const odbc::Value v = max.value(0);
    if (v.issue == odbc::Value::Issue::ReadFailed) return {std::nullopt, max.error()};
    bool ok = true;
    const qint64 id = v.text.isEmpty() ? 0 : v.text.trimmed().toLongLong(&ok);
    if (!ok) return {};
    return {id, {}};
}

}  // namespace

bool CavFillGuard::begin()
{
    before_.clear();
    written_.clear();
    error_ = {};
    for (const QString& table : tables_) {
        const StoreOutcome<std::optional<qint64>> highest = highestId(database_.connection(), table);
        error_ = highest.error;
        if (!highest.value) return false;
        before_.insert(table, *highest.value);
    }
    return true;
}

bool CavFillGuard::transactionHeld()
{
    for (const QString& table : tables_) {
        if (written_.value(table) == 0) continue;
        const std::optional<qint64> id = highestId(database_.connection(), table).value;
        return id && *id > before_.value(table);
    }
    return true;
}

bool CavFillGuard::runIds(odbc::Connection& connection, const QString& table, QList<qint64>* ids) const
{
    odbc::Statement select(connection);
    if (!select.prepare(QStringLiteral("SELECT id FROM %1 WHERE id > ?").arg(table))) return false;
    select.bindInt(1, before_.value(table));
    if (!select.execute()) return false;
    for (;;) {
        const odbc::Statement::Fetch f = select.fetch();
        if (f == odbc::Statement::Fetch::Error) return false;
        if (f == odbc::Statement::Fetch::Done) return true;
        bool ok = false;
        const qint64 id = select.value(0).text.trimmed().toLongLong(&ok);
        if (!ok) return false;
        ids->append(id);
    }
}

bool CavFillGuard::deleteRows(const QHash<QString, QList<qint64>>& rows, qint64* removed)
{
    odbc::Transaction undo(database_.connection());
    qint64 deleted = 0;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        odbc::Statement remove(database_.connection());
        if (!remove.prepare(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(it.key()))) return false;
        for (const qint64 id : it.value()) {
            remove.bindInt(1, id);
            if (!remove.executeChanging(1)) return false;
            ++deleted;
        }
    }
    // The count is handed over only after the commit, so a failed delete leaves undo() reporting 0
    // removed.
    if (!undo.commit()) return false;
    *removed = deleted;
    return true;
}

CavFillGuard::Undone CavFillGuard::undo(odbc::Transaction& run)
{
    run.rollback();
    auto count = [&](QHash<QString, QList<qint64>>* rows) {
        qint64 n = 0;
        for (const QString& table : tables_) {
            QList<qint64> ids;
            // One unreadable table makes the whole count -1, so that a partial sum can't pass for
            // "nothing left".
            if (!runIds(database_.connection(), table, &ids)) return qint64(-1);
            n += ids.size();
            if (rows && !ids.isEmpty()) rows->insert(table, ids);
        }
        return n;
    };
    Undone undone;
    // Only a certain 0 ends here; both leftover rows and an unknown count (-1) go on to the new
    // connection.
    if (database_.isOpen() && (undone.remaining = count(nullptr)) == 0) return undone;
    // The run's connection may no longer be able to hold a transaction at
    // all: the rows go in a new one's.
    const QString path = database_.path();
    database_.close();
    if (!database_.openForWriting(path)) {
        undone.remaining = -1;
        return undone;
    }
    QHash<QString, QList<qint64>> rows;
    undone.remaining = count(&rows);
    if (undone.remaining <= 0) return undone;
    qint64 removed = 0;
    if (deleteRows(rows, &removed)) undone.removed = removed;
    // Counted afresh instead of subtracted, so it holds whether or not the deletion went through.
    undone.remaining = count(nullptr);
    return undone;
}

}  // namespace pedimora
