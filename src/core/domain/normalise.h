#pragma once
// Imported text into the forms the record stores expect: a tidied CSV
// line, dates read in the person's regional order, year-month-day text.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace pedimora {

// Trims, then deletes every double quote, CR and LF.
QString clean(const QString& text);

// Reads dates the way the person writes them: the locale's short date
// order with any day and month width, four- or two-digit years (00-29 read
// as 20xx), "-", "." or "/" between the parts; also year-month-day and the
// locale's month names.
class DateReader {
public:
    explicit DateReader(const QLocale& locale = QLocale::system());
    std::optional<QDate> read(const QString& text) const;

private:
    enum class Order { DayMonthYear, MonthDayYear, YearMonthDay };
    std::optional<QDate> readNumeric(QStringView text) const;

    Order order_ = Order::DayMonthYear;
    // Forms with month names, read by the locale's own parser.
    QStringList namedFormats_;
    QLocale locale_;
};


// Year-month-day text: empty for empty text or a text that is no date; a
// text with "-" as its fifth and eighth characters unchanged.
QString convDisplayDateToSql(const QString& text, const DateReader& reader);
QString convDisplayDateToSql(const QString& text, const QLocale& locale = QLocale::system());

}  // namespace pedimora
