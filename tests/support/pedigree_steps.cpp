/*
 * Fills in parents' names and animals' sexes in a pedigree, working from the parent ids of each
 * row. RsdTreeStore does the reading and writing in SQLite; convertIdRecordToName() and findSex()
 * drive any TreeStore and report to an Interaction. Both read all rows first, then call begin(),
 * write row by row, and end with commit() or rollback(). The lookups go to an indexed temporary
 * copy of the ids, made on first use.
 */
#include "pedigree_steps.h"

#include "domain/progress_words.h"
#include "run/interaction.h"
#include "stores/sqlite_db.h"

#include <QSet>

#include <climits>

namespace pedimora::test {

// ---- The RSD tree store ----

RsdTreeStore::RsdTreeStore(sql::Database& db) : db_(db) {}

RsdTreeStore::~RsdTreeStore()
{
    // The order matters: a rollback also undoes the copy and clears copyMade_, so the DROP below
    // runs only for a copy that is still there.
    if (inTransaction_) rollback();
    if (copyMade_ && db_.isOpen()) db_.exec(QStringLiteral("DROP TABLE IF EXISTS temp.pedimora_ids"));
}

bool RsdTreeStore::readParentIds(std::vector<ParentIds>* rows)
{
    sql::Statement select(db_, QStringLiteral("Select name,fatherId,motherId From tree"));
    if (!select.isValid()) return false;
    sql::Statement::Step step;
    while ((step = select.step()) == sql::Statement::Step::Row)
        rows->push_back({select.text(0), select.text(1), select.text(2)});
    // The loop ends on an error as well as after the last row; only Done means that rows is
    // complete.
    return step == sql::Statement::Step::Done;
}

qint64 RsdTreeStore::countAnimals()
{
    sql::Statement count(db_, QStringLiteral("SELECT count(*) FROM tree"));
    // The -1 for a failed count does no harm to the progress bar, as showBar() raises it to 0.
    if (count.step() != sql::Statement::Step::Row) return -1;
    return count.integer(0);
}

bool RsdTreeStore::prepareIdCopy()
{
    // Each step below runs only if the one before succeeded. If an index fails, copyMade_ stays
    // false and the next call drops the table and starts over.
    if (copyMade_) return true;
    // A snapshot of the columns the steps compare, indexed: these steps
    // never change them. Its columns keep tree's affinities, so the
    // comparisons are SQLite's own.
    copyMade_ = db_.exec(QStringLiteral("DROP TABLE IF EXISTS temp.pedimora_ids")) &&
                db_.exec(QStringLiteral("CREATE TEMP TABLE pedimora_ids AS SELECT id AS id, oldId AS oldId, "
                                        "fatherId AS fatherId, motherId AS motherId, name AS name FROM main.tree")) &&
                db_.exec(QStringLiteral("CREATE INDEX temp.pedimora_ids_old ON pedimora_ids(oldId, id)")) &&
                db_.exec(QStringLiteral("CREATE INDEX temp.pedimora_ids_father ON pedimora_ids(fatherId)")) &&
                db_.exec(QStringLiteral("CREATE INDEX temp.pedimora_ids_mother ON pedimora_ids(motherId)"));
    return copyMade_;
}

bool RsdTreeStore::nameForOldId(const QString& id, std::optional<QString>* name)
{
    name->reset();
    if (!prepareIdCopy()) return false;
    sql::Statement select(db_,
                          QStringLiteral("SELECT name FROM temp.pedimora_ids WHERE oldId = ?1 ORDER BY id LIMIT 1"));
    select.bind(1, id);
    switch (select.step()) {
    // A row whose name is NULL gives an empty text, while no row leaves name without a value.
    // convertIdRecordToName() writes the first and skips the second.
    case sql::Statement::Step::Row: *name = select.isNull(0) ? QString(QLatin1String("")) : select.text(0); return true;
    case sql::Statement::Step::Done: return true;
    case sql::Statement::Step::Error: return false;
    }
    return false;
}

bool RsdTreeStore::setParentName(Parent parent, const QString& parentId, const QString& name)
{
    if (!prepareIdCopy()) return false;
    const QString sql = parent == Parent::Father
                            ? QStringLiteral("UPDATE main.tree SET ps = ?1 WHERE id IN "
                                             "(SELECT id FROM temp.pedimora_ids WHERE fatherId = ?2)")
                            : QStringLiteral("UPDATE main.tree SET pd = ?1 WHERE id IN "
                                             "(SELECT id FROM temp.pedimora_ids WHERE motherId = ?2)");
    sql::Statement update(db_, sql);
    update.bind(1, name);
    update.bind(2, parentId);
    // An UPDATE that matches no row also ends in Done, so an unknown id is not a failure.
    return update.step() == sql::Statement::Step::Done;
}

bool RsdTreeStore::setSexByOldId(const QString& oldId, const QString& sex)
{
    if (!prepareIdCopy()) return false;
    sql::Statement update(db_, QStringLiteral("UPDATE main.tree SET sex = ?1 WHERE id IN "
                                                      "(SELECT id FROM temp.pedimora_ids WHERE oldId = ?2)"));
    update.bind(1, sex);
    update.bind(2, oldId);
    return update.step() == sql::Statement::Step::Done;
}

bool RsdTreeStore::begin()
{
    // A savepoint works inside a caller's transaction as well as alone.
    inTransaction_ = db_.exec(QStringLiteral("SAVEPOINT pedimora_pedigree"));
    return inTransaction_;
}

bool RsdTreeStore::commit()
{
    if (!inTransaction_) return false;
    // Cleared before the RELEASE, so that a later rollback() or the destructor does not go for a
    // savepoint that is already dealt with.
    inTransaction_ = false;
    if (db_.exec(QStringLiteral("RELEASE pedimora_pedigree"))) return true;
    // A failed RELEASE leaves the savepoint open. ROLLBACK TO undoes its changes but keeps it on
    // the stack, so a second RELEASE is needed to remove it.
    db_.exec(QStringLiteral("ROLLBACK TO pedimora_pedigree"));
    db_.exec(QStringLiteral("RELEASE pedimora_pedigree"));
    return false;
}

void RsdTreeStore::rollback()
{
    if (!inTransaction_) return;
    inTransaction_ = false;
    db_.exec(QStringLiteral("ROLLBACK TO pedimora_pedigree"));
    db_.exec(QStringLiteral("RELEASE pedimora_pedigree"));
    // The copy was made inside the savepoint and is gone with it.
    copyMade_ = false;
}

// ---- The steps ----

namespace {

qint64 progressMaximum(TreeStore& store, StoreKind kind, size_t rows)
{
    if (kind == StoreKind::Cav) return store.countAnimals();
    return qint64(rows);
}

void showBar(Interaction& ui, qint64 maximum)
{
    ui.progressShow();
    ui.progressSetBarVisible(true);
    // The bar takes an int: -1 becomes 0, and counts beyond INT_MAX stop there.
    ui.progressSetMaximum(int(qBound<qint64>(0, maximum, qint64(INT_MAX))));
}

}  // namespace

bool convertIdRecordToName(TreeStore& store, Interaction& ui, StoreKind kind, bool* cancelled)
{
    if (cancelled) *cancelled = false;
    std::vector<TreeStore::ParentIds> rows;
    if (!store.readParentIds(&rows)) return false;
    const qint64 maximum = progressMaximum(store, kind, rows.size());
    if (!store.begin()) return false;
    // Every row sharing a parent id gets the same name, so each distinct id
    // is looked up and written once.
    QSet<QString> done[2];
    // Returns false only when the store fails. If two rows have fatherId 12 and the animal with
    // oldId 12 is called Bo, the first row looks the name up and sets ps to Bo in both; the second
    // finds 12 in seen and does nothing.
    auto fill = [&](Parent parent, const QString& parentId) {
        // One set for each side, because the same id as a father fills ps and as a mother fills
        // pd.
        QSet<QString>& seen = done[parent == Parent::Father ? 0 : 1];
        if (parentId.isEmpty() || seen.contains(parentId)) return true;
        seen.insert(parentId);
        std::optional<QString> name;
        if (!store.nameForOldId(parentId, &name)) return false;
        // A parent that is not in the tree leaves the name field as it was, and the run goes on.
        return !name || store.setParentName(parent, parentId, *name);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!fill(Parent::Father, rows[i].fatherId) || !fill(Parent::Mother, rows[i].motherId)) {
            store.rollback();
            return false;
        }
        showBar(ui, maximum);
        // Text and value change at rows 0, 20, 40 and so on, while yieldPoint() below is asked
        // after every row so that a cancel takes effect soon.
        if (i % 20 == 0) {
            ui.progressSetText(stepProgressText(ProgressStep::FindingParents, qint64(i), qint64(rows.size())));
            ui.progressSetValue(int(i));
            ui.progressRepaint();
        }
        if (ui.yieldPoint()) {
            store.rollback();
            // A failure returns false too; this flag is how the caller tells the two apart.
            if (cancelled) *cancelled = true;
            return false;
        }
    }
    return store.commit();
}

