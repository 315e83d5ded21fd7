/*
 * Turns values into the text form of the stores or of a CSV field, and answers look-ups of animals
 * by id from a table read once. The AnimalNames constructor does all the reading: it collects the
 * rows, reduces the oldIds to the unique ones and sorts by id, and the look-ups are then binary
 * searches that change nothing. When oldIds are read, names_ and uniqueOldIds_ run parallel by
 * index, so a change to the order of one must be made to the other. Uniqueness is judged on the
 * text an export would write, so it depends on exportValueText and apostrophesShown.
 */
#include "stores/field_format.h"

#include "stores/sqlite_db.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace pedimora {

QString sqlDateText(QDate date)
{
    // The year limits also keep the result at ten characters, the size of the buffer below.
    if (!date.isValid() || date.year() < 0 || date.year() > 9999) return nonNull(QString());
    char text[10];
    // Fills from the last digit backwards, so short numbers get leading zeros: put(5, 3, 2) sets
    // text[6] to '3', then text[5] to '0'.
    const auto put = [&text](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) text[at + i] = char('0' + value % 10);
    };
    put(0, date.year(), 4);
    text[4] = '-';
    put(5, date.month(), 2);
    text[7] = '-';
    put(8, date.day(), 2);
    return QString::fromLatin1(text, 10);
}

QString apostrophesStored(const QString& text)
{
    QString result = text;
    return result.replace(QLatin1Char('\''), QLatin1Char('`'));
}

QString apostrophesShown(const QString& text)
{
    if (!text.contains(QLatin1Char('`')) && !text.contains(QLatin1Char('$'))) return text;
    QString result = text;
    result.replace(QLatin1Char('`'), QLatin1Char('\''));
    // The first "$" decides for the whole text: "O$Brien" becomes "O'Brien", while "$5 O$Brien"
    // keeps both dollars.
    if (!dollarsAreApostrophes(result)) return result;
    return result.replace(QLatin1Char('$'), QLatin1Char('\''));
}

bool dollarsAreApostrophes(const QString& text)
{
    const qsizetype dollar = text.indexOf(QLatin1Char('$'));
    if (dollar < 0) return false;
    const qsizetype next = dollar + 1;
    // A "$" at the very end counts as an apostrophe; testing the size first keeps at() within the
    // text.
    return next >= text.size() || text.at(next) < QLatin1Char('0') || text.at(next) > QLatin1Char('9');
}

QString flattenLineBreaks(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) return text;
    QString result = text;
    // The pair must go first: replaced singly, CR LF would give two separators instead of one.
    result.replace(QLatin1String("\r\n"), QLatin1String(" - "));
    result.replace(QLatin1Char('\r'), QLatin1String(" - "));
    result.replace(QLatin1Char('\n'), QLatin1String(" - "));
    return result;
}

namespace {

// Date-times as the two record stores and their drivers hand them over.
bool readsAsDateTime(const QString& text, QDate* date)
{
    // Anchored at both ends, so a date-time inside a longer text does not match. Seconds are
    // optional; when absent, captured(7) is empty and reads as 0.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})[ T](\d{1,2}):(\d{2})(:(\d{2})(\.\d+)?)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return false;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(7).toInt());
    // The pattern lets through digits such as month 13, which are refused here. *date is set only
    // on success.
    if (!d.isValid() || !t.isValid()) return false;
    *date = d;
    return true;
}

}  // namespace

QString fieldText(const QString& value)
{
    if (value.isEmpty()) return nonNull(QString());
    // A colon is not replaced below, but no date-time lacks one, so a text without it can skip
    // that test.
    bool plain = true;
    for (QChar c : value) {
        if (c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(':')) {
            plain = false;
            break;
        }
    }
    if (plain) return value;
    if (value.contains(QLatin1String("0:00"))) {
        QDate date;
        if (readsAsDateTime(value, &date)) return sqlDateText(date);
    }
    QString text = value;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    return flattenLineBreaks(text);
}

QString exportValueText(const QString& value)
{
    // A null value holds no "0:00" and so leaves here as "".
    if (!value.contains(QLatin1String("0:00"))) return nonNull(value);
    QDate date;
    if (readsAsDateTime(value, &date)) return sqlDateText(date);
    return value;
}

QString getBooleanString(const QString& value)
{
    const QString text = value.trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("-1"))
        return QStringLiteral("True");
    bool isNumber = false;
    // Other spellings of minus one count too, such as "-01"; "1" gives "False".
    if (text.toLongLong(&isNumber) == -1 && isNumber) return QStringLiteral("True");
    return QStringLiteral("False");
}

QString findYesNoValue(const QString& text)
{
    return text.startsWith(QLatin1Char('-')) ? QStringLiteral("True") : QStringLiteral("False");
}

