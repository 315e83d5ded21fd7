#include "domain/pedigree.h"

#include "run/interaction.h"
#include "domain/name_search.h"
#include "domain/plain_id.h"
#include "run/progress.h"
#include "run/waiting.h"
#include "stores/field_format.h"
#include "stores/sqlite_db.h"

#include <QHash>
#include <QSet>

#include <optional>

#include <cmath>
#include <cstdlib>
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

QString idToNameProgressText(int row) { return QStringLiteral("Getting name from id  #%1").arg(row); }

QString linkedProgressText(int linked, const QString& idColumn, const QString& table)
{
    return QStringLiteral("Linked %1 %2 records for Table %3").arg(linked).arg(idColumn, table.toUpper());
}

QString foundSexProgressText(const QString& storedName, bool male)
{
    return QStringLiteral("Found sex  of ") + rpa(storedName) +
           (male ? QStringLiteral(" - male") : QStringLiteral(" - female"));
}

namespace {

bool isSqliteSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

}  // namespace

QString rsdIdKey(QStringView id)
{
    // SQLite turns a text into a number for an INTEGER column only when the
    // whole text, white space aside, is a decimal number.
    qsizetype b = 0, e = id.size();
    while (b < e && isSqliteSpace(id[b])) ++b;
    while (e > b && isSqliteSpace(id[e - 1])) --e;
    const QStringView t = id.mid(b, e - b);
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(t[i])) ++i, ++digits;
    bool real = false;
    if (i < n && t[i] == QLatin1Char('.')) {
        real = true;
        ++i;
        while (i < n && isDigit(t[i])) ++i, ++digits;
    }
    bool numeric = digits > 0;
    if (numeric && i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        real = true;
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(t[i])) ++i, ++expDigits;
        if (expDigits == 0) numeric = false;
    }
    if (!numeric || i != n) return QStringLiteral("t:") + id.toString();

    const QByteArray latin = t.toLatin1();
    if (!real) {
        bool ok = false;
        const qint64 value = t.toLongLong(&ok);
        if (ok) return QStringLiteral("i:%1").arg(value);
    }
    const double value = std::strtod(latin.constData(), nullptr);
    if (std::isfinite(value) && value == std::floor(value) && value >= -9223372036854775808.0 &&
        value < 9223372036854775808.0)
        return QStringLiteral("i:%1").arg(qint64(value));
    return QStringLiteral("r:%1").arg(value, 0, 'g', 17);
}

std::optional<qint64> rsdIdInteger(QStringView id)
{
    if (const std::optional<qint64> value = plainIdValue(id)) return value;
    const QString key = rsdIdKey(id);
    if (key.startsWith(QLatin1String("i:"))) return QStringView(key).mid(2).toLongLong();
    return std::nullopt;
}

// ---- The CAV steps in memory ----

namespace {

// One index of oldId for both steps: the first animal per id, and from each
// animal the next with the same id. Animals are added in order. Ids that are
// plain numbers (nearly all) are keyed by their value: digits have no letter
// case, so this splits the ids exactly as case folding does.
class CavIdIndex {
public:
    explicit CavIdIndex(size_t animals) : next_(animals, -1), last_(animals, -1)
    {
        byNumber_.reserve(qsizetype(animals));
    }
    void add(size_t i, const QString& id)
    {
        if (id.isEmpty()) return;
        // Positions are kept plus one: a new entry reads 0.
        const auto number = plainIdValue(QStringView(id));
        int& first = number ? byNumber_[*number] : byText_[id.toCaseFolded()];
        if (first == 0) {
            first = int(i) + 1;
            last_[i] = int(i);
        } else {
            next_[size_t(last_[size_t(first - 1)])] = int(i);
            last_[size_t(first - 1)] = int(i);
        }
    }
    int first(const QString& id) const
    {
        if (id.isEmpty()) return -1;
        if (const auto n = plainIdValue(QStringView(id))) return byNumber_.value(*n) - 1;
        return byText_.value(id.toCaseFolded()) - 1;
    }
    int next(int at) const { return next_[size_t(at)]; }

private:
    QHash<qint64, int> byNumber_;
    QHash<QString, int> byText_;
    std::vector<int> next_;
    std::vector<int> last_;  // by first animal: the chain's end
};

}  // namespace

