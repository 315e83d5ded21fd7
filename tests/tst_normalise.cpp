// Imported text into stored forms: cleaned lines and dates.

#include "domain/normalise.h"

#include <QtTest>

using namespace pedimora;

// Qt Test runs each slot once per row of the table filled by the slot of the same name with _data
// added, so the two names of a pair must be changed together.
class NormaliseTest : public QObject {
    Q_OBJECT

private slots:
    void cleanLines_data();
    void cleanLines();
    void displayDatesToSql_data();
    void displayDatesToSql();
    void datesAsSpreadsheetsWriteThem_data();
    void datesAsSpreadsheetsWriteThem();
};

void NormaliseTest::cleanLines_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("cleaned");

    QTest::newRow("quoted values with CR LF") << "\"Bo\",\"Rex\"\r\n" << "Bo,Rex";
    QTest::newRow("only spaces") << "    " << "";
    // The space stands behind a quote and survives, although a line of nothing but spaces comes
    // out empty.
    QTest::newRow("quote then space keeps the space") << "\" Bo,m" << " Bo,m";
    // The line feed is dropped with nothing put in its place, so the text on both sides joins up.
    QTest::newRow("inner line feed") << "a\nb" << "ab";
}

void NormaliseTest::cleanLines()
{
    QFETCH(QString, raw);
    QFETCH(QString, cleaned);
    QCOMPARE(clean(raw), cleaned);
}

void NormaliseTest::displayDatesToSql_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sql");

    // These rows must give the same result in each of the three locales: 1/1/1925 reads alike in
    // either order, and 31/31/2019 has no month in either.
    for (const char* name : {"en_GB", "en_US", "de_DE"}) {
        const QString l = QString::fromLatin1(name);
        QTest::addRow("%s already SQL", name) << l << "2019-03-02" << "2019-03-02";
        // The hyphens in the fifth and eighth places are enough for the text to count as SQL
        // already, so it comes back unchanged although it is no date.
        QTest::addRow("%s hyphens at 5 and 8 only", name) << l << "1999-1x-xx" << "1999-1x-xx";
        QTest::addRow("%s empty", name) << l << "" << "";
        QTest::addRow("%s a word", name) << l << "soon" << "";
        QTest::addRow("%s 1/1/1925", name) << l << "1/1/1925" << "1925-01-01";
        QTest::addRow("%s impossible", name) << l << "31/31/2019" << "";
    }
    QTest::newRow("day first") << "en_GB" << "2/3/2019" << "2019-03-02";
    QTest::newRow("month first") << "en_US" << "2/3/2019" << "2019-02-03";
    QTest::newRow("day first, zero padded") << "en_GB" << "02/03/2019" << "2019-03-02";
    QTest::newRow("day first, dots") << "de_DE" << "2.3.2019" << "2019-03-02";
    QTest::newRow("day first, hyphens") << "en_GB" << "2-3-2019" << "2019-03-02";
    // Two-digit years are spread over two centuries: 19 becomes 2019 and 85 becomes 1985. The rows
    // fix these two values only, not the year at which the century changes.
    QTest::newRow("two-digit year, this century") << "en_GB" << "2/3/19" << "2019-03-02";
    QTest::newRow("two-digit year, last century") << "en_US" << "12/31/85" << "1985-12-31";
    // The locale's order is binding. 31 cannot be a month, and the parts are not swapped to rescue
    // the date.
    QTest::newRow("day 31 of a month-first locale") << "en_US" << "31/12/2019" << "";
    QTest::newRow("month name") << "en_GB" << "2 Mar 2019" << "2019-03-02";
    QTest::newRow("surrounding spaces") << "en_GB" << " 2/3/2019 " << "2019-03-02";
    QTest::newRow("C locale reads day first") << "C" << "2/3/2019" << "2019-03-02";
    QTest::newRow("year-first locale") << "ja_JP" << "2019/3/2" << "2019-03-02";
    QTest::newRow("year-first with trailing dot") << "hu_HU" << "2019. 03. 02." << "2019-03-02";
    // A first part of four digits is the year and makes the rest month, then day, even where the
    // locale puts the month first.
    QTest::newRow("four-digit year first anywhere") << "en_US" << "2019/3/2" << "2019-03-02";
    QTest::newRow("unpadded year-month-day") << "en_GB" << "2019-3-2" << "2019-03-02";
    QTest::newRow("date with time") << "en_GB" << "2019-3-2 10:30" << "2019-03-02";
    // A year needs two or four digits. 201 is refused, while 0999 further down is accepted because
    // its zero is written out.
    QTest::newRow("three-digit year") << "en_GB" << "2/3/201" << "";
    QTest::newRow("four parts") << "en_GB" << "2/3/2019/1" << "";
    QTest::newRow("29 February of a leap year") << "en_GB" << "29/2/2020" << "2020-02-29";
    QTest::newRow("29 February otherwise") << "en_GB" << "29/2/2019" << "";
    QTest::newRow("year below 1000 keeps four digits") << "en_GB" << "1/2/0999" << "0999-02-01";
}

