// CAV access through ODBC, with the SQLite stand-in and with the mdbtools
// driver on real Access files.

#include "cav_test_support.h"
#include "domain/messages.h"
#include "run/waiting.h"
#include "stores/cav_database.h"
#include "stores/cav_name_index.h"
#include "table_dump.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using namespace pedimora::test;

namespace {

// Opens the CAV database at path; *problem says why not, as the person reads it.
bool openCav(CavDatabase& cav, const QString& path, QString* problem, bool forWriting = false)
{
    // The two modes differ only in the call that opens the file. On success *problem stays as it
    // was, so callers should read it only after false.
    if (forWriting ? cav.openForWriting(path) : cav.openForReading(path)) return true;
    *problem = cavOpenFailureText(cav.error(), cav.settings());
    return false;
}

}  // namespace

// Qt Test runs a function once per row of its _data partner, all on this one object. The temporary
// directory is therefore shared by all tests and rows: a file made in one is still there in the
// next, so tests that write need a file name of their own.
class TestCavDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void connectionString_data();
    void connectionString();
    void connectFailures_data();
    void connectFailures();
    void passwordNeverInMessages();
    void standInValues();
    void accessDriverValues();
    void longValues();
    void boundParametersAndTransactions();
    void cancelStopsARunningStatement_data();
    void cancelStopsARunningStatement();
    void accessDriverRefusesWrites();
    void driverWriteCheck_data();
    void driverWriteCheck();
    void rowCounts_data();
    void rowCounts();
    void fieldNames_data();
    void fieldNames();
    void idFromName_data();
    void idFromName();

private:
    bool openStandIn(CavDatabase& cav, const QString& path);
    OdbcSandbox sandbox_;
    QTemporaryDir dir_;
};

// Logs the reason itself, because the caller's QVERIFY would print no more than the failed
// expression.
bool TestCavDatabase::openStandIn(CavDatabase& cav, const QString& path)
{
    QString problem;
    const bool ok = openCav(cav, path, &problem);
    if (!ok) qWarning("%s", qPrintable(problem));
    return ok;
}

// A failure here makes Qt Test skip the other test functions, so none of them runs without its
// sandbox or directory.
void TestCavDatabase::initTestCase()
{
    QVERIFY(sandbox_.isValid());
    QVERIFY(dir_.isValid());
}

void TestCavDatabase::connectionString_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    const QString pattern = AppSettings().cavConnectionString;
    const QString head = QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb)};DBQ=");
    QTest::newRow("plain") << "/herd/goats.cav" << "qe7xdomua" << head + "/herd/goats.cav;UID=;PWD=qe7xdomua;";
    QTest::newRow("spaces and apostrophe inside")
        << "/my herd/O'Neill goats.cav" << "qe7xdomua" << head + "/my herd/O'Neill goats.cav;UID=;PWD=qe7xdomua;";
    // The braces keep the semicolon inside the DBQ value. Unquoted, the value would end at
    // "/herd/a" and "DSN=other.cav" would be read as an attribute of its own.
    QTest::newRow("semicolon cannot add an attribute")
        << "/herd/a;DSN=other.cav" << "pw" << head + "{/herd/a;DSN=other.cav};UID=;PWD=pw;";
    // Inside braces only the closing brace is doubled; the opening one in "c{d" stays single.
    QTest::newRow("brace doubled") << "/herd/b}c{d.cav" << "pw" << head + "{/herd/b}}c{d.cav};UID=;PWD=pw;";
    // Of the three closing braces in "{a;b}}}", the first two are the password's own brace doubled
    // and the third ends the value.
    QTest::newRow("password with semicolon and brace")
        << "/herd/g.cav" << "a;b}" << head + "/herd/g.cav;UID=;PWD={a;b}}};";
    QTest::newRow("password with spaces at the ends") << "/herd/g.cav" << " pw " << head + "/herd/g.cav;UID=;PWD={ pw };";
    QTest::newRow("empty password") << "/herd/g.cav" << "" << head + "/herd/g.cav;UID=;PWD=;";
    // A path put into the pattern must not be searched for marks again. Replacing %PATH% first and
    // %PASSWORD% afterwards over the whole string would turn this file name into "/herd/pw.cav".
    QTest::newRow("path holding the password mark")
        << "/herd/%PASSWORD%.cav" << "pw" << head + "/herd/%PASSWORD%.cav;UID=;PWD=pw;";
}

