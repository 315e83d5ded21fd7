// The command line into an empty CAV database: --to cav --into FILE.cav
// from a CSV file and from an RSD database.

#include "cav_test_support.h"
#include "rsd_fixtures.h"
#include "table_dump.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using namespace pedimora::test;

// Runs the converter as a child process to fill CAV databases in temporary folders, then judges
// each run by its exit code, its printed text and the names left in the tree table. Each _data
// slot builds the rows that the slot of the same name fetches. A test writes a source, prepares
// the destination, starts the run and then reads the database back. The fill and
// driverEndsTransaction tests go through cli(), while fullDisk starts its own process because its
// database needs a private mount. The environment of the runs comes from the shared sandbox_.
class TestCliCavFill : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this slot first and runs none of the tests when it fails, so the tests can use
    // sandbox_ without checking it again.
    void initTestCase() { QVERIFY(sandbox_.isValid()); }
    void fill_data();
    void fill();
    void driverEndsTransaction_data();
    void driverEndsTransaction();
    void fullDisk_data();
    void fullDisk();

private:
    struct Run {
        // Stays -1 for a run that did not start or finish. The tests expect 0 or 1, so such a run
        // fails their exit code check.
        int exitCode = -1;
        QString out;
    };
    // Blocks until the program ends. Only standard output lands in Run::out; what the program
    // writes to standard error is not compared by the tests that use this.
    Run cli(const QStringList& args, const QString& connectionString)
    {
        QProcess p;
        p.setProcessEnvironment(sandbox_.environment(connectionString));
        // With the null device a read from standard input meets the end of the file at once. The
        // pipe QProcess sets up by default would stay open, and a program waiting for an answer
        // would hang until the timeout.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(PEDIMORA_CLI), args);
        // False both when the program could not be started and when it is still running after 60
        // seconds. In the second case the destructor of p kills it.
        if (!p.waitForFinished(60000)) return {};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
    }
    // A source of animals with these names, in this order, as kind says
    // ("csv" or "cax"); notes makes each record that many bytes longer.
    static QString writeSource(const QTemporaryDir& dir, const QString& kind, const QStringList& names, int notes = 0);
    OdbcSandbox sandbox_;
};

