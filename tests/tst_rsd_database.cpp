// Opening, creating and stamping RSD databases.

#include "rsd_fixtures.h"
#include "domain/messages.h"
#include "stores/field_format.h"
#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace pedimora;

// Runs RsdDatabase and sql::Database against small files made for each case, and checks both what
// is read and what is left on disk. The usual path is that a fixture helper writes a file, a store
// opens it for reading or writing, and the result is read back through select or a second
// connection. Failures come back as a StoreError, which rsdOpenFailureText turns into wording. The
// tests that use dir_ share it and keep apart by file name; the slots ending in _data supply the
// rows for the slot they are named after.
class RsdDatabaseTest : public QObject {
    Q_OBJECT

private slots:
    void newDatabaseHasTheNineteenTablesAsWritten();
    void makeRsdFieldsTwiceChangesNothing();
    void opening_data();
    void opening();
    void emptyPathDoesNothing();
    void chosenCipherSchemeIsTheOnlyOneTried();
    void recordSetOutlivesReplacedConnection();
    void updateVersion_data();
    void updateVersion();
    void insertRowReportsTheDatabaseError();
    void refusedVersionStampIsOneFailure();
    void sourceIsNeverChanged();
    void sourceFolderGetsNoNewFile_data();
    void sourceFolderGetsNoNewFile();

private:
    // Lives as long as the test object, so a file made by one slot is still there for the next. A
    // new slot needs a file name not used elsewhere.
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }
};