void TestCavDatabase::connectionString()
{
    QFETCH(QString, path);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    const QString result = cavConnectionString(AppSettings().cavConnectionString, path, password);
    QCOMPARE(result, expected);
    // Read back as ODBC parses it, every value is whole.
    QCOMPARE(odbc::attributeValue(result, QStringLiteral("DBQ")), path);
    // The string spells this keyword PWD, so the lookup is also shown to ignore letter case.
    QCOMPARE(odbc::attributeValue(result, QStringLiteral("pwd")), password);
    QCOMPARE(odbc::attributeValue(result, QStringLiteral("DRIVER")), QStringLiteral("Microsoft Access Driver (*.mdb)"));
}

void TestCavDatabase::connectFailures_data()
{
    QTest::addColumn<QString>("file");        // created with the content below unless empty
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("pattern");     // empty: the default string
    // Each entry must occur somewhere in the problem text; the wording around it is free to
    // change.
    QTest::addColumn<QStringList>("mustSay");

    QTest::newRow("missing file") << "" << QByteArray() << OdbcSandbox::standInConnectionString()
                                  << QStringList{"does not exist"};
    QTest::newRow("driver not installed")
        << "herd.cav" << QByteArray("x") << QStringLiteral("DRIVER={Nonesuch Access Driver};DBQ=%PATH%;")
        << QStringList{"Database Error: ", "\"Nonesuch Access Driver\" is not installed", "odbc-mdbtools"};
    QTest::newRow("not an Access database, driver says nothing")
        << "notes.cav" << QByteArray("these are my notes, not a database\n") << QString()
        << QStringList{"Cannot open the CAV database", "gave no reason"};
    QTest::newRow("semicolon in the path")
        << "semi;colon.cav" << QByteArray() << QString() << QStringList{"Cannot open the CAV database"};
    // Without %PATH% the string would open another database than the chosen one.
    QTest::newRow("no %PATH% in the setting")
        << "herd.cav" << QByteArray() << QStringLiteral("DRIVER={Pedimora CAV stand-in};DATABASE=/elsewhere/other.cav;")
        << QStringList{"The setting cavConnectionString has no %PATH%"};
    QTest::newRow("semicolon in the path, stand-in")
        << "semi;stand-in.cav" << QByteArray() << OdbcSandbox::standInConnectionString()
        << QStringList{"Cannot open the CAV database"};
}

void TestCavDatabase::connectFailures()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, pattern);
    QFETCH(QStringList, mustSay);

    QTemporaryDir dir;
    // An empty file name means that nothing is created, so the path leads to no file at all.
    QString path = dir.filePath(file.isEmpty() ? QStringLiteral("absent.cav") : file);
    if (!file.isEmpty()) {
        if (content.isEmpty()) {
            // A real Access file (or stand-in) whose path the drivers cannot take.
            if (pattern.isEmpty()) QVERIFY(QFile::copy(QStringLiteral(PEDIMORA_FIXTURES "/access/small-herd.cav"), path));
            else QVERIFY(makeStandInCav(dir.filePath(QStringLiteral("plain.cav"))) && QFile::rename(dir.filePath(QStringLiteral("plain.cav")), path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);

    AppSettings settings;
    if (!pattern.isEmpty()) settings.cavConnectionString = pattern;
    CavDatabase cav(settings);
    QString problem;
    QVERIFY(!openCav(cav, path, &problem));
    QVERIFY(!cav.isOpen());
    for (const QString& text : mustSay) QVERIFY2(problem.contains(text), qPrintable(problem));
    // No driver made a file in the source's place.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
}

void TestCavDatabase::passwordNeverInMessages()
{
    // mdbtools quotes the whole connection string when it cannot find DBQ.
    const QString path = copyAccessFixture(QStringLiteral("empty.cav"), dir_.path());
    // As typed, and brace-quoted with its "}" doubled in the string.
    for (const QString& password : {QStringLiteral("s3cret-word"), QStringLiteral("s3cret}word")}) {
        AppSettings settings;
        settings.cavPassword = password;
        settings.cavConnectionString =
            QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb)};PWD=%PASSWORD%;Dbq=%PATH%;");
        CavDatabase cav(settings);
        QString problem;
        QVERIFY(!openCav(cav, path, &problem));
        // Shows first that the driver's quoted string did reach the person's text. If it had not,
        // the next check would pass without proving anything about the password.
        QVERIFY2(problem.contains(QLatin1String("connect string")), qPrintable(problem));
        // Looks for the part before the brace only, which catches both "s3cret}word" and its
        // quoted form "s3cret}}word".
        QVERIFY2(!problem.contains(QLatin1String("s3cret")), qPrintable(problem));
    }
}