// Returns the path of the new file, or an empty string when it could not be made; callers check
// for that before they start a run. Names go into the SQL and the CSV text unescaped, so they must
// hold no apostrophe, comma or line break.
QString TestCliCavFill::writeSource(const QTemporaryDir& dir, const QString& kind, const QStringList& names, int notes)
{
    const QString note(notes, QLatin1Char('n'));
    if (kind == QLatin1String("cax")) {
        const QString path = dir.filePath(QStringLiteral("herd.cax"));
        QStringList values;
        for (const QString& name : names) values << QStringLiteral("('%1', 'male', '%2')").arg(name, note);
        // One INSERT takes the names in list order, so the second name becomes tree record 2,
        // which the expected messages rely on. An empty list would leave VALUES with nothing after
        // it, which is not valid SQL.
        const QString error = makeRsdFile(path, "INSERT INTO tree (name, sex, Notes) VALUES " + values.join(','));
        return error.isEmpty() ? path : QString();
    }
    const QString path = dir.filePath(QStringLiteral("herd.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write("Name,Sex,Notes\n");
    for (const QString& name : names) f.write((name + ",m," + note + "\n").toUtf8());
    return path;
}

void TestCliCavFill::fill_data()
{
    QTest::addColumn<QString>("source");       // "csv", "csv without sex" or "cax"
    QTest::addColumn<QString>("destination");  // "stand-in", "stand-in rejecting Bad", "Access", "missing"
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");  // the whole output when the exit code is 0, else its start
    QTest::addColumn<QStringList>("names");

    QTest::newRow("csv into the stand-in") << "csv" << "stand-in" << QStringList{} << 0 << "Operation completed\n"
                                           << QStringList{"Rex", "Bad"};
    QTest::newRow("cax into the stand-in") << "cax" << "stand-in" << QStringList{} << 0 << "Operation completed\n"
                                           << QStringList{"Rex", "Bad"};
    // The heading line counts as row 1, so Rex is row 3 minus one and Bad is row 3. The expected
    // text stops before the reason, since output is compared as a prefix when the exit code is not
    // 0.
    QTest::newRow("csv, a record rejected")
        << "csv" << "stand-in rejecting Bad" << QStringList{} << 1
        << "Operation completed\n1 record(s) could not be written to the CAV database and were left out:\nrow 3 (Bad): "
        << QStringList{"Rex"};
    // The same rejection from a database source is named by record instead of file row: there is
    // no heading line to count, so Bad is 2 here and not 3.
    QTest::newRow("cax, a record rejected")
        << "cax" << "stand-in rejecting Bad" << QStringList{} << 1
        << "Operation completed\n1 record(s) could not be written to the CAV database and were left out:\ntree record 2 "
           "(Bad): "
        << QStringList{"Rex"};
    QTest::newRow("missing sex answered No")
        << "csv without sex" << "stand-in" << QStringList{"--answer", "missing-sex=no"} << 1 << "[Missing field]\n"
        << QStringList{};
    QTest::newRow("csv into the read-only Access file")
        << "csv" << "Access" << QStringList{} << 1 << "The ODBC driver \"Microsoft Access Driver (*.mdb)\"" << QStringList{};
    QTest::newRow("cax into the read-only Access file")
        << "cax" << "Access" << QStringList{} << 1 << "The ODBC driver \"Microsoft Access Driver (*.mdb)\"" << QStringList{};
    QTest::newRow("csv into a missing file")
        << "csv" << "missing" << QStringList{} << 1 << "The CAV database " << QStringList{};
}

// Makes the source and the destination that the row names, runs the program once and checks text,
// exit code and database. The destination words are matched in two places, when it is prepared and
// again when it is checked, so a new word needs a branch in both.
void TestCliCavFill::fill()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QStringList, names);
    QTemporaryDir dir;

    QString from;
    if (source == QLatin1String("cax")) {
        from = dir.filePath(QStringLiteral("herd.cax"));
        QCOMPARE(makeRsdFile(from, "INSERT INTO tree (name, sex) VALUES ('Rex', 'male'), ('Bad', 'female')"), QString());
    } else {
        from = dir.filePath(QStringLiteral("herd.csv"));
        QFile f(from);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The third kind of source has no Sex column, which is what brings up the missing-sex
        // question. The file is closed at the end of this block, so its bytes are on disk before
        // the program reads it.
        f.write(source == QLatin1String("csv") ? "Name,Sex\nRex,m\nBad,f\n" : "Name,ID,SireId\nRex,5,\nBad,6,5\n");
    }

    // A folder and file name with an apostrophe and spaces.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Jo's herd")));
    QString into = dir.filePath(QStringLiteral("Jo's herd/empty herd.cav"));
    QString connection = OdbcSandbox::standInConnectionString();
    QByteArray before;
    if (destination.startsWith(QLatin1String("stand-in"))) {
        QVERIFY(makeStandInCav(into));
        // RAISE(ABORT) undoes just the failing INSERT and leaves the transaction open. That is why
        // Rex is still expected in the tree when Bad is refused.
        if (destination.endsWith(QLatin1String("Bad")))
            QVERIFY(execStandIn(into, "CREATE TRIGGER no_bad BEFORE INSERT ON tree WHEN NEW.name = 'Bad' "
                                      "BEGIN SELECT RAISE(ABORT, 'Bad is not welcome'); END"));
    } else if (destination == QLatin1String("Access")) {
        into = copyAccessFixture(QStringLiteral("empty.cav"), dir.path());
        // Taken before the run, so that the comparison afterwards shows whether even one byte of
        // the database changed.
        before = fileDigest(into);
        connection.clear();  // the default string: the Access driver's name
    }

    const Run r = cli(QStringList{"--to", "cav", "--into", into} + options + QStringList{from}, connection);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out));
    // The completion message, then the database filled.
    if (exitCode == 0) QCOMPARE(r.out, output + QDir::toNativeSeparators(into) + "\n");
    else QVERIFY2(r.out.startsWith(output), qPrintable(r.out));
    if (destination == QLatin1String("Access")) {
        QVERIFY2(r.out.contains("only reads"), qPrintable(r.out));
        QCOMPARE(fileDigest(into), before);
    } else if (destination == QLatin1String("missing")) {
        // The folder was made above and just the file is absent, so a driver that creates
        // databases on opening could have left one here.
        QVERIFY(!QFile::exists(into));
    } else {
        QCOMPARE(dumpRows(into, "SELECT name FROM tree ORDER BY id"), names);
    }
    // A run that left records out does complete and says so. Any other run that ends with an error
    // must not claim completion.
    if (exitCode != 0 && !r.out.contains("left out")) QVERIFY(!r.out.contains("Operation completed"));
}