bool findSex(TreeStore& store, Interaction& ui, StoreKind kind, bool* cancelled)
{
    if (cancelled) *cancelled = false;
    std::vector<TreeStore::ParentIds> rows;
    if (!store.readParentIds(&rows)) return false;
    const qint64 maximum = progressMaximum(store, kind, rows.size());
    if (!store.begin()) return false;
    // Writes on every mention, without remembering ids, so the last one wins: an animal that is a
    // father in row 0 and a mother in row 3 ends up female.
    auto mark = [&](size_t i, const QString& parentId, bool male) {
        if (parentId.isEmpty()) return true;
        if (!store.setSexByOldId(parentId, male ? QStringLiteral("male") : QStringLiteral("female"))) return false;
        showBar(ui, maximum);
        ui.progressSetValue(int(i));
        ui.progressSetText(stepProgressText(ProgressStep::FindingSexes, qint64(i), qint64(rows.size())));
        ui.progressRepaint();
        return true;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        // The father comes first, so an id given as both parents in one row is left as female.
        if (!mark(i, rows[i].fatherId, true) || !mark(i, rows[i].motherId, false)) {
            // What was marked so far stays.
            store.commit();
            return false;
        }
        if (ui.yieldPoint()) {
            // Unlike a failure, a cancel takes back every sex marked in this run.
            store.rollback();
            if (cancelled) *cancelled = true;
            return false;
        }
    }
    return store.commit();
}

}  // namespace pedimora::test