void TestCavDatabase::standInValues()
{
    const QString path = dir_.filePath(QStringLiteral("values.cav"));
    QVERIFY(makeStandInCav(path));
    // Each row pairs one way to write a yes/no value with one way to write a date. The order
    // matters, because expected[] below is matched to the rows by position.
    QVERIFY(insertRows(path, QStringLiteral("tree"),
                       {{{"name", "Access yes"}, {"Deceased", "-1"}, {"dob", "2006-07-27 00:00:00"}, {"colour", "Crème"}},
                        {{"name", "mdbtools yes"}, {"Deceased", "1"}, {"dob", "2006-07-27 14:35:27"}, {"colour", ""}},
                        {{"name", "word yes"}, {"Deceased", "True"}, {"dob", "2006-07-27"}},
                        {{"name", "no"}, {"Deceased", "0"}, {"dob", "1900-01-00 00:00:00"}},
                        {{"name", "garbage date"}, {"Deceased", "False"}, {"dob", "someday"}}}));
    // Opening and reading must leave the file byte for byte the same; the digest is taken again at
    // the end.
    const QByteArray before = fileDigest(path);

    CavDatabase cav(OdbcSandbox::standInSettings());
    odbc::Connection& c = cav.connection();
    QVERIFY(openStandIn(cav, path));
    odbc::Statement s(c);
    QVERIFY(s.execDirect(QStringLiteral("SELECT * FROM tree")));
    const int dob = s.columnIndex(QStringLiteral("DOB"));
    const int colour = s.columnIndex(QStringLiteral("colour"));
    const int deceased = s.columnIndex(QStringLiteral("deceased"));
    // ODBC drivers may hand over column values in ascending order only, and the loop reads dob
    // before Deceased.
    QVERIFY(dob >= 0 && colour >= 0 && deceased > dob);
    QVERIFY(odbc::isDateTimeType(s.columnType(dob)));

    // A null dob stands for a date that could not be used: the value's text must then be null, and
    // issue tells why.
    struct Expected {
        const char* dob;
        odbc::Value::Issue issue;
        const char* deceased;
    };
    // "-1", "1" and "True" all come out as "-1", the way Access stores yes, and a date without a
    // time gets midnight, so "2006-07-27" becomes "2006-07-27 00:00:00". Day zero in "1900-01-00"
    // and the word "someday" both give ImpossibleDate.
    const Expected expected[] = {{"2006-07-27 00:00:00", odbc::Value::Issue::None, "-1"},
                                 {"2006-07-27 14:35:27", odbc::Value::Issue::None, "-1"},
                                 {"2006-07-27 00:00:00", odbc::Value::Issue::None, "-1"},
                                 {nullptr, odbc::Value::Issue::ImpossibleDate, "0"},
                                 {nullptr, odbc::Value::Issue::ImpossibleDate, "0"}};
    for (const Expected& e : expected) {
        QCOMPARE(s.fetch(), odbc::Statement::Fetch::Row);
        const odbc::Value date = s.value(dob);
        QCOMPARE(date.issue, e.issue);
        if (e.dob) QCOMPARE(date.text, QString::fromLatin1(e.dob));
        else QVERIFY(date.text.isNull());
        // The address of e tells which row the loop is at. The first row checks an accented
        // letter, the second that an empty text stays empty and does not turn into NULL.
        if (&e == &expected[0]) QCOMPARE(s.value(colour).text, QStringLiteral("Crème"));
        if (&e == &expected[1]) QVERIFY(!s.value(colour).text.isNull() && s.value(colour).text.isEmpty());
        QCOMPARE(s.value(deceased).text, QString::fromLatin1(e.deceased));
    }
    // Done rather than Error also proves that the reading ended normally after five rows.
    QCOMPARE(s.fetch(), odbc::Statement::Fetch::Done);
    // Closed before the digest, so that anything written while disconnecting would count as a
    // change.
    c.close();
    QCOMPARE(fileDigest(path), before);
}