void TestCliCavFill::driverEndsTransaction_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("raise");        // what the trigger raises when Bad is inserted
    QTest::addColumn<QStringList>("animals");  // in the source's order
    QTest::addColumn<QStringList>("says");     // parts of the output, in order
    QTest::addColumn<QStringList>("names");    // the tree afterwards

    const QString asBefore = QStringLiteral("Nothing of this run is in the CAV database: it is as it was before.");
    const QStringList rexBadIvy{"Rex", "Bad", "Ivy"};
    const QStringList badRexIvy{"Bad", "Rex", "Ivy"};
    // The 2 are Rex and Ivy. Once the trigger has rolled back at Bad no transaction is open, so
    // each later INSERT is committed by itself and has to be deleted again.
    const QString takenOut = QStringLiteral("The 2 record(s) of this run that the database had saved one by one were "
                                            "taken out again: the CAV database is as it was before.");
    const QString dropped = QStringLiteral("The database did not store it and gave no reason (no row was changed).");
    // Rex was written in the transaction the trigger rolled back: found out
    // at once, and the run stops.
    QTest::newRow("csv, rolled back after a record")
        << "csv" << "ROLLBACK, 'Bad is not welcome'" << rexBadIvy
        << QStringList{"Writing row 3 (Bad) to the CAV database", "ended this run's transaction",
                       "Bad is not welcome", asBefore}
        << QStringList{"Old"};
    QTest::newRow("cax, rolled back after a record")
        << "cax" << "ROLLBACK, 'Bad is not welcome'" << rexBadIvy
        << QStringList{"Writing tree record 2 (Bad) to the CAV database", "ended this run's transaction",
                       "Bad is not welcome", asBefore}
        << QStringList{"Old"};
    // Nothing of the run showed the rollback: Rex and Ivy were committed one
    // by one, the commit then fails, and they are taken out again.
    QTest::newRow("csv, rolled back at the first record")
        << "csv" << "ROLLBACK, 'Bad is not welcome'" << badRexIvy
        << QStringList{"Saving the records in the CAV database", "ended this run's transaction", takenOut}
        << QStringList{"Old"};
    QTest::newRow("cax, rolled back at the first record")
        << "cax" << "ROLLBACK, 'Bad is not welcome'" << badRexIvy
        << QStringList{"Saving the records in the CAV database", "ended this run's transaction", takenOut}
        << QStringList{"Old"};
    // A record dropped without an error is left out and named.
    QTest::newRow("csv, dropped without a word")
        << "csv" << "IGNORE" << rexBadIvy
        << QStringList{"Operation completed", "1 record(s) could not be written to the CAV database and were left out:",
                       "row 3 (Bad): " + dropped}
        << QStringList{"Old", "Rex", "Ivy"};
    QTest::newRow("cax, dropped without a word")
        << "cax" << "IGNORE" << rexBadIvy
        << QStringList{"Operation completed", "1 record(s) could not be written to the CAV database and were left out:",
                       "tree record 2 (Bad): " + dropped}
        << QStringList{"Old", "Rex", "Ivy"};
}

