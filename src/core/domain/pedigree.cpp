#include "domain/pedigree.h"

#include "run/interaction.h"
#include "domain/name_search.h"
#include "domain/progress_words.h"
#include "run/progress.h"
#include "run/waiting.h"
#include "stores/field_format.h"
#include "stores/sqlite_db.h"

#include <QSet>

#include <memory>

namespace pedimora {

QString convertSex(const QString& word)
{
    static const QSet<QString> male{"m", "male", "dog", "sire", "buck", "cock", "boar", "bull", "b", "c"};
    static const QSet<QString> female{"f", "female", "bitch", "dam", "doe", "hen", "sow", "cow", "d", "h"};
    const QString w = word.toLower();
    if (male.contains(w)) return QStringLiteral("male");
    if (female.contains(w)) return QStringLiteral("female");
    return QStringLiteral("undefined");
}

QString inferredSexText(InferredSex sex)
{
    switch (sex) {
    case InferredSex::Male: return QStringLiteral("male");
    case InferredSex::Female: return QStringLiteral("female");
    case InferredSex::None: break;
    }
    return {};
}

namespace {

// Closes the progress window once, however the linking ends.
class ProgressWindowCloser {
public:
    explicit ProgressWindowCloser(Interaction& ui) : ui_(ui) {}
    ~ProgressWindowCloser() { ui_.progressClose(); }
    ProgressWindowCloser(const ProgressWindowCloser&) = delete;
    ProgressWindowCloser& operator=(const ProgressWindowCloser&) = delete;

private:
    Interaction& ui_;
};

// The step of the run that links table's idColumn.
ProgressStep linkingStep(const QString& table, const QString& idColumn)
{
    if (table.compare(QLatin1String("tree"), Qt::CaseInsensitive) != 0) return ProgressStep::LinkingAnimals;
    return idColumn.compare(QLatin1String("fatherId"), Qt::CaseInsensitive) == 0 ? ProgressStep::LinkingFathers
                                                                                : ProgressStep::LinkingMothers;
}

// One linking of convertNameRecordToNewId, in its three phases: the names
// of table's rows are read, linked to the animals of tree, then written as
// ids. Each phase answers false when the database failed or the person
// cancelled (the cancelled flag then set).
class NameLinking {
public:
    NameLinking(sql::Database& rsd, Interaction& ui, const QString& table, const QString& idColumn)
        : rsd_(rsd), ui_(ui), table_(table), idColumn_(idColumn),
          ofTree_(table == QLatin1String("tree")), progress_(ui, linkingStep(table, idColumn), -1)
    {
    }

    bool readNames(const QString& nameColumn);
    bool cancelled() const { return cancelled_; }
    bool hasNames() const { return !rows_.empty(); }
    bool link();
    bool writeIds();

private:
    struct Row {
        qint64 id;
        int handle;
    };
    // The reading before the links are known: asked at every row read.
    bool stop(qint64 row);
    // One read of the herd's search texts into the linker: the exact pass,
    // or the next substring pass.
    bool readHerd(bool exact);
    bool undo();
    void noteCancel()
    {
        cancelled_ = true;
    }

