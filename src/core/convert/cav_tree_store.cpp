/*
 * Loads the animals of a CAV database's tree table and writes changed columns back with as few
 * UPDATE statements as it can. read turns each row of one fixed SELECT into a Stored; write
 * regroups the per-animal changes by column, then by value, then into batches of ids. Both return
 * false for a failure and for a stop alike, and only a failure sets error(). Neither begins or
 * ends a transaction, so what write has sent before returning false is left to the caller.
 */
#include "convert/cav_tree_store.h"

#include "domain/progress_words.h"
#include "run/waiting.h"
#include "stores/odbc.h"
#include "stores/field_format.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>

namespace pedimora {

// Appends to animals without clearing it, and on false the rows read so far stay in it.
bool CavTreeStore::read(std::vector<Stored>* animals, const Stop& stop)
{
    odbc::Statement select(connection_);
    bool selected = false;
    if (!waitFor(ui_, Wait(readingCavAnimalsText(), [&] { connection_.cancel(); }), [&] {
            // The values below are taken by position, so this column order and the indexes 0 to 7
            // must change together.
            selected = select.execDirect(QStringLiteral("SELECT id, name, oldId, fatherId, motherId, ps, pd, sex FROM tree"));
        })) {
        // Only a cancel during the execute sets this; a stop between rows returns false without
        // it.
        cancelled_ = true;
        return false;
    }
    if (!selected) {
        error_ = select.error();
        return false;
    }
    for (;;) {
        const odbc::Statement::Fetch f = select.fetch();
        if (f == odbc::Statement::Fetch::Error) {
            error_ = select.error();
            return false;
        }
        if (f == odbc::Statement::Fetch::Done) break;
        // A value the driver could not hand over is no empty value.
        for (int column = 0; column < select.columnCount(); ++column) {
            if (select.value(column).issue == odbc::Value::Issue::ReadFailed) {
                error_ = select.error();
                return false;
            }
        }
        Stored s;
        bool ok = false;
        // An empty text is no number either, so a row with a NULL id ends the read.
        s.id = select.value(0).text.toLongLong(&ok);
        if (!ok) {
            // What the driver gave for the id, which is no number.
            error_ = {StoreError::Code::Driver, QString(), select.value(0).text, QString()};
            return false;
        }
        s.animal = {nonNull(select.value(1).text), nonNull(select.value(2).text), nonNull(select.value(3).text),
                    nonNull(select.value(4).text)};
        s.ps = nonNull(select.value(5).text);
        s.pd = nonNull(select.value(6).text);
        s.sex = nonNull(select.value(7).text);
        animals->push_back(std::move(s));
        if (stop && stop()) return false;
    }
    return true;
}

bool CavTreeStore::write(std::vector<Change> changes, const Stop& stop)
{
    if (changes.empty()) return true;
    // Sorting first gives each value its ids in ascending order, whatever order the caller used.
    // An id should occur once in changes: twice with the same value in one batch would change
    // fewer rows than executeChanging is told to expect.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.id < b.id; });

    // Animals that get the same value in the same column are updated
    // together, up to 64 ids per statement. Batches come in powers of two
    // (one prepared statement each) so that few ids are padded.
    constexpr size_t kLargest = 64;
    // Pairs a column's name with the member that holds its new text, so one loop serves every
    // column.
    struct ColumnUpdate {
        const char* column;
        QString Change::*value;
    };
    const ColumnUpdate columns[] = {{"ps", &Change::ps},
                                    {"pd", &Change::pd},
                                    {"sex", &Change::sex},
                                    {"fatherId", &Change::fatherId},
                                    {"motherId", &Change::motherId}};

    for (const ColumnUpdate& c : columns) {
        QHash<QString, std::vector<qint64>> idsByValue;
        QStringList order;  // values in the order first met
        for (const Change& change : changes) {
            const QString& value = change.*c.value;
            // Only a null text means no change; an empty one that is not null is a value and gets
            // written.
            if (value.isNull()) continue;
            auto& ids = idsByValue[value];
            // QHash iterates in no fixed order, so the first id of a value also records the value
            // in order, which keeps the sequence of statements repeatable.
            if (ids.empty()) order << value;
            ids.push_back(change.id);
        }
        // Made anew for each column because the column's name is part of the SQL text. Within a
        // column at most seven statements are prepared, for the sizes 1, 2, 4 and so on to 64.
        std::map<size_t, std::unique_ptr<odbc::Statement>> bySize;
        auto statementFor = [&](size_t size) -> odbc::Statement* {
            auto& statement = bySize[size];
            if (!statement) {
                QStringList marks;
                for (size_t i = 0; i < size; ++i) marks << QStringLiteral("?");
                statement = std::make_unique<odbc::Statement>(connection_);
                if (!statement->prepare(QStringLiteral("UPDATE tree SET %1 = ? WHERE id IN (%2)")
                                            .arg(QLatin1String(c.column), marks.join(QLatin1Char(','))))) {
                    error_ = statement->error();
                    return nullptr;
                }
            }
            return statement.get();
        };
        for (const QString& value : order) {
            const std::vector<qint64>& ids = idsByValue[value];
            for (size_t from = 0; from < ids.size();) {
                const size_t left = ids.size() - from;
                // The smallest power of two that holds the ids left, capped at 64. For 70 ids the
                // first batch takes 64; the 6 left get a size of 8, with the last id bound three
                // times and 6 changed rows expected.
                size_t size = 1;
                while (size < left && size < kLargest) size *= 2;
                odbc::Statement* update = statementFor(size);
                if (!update) return false;
                // Parameter 1 is the new value, so the ids start at parameter 2.
                update->bind(1, value);
                // A batch larger than the ids left repeats the last one.
                for (size_t k = 0; k < size; ++k) update->bindInt(int(k) + 2, ids[qMin(from + k, ids.size() - 1)]);
                // Each animal of the batch once, however often its id is bound.
                if (!update->executeChanging(qint64(qMin(size, left)))) {
                    error_ = update->error();
                    return false;
                }
                // Asked after the statement has run, so its changes are already in the caller's
                // transaction when a stop returns false.
                if (stop && stop()) return false;
                from += qMin(size, left);
            }
        }
    }
    return true;
}

}  // namespace pedimora