// Fills a database that already holds a row, while a trigger on Bad either ends the transaction or
// drops the record. Both outcomes must end with exit code 1.
void TestCliCavFill::driverEndsTransaction()
{
    QFETCH(QString, source);
    QFETCH(QString, raise);
    QFETCH(QStringList, animals);
    QFETCH(QStringList, says);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    const QString from = writeSource(dir, source, animals);
    QVERIFY(!from.isEmpty());
    const QString into = dir.filePath(QStringLiteral("herd.cav"));
    QVERIFY(makeStandInCav(into));
    // A row from before the run. It shows that undoing the run removes the run's own records and
    // nothing else.
    QVERIFY(insertRows(into, QStringLiteral("tree"), {{{"name", "Old"}}}));
    QVERIFY(execStandIn(into, "CREATE TRIGGER no_bad BEFORE INSERT ON tree WHEN NEW.name = 'Bad' "
                              "BEGIN SELECT RAISE(" + raise + "); END"));

    const Run r = cli({"--to", "cav", "--into", into, from}, OdbcSandbox::standInConnectionString());
    QVERIFY2(r.exitCode == 1, qPrintable(r.out));
    // Each part is searched for from the end of the one before, so the parts must come in order.
    // "Operation completed" found at 0 has 19 characters, and the next search starts at 19.
    qsizetype at = 0;
    for (const QString& part : says) {
        const qsizetype found = r.out.indexOf(part, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("\"%1\" not in:\n%2").arg(part, r.out)));
        at = found + part.size();
    }
    // One name means that Old alone is left and the run stored nothing. The rows with three names
    // expect the completion message in says.
    if (names.size() == 1) QVERIFY2(!r.out.contains("Operation completed"), qPrintable(r.out));
    QCOMPARE(dumpRows(into, "SELECT name FROM tree ORDER BY id"), names);
}

void TestCliCavFill::fullDisk_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("csv") << "csv";
    QTest::newRow("cax") << "cax";
}

void TestCliCavFill::fullDisk()
{
    // The CAV database sits on a file system of 1 MB, which the run fills.
    // The mount lives in a namespace of the run's own, so the database is
    // copied out before it ends.
    QFETCH(QString, source);
    QTemporaryDir dir;
    QStringList animals;
    // With 400 bytes of notes each, 8000 animals carry 3,200,000 bytes, about three times what the
    // file system holds. The space therefore runs out partway through the run.
    for (int i = 0; i < 8000; ++i) animals << QStringLiteral("Animal %1").arg(i);
    const QString from = writeSource(dir, source, animals, 400);
    QVERIFY(!from.isEmpty());
    const QString empty = dir.filePath(QStringLiteral("empty.cav"));
    QVERIFY(makeStandInCav(empty));
    QVERIFY(insertRows(empty, QStringLiteral("tree"), {{{"name", "Old"}}}));
    const QString mount = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mount));
    const QString after = dir.filePath(QStringLiteral("after.cav"));

    // Exit codes 99 and 98 mark a failed mount or copy, apart from the converter's own codes. The
    // converter's status is saved before the second cp, which would overwrite $?.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 99\n"
        "cp \"$2\" \"$1/herd.cav\" || exit 98\n"
        "\"$3\" --to cav --into \"$1/herd.cav\" \"$4\"\n"
        "status=$?\n"
        "cp \"$1/herd.cav\" \"$5\" || exit 98\n"
        "exit $status\n");
    QProcess p;
    p.setProcessEnvironment(sandbox_.environment(OdbcSandbox::standInConnectionString()));
    p.setStandardInputFile(QProcess::nullDevice());
    // The "sh" after the script becomes $0, so mount is $1, empty $2, the program $3, from $4 and
    // after $5. Mapping the user to root inside the new namespace is what lets an ordinary user
    // mount there.
    p.start(QStringLiteral("unshare"), {"--user", "--map-root-user", "--mount", "sh", "-c", script, "sh", mount, empty,
                                        PEDIMORA_CLI, from, after});
    if (!p.waitForStarted(10000)) QSKIP("unshare is not installed: no small file system can be mounted here");
    QVERIFY(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The second half catches unshare failing before the script starts: a normal end with a
    // non-zero code, no copied database and nothing printed. A run whose database was copied out
    // goes on to the checks below.
    if (p.exitCode() == 99 || (p.exitStatus() == QProcess::NormalExit && p.exitCode() != 0 && !QFile::exists(after)
                               && out.isEmpty()))
        QSKIP(qPrintable("no small file system can be mounted here: " + QString::fromUtf8(p.readAllStandardError())));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(out.contains("full"), qPrintable(out));
    QVERIFY2(!out.contains("Operation completed"), qPrintable(out));
    QVERIFY2(out.contains("it is as it was before"), qPrintable(out));
    // The copy lies outside the mount and so outlives it. Old alone must be left, although many
    // animals fitted before the space ran out.
    QCOMPARE(dumpRows(after, "SELECT name FROM tree ORDER BY id"), QStringList{"Old"});
}

QTEST_GUILESS_MAIN(TestCliCavFill)
#include "tst_cli_cav_fill.moc"
