#pragma once
// Text between the record stores and CSV files: the stored text form
// (apostrophes as backticks), field texts fit to stand between two commas,
// yes/no texts, names from ids and custom headings.

#include "stores/store_error.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <utility>
#include <functional>
#include <vector>

namespace pedimora {

namespace sql {
class Database;
}

// The line end of every message and file the converter writes.
inline const QString kEol = QStringLiteral("\r\n");

// The text as a non-null QString: a null or empty value becomes "" (an
// empty value, not NULL, where it is stored or written).
inline QString nonNull(const QString& text) { return text.isNull() ? QString(QLatin1String("")) : text; }
inline QString nonNull(QStringView text) { return text.isEmpty() ? QString(QLatin1String("")) : text.toString(); }

// A date as year-month-day text, 2019-03-02 (years 0 to 9999). Written by
// hand: Qt's own date formatting costs thousands of instructions a call,
// which shows in a 100,000-animal import.
QString sqlDateText(QDate date);

// A text as the stores keep it: apostrophes to backticks.
QString apostrophesStored(const QString& text);
// A stored text as the person wrote it: backticks to apostrophes, and
// every "$" to an apostrophe unless the first "$" is followed by a digit.
QString apostrophesShown(const QString& text);
// Whether the "$"s of text stand for apostrophes: it has one, and the first
// is not followed by a digit (a price such as "$5" keeps its dollars).
bool dollarsAreApostrophes(const QString& text);
// Every line break (CR LF, lone CR, lone LF) to " - ", so a CSV field never
// breaks its line.
QString flattenLineBreaks(const QString& text);
// The CSV form of one value: commas to spaces, line breaks flattened, and a
// date-time whose text holds "0:00" cut to its date (year-month-day). Text
// that holds "0:00" without reading as a date-time keeps its text.
QString fieldText(const QString& value);
// One value as the CSV exports write it before quoting: a date-time whose
// text holds "0:00" cut to its date (year-month-day); commas, quotes and line
// breaks kept, for the writer to quote.
QString exportValueText(const QString& value);
// "True" or "False".
// Appends text to line as one CSV field: in double quotes, with each double
// quote doubled, when it holds a comma, a double quote or a line break, so a
// spreadsheet or our own reader gets the text back as it was. The exports
// and the saved report of a run write their fields so.
void appendQuotedField(QByteArray& line, const QString& text);

QString getBooleanString(const QString& value);
QString findYesNoValue(const QString& text);


// Every animal's name by id, read once, for converters that look up two
// parents per animal; with OldIds, each animal's oldId as well.
class AnimalNames {
public:
    enum class Read { Names, NamesAndOldIds };
    // Reads "SELECT id, name FROM tree" (and oldId); failed() when that
    // fails at any step. stop, when given, is asked after every row; true
    // ends the read there (the caller then uses none of it).
    explicit AnimalNames(sql::Database& db, const std::function<bool()>& stop = {}, Read read = Read::Names);
    // The same answer as getNameFromId.
    QString nameFor(const QString& id) const;
    QString nameFor(qint64 id) const;
    // The oldId of the animal with that id when no other animal's oldId
    // reads the same in an exported file (white space around it trimmed,
    // as the CSV import reads it); empty when it has none, shares it or
    // there is no such animal. Read with NamesAndOldIds only.
    QString uniqueOldIdFor(qint64 id) const;
    // Some animal's oldId reads "1" in an exported file.
    bool someOldIdIsOne() const { return someOldIdIsOne_; }
    // The read did not reach the last animal (error() says why): the names
    // are incomplete and must not be used.
    bool failed() const { return error_.isSet(); }
    const StoreError& error() const { return error_; }

private:
    const std::pair<qint64, QString>* entryFor(qint64 id) const;
    void keepUniqueOldIds(const std::vector<QString>& oldIds, std::vector<bool>&& hasId);
    void sortById();

    // Sorted by id (stable, so the first row of an id comes first): a binary
    // search over contiguous memory beats a hash for 200,000 look-ups.
    std::vector<std::pair<qint64, QString>> names_;
    // Beside names_ when oldIds are read: the unique oldId, or a null text.
    std::vector<QString> uniqueOldIds_;
    bool someOldIdIsOne_ = false;
    StoreError error_;
};

}  // namespace pedimora