std::optional<CavPedigree> cavPedigree(const std::vector<CavAnimal>& animals, bool names, bool sexes, Interaction& ui)
{
    CavPedigree result;
    if (!names && !sexes) return result;
    // The bar's maximum is the CAV count of animals plus one, as the
    // database counts them; each step runs it from the start.
    const qint64 maximum = qint64(animals.size()) + 1;
    CavIdIndex index(animals.size());
    std::vector<int> fathers(animals.size()), mothers(animals.size());
    {
        Progress progress(ui, maximum);
        for (size_t i = 0; i < animals.size(); ++i) {
            index.add(i, animals[i].oldId);
            if (i % 20 == 0 && progress.due()) progress.showValue(qint64(i));
            if (progress.cancelled()) return std::nullopt;
        }
        for (size_t i = 0; i < animals.size(); ++i) {
            fathers[i] = index.first(animals[i].fatherId);
            mothers[i] = index.first(animals[i].motherId);
            if (names && i % 20 == 0 && progress.due()) progress.show(idToNameProgressText(int(i)), qint64(i));
            if (progress.cancelled()) return std::nullopt;
        }
    }
    if (sexes) {
        Progress progress(ui, maximum);
        // Every animal with the same oldId gets the same marks, so the last
        // mark of the first one is the sex of all.
        std::vector<InferredSex> last(animals.size(), InferredSex::None);
        for (size_t i = 0; i < animals.size(); ++i) {
            if (fathers[i] >= 0) last[size_t(fathers[i])] = InferredSex::Male;
            if (mothers[i] >= 0) last[size_t(mothers[i])] = InferredSex::Female;
            for (bool male : {true, false}) {
                const CavAnimal& a = animals[i];
                if ((male ? a.fatherId : a.motherId).isEmpty() || !progress.due()) continue;
                progress.show(foundSexProgressText(a.name, male), qint64(i));
            }
            if (progress.cancelled()) return std::nullopt;
        }
        result.sex.assign(animals.size(), InferredSex::None);
        for (size_t head = 0; head < animals.size(); ++head) {
            if (last[head] != InferredSex::None)
                for (int at = int(head); at >= 0; at = index.next(at)) result.sex[size_t(at)] = last[head];
            if (progress.cancelled()) return std::nullopt;
        }
    }
    if (names) {
        result.father = std::move(fathers);
        result.mother = std::move(mothers);
    }
    return result;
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

// One linking of convertNameRecordToNewId, in its three phases: the names
// of table's rows are read, linked to the animals of tree, then written as
// ids. Each phase answers false when the database failed or the person
// cancelled (the cancelled flag then set).
class NameLinking {
public:
    NameLinking(sql::Database& rsd, Interaction& ui, const QString& table, const QString& idColumn, bool* cancelled)
        : rsd_(rsd), ui_(ui), table_(table), idColumn_(idColumn), cancelled_(cancelled),
          ofTree_(table == QLatin1String("tree")), reading_(ui, -1),
          readingWhat_(QStringLiteral("names for Table %1").arg(table.toUpper()))
    {
    }

    bool readNames(const QString& nameColumn);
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
        if (cancelled_) *cancelled_ = true;
    }

    sql::Database& rsd_;
    Interaction& ui_;
    const QString& table_;
    const QString& idColumn_;
    bool* cancelled_;
    // Rows of tree itself never name themselves as a parent.
    const bool ofTree_;
    Progress reading_;
    const QString readingWhat_;
    ParentLinker linker_;
    std::vector<Row> rows_;
};

bool NameLinking::stop(qint64 row)
{
    if (row % 50 == 0 && reading_.due()) reading_.show(readingProgressText(readingWhat_, row));
    if (!reading_.cancelled()) return false;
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
        rows_.push_back({select.integer(0), searched ? linker_.add(rma(name).toUtf8()) : -1});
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
    const QString linking = QStringLiteral("Linking %1 records for Table %2").arg(idColumn_, table_.toUpper());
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
    Progress progress(ui_, qint64(rows_.size()));
    int linked = 0;
    for (const Row& row : rows_) {
        const qint64 found = linker_.link(row.handle, ofTree_ ? row.id : -1).id;
        if (found >= 0) {
            setId.bind(1, QString::number(found));
            setId.bindInt(2, row.id);
            if (setId.step() != sql::Statement::Step::Done) return undo();
            setId.reset();
            ++linked;
            if (linked % 20 == 0 && progress.due()) progress.show(linkedProgressText(linked, idColumn_, table_), linked);
        }
        if (progress.cancelled()) {
            noteCancel();
            return undo();
        }
    }
    // Outside a transaction the release writes the links to the disk: it
    // runs to its end, and a Cancel meanwhile ends the run after it.
    bool released = false;
    if (!waitFor(ui_, {QStringLiteral("Saving the %1 links for Table %2").arg(idColumn_, table_.toUpper())},
                 [&] { released = rsd_.exec(QStringLiteral("RELEASE pedimora_link")); })) {
        noteCancel();
        if (!released) undo();
        return false;
    }
    if (!released) return undo();
    return true;
}

}  // namespace

bool convertNameRecordToNewId(sql::Database& rsd, Interaction& ui, const QString& table, const QString& nameColumn,
                              const QString& idColumn, bool* cancelled)
{
    if (cancelled) *cancelled = false;
    const ProgressWindowCloser closer(ui);
    NameLinking linking(rsd, ui, table, idColumn, cancelled);
    if (!linking.readNames(nameColumn)) return false;
    if (!linking.hasNames()) return true;
    return linking.link() && linking.writeIds();
}

}  // namespace pedimora