void TestCavDatabase::accessDriverValues()
{
    const QString path = copyAccessFixture(QStringLiteral("small-herd.cav"), dir_.path());
    const QByteArray before = fileDigest(path);
    AppSettings settings;
    CavDatabase cav(settings);
    odbc::Connection& c = cav.connection();
    QString problem;
    QVERIFY2(openCav(cav, path, &problem), qPrintable(problem));
    QCOMPARE(c.dbmsName(), QStringLiteral("MDBTOOLS"));
    // The long notes of animal 2, 5198 characters, lie below this limit, so they must arrive
    // without an issue.
    QCOMPARE(c.valueLimit(), 16383);
    odbc::Statement s(c);
    QVERIFY(s.execDirect(QStringLiteral("SELECT * FROM tree")));
    const QStringList wanted{"id", "colour", "dob", "ps", "notes", "Deceased", "Breeder"};
    QList<int> columns;
    for (const QString& w : wanted) columns << s.columnIndex(w);
    // Both halves are needed to prove that all columns were found: a negative index further along
    // would break the ascending order, and one at the front fails the second test.
    QVERIFY(std::is_sorted(columns.begin(), columns.end()) && columns.first() >= 0);
    // id -> colour, dob, ps, notes length, Deceased, Breeder (from small-herd.json)
    QHash<QString, QStringList> rows;
    while (s.fetch() == odbc::Statement::Fetch::Row) {
        QStringList r;
        for (int c : columns) {
            const odbc::Value v = s.value(c);
            QCOMPARE(v.issue, odbc::Value::Issue::None);
            r << (v.text.isNull() ? QStringLiteral("<null>") : v.text);
        }
        // At this point r still starts with the id, so index 4 is notes. Its text is replaced by
        // its length, with -1 for NULL, which lets the checks below state 5198 instead of the
        // whole text.
        r[4] = QString::number(r[4] == QLatin1String("<null>") ? -1 : r[4].size());
        // Taking out the id shifts the rest down by one, so notes length is at(3) from here on.
        // The hash receives r by reference and copies it inside the call, after takeFirst has run,
        // so the stored list no longer holds the id.
        rows.insert(r.takeFirst(), r);
    }
    QCOMPARE(rows.size(), 12);
    QCOMPARE(rows.value("1"), (QStringList{"Golden Agouti", "2004-03-15 00:00:00", "<null>", "48", "0", "-1"}));
    QCOMPARE(rows.value("2").at(3), QStringLiteral("5198"));
    // The two "-1" entries differ in meaning: the first is the length given to NULL notes, the
    // last is yes in Breeder. The parent's name keeps its stored backtick.
    QCOMPARE(rows.value("5"), (QStringList{"Tortoiseshell and White", "2006-07-27 14:35:27", "O`Brien", "-1", "0", "-1"}));
    QCOMPARE(rows.value("7").at(1), QStringLiteral("<null>"));
    QCOMPARE(rows.value("8").at(4), QStringLiteral("-1"));
    QCOMPARE(rows.value("10").at(0), QStringLiteral("Crème"));
    c.close();
    QCOMPARE(fileDigest(path), before);
}

