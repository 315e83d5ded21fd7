#pragma once
// A column of dates read in the order its own values show: a herd file
// written month first is read month first whatever the person's locale,
// unless the person names the order.

#include "domain/normalise.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QLocale>

#include <array>

namespace pedimora {

// How many of a column's values each order reads, by int(DateOrder).
using ReadByOrder = std::array<qsizetype, 4>;

// The order that reads the most values; among equals the locale's, then
// day first, month first, year first. A value that only one order reads
// (a first number over 12 is no month) thus decides an otherwise open
// column; where values contradict each other, the order that reads more.
DateOrder orderFromValues(const ReadByOrder& readBy, DateOrder localeOrder);

class DateColumn {
public:
    // choice: the person's order, or FromValues to take it from the cells.
    explicit DateColumn(const QLocale& locale = QLocale::system(), DateOrder choice = DateOrder::FromValues);

    // Every cell of the column (its UTF-8 text), then decide(), before the
    // first value().
    void scan(QByteArrayView cell);
    void decide();

    DateOrder order() const { return reader_.order(); }
    DateOrder localeOrder() const { return localeOrder_; }
    bool chosen() const { return choice_ != DateOrder::FromValues; }
    const ReadByOrder& readBy() const { return readBy_; }

    // The stored text of a cell ("2019-03-02"), or empty: for an empty cell
    // or one that says there is no value (domain/missing_value.h), and for
    // a text that is no date in the column's order, which sets *unreadable.
    // The view lasts until the next call.
    QByteArrayView value(QByteArrayView cell, bool* unreadable);

private:
    struct Stored {
        QByteArray text;
        bool unreadable = false;
    };

    QLocale locale_;
    DateOrder choice_;
    DateOrder localeOrder_;
    DateReader reader_;
    ReadByOrder readBy_{};
    // What each distinct text reads as in each order (a herd has a few
    // thousand dates), while the column is scanned; then what each is
    // stored as.
    struct Readings {
        std::array<QDate, 4> dates;  // by int(DateOrder)
        bool missing = false;        // the cell says there is no value
    };
    QHash<QByteArray, Readings> readings_;
    QHash<QByteArray, Stored> stored_;
};

}  // namespace pedimora
