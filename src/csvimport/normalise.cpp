/*
 * Strips stray characters from text fields and turns dates typed in a locale's style into
 * yyyy-MM-dd text. DateReader prepares its list of formats once; read tries the ISO shape first
 * and then the formats in order, and the first valid date wins. The overloads that take a locale
 * build a new reader on each call, so a loop should keep one reader and pass it in.
 */
#include "csvimport/normalise.h"

#include <QRegularExpression>

namespace pedimora {

QString clean(const QString& text)
{
    // Trimming comes before the quotes go, so blanks just inside quotes are kept.
    QString result = text.trimmed();
    result.remove(QLatin1Char('"'));
    result.remove(QLatin1Char('\r'));
    result.remove(QLatin1Char('\n'));
    return result;
}

namespace {

// The locale's short format made lenient: one-letter day and month take one
// or two digits, and the year is four digits (two-digit years are tried
// separately, since Qt reads them as 19xx).
QString relaxed(QString format)
{
    // "dd/MM/yy" becomes "d/M/yyyy"; month names (MMM, MMMM) are left as they are.
    format.replace(QRegularExpression(QStringLiteral("d+")), QStringLiteral("d"));
    format.replace(QRegularExpression(QStringLiteral("(?<!M)MM(?!M)")), QStringLiteral("M"));
    format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return format;
}

QChar dateSeparator(const QString& format)
{
    for (QChar c : format)
        if (!c.isLetter()) return c;
    return QLatin1Char('/');
}

}  // namespace

DateReader::DateReader(const QLocale& locale) : locale_(locale)
{
    const QString shortFormat = relaxed(locale.dateFormat(QLocale::ShortFormat));
    separator_ = dateSeparator(shortFormat);
    // The order matters: read treats entries 0 and 1 as the numeric short forms with four- and
    // two-digit years.
    formats_ << shortFormat;
    QString twoDigitYear = shortFormat;
    twoDigitYear.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    formats_ << twoDigitYear;
    formats_ << locale.dateFormat(QLocale::LongFormat) << QStringLiteral("d MMM yyyy")
             << QStringLiteral("d MMMM yyyy") << QStringLiteral("MMM d yyyy") << QStringLiteral("MMMM d yyyy");
}

std::optional<QDate> DateReader::read(const QString& text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T]\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?)?$)"));
    if (const QRegularExpressionMatch m = iso.match(t); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // A text of ISO shape with an impossible date, such as 2021-02-30, is rejected without
        // trying the other formats.
        if (d.isValid()) return d;
        return std::nullopt;
    }
    // Any of the usual separators stands for the locale's own.
    QString unified = t;
    // With "/" as the locale's separator, "3.4.2021" is read as "3/4/2021". Longer texts keep
    // their punctuation.
    if (t.size() <= 10 && t.at(0).isDigit()) {
        for (QChar sep : {QLatin1Char('-'), QLatin1Char('.'), QLatin1Char('/')})
            unified.replace(sep, separator_);
    }
    for (int i = 0; i < formats_.size(); ++i) {
        QDate d = locale_.toDate(i < 2 ? unified : t, formats_.at(i));
        // Month names may also be English, whatever the locale.
        if (!d.isValid() && i >= 2) d = QLocale::c().toDate(t, formats_.at(i));
        if (!d.isValid()) continue;
        // Year 21 is read as 1921 and becomes 2021, while 30 stays 1930.
        if (i == 1 && d.year() < 1930) d = d.addYears(100);  // 00-29 are this century's
        return d;
    }
    return std::nullopt;
}

std::optional<QDate> CDate(const QString& text, const QLocale& locale)
{
    return DateReader(locale).read(text);
}

QString convDisplayDateToSql(const QString& text, const DateReader& reader)
{
    if (text.isEmpty()) return QString(QLatin1String(""));
    // Dashes at positions 4 and 7 are taken as already converted: the text comes back unchanged,
    // with any time part and without a check of the date.
    if (text.size() >= 8 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) return text;
    if (const auto date = reader.read(text)) return date->toString(QStringLiteral("yyyy-MM-dd"));
    return QString(QLatin1String(""));
}

QString convDisplayDateToSql(const QString& text, const QLocale& locale)
{
    return convDisplayDateToSql(text, DateReader(locale));
}

}  // namespace pedimora