void TestCavDatabase::longValues()
{
    const QString path = dir_.filePath(QStringLiteral("long.cav"));
    QVERIFY(makeStandInCav(path));
    // Multi-byte characters across the reader's piece boundaries.
    const QString long40k = QString(QStringLiteral("é")).repeated(20000) + QString(QLatin1Char('x')).repeated(3);
    // These two sit on either side of the rule: a text of exactly 16383 characters may be whole or
    // cut, while one of 16382 is shorter than any cut would leave it.
    const QString exactly16383 = QString(QLatin1Char('a')).repeated(16383);
    const QString shorter = QString(QLatin1Char('a')).repeated(16382);
    QVERIFY(insertRows(path, QStringLiteral("tree"), {{{"notes", long40k}}, {{"notes", exactly16383}}, {{"notes", shorter}}}));

    CavDatabase cav(OdbcSandbox::standInSettings());
    odbc::Connection& c = cav.connection();
    QVERIFY(openStandIn(cav, path));
    QCOMPARE(c.valueLimit(), 0);
    c.setValueLimit(16383);  // as the mdbtools driver cuts
    odbc::Statement s(c);
    QVERIFY(s.execDirect(QStringLiteral("SELECT notes FROM tree")));
    QCOMPARE(s.fetch(), odbc::Statement::Fetch::Row);
    QCOMPARE(s.value(0).text, long40k);
    // At 20,003 characters this value is well over the limit and still raises no issue. A driver
    // that cuts at the limit could not have returned so much, so the value must be whole.
    QCOMPARE(s.value(0).issue, odbc::Value::Issue::None);
    QCOMPARE(s.fetch(), odbc::Statement::Fetch::Row);
    QCOMPARE(s.value(0).text, exactly16383);
    QCOMPARE(s.value(0).issue, odbc::Value::Issue::PossiblyCut);
    QVERIFY(valueIssueText("tree", "2", "notes", s.value(0)).contains(QLatin1String("may have been cut")));
    QCOMPARE(s.fetch(), odbc::Statement::Fetch::Row);
    QCOMPARE(s.value(0).issue, odbc::Value::Issue::None);
}

void TestCavDatabase::boundParametersAndTransactions()
{
    const QString path = dir_.filePath(QStringLiteral("writes.cav"));
    QVERIFY(makeStandInCav(path));
    odbc::Connection c;
    // Connects without CavDatabase, which leaves the connection, transaction and statement classes
    // to be tested on their own.
    QVERIFY(c.connect(cavConnectionString(OdbcSandbox::standInConnectionString(), path, {}),
                      odbc::Connection::Access::ReadWrite));
    QVERIFY(c.supportsTransactions());
    const QStringList names{"O'Brien", "Robert'); DROP TABLE tree; --", "Molly"};
    // A failed QVERIFY in here returns from the lambda only, and the test carries on to the
    // comparison of rows that follows the call.
    auto insertAll = [&](bool commit) {
        // Declared before the statement, so it is destroyed after it: when commit is false, the
        // rollback comes once the statement is gone.
        odbc::Transaction t(c);
        QVERIFY(t.isActive());
        odbc::Statement insert(c);
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO tree (name, oldId, notes) VALUES (?, ?, ?)")));
        for (int i = 0; i < names.size(); ++i) {
            // Positions count from 1, as ODBC numbers parameters. The second name would end the
            // statement and drop the table if it were pasted into the SQL text; bound, it is
            // stored as plain text.
            insert.bind(1, names[i]);
            insert.bindInt(2, 100 + i);
            // A null QString is stored as NULL, which the row for 101 shows below.
            insert.bind(3, i == 1 ? QString() : QStringLiteral("note %1").arg(i));
            QVERIFY2(insert.execute(), qPrintable(insert.error().detail));
            QCOMPARE(insert.rowsAffected(), 1);
        }
        if (commit) QVERIFY(t.commit());
    };
    // This lambda returns a value, so QVERIFY cannot be used in it. A failed query comes back as
    // the single entry "failed" and makes the comparison fail instead.
    auto rows = [&] {
        odbc::Statement s(c);
        QStringList r;
        if (!s.execDirect(QStringLiteral("SELECT name, oldId, notes FROM tree"))) return QStringList{"failed"};
        while (s.fetch() == odbc::Statement::Fetch::Row)
            r << s.value(0).text + QLatin1Char('|') + s.value(1).text + QLatin1Char('|')
                     + (s.value(2).text.isNull() ? QStringLiteral("NULL") : s.value(2).text);
        return r;
    };
    insertAll(false);  // rolled back when the transaction ends uncommitted
    QCOMPARE(rows(), QStringList());
    insertAll(true);
    QCOMPARE(rows(), (QStringList{"O'Brien|100|note 0", "Robert'); DROP TABLE tree; --|101|NULL", "Molly|102|note 2"}));

    // A statement reused for another shape: old bindings do not linger.
    odbc::Statement reused(c);
    QVERIFY(reused.prepare(QStringLiteral("UPDATE tree SET notes = ? WHERE oldId = ?")));
    reused.bind(1, QStringLiteral("checked"));
    reused.bindInt(2, 100);
    QVERIFY(reused.execute());
    QVERIFY(reused.prepare(QStringLiteral("DELETE FROM tree WHERE oldId = ?")));
    // The UPDATE bound two parameters and the DELETE has one. ODBC keeps bindings when a new text
    // is prepared, so position 2 would still be bound without this call.
    reused.clearBindings();
    reused.bindInt(1, 102);
    QVERIFY(reused.execute());
    QCOMPARE(reused.rowsAffected(), 1);
    // Molly, with oldId 102, is gone, and the note set on 100 shows that the UPDATE before it took
    // effect too.
    QCOMPARE(rows(), (QStringList{"O'Brien|100|checked", "Robert'); DROP TABLE tree; --|101|NULL"}));
}

