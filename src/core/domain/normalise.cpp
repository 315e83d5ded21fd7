/*
 * Tidies imported cells and turns the dates in them into year-month-day text. A DateReader settles
 * its order of parts and its month-name formats when built, and its reading methods are const and
 * change neither. Text that starts with a digit goes to the all-number reader first; what that
 * refuses falls through to the reader for times of day and month names. The conversion to stored
 * text sits on top and gives empty text where no date comes back.
 */
#include "domain/normalise.h"

#include "stores/field_format.h"

#include <QRegularExpression>

#include <algorithm>

namespace pedimora {

QString clean(const QString& text)
{
    QString result = text.trimmed();
    // Trimming came first, so blanks just inside the quotes stay.
    result.remove(QLatin1Char('"'));
    result.remove(QLatin1Char('\r'));
    result.remove(QLatin1Char('\n'));
    return result;
}

DateOrder DateReader::localeOrder(const QLocale& locale)
{
    // The order of day, month and year in the locale's short format decides
    // how an all-number date reads (2/3/2019).
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype d = shortFormat.indexOf(QLatin1Char('d'));
    const qsizetype m = shortFormat.indexOf(QLatin1Char('M'));
    const qsizetype y = shortFormat.indexOf(QLatin1Char('y'));
    // indexOf gives -1 for a letter the format lacks, and then the day-first default holds.
    // "M/d/yy" has M at 0 and d at 2, so it is month first; "yyyy-MM-dd" has y at 0, ahead of
    // both, so it is year first.
    if (d >= 0 && m >= 0 && y >= 0) {
        if (y < m && y < d) return DateOrder::YearMonthDay;
        if (m < d) return DateOrder::MonthDayYear;
    }
    return DateOrder::DayMonthYear;
}

// FromValues is replaced by the locale's own order here, so order_ holds a real order from then
// on.
DateReader::DateReader(const QLocale& locale, DateOrder order)
    : order_(order == DateOrder::FromValues ? localeOrder(locale) : order), locale_(locale)
{
    // "31-Dec-2019" is how many spreadsheets show a date with a month name.
    namedFormats_ << locale.dateFormat(QLocale::LongFormat) << QStringLiteral("d MMM yyyy")
                  << QStringLiteral("d MMMM yyyy") << QStringLiteral("d-MMM-yyyy") << QStringLiteral("d-MMMM-yyyy")
                  << QStringLiteral("MMM d yyyy") << QStringLiteral("MMMM d yyyy") << QStringLiteral("MMM d, yyyy")
                  << QStringLiteral("MMMM d, yyyy");
}

// Three runs of digits with "-", ".", "/" or spaces between them (a
// trailing separator allowed, as some locales write one). A four-digit first
// part is a year-month-day date in any locale; two-digit years 00-29 are
// this century's, 30-99 the last one's.
std::optional<QDate> DateReader::readNumeric(QStringView text, DateOrder order) const
{
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    bool inNumber = false;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (!inNumber) {
                // A fourth run of digits is refused before it could index past the arrays.
                if (part == 3) return std::nullopt;
                inNumber = true;
            }
            if (++digits[part] > 4) return std::nullopt;
            parts[part] = parts[part] * 10 + (c.unicode() - '0');
        } else if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(' ')) {
            // Only the first separator after a number closes the part, so "2. 3. 2019" still has
            // three parts.
            if (inNumber) {
                ++part;
                inNumber = false;
            }
        } else {
            return std::nullopt;
        }
    }
    if (inNumber) ++part;
    if (part != 3) return std::nullopt;

    int year, month, day, yearDigits;
    // "2/3/2019" is 2 March day first and 3 February month first; year first refuses it, as its
    // last part has four digits.
    if (digits[0] == 4 || order == DateOrder::YearMonthDay) {
        year = parts[0], month = parts[1], day = parts[2], yearDigits = digits[0];
        if (digits[1] > 2 || digits[2] > 2) return std::nullopt;
    } else {
        year = parts[2], yearDigits = digits[2];
        month = order == DateOrder::MonthDayYear ? parts[0] : parts[1];
        day = order == DateOrder::MonthDayYear ? parts[1] : parts[0];
        if (digits[0] > 2 || digits[1] > 2) return std::nullopt;
    }
    // A four-digit year is taken as written: "0019" stays year 19, while "19" becomes 2019.
    if (yearDigits == 3) return std::nullopt;
    if (yearDigits <= 2) year += year < 30 ? 2000 : 1900;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<QDate> DateReader::read(const QString& text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // "31-Dec-2019" also starts with a digit; readNumeric gives up at the "D" and readOther gets
    // the text.
    if (t.at(0).isDigit())
        if (const auto date = readNumeric(t, order_)) return date;
    return readOther(t);
}

std::array<QDate, 4> DateReader::readInEachOrder(const QString& text) const
{
    static constexpr DateOrder kOrders[] = {DateOrder::DayMonthYear, DateOrder::MonthDayYear, DateOrder::YearMonthDay};
    std::array<QDate, 4> dates;
    const QString t = text.trimmed();
    if (t.isEmpty()) return dates;
    if (t.at(0).isDigit()) {
        bool any = false;
        for (const DateOrder order : kOrders) {
            if (const auto date = readNumeric(t, order)) {
                dates[size_t(order)] = *date;
                any = true;
            }
        }
        // One order that fits is enough to stop. "13/2/2019" fills only the day-first place, and
        // the invalid dates in the others tell the caller that those orders do not fit.
        if (any) return dates;
    }
    if (const auto date = readOther(t))
        for (const DateOrder order : kOrders) dates[size_t(order)] = *date;
    return dates;
}

// A date with a time of day, or with a month name.
std::optional<QDate> DateReader::readOther(const QString& t) const
{
    // Callers must pass trimmed, non-empty text, as at(0) is read unchecked.
    if (t.at(0).isDigit()) {
        // A date with a time of day, as databases write them.
        static const QRegularExpression withTime(
            QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})[ T]\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?$)"));
        if (const QRegularExpressionMatch m = withTime.match(t); m.hasMatch()) {
            const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (d.isValid()) return d;
            // The shape has matched, so an impossible day such as "2019-02-30 10:00" ends here as
            // no date.
            return std::nullopt;
        }
    }
    // All-number text that readNumeric refused stops here and is not tried against the formats.
    if (!std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLetter(); })) return std::nullopt;
    for (const QString& format : namedFormats_) {
        QDate d = locale_.toDate(t, format);
        // The C locale knows the English month names, so "2 March 2019" reads under a German
        // locale too.
        if (!d.isValid()) d = QLocale::c().toDate(t, format);
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

QString convDisplayDateToSql(const QString& text, const DateReader& reader)
{
    if (text.isEmpty()) return nonNull(QString());
    // The size test comes first to keep at(4) and at(7) within the text.
    if (text.size() >= 8 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) return text;
    if (const auto date = reader.read(text)) return sqlDateText(*date);
    return nonNull(QString());
}

// Builds a whole reader on each call; for many cells, make one DateReader and use the other
// overload.
QString convDisplayDateToSql(const QString& text, const QLocale& locale)
{
    return convDisplayDateToSql(text, DateReader(locale));
}

}  // namespace pedimora