    sql::Database& rsd_;
    Interaction& ui_;
    const QString& table_;
    const QString& idColumn_;
    bool cancelled_ = false;
    // Rows of tree itself never name themselves as a parent.
    const bool ofTree_;
    // The whole linking is one step: the bar moves while the ids are written.
    Progress progress_;
    ParentLinker linker_;
    std::vector<Row> rows_;
};

bool NameLinking::stop(qint64 row)
{
    if (row % 50 == 0 && progress_.due())
        progress_.show(stepProgressText(ProgressStep::ReadingNames, row, -1));
    if (!progress_.cancelled()) return false;
    noteCancel();
    return true;
}

bool NameLinking::readNames(const QString& nameColumn)
{
    sql::Statement select(rsd_, QStringLiteral("SELECT id, %1 FROM %2 WHERE %1 <> ''").arg(sql::quoteIdentifier(nameColumn), sql::quoteIdentifier(table_)));
    if (!select.isValid()) return false;
    sql::Statement::Step step;
    while ((step = select.step()) == sql::Statement::Step::Row) {
        const QString name = select.text(1);
        const bool searched = !name.isEmpty() && name.toLower() != QLatin1String("unknown");
        rows_.push_back({select.integer(0), searched ? linker_.add(apostrophesStored(name).toUtf8()) : -1});
        if (stop(qint64(rows_.size()) - 1)) return false;
    }
    return step != sql::Statement::Step::Error;
}

bool NameLinking::readHerd(bool exact)
{
    sql::Statement texts(rsd_, QStringLiteral("SELECT id, trim(coalesce(prefix, '') || ' ' || coalesce(name, '')), "
                                              "coalesce(name, '') FROM tree ORDER BY id"));
    sql::Statement::Step step = sql::Statement::Step::Error;
    for (qint64 row = 0; texts.isValid() && (step = texts.step()) == sql::Statement::Step::Row; ++row) {
        if (exact) linker_.feedExact(texts.integer(0), texts.utf8(1), texts.utf8(2));
        else if (!linker_.feedSubstring(texts.integer(0), texts.utf8(1))) break;
        if (stop(row)) return false;
    }
    return step != sql::Statement::Step::Error;
}

bool NameLinking::link()
{
    if (!readHerd(true)) return false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        linker_.want(rows_[i].handle, ofTree_ ? rows_[i].id : -1);
        if (stop(qint64(i))) return false;
    }
    // Building a pass's search takes seconds in a large herd and cannot
    // stop inside; a Cancel meanwhile ends the run once it is built.
    const QString linking = searchingNamesText(table_, idColumn_);
    for (;;) {
        bool more = false;
        if (!waitFor(ui_, {linking}, [&] { more = linker_.nextSubstringPass(); })) {
            noteCancel();
            return false;
        }
        if (!more) return true;
        if (!readHerd(false)) return false;
    }
}

bool NameLinking::undo()
{
    rsd_.exec(QStringLiteral("ROLLBACK TO pedimora_link"));
    rsd_.exec(QStringLiteral("RELEASE pedimora_link"));
    return false;
}

bool NameLinking::writeIds()
{
    if (!rsd_.exec(QStringLiteral("SAVEPOINT pedimora_link"))) return false;
    sql::Statement setId(rsd_, QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE id = ?2").arg(sql::quoteIdentifier(table_), sql::quoteIdentifier(idColumn_)));
    if (!setId.isValid()) return undo();
    // The first half of the step was reading and searching.
    const qint64 half = qint64(rows_.size());
    progress_.setTotal(2 * half);
    qint64 done = half;
    for (const Row& row : rows_) {
        ++done;
        const qint64 found = linker_.link(row.handle, ofTree_ ? row.id : -1).id;
        if (found >= 0) {
            setId.bind(1, QString::number(found));
            setId.bindInt(2, row.id);
            if (setId.step() != sql::Statement::Step::Done) return undo();
            setId.reset();
        }
        if (done % 20 == 0 && progress_.due())
            progress_.show(stepProgressText(progress_.step(), done - half, half, table_), done);
        if (progress_.cancelled()) {
            noteCancel();
            return undo();
        }
    }
    // Outside a transaction the release writes the links to the disk: it
    // runs to its end, and a Cancel meanwhile ends the run after it.
    bool released = false;
    if (!waitFor(ui_, {savingLinksText(table_, idColumn_)},
                 [&] { released = rsd_.exec(QStringLiteral("RELEASE pedimora_link")); })) {
        noteCancel();
        if (!released) undo();
        return false;
    }
    if (!released) return undo();
    return true;
}

}  // namespace

Linking convertNameRecordToNewId(sql::Database& rsd, Interaction& ui, const QString& table, const QString& nameColumn,
                                 const QString& idColumn)
{
    const ProgressWindowCloser closer(ui);
    NameLinking linking(rsd, ui, table, idColumn);
    const bool linked =
        linking.readNames(nameColumn) && (!linking.hasNames() || (linking.link() && linking.writeIds()));
    if (linked) return Linking::Done;
    return linking.cancelled() ? Linking::Cancelled : Linking::Failed;
}

}  // namespace pedimora