void NormaliseTest::displayDatesToSql()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, sql);
    QCOMPARE(convDisplayDateToSql(text, QLocale(locale)), sql);
    const auto date = DateReader(QLocale(locale)).read(text);
    // The reader must find a date just where the conversion gives a real one. The exception is
    // 1999-1x-xx, which the conversion passes through and the reader rejects; the search for an x
    // picks out that row.
    QCOMPARE(date.has_value(), !sql.isEmpty() && !sql.contains(QLatin1Char('x')));
}

// Each form under a day-first and a month-first locale: "" where it is no
// date there.
void NormaliseTest::datesAsSpreadsheetsWriteThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("dayFirst");
    QTest::addColumn<QString>("monthFirst");
    QTest::newRow("day-month name-year") << "31-Dec-2019" << "2019-12-31" << "2019-12-31";
    QTest::newRow("full month name") << "31-December-2019" << "2019-12-31" << "2019-12-31";
    QTest::newRow("with spaces") << "31 Dec 2019" << "2019-12-31" << "2019-12-31";
    QTest::newRow("month name first") << "Dec 31, 2019" << "2019-12-31" << "2019-12-31";
    QTest::newRow("with midnight") << "2019-12-31 00:00:00" << "2019-12-31" << "2019-12-31";
    QTest::newRow("ISO with T") << "2019-12-31T00:00:00" << "2019-12-31" << "2019-12-31";
    // The same rule as for display dates: a part too large to be a month in the locale's order
    // gives no date, so this row and the next mirror each other.
    QTest::newRow("day 31 first") << "31/12/2019" << "2019-12-31" << "";
    QTest::newRow("month 12 first") << "12/31/2019" << "" << "2019-12-31";
    QTest::newRow("ambiguous") << "02/03/2019" << "2019-03-02" << "2019-02-03";
    QTest::newRow("31 February") << "31/02/2019" << "" << "";
    QTest::newRow("no such month") << "31-Foo-2019" << "" << "";
}

void NormaliseTest::datesAsSpreadsheetsWriteThem()
{
    QFETCH(QString, text);
    QFETCH(QString, dayFirst);
    QFETCH(QString, monthFirst);
    // Each row is read twice, and each locale is paired with its own column of expected results.
    const QList<QPair<QLocale, QString>> cases{{QLocale(QLocale::English, QLocale::UnitedKingdom), dayFirst},
                                               {QLocale(QLocale::English, QLocale::UnitedStates), monthFirst}};
    for (const auto& [locale, expected] : cases) {
        const auto date = DateReader(locale).read(text);
        // No date becomes a null string, which compares equal to the empty text in the table.
        QCOMPARE(date ? date->toString(Qt::ISODate) : QString(), expected);
    }
    // The locale's own month names are read too.
    QCOMPARE(DateReader(QLocale(QLocale::German, QLocale::Germany)).read("31 Dezember 2019"), QDate(2019, 12, 31));
}

// A core application without a window system is enough, since only text and dates are handled.
QTEST_GUILESS_MAIN(NormaliseTest)
#include "tst_normalise.moc"