AnimalNames::AnimalNames(sql::Database& db, const std::function<bool()>& stop, Read read)
{
    if (!db.isOpen()) {
        error_.code = StoreError::Code::Engine;
        return;
    }
    bool withOldIds = read == Read::NamesAndOldIds;
    std::optional<sql::Statement> query;
    if (withOldIds) query.emplace(db, QStringLiteral("SELECT id, name, oldId FROM tree"));
    // A failed first SELECT is not yet an error: the read is tried again without oldId, and only a
    // failure of that one is reported.
    if (!query || !query->isValid()) {
        // A tree without oldIds exports none.
        withOldIds = false;
        query.emplace(db, QStringLiteral("SELECT id, name FROM tree"));
    }
    // Animals without an id are written too: their oldIds count as well.
    std::vector<QString> oldIds;
    std::vector<bool> hasId;
    if (!query->isValid()) {
        error_ = query->error();
        return;
    }
    for (;;) {
        const sql::Statement::Step step = query->step();
        if (step == sql::Statement::Step::Done) break;
        if (step == sql::Statement::Step::Error) {
            error_ = query->error();
            // failed() looks only at error_, so a failed step must leave a code there even when
            // the statement gives none.
            if (!error_.isSet()) error_.code = StoreError::Code::Engine;
            return;
        }
        const bool identified = !query->isNull(0);
        if (identified) names_.emplace_back(query->integer(0), query->text(1));
        if (withOldIds) {
            oldIds.push_back(query->text(2));
            hasId.push_back(identified);
        }
        // A stopped read leaves names_ unsorted and failed() false, so only the caller's own stop
        // tells that the table is unusable.
        if (stop && stop()) return;
    }
    // Must precede the sort: hasId and oldIds are in row order, as names_ still is here.
    if (withOldIds) keepUniqueOldIds(oldIds, std::move(hasId));
    sortById();
}

void AnimalNames::keepUniqueOldIds(const std::vector<QString>& oldIds, std::vector<bool>&& hasId)
{
    // The text the import compares: the exported field, trimmed.
    const auto key = [](const QString& oldId) { return apostrophesShown(exportValueText(oldId)).trimmed(); };
    // Counts every row first, then adds one entry per row that has an id, to match names_. With
    // oldIds "7", " 7 " and "8", the first two get null texts and the third keeps "8".
    QHash<QString, int> count;
    count.reserve(qsizetype(oldIds.size()));
    for (const QString& oldId : oldIds) {
        const QString k = key(oldId);
        if (!k.isEmpty()) ++count[k];
    }
    someOldIdIsOne_ = count.contains(QStringLiteral("1"));
    uniqueOldIds_.reserve(names_.size());
    for (size_t i = 0; i < oldIds.size(); ++i) {
        if (!hasId[i]) continue;
        const QString k = key(oldIds[i]);
        uniqueOldIds_.push_back(!k.isEmpty() && count.value(k) == 1 ? oldIds[i] : QString());
    }
}

void AnimalNames::sortById()
{
    // Rows come in id order from an ordinary tree, so the sort is rarely needed.
    const auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (std::is_sorted(names_.begin(), names_.end(), byId)) return;
    std::vector<size_t> order(names_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions rather than entries, so that one order can rearrange both vectors. Stability
    // keeps the first row read ahead of others with its id.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names_[a].first < names_[b].first; });
    std::vector<std::pair<qint64, QString>> names;
    std::vector<QString> oldIds;
    names.reserve(names_.size());
    for (const size_t i : order) {
        names.push_back(std::move(names_[i]));
        if (!uniqueOldIds_.empty()) oldIds.push_back(std::move(uniqueOldIds_[i]));
    }
    names_ = std::move(names);
    uniqueOldIds_ = std::move(oldIds);
}

QString AnimalNames::nameFor(const QString& id) const
{
    // The same ids the SQL comparison matches: the text of a whole number.
    bool ok = false;
    const qint64 key = QStringView(id).trimmed().toLongLong(&ok);
    if (!ok) return nonNull(QString());
    return nameFor(key);
}

const std::pair<qint64, QString>* AnimalNames::entryFor(qint64 key) const
{
    const auto found = std::lower_bound(names_.begin(), names_.end(), key,
                                        [](const auto& entry, qint64 k) { return entry.first < k; });
    // lower_bound stops at the first entry not below key: the first row of that id, or a larger id
    // when there is none.
    return found == names_.end() || found->first != key ? nullptr : &*found;
}

QString AnimalNames::nameFor(qint64 key) const
{
    const auto* entry = entryFor(key);
    if (!entry || entry->second.isNull()) return nonNull(QString());
    return entry->second;
}

QString AnimalNames::uniqueOldIdFor(qint64 key) const
{
    const auto* entry = entryFor(key);
    if (!entry || uniqueOldIds_.empty()) return QString();
    // The entry's offset in names_ is also its index in uniqueOldIds_.
    return uniqueOldIds_[size_t(entry - names_.data())];
}

void appendQuotedField(QByteArray& line, const QString& text)
{
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            quoted = true;
            break;
        }
    }
    if (!quoted) {
        line += text.toUtf8();
        return;
    }
    line += '"';
    // Works on a copy, as text is const: a"b is written as "a""b".
    line += QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")).toUtf8();
    line += '"';
}

}  // namespace pedimora