void TestCavDatabase::cancelStopsARunningStatement_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::newRow("executed at once") << false;
    QTest::newRow("prepared, then executed") << true;
}

// A query that never ends on its own returns only if Cancel, from the
// waiting thread, reaches the driver; the run's transaction still goes
// back, and nothing more runs on the cancelled connection.
void TestCavDatabase::cancelStopsARunningStatement()
{
    QFETCH(bool, prepared);
    // The flag is part of the name, so each data row starts from an empty database of its own.
    const QString path = dir_.filePath(QStringLiteral("cancel %1.cav").arg(prepared));
    QVERIFY(makeStandInCav(path));
    odbc::Connection c;
    QVERIFY(c.connect(cavConnectionString(OdbcSandbox::standInConnectionString(), path, {}),
                      odbc::Connection::Access::ReadWrite));
    {
        // The block around it matters: at its end the statements are destroyed first and then this
        // transaction, uncommitted, takes Rex back out.
        odbc::Transaction t(c);
        odbc::Statement insert(c);
        QVERIFY(insert.execDirect(QStringLiteral("INSERT INTO tree (name) VALUES ('Rex')")));
        // The recursion has no end condition, and count(*) can give no row before it has seen them
        // all, so the call stays inside the driver until it is interrupted.
        const QString endless = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                                               "SELECT count(*) FROM n");
        odbc::Statement select(c);
        // Starts as true, so that false afterwards can come only from the statement reporting
        // failure.
        bool ran = true;
        // Counts how often the waiting side is asked whether to cancel: the first two calls say
        // no, the third says yes.
        int ticks = 0;
        // A few ticks first, so that the query is running when Cancel comes.
        const bool uncancelled = runBeside(
            [&] { ran = prepared ? select.prepare(endless) && select.execute() : select.execDirect(endless); },
            [&] { return ++ticks >= 3; }, [&] { c.cancel(); });
        QVERIFY(!uncancelled);
        QVERIFY(!ran);
        QVERIFY(c.cancelled());
        odbc::Statement later(c);
        // The connection stays cancelled after the query has returned, so this insert must be
        // refused although nothing else is running.
        QVERIFY(!later.execDirect(QStringLiteral("INSERT INTO tree (name) VALUES ('Bella')")));
    }
    c.close();
    // The dump opens the file anew and sees only what was really stored. Zero rows means that Rex
    // was rolled back and Bella never got in.
    QCOMPARE(dumpRows(path, QStringLiteral("SELECT count(*) FROM tree")), QStringList{"0"});
}

