// Date columns read in the order their own values show, and the texts that
// stand for no value in a cell.

#include "domain/date_column.h"
#include "domain/missing_value.h"
#include "stores/field_format.h"

#include <QtTest>

using namespace pedimora;

// Lets DateOrder travel in a QVariant, which the test tables and QFETCH need. The macro
// specializes a Qt template, so it stands outside any namespace and takes the qualified name.
Q_DECLARE_METATYPE(pedimora::DateOrder)

namespace {

// The same decision worked out the plain way: every value read by a reader
// of each order on its own, the first order that reads the most winning,
// the locale's tried first.
DateOrder plainOrder(const QStringList& values, const QLocale& locale)
{
    // Where the locale's order is one of the three that follow, it is tried twice. The repeat
    // changes nothing, since it can only equal its own earlier count.
    const DateOrder orders[] = {DateReader::localeOrder(locale), DateOrder::DayMonthYear, DateOrder::MonthDayYear,
                                DateOrder::YearMonthDay};
    DateOrder best = orders[0];
    qsizetype most = -1;
    for (const DateOrder order : orders) {
        const DateReader reader(locale, order);
        qsizetype read = 0;
        for (const QString& value : values)
            if (!isMissingValue(value) && reader.read(value)) ++read;
        // Strictly more, so a tie stays with the order tried earlier. With "13/01/2012" and
        // "01/13/2012" in en_US, month first reads one, day first then also reads one, and month
        // first stands.
        if (read > most) {
            most = read;
            best = order;
        }
    }
    return best;
}

// The column scanned and decided, then what each value is stored as ("?"
// where it is named as unreadable).
QStringList storedTexts(DateColumn& column, const QStringList& values)
{
    // The whole column is scanned before the decision, because a late value can still tip the
    // order that the first one is read in.
    for (const QString& value : values) column.scan(value.toUtf8());
    column.decide();
    QStringList stored;
    for (const QString& value : values) {
        // Reset for each value, so that one unreadable text does not mark those after it.
        bool unreadable = false;
        const QByteArrayView text = column.value(value.toUtf8(), &unreadable);
        stored << (unreadable ? QStringLiteral("?") : QString::fromUtf8(text));
    }
    return stored;
}

}  // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name and
// the suffix _data.
class DateColumnTest : public QObject {
    Q_OBJECT

private slots:
    void orderFromTheValues_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<DateOrder>("order");
        // What each value is stored as, "" for none; "?" where it is named
        // as unreadable.
        QTest::addColumn<QStringList>("stored");
        const auto dmy = DateOrder::DayMonthYear, mdy = DateOrder::MonthDayYear, ymd = DateOrder::YearMonthDay;
        QTest::newRow("only day first, month-first locale")
            << "en_US" << QStringList{"02/04/2012", "13/04/2012", ""} << dmy
            << QStringList{"2012-04-02", "2012-04-13", ""};
        QTest::newRow("only month first, day-first locale")
            << "en_GB" << QStringList{"02/04/2012", "12/31/2011"} << mdy << QStringList{"2012-02-04", "2011-12-31"};
        QTest::newRow("either, day-first locale")
            << "en_GB" << QStringList{"02/04/2012", "1/2/2013"} << dmy << QStringList{"2012-04-02", "2013-02-01"};
        QTest::newRow("either, month-first locale")
            << "en_US" << QStringList{"02/04/2012", "1/2/2013"} << mdy << QStringList{"2012-02-04", "2013-01-02"};
        QTest::newRow("either, year-first locale that reads neither")
            << "ja_JP" << QStringList{"02/04/2012"} << dmy << QStringList{"2012-04-02"};
        // Day first reads two values and month first one, so the count beats the en_US locale. The
        // outvoted "01/13/2012" is not read in the other order but named as unreadable.
        QTest::newRow("contradicting, more day first")
            << "en_US" << QStringList{"13/01/2012", "14/01/2012", "01/13/2012"} << dmy
            << QStringList{"2012-01-13", "2012-01-14", "?"};
        QTest::newRow("contradicting, a tie: month-first locale")
            << "en_US" << QStringList{"13/01/2012", "01/13/2012"} << mdy << QStringList{"?", "2012-01-13"};
        QTest::newRow("contradicting, a tie: day-first locale")
            << "en_GB" << QStringList{"13/01/2012", "01/13/2012"} << dmy << QStringList{"2012-01-13", "?"};
        // Counted once per distinct text, this would be a tie at one each and the en_GB locale
        // would give day first. The repeat makes it two to one for month first.
        QTest::newRow("each value counted as often as it occurs")
            << "en_GB" << QStringList{"13/01/2012", "01/13/2012", "01/13/2012"} << mdy
            << QStringList{"?", "2012-01-13", "2012-01-13"};
        QTest::newRow("two-digit years, year first")
            << "en_GB" << QStringList{"99/12/31", "98/01/02"} << ymd << QStringList{"1999-12-31", "1998-01-02"};
        // Both values also fit year first, "25/12/19" as year 25, month 12, day 19. Day first wins
        // that tie because it is tried before year first; month first reads only the second value.
        QTest::newRow("two-digit years, day first")
            << "en_US" << QStringList{"25/12/19", "03/04/20"} << dmy << QStringList{"2019-12-25", "2020-04-03"};
        QTest::newRow("four-digit year first reads in any order")
            << "en_GB" << QStringList{"2019-03-02", "12/31/2011"} << mdy << QStringList{"2019-03-02", "2011-12-31"};
        QTest::newRow("month names and times decide nothing")
            << "en_US" << QStringList{"31-Dec-2019", "2019-12-31 00:00:00", "02/04/2012"} << mdy
            << QStringList{"2019-12-31", "2019-12-31", "2012-02-04"};
        // The "?" among the values is a marker and is stored as "", unlike a "?" in the expected
        // texts. Only "12/31/2011" counts, and it overrules the day-first locale.
        QTest::newRow("markers are empty and decide nothing")
            << "en_GB" << QStringList{"NA", "n/a", "#N/A", "NULL", "none", "Unknown", "-", "?", " na ", "12/31/2011"}
            << mdy << QStringList{"", "", "", "", "", "", "", "", "", "2011-12-31"};
        // The first three read in no order and add to no count. The last reads in each of them, so
        // the tie leaves the locale's day first.
        QTest::newRow("no month 13, no letters among the digits")
            << "en_GB" << QStringList{"2019-13-45", "1999-1x-xx", "2019-02-30", "2019-03-02"} << dmy
            << QStringList{"?", "?", "?", "2019-03-02"};
        QTest::newRow("nothing to go by: the locale's") << "en_US" << QStringList{"", "NA", "soon"} << mdy
                                                        << QStringList{"", "", "?"};
    }
    void orderFromTheValues()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, values);
        QFETCH(DateOrder, order);
        QFETCH(QStringList, stored);
        // Braces, because with parentheses this line would declare a function taking a QLocale.
        DateColumn column{QLocale(locale)};
        // Comes first, since storedTexts does the scan and the decision that the checks of order()
        // below rely on.
        QCOMPARE(storedTexts(column, values), stored);
        QCOMPARE(column.order(), order);
        // Checks the table too: an expected order that the plain count does not give fails here.
        QCOMPARE(column.order(), plainOrder(values, QLocale(locale)));
        QVERIFY(!column.chosen());
    }

    // The person's order is used whatever the values say.
    void chosenOrder_data()
    {
        QTest::addColumn<DateOrder>("choice");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("day first") << DateOrder::DayMonthYear << QStringList{"2012-04-02", "?", "", "2019-03-02"};
        QTest::newRow("month first") << DateOrder::MonthDayYear << QStringList{"2012-02-04", "2011-12-31", "", "2019-03-02"};
        QTest::newRow("year first") << DateOrder::YearMonthDay << QStringList{"?", "?", "", "2019-03-02"};
    }
    void chosenOrder()
    {
        QFETCH(DateOrder, choice);
        QFETCH(QStringList, stored);
        // Left to the count, month first would win, reading three values against two for day first
        // and one for year first. The other two rows therefore show that the choice overrules the
        // values.
        const QStringList values{"02/04/2012", "12/31/2011", "N/A", "2019-03-02"};
        const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
        DateColumn column(locale, choice);
        QCOMPARE(storedTexts(column, values), stored);
        QCOMPARE(column.order(), choice);
        QVERIFY(column.chosen());
        // The locale's own order is still reported, even in the rows where another one was chosen.
        QCOMPARE(column.localeOrder(), DateOrder::DayMonthYear);
    }

    void missingValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("missingId");
        // Case and surrounding white space, a tab included, make no difference to a marker.
        for (const char* marker : {"NA", "na", "N/A", "n/A", "#N/A", "NULL", "null", "none", "NONE", "unknown",
                                   "UnKnown", "-", "?", " NA ", "\tnull"})
            QTest::addRow("marker \"%s\"", marker) << QString::fromUtf8(marker) << true << true;
        // A marker has to be the whole text, so "N/A/" and "unknowns" are not missing. Neither is
        // blank text, although a column stores an empty cell as "".
        for (const char* text : {"", " ", "N/A/", "nan", "n a", "--", "??", "unknowns", "knownun", "NÄ", "Max", "00",
                                 "12/31/2011", "nonee"})
            QTest::addRow("not \"%s\"", text) << QString::fromUtf8(text) << false << false;
        // The one text where the two questions differ: a zero is a value, but as an id it stands
        // for none. "00" above is an ordinary id.
        QTest::newRow("zero") << "0" << false << true;
        QTest::newRow("zero with spaces") << " 0 " << false << true;
    }
    void missingValues()
    {
        QFETCH(QString, text);
        QFETCH(bool, missing);
        QFETCH(bool, missingId);
        QCOMPARE(isMissingValue(QStringView(text)), missing);
        // The UTF-8 overload must agree with the UTF-16 one. The temporary byte array outlives the
        // call, so the view stays valid while it is read.
        QCOMPARE(isMissingValue(QByteArrayView(text.toUtf8())), missing);
        QCOMPARE(isMissingId(QStringView(text)), missingId);
        QCOMPARE(isMissingId(QByteArrayView(text.toUtf8())), missingId);
        // Told otherwise, "0" is an id like any other.
        QCOMPARE(isMissingId(QStringView(text), false), missing);
        QCOMPARE(isMissingId(QByteArrayView(text.toUtf8()), false), missing);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(DateColumnTest)
#include "tst_date_column.moc"