void RsdDatabaseTest::newDatabaseHasTheNineteenTablesAsWritten()
{
    // makeRsdFile returns an error text, so an empty result means the file was made.
    QVERIFY(test::makeRsdFile(path("schema.cax")).isEmpty());
    auto db = std::make_shared<sql::Database>();
    QVERIFY(db->open(path("schema.cax"), sql::Database::Mode::ReadOnly));
    // SQLite adds a row to sqlite_master as each object is made, so rowid order is the order of
    // creation and the comparison below also pins that order.
    sql::Statement q(db, QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY rowid"));
    QStringList names, statements;
    while (q.step() == sql::Statement::Step::Row) {
        names << q.text(0);
        statements << q.text(1);
    }
    // The query does not filter by type, so an index or trigger added to the schema would show up
    // here as an extra name.
    QCOMPARE(names, (QStringList{"settings", "tree", "preferences", "weights", "vaccinations", "breeding",
                                 "soldstock", "purchases", "contacts", "reminders", "shows", "print",
                                 "expenditure", "journal", "diet", "produce", "pictures", "productInfo",
                                 "recent"}));
    // SQLite keeps each CREATE text as it was written, after its own
    // "CREATE TABLE".
    QStringList written;
    // mid(12) drops as many characters as "CREATE TABLE" has, so the letter case of those two
    // words does not matter. Everything after them, spacing included, must match.
    for (const QString& s : rsdSchemaStatements()) written << QStringLiteral("CREATE TABLE") + s.mid(12);
    QCOMPARE(statements, written);
    // The comparison above takes its expectation from rsdSchemaStatements(), so a change there
    // would pass it. These literals pin the odd spellings themselves: index 11 is print, 1 is
    // tree, 0 is settings and 4 is vaccinations.
    QVERIFY(statements.at(11).contains(QLatin1String("prefixPartColour Varchar,suffixColour,suffixPartColour")));
    QVERIFY(statements.at(1).contains(QLatin1String("customField3 Varchar,  customfield4 Varchar")));
    QVERIFY(statements.at(0).startsWith(QLatin1String("CREATE TABLE settings (")));
    QVERIFY(statements.at(4).startsWith(QLatin1String("CREATE TABLE vaccinations(")));
}

void RsdDatabaseTest::makeRsdFieldsTwiceChangesNothing()
{
    QVERIFY(test::makeRsdFile(path("twice.cax"), "INSERT INTO tree(id, name) VALUES (1, 'Bo');").isEmpty());
    sql::Database db;
    QVERIFY(db.open(path("twice.cax"), sql::Database::Mode::ReadWrite));
    // The tables exist already. If this dropped and remade them, Bo would be gone and the count 0;
    // if it added anything, sqlite_master would hold more than 19 rows.
    createRsdTables(db);
    QCOMPARE(countRows(db, "tree"), 1);
    sql::Statement q(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    QCOMPARE(q.step(), sql::Statement::Step::Row);
    QCOMPARE(q.integer(0), 19);
}

// Files made by the independent sqlcipher tool, opened with the default key.
void RsdDatabaseTest::opening_data()
{
    QTest::addColumn<QString>("fileKey");     // key the file was written with; "-" no file written
    QTest::addColumn<QByteArray>("rawBytes"); // used when fileKey is "-"
    // True when the tree table can be read, which is not the same as connecting: the zero-byte row
    // connects and is still false here.
    QTest::addColumn<bool>("opens");

    const QString ours = QStringLiteral("vortumelsa");
    QTest::newRow("encrypted with our key") << ours << QByteArray() << true;
    QTest::newRow("unencrypted") << QString() << QByteArray() << true;
    QTest::newRow("encrypted with another key") << QStringLiteral("other key") << QByteArray() << false;
    QTest::newRow("plain text") << QStringLiteral("-") << QByteArray("NAME,SEX\r\nBo,m\r\n") << false;
    QTest::newRow("random bytes") << QStringLiteral("-") << QByteArray(4096, '\x5a') << false;
    QTest::newRow("zero bytes") << QStringLiteral("-") << QByteArray() << false;
}

void RsdDatabaseTest::opening()
{
    QFETCH(QString, fileKey);
    QFETCH(QByteArray, rawBytes);
    QFETCH(bool, opens);

    const QString file = path(QStringLiteral("open-%1.cax").arg(QTest::currentDataTag()));
    QFile::remove(file);
    if (fileKey == QLatin1String("-")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(rawBytes);
    } else {
        // An empty fileKey stands for the unencrypted row. The id 7 is the one the query below
        // asks for.
        const QString error = test::runSqlcipher(
            file, fileKey, "CREATE TABLE tree(id integer PRIMARY KEY, name Varchar); INSERT INTO tree VALUES (7, 'Bo');");
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // Taken before the first open and compared after close, so a change made at either moment is
    // caught.
    const QByteArray before = test::readFile(file);

    RsdDatabase rsd;
    const bool connected = rsd.openForReading(file);
    bool readsTree = false;
    QStringList said;
    if (connected) {
        // The column was created as name and is asked for as NAME, so this also needs the lookup
        // to ignore letter case.
        auto names = rsd.select("SELECT name FROM tree WHERE id = 7");
        readsTree = names && !names->atEnd() && names->value("NAME") == QLatin1String("Bo");
    } else {
        said << rsdOpenFailureText(rsd.error());
    }
    rsd.close();

    // A zero-byte file opens as an empty database, but has no animals.
    QCOMPARE(readsTree, opens);
    // Both conditions are needed to pick out the zero-byte row, because the rows written by the
    // sqlcipher tool have empty rawBytes too.
    if (rawBytes.isEmpty() && fileKey == QLatin1String("-")) {
        QVERIFY(connected);
    } else {
        QCOMPARE(connected, opens);
        QCOMPARE(said.size(), opens ? 0 : 1);
        if (!opens) QVERIFY(said[0].startsWith("Cannot open database.\r\n" + file + "\r\n"));
    }
    QCOMPARE(test::readFile(file), before);
}

void RsdDatabaseTest::emptyPathDoesNothing()
{
    RsdDatabase rsd;
    QVERIFY(!rsd.openForReading(QString()));
    QVERIFY(!rsd.rsdDb());
    QVERIFY(!rsd.select("SELECT 1"));  // never opened behind the caller's back
    rsd.close();  // no connection: nothing to do
}

void RsdDatabaseTest::chosenCipherSchemeIsTheOnlyOneTried()
{
    const QString file = path("chacha.cax");
    {
        sql::Database db;
        QVERIFY(db.open(file, sql::Database::Mode::Create));
        // The key is set before the first statement that writes, so the file is encrypted from its
        // first page. The block then closes this connection before the reader opens the file.
        QVERIFY(db.setKey("vortumelsa", "chacha20"));
        QVERIFY(db.exec("CREATE TABLE tree(id integer PRIMARY KEY, name Varchar)"));
    }
    RsdDatabase rsd;
    QStringList said;
    QVERIFY(rsd.openForReading(file));  // "auto" finds chacha20 after the SQLCipher versions

    AppSettings settings;
    settings.rsdCipher = "sqlcipher";
    rsd.setSettings(settings);
    // File and key are the ones that have just worked, so the failure shows that a named scheme
    // replaces the search and is not merely tried first.
    QVERIFY(!rsd.openForReading(file));
    said << rsdOpenFailureText(rsd.error());
    settings.rsdCipher = "chacha20";
    rsd.setSettings(settings);
    QVERIFY(rsd.openForReading(file));
    QCOMPARE(said, QStringList{"Cannot open database.\r\n" + file +
                                            "\r\nEither it is not an RSD database, or it is encrypted with a key or "
                                            "cipher other than the settings rsdEncryptionKey and rsdCipher give."});
}

void RsdDatabaseTest::recordSetOutlivesReplacedConnection()
{
    QVERIFY(test::makeRsdFile(path("alive.cax"),
                              "INSERT INTO tree(id, name) VALUES (1, 'A'); INSERT INTO tree(id, name) VALUES (2, 'B');")
                .isEmpty());
    RsdDatabase rsd;
    QVERIFY(rsd.openForReading(path("alive.cax")));
    auto animals = rsd.select("SELECT name FROM tree ORDER BY id");
    QVERIFY(animals);
    QVERIFY(rsd.openForReading(path("alive.cax")));  // replaces rsdDb
    QCOMPARE(animals->value("name"), QStringLiteral("A"));
    // B is asked for after the connection was replaced, so the record set has to keep what it
    // reads from alive by itself.
    animals->moveNext();
    QCOMPARE(animals->value("name"), QStringLiteral("B"));
    animals->moveNext();
    QVERIFY(animals->atEnd());
    // Reaching the end is not enough: failed() confirms that the rows ran out and that no read
    // broke off.
    QVERIFY(!animals->failed());
}

void RsdDatabaseTest::updateVersion_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");  // "id:Version:Breeder" per row

    // The settings table is empty here, so stamping has to insert a row, which gets id 1 and no
    // Breeder.
    QTest::newRow("new database") << QString() << QStringList{"1:20402:"};
    // The row keeps its id 4 and its Breeder, so the stamp must update the row and not replace it.
    QTest::newRow("older version") << "INSERT INTO settings(id, Version, Breeder) VALUES (4, '10000', 'Ann');"
                                   << QStringList{"4:20402:Ann"};
    QTest::newRow("only the first row") << "INSERT INTO settings(id, Version) VALUES (2, '1');"
                                           "INSERT INTO settings(id, Version) VALUES (3, '2');"
                                        << QStringList{"2:20402:", "3:2:"};
}

void RsdDatabaseTest::updateVersion()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    const QString file = path(QStringLiteral("version-%1.cax").arg(QTest::currentDataTag()));
    QVERIFY(test::makeRsdFile(file, script).isEmpty());

    RsdDatabase rsd;
    QVERIFY(rsd.openForWriting(file));
    QVERIFY(rsd.stampVersion());
    QVERIFY(!rsd.error().isSet());
    // Closed first, so that the second connection sees what reached the file.
    rsd.close();

    auto db = std::make_shared<sql::Database>();
    QVERIFY(db->open(file, sql::Database::Mode::ReadOnly));
    sql::Statement q(db, "SELECT id, Version, Breeder FROM settings ORDER BY id");
    QStringList rows;
    while (q.step() == sql::Statement::Step::Row) rows << q.text(0) + ':' + q.text(1) + ':' + q.text(2);
    QCOMPARE(rows, expected);
}

void RsdDatabaseTest::insertRowReportsTheDatabaseError()
{
    QVERIFY(test::makeRsdFile(path("save.cax")).isEmpty());
    RsdDatabase rsd;
    // A database that is not open takes nothing: it is never opened behind the caller's back.
    QVERIFY(!rsd.insertRow("tree", {{"id", "1"}, {"name", "Bo's"}}));
    QVERIFY(rsd.openForWriting(path("save.cax")));
    // The apostrophe would end an SQL literal if the value were pasted into the statement as it
    // is; the last check reads it back whole.
    QVERIFY(rsd.insertRow("tree", {{"id", "1"}, {"name", "Bo's"}}));
    // The same id again breaks the primary key, and the first row must survive the refusal.
    QVERIFY(!rsd.insertRow("tree", {{"id", "1"}, {"name", "again"}}));
    QCOMPARE(rsd.error().code, StoreError::Code::Engine);
    QCOMPARE(rsd.error().detail, QStringLiteral("UNIQUE constraint failed: tree.id"));
    QCOMPARE(AnimalNames(*rsd.rsdDb()).nameFor("1"), QStringLiteral("Bo's"));
}

// A settings row the database refuses fails the stamp once, with the
// engine's reason, and says nothing itself: the converter words it once.
void RsdDatabaseTest::refusedVersionStampIsOneFailure()
{
    // The trigger fires on INSERT, not on UPDATE, so it works because the settings table is empty
    // and stampVersion has to insert. RAISE(ABORT) makes its text the engine's error message.
    QVERIFY(test::makeRsdFile(path("refuses.cax"), "CREATE TRIGGER no_settings BEFORE INSERT ON settings "
                                                   "BEGIN SELECT RAISE(ABORT, 'settings refused'); END;")
                .isEmpty());
    RsdDatabase rsd;
    QVERIFY(rsd.openForWriting(path("refuses.cax")));
    QVERIFY(!rsd.stampVersion());
    QCOMPARE(rsd.error().code, StoreError::Code::Engine);
    QCOMPARE(rsd.error().detail, QStringLiteral("settings refused"));
}

void RsdDatabaseTest::sourceIsNeverChanged()
{
    // Opening for reading never creates a file.
    RsdDatabase rsd;
    QVERIFY(!rsd.openForReading(path("missing.cax")));
    // rsdPath() still gives the path after a failed open, and both checks here depend on that.
    QVERIFY(!QFile::exists(rsd.rsdPath()));
    QCOMPARE(QStringList{rsdOpenFailureText(rsd.error())},
             QStringList{"Cannot open database.\r\n" + rsd.rsdPath() + "\r\nThe file does not exist."});
}

void RsdDatabaseTest::sourceFolderGetsNoNewFile_data()
{
    QTest::addColumn<QString>("state");         // what lies beside the file
    QTest::addColumn<bool>("readOnlyDisk");
    QTest::addColumn<QStringList>("names");     // the animals read; empty: the file does not open
    QTest::addColumn<QString>("reason");        // then the reason given

    const QStringList both{"In the file", "Only in the log"};
    for (bool readOnly : {false, true}) {
        const char* where = readOnly ? "read-only disk" : "writable folder";
        QTest::addRow("log with committed rows, %s", where) << "log" << readOnly << both << "";
        // The file header still says write-ahead log. An ordinary SQLite open would make -wal and
        // -shm files beside it, which the folder comparison would catch.
        QTest::addRow("log mode, no log, %s", where) << "no log" << readOnly << QStringList{"In the file"} << "";
        QTest::addRow("rollback mode, %s", where) << "rollback" << readOnly << QStringList{"In the file"} << "";
        // A hot journal has to be rolled back into the file before it can be read. A reader that
        // must not write cannot do that, so the open is refused with a reason.
        QTest::addRow("hot journal, %s", where) << "hot journal" << readOnly << QStringList()
                                                << "The file is locked or has an unfinished transaction";
    }
}

// A source is read without a file appearing beside it, whatever its
// journal mode; a write-ahead log's committed rows are part of it.
void RsdDatabaseTest::sourceFolderGetsNoNewFile()
{
    QFETCH(QString, state);
    QFETCH(bool, readOnlyDisk);
    QFETCH(QStringList, names);
    QFETCH(QString, reason);

    // The files as a writer leaves them when it stops at once: copied while
    // its connection is open.
    QTemporaryDir work;
    // The writer works in a folder of its own, so its own side files cannot be mistaken for ones
    // left by the reader.
    const QString made = work.filePath("writer.cax");
    QVERIFY(test::makeRsdFile(made).isEmpty());
    sql::Database writer;
    QVERIFY(writer.open(made, sql::Database::Mode::ReadWrite));
    const bool log = state == QLatin1String("log") || state == QLatin1String("no log");
    QVERIFY(writer.exec(log ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE"));
    // Stops SQLite from moving committed rows out of the log by itself, which would empty the
    // "log" case of its meaning.
    QVERIFY(writer.exec("PRAGMA wal_autocheckpoint=0"));
    QVERIFY(writer.exec("INSERT INTO tree (id, name) VALUES (1, 'In the file')"));
    // Moves row 1 into the main file and cuts the log to nothing, so that row 2, inserted next,
    // lies in the log alone.
    if (log) QVERIFY(writer.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (state == QLatin1String("log")) QVERIFY(writer.exec("INSERT INTO tree (id, name) VALUES (2, 'Only in the log')"));
    if (state == QLatin1String("hot journal")) {
        // With room for one page, SQLite has to write changed pages to the file before the commit,
        // which is what makes the journal hot.
        QVERIFY(writer.exec("PRAGMA cache_size=1"));
        QVERIFY(writer.exec("BEGIN"));
        // Each note is 2000 random bytes as 4000 hex digits, so 200 rows come to about 800,000
        // characters, far beyond the cache. The transaction stays open while the files are copied.
        QVERIFY(writer.exec("WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 200) "
                            "INSERT INTO tree (id, name, notes) SELECT 100 + v, 'Half written', hex(randomblob(2000)) "
                            "FROM n"));
    }

    QTemporaryDir mountPoint;
    const QString folder = mountPoint.path();
    bool mounted = false;
    // Declared after mountPoint, so it runs before that folder is removed, also when a check or
    // QSKIP returns early. mounted is captured by reference because it is set later.
    auto unmount = qScopeGuard([&] { if (mounted) QProcess::execute("umount", {folder}); });
    if (readOnlyDisk) {
        if (::geteuid() != 0) QSKIP("mounting a read-only disk needs root");
        // Mounted writable so that the files can be copied in; it is remounted read-only further
        // down.
        mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=8m", "tmpfs", folder}) == 0;
        if (!mounted) QSKIP("cannot mount a tmpfs here");
    }
    const QString source = QDir(folder).filePath("herd.cax");
    // A log-mode file closed cleanly leaves no log beside it.
    const QStringList suffixes = state == QLatin1String("no log") ? QStringList{QString()}
                                                                  : QStringList{QString(), "-wal", "-journal"};
    for (const QString& suffix : suffixes)
        if (QFile::exists(made + suffix)) QVERIFY(QFile::copy(made + suffix, source + suffix));
    // Comes after the copying, so the copy keeps the half-written state. Closing the writer
    // earlier would likewise have folded the log into the main file.
    if (state == QLatin1String("hot journal")) writer.exec("ROLLBACK");
    writer.close();
    if (readOnlyDisk) QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro", folder}), 0);
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // Confirms that the copying produced the state the row names, since otherwise the test could
    // pass without meeting it.
    QCOMPARE(before.contains("herd.cax-wal"), state == QLatin1String("log"));
    QCOMPARE(before.contains("herd.cax-journal"), state == QLatin1String("hot journal"));

    QStringList read;
    QString said;
    {
        // The block destroys rsd before the last listing, so a file left behind by closing is
        // noticed too.
        RsdDatabase rsd;
        if (rsd.openForReading(source)) {
            auto tree = rsd.select("SELECT name FROM tree ORDER BY id");
            QVERIFY(tree);
            for (; !tree->atEnd(); tree->moveNext()) read << tree->value(0);
            QVERIFY(!tree->failed());
            // Nothing appears beside the file while it is open either.
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        } else {
            said = rsdOpenFailureText(rsd.error());
        }
    }
    QCOMPARE(read, names);
    if (!reason.isEmpty()) QVERIFY2(said.contains(reason), qPrintable(said));
    else QCOMPARE(said, QString());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
}

// Runs the slots without a window system. The moc output is included because the Q_OBJECT class
// stands in a .cpp file.
QTEST_GUILESS_MAIN(RsdDatabaseTest)
#include "tst_rsd_database.moc"