void TestCavDatabase::accessDriverRefusesWrites()
{
    const QString path = copyAccessFixture(QStringLiteral("empty.cav"), dir_.path());
    const QByteArray before = fileDigest(path);
    AppSettings settings;
    CavDatabase cav(settings);
    odbc::Connection& c = cav.connection();
    QString problem;
    // Opening for writing succeeds even with this driver; the refusal comes only when the INSERT
    // is executed.
    QVERIFY2(openCav(cav, path, &problem, true), qPrintable(problem));
    QVERIFY(!c.supportsTransactions());
    odbc::Transaction t(c);  // nothing to do on this driver, and no harm
    QVERIFY(!t.isActive());
    odbc::Statement insert(c);
    QVERIFY(!insert.execDirect(QStringLiteral("INSERT INTO tree (name) VALUES ('x')")));
    QVERIFY(!insert.error().detail.isEmpty());
    // Committing a transaction that never became active counts as success, so a caller can use the
    // same steps whether or not the driver supports transactions.
    QVERIFY(t.commit());
    c.close();
    QCOMPARE(fileDigest(path), before);
}

// Before a CAV destination is asked for: the driver that the connection
// string names must be registered and able to write.
void TestCavDatabase::driverWriteCheck_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("problem");  // empty: none
    QTest::newRow("the stand-in writes") << OdbcSandbox::standInConnectionString() << "";
    QTest::newRow("mdbtools only reads") << AppSettings().cavConnectionString << "which only reads Access files";
    // Driver names are matched without regard to letter case, so this must give the same answer as
    // the row above.
    QTest::newRow("driver name in other letter case") << "driver={MICROSOFT ACCESS DRIVER (*.MDB)};DBQ=%PATH%;"
                                                      << "which only reads Access files";
    QTest::newRow("not registered") << "DRIVER={Nonesuch};DBQ=%PATH%;" << "No ODBC driver named \"Nonesuch\"";
    // The string names no driver to look up, so the check has nothing to object to and stays
    // silent.
    QTest::newRow("a data source, not a driver") << "DSN=herds;DBQ=%PATH%;" << "";
}

void TestCavDatabase::driverWriteCheck()
{
    QFETCH(QString, connection);
    QFETCH(QString, problem);
    AppSettings settings;
    settings.cavConnectionString = connection;
    // No database is opened here: the answer comes from the settings alone.
    const QString said = cavDriverWriteProblem(settings).text;
    if (problem.isEmpty()) QCOMPARE(said, QString());
    else QVERIFY2(said.contains(problem), qPrintable(said));
}

void TestCavDatabase::rowCounts_data()
{
    QTest::addColumn<QString>("fixture");  // empty: a stand-in with `rows` animals
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("table");
    QTest::addColumn<qint64>("expected");
    // The result is the number of rows plus one, so 120 animals give 121, and -1 is kept for
    // failure. An empty table (1) and a table that does not exist (-1) therefore stay apart.
    QTest::newRow("stand-in, empty table") << "" << 0 << "tree" << qint64(1);
    QTest::newRow("stand-in, 120 rows") << "" << 120 << "tree" << qint64(121);
    QTest::newRow("stand-in, no such table") << "" << 0 << "nosuchtable" << qint64(-1);
    QTest::newRow("Access, 12 animals") << "small-herd.cav" << 0 << "tree" << qint64(13);
    QTest::newRow("Access, empty tree") << "empty.cav" << 0 << "tree" << qint64(1);
    QTest::newRow("Access, table name in other case") << "small-herd.cav" << 0 << "SOLDSTOCK" << qint64(3);
}

