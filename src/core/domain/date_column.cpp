/*
 * Reads a column of dates in two passes over its cells. scan() counts how many cells read as a
 * date in each order, decide() fixes the order and turns the kept readings into stored texts, and
 * value() answers from those, reading a text afresh when it is not kept. With an order named by
 * the person, scan() counts nothing and value() does the reading. Both tables are keyed by the
 * cell's bytes.
 */
#include "domain/date_column.h"

#include "domain/missing_value.h"
#include "stores/field_format.h"

namespace pedimora {

namespace {

// Bounded: a column of all different texts is read a text at a time.
constexpr qsizetype kKeptTexts = 65536;

constexpr std::array<DateOrder, 3> kOrders{DateOrder::DayMonthYear, DateOrder::MonthDayYear,
                                           DateOrder::YearMonthDay};

}  // namespace

DateOrder orderFromValues(const ReadByOrder& readBy, DateOrder localeOrder)
{
    // Starting here and replacing it on a strictly greater count leaves ties with the locale: 5
    // against 5 changes nothing.
    DateOrder best = localeOrder;
    for (const DateOrder order : kOrders)
        if (readBy[size_t(order)] > readBy[size_t(best)]) best = order;
    return best;
}

DateColumn::DateColumn(const QLocale& locale, DateOrder choice)
    : locale_(locale), choice_(choice), localeOrder_(DateReader::localeOrder(locale)), reader_(locale, choice)
{
}

void DateColumn::scan(QByteArrayView cell)
{
    if (chosen() || cell.isEmpty()) return;
    const QByteArray key = QByteArray::fromRawData(cell.data(), cell.size());
    auto it = readings_.constFind(key);
    if (it == readings_.constEnd()) {
        // Emptying loses no counts, which are in readBy_; value() reads a dropped text again.
        if (readings_.size() >= kKeptTexts) readings_.clear();
        Readings readings;
        // A cell that says there is no value counts for no order.
        readings.missing = isMissingValue(cell);
        if (!readings.missing) readings.dates = reader_.readInEachOrder(QString::fromUtf8(cell));
        // The lookup key borrows the cell's bytes; the kept key has to be a copy.
        it = readings_.insert(cell.toByteArray(), readings);
    }
    // Counted per cell, repeats included; a text readable both day first and month first adds one
    // to both.
    for (const DateOrder order : kOrders)
        if (it->dates[size_t(order)].isValid()) ++readBy_[size_t(order)];
}

void DateColumn::decide()
{
    if (!chosen()) reader_ = DateReader(locale_, orderFromValues(readBy_, localeOrder_));
    // The texts already read are stored as read in that order.
    const size_t order = size_t(reader_.order());
    stored_.reserve(readings_.size());
    for (auto it = readings_.cbegin(); it != readings_.cend(); ++it) {
        Stored stored;
        const QDate date = it->dates[order];
        if (date.isValid()) stored.text = sqlDateText(date).toUtf8();
        else stored.unreadable = !it->missing;
        stored_.insert(it.key(), stored);
    }
    readings_ = {};
}

QByteArrayView DateColumn::value(QByteArrayView cell, bool* unreadable)
{
    *unreadable = false;
    if (cell.isEmpty()) return {};
    const QByteArray key = QByteArray::fromRawData(cell.data(), cell.size());
    auto it = stored_.constFind(key);
    if (it == stored_.constEnd()) {
        if (stored_.size() >= kKeptTexts) stored_.clear();
        Stored stored;
        if (!isMissingValue(cell)) {
            // Read in full (a time of day goes).
            if (const auto date = reader_.read(QString::fromUtf8(cell))) stored.text = sqlDateText(*date).toUtf8();
            else stored.unreadable = true;
        }
        it = stored_.insert(cell.toByteArray(), stored);
    }
    *unreadable = it->unreadable;
    return QByteArrayView(it->text);
}

}  // namespace pedimora
