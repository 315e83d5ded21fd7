#pragma once
// Imported text into the forms the record stores expect: a tidied CSV
// line, dates read in the person's regional order, year-month-day text.

#include "stores/conversion_state.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pedimora {

// Trims, then deletes every double quote, CR and LF.
QString clean(const QString& text);

// Reads dates the way the person writes them: all-number dates in the
// given order (by default the locale's short date order) with any day and
// month width, four- or two-digit years (00-29 read as 20xx), "-", "." or
// "/" between the parts; also year-month-day with a four-digit year first,
// and the locale's month names.
class DateReader {
public:
    explicit DateReader(const QLocale& locale = QLocale::system(), DateOrder order = DateOrder::FromValues);
    std::optional<QDate> read(const QString& text) const;
    // The date text reads as in each order, by int(DateOrder) (none for
    // FromValues): the same in every order where the reading does not hang
    // on it, an invalid date where it reads as no date.
    std::array<QDate, 4> readInEachOrder(const QString& text) const;
    DateOrder order() const { return order_; }

    // The order of the locale's short date format (day first when it
    // does not say).
    static DateOrder localeOrder(const QLocale& locale);

private:
    std::optional<QDate> readNumeric(QStringView text, DateOrder order) const;
    std::optional<QDate> readOther(const QString& trimmed) const;

    DateOrder order_ = DateOrder::DayMonthYear;
    // Forms with month names, read by the locale's own parser.
    QStringList namedFormats_;
    QLocale locale_;
};


// Year-month-day text: empty for empty text or a text that is no date; a
// text with "-" as its fifth and eighth characters unchanged.
QString convDisplayDateToSql(const QString& text, const DateReader& reader);
QString convDisplayDateToSql(const QString& text, const QLocale& locale = QLocale::system());

}  // namespace pedimora