void TestCavDatabase::rowCounts()
{
    QFETCH(QString, fixture);
    QFETCH(int, rows);
    QFETCH(QString, table);
    QFETCH(qint64, expected);
    AppSettings settings;
    QString path;
    if (fixture.isEmpty()) {
        // The name depends on the row count alone, so the two data rows with 0 animals both use
        // count0.cav. Neither adds an animal, so the order in which they run makes no difference.
        path = dir_.filePath(QStringLiteral("count%1.cav").arg(rows));
        QVERIFY(makeStandInCav(path));
        QList<CavRow> animals;
        for (int i = 0; i < rows; ++i) animals.append({{"name", QStringLiteral("Animal %1").arg(i)}});
        QVERIFY(insertRows(path, QStringLiteral("tree"), animals));
        settings = OdbcSandbox::standInSettings();
    } else {
        path = copyAccessFixture(fixture, dir_.path());
    }
    CavDatabase cav(settings);
    QString problem;
    QVERIFY2(openCav(cav, path, &problem), qPrintable(problem));
    QCOMPARE(cav.countRowsPlusOne(table), expected);
}

void TestCavDatabase::fieldNames_data()
{
    QTest::addColumn<bool>("access");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    // Both drivers are held to the same expectations, and the prefix in the row name tells which
    // of them failed.
    for (bool access : {false, true}) {
        const char* d = access ? "Access: " : "stand-in: ";
        QTest::addRow("%sDateSold asked as datesold", d) << access << "soldStock" << "datesold" << "datesold";
        QTest::addRow("%stable name in other case", d) << access << "CAVYUSER" << "FLDCUSTOMDETAIL" << "fldcustomdetail";
        QTest::addRow("%smissing column", d) << access << "tree" << "journal" << "";
        QTest::addRow("%smissing table", d) << access << "nosuchtable" << "id" << "";
    }
}

void TestCavDatabase::fieldNames()
{
    QFETCH(bool, access);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    AppSettings settings;
    QString path;
    if (access) {
        path = copyAccessFixture(QStringLiteral("small-herd.cav"), dir_.path());
    } else {
        path = dir_.filePath(QStringLiteral("fields.cav"));
        // Made by the first data row that needs it and reused by the others, which works because
        // this test only reads.
        if (!QFile::exists(path)) QVERIFY(makeStandInCav(path));
        settings = OdbcSandbox::standInSettings();
    }
    CavDatabase cav(settings);
    odbc::Connection& c = cav.connection();
    QString problem;
    QVERIFY2(openCav(cav, path, &problem), qPrintable(problem));
    // A column is found whatever its letter case.
    QString found;
    // A table that does not exist yields no columns to go through, so found stays empty just as
    // for an unknown column. A match is lowered, so "DateSold" gives "datesold" with either
    // driver.
    for (const QString& name : c.columns(table))
        if (name.compare(column, Qt::CaseInsensitive) == 0) found = name.toLower();
    QCOMPARE(found, expected);
}

void TestCavDatabase::idFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The fixture stores this name with a backtick, so both the typed apostrophe and the stored
    // form two rows below must lead to animal 3.
    QTest::newRow("apostrophe finds the backtick") << "O'Brien" << "3";
    QTest::newRow("letter case ignored, as Access compares") << "o'brien" << "3";
    QTest::newRow("stored form") << "O`Brien" << "3";
    // Names need not be unique, and the index has to settle on one animal: the first keeps the
    // name and later ones do not replace it.
    QTest::newRow("two animals share the name: the first") << "Molly" << "6";
    QTest::newRow("comma in the name") << "Smith, Jr" << "4";
    QTest::newRow("dollar as stored") << "Sam$s Pride" << "5";
    QTest::newRow("nobody of that name") << "Lost Lady" << "";
    // Gives the same empty result as an unknown name, so a caller sees no parent in both cases.
    QTest::newRow("empty name is no parent") << "" << "";
}

void TestCavDatabase::idFromName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    CavDatabase cav{AppSettings()};
    QVERIFY(cav.openForReading(copyAccessFixture(QStringLiteral("small-herd.cav"), dir_.path())));
    CavNameIndex index;
    // Building needs the open connection; the lookup after it takes nothing but the name.
    QVERIFY(index.build(cav.connection()));
    QCOMPARE(index.idFor(name), expected);
}

// Supplies a main with a QCoreApplication, so the tests run without a display. The class with
// Q_OBJECT is defined in this source file, which is why its moc output has to be included after
// it.
QTEST_GUILESS_MAIN(TestCavDatabase)
#include "tst_cav_database.moc"
