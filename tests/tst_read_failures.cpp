// Failures on the way through a database are failures, named with the
// record: a value the ODBC driver cannot hand over, a step of reading the
// animals' names that fails, custom field names the new RSD refuses.
// The failures are made here, on the test side: SQLGetData is wrapped for
// this executable, and the SQLite engine's own hooks (an authorizer, a
// statement trace) refuse or interrupt chosen statements.

#include "dispatch/dispatch.h"
#include "cav_test_support.h"
#include "recording_interaction.h"
#include "rsd_fixtures.h"
#include "table_dump.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>

using namespace pedimora;
using namespace pedimora::test;

namespace {

// The column whose value the wrapped SQLGetData fails to hand over, and on
// which read of it (1 for the first row).
struct FailingRead {
    QByteArray column;
    int atRead = 0;
    int reads = 0;
};
FailingRead failingRead;

// What the engine hooks refuse or interrupt in every connection opened.
struct EngineFaults {
    std::atomic<bool> refuseCustomNames{false};  // INSERT or UPDATE of the settings
    std::atomic<bool> refuseCommit{false};       // the COMMIT after the settings were written
    std::atomic<bool> refuseSettingsUpdate{false}; // an UPDATE of the settings (the version stamp of a copied row)
    std::atomic<bool> settingsWritten{false};
    std::atomic<bool> interruptNames{false};     // the read of the animals' names
    std::atomic<bool> interruptTree{false};      // the read of the whole table tree, after its first row
};
EngineFaults engineFaults;

int authorize(void*, int action, const char* first, const char*, const char*, const char*)
{
    const bool settings = first && std::strcmp(first, "settings") == 0;
    if ((action == SQLITE_INSERT || action == SQLITE_UPDATE) && settings) {
        engineFaults.settingsWritten = true;
        if (engineFaults.refuseCustomNames) return SQLITE_DENY;
    }
    if (action == SQLITE_UPDATE && settings && engineFaults.refuseSettingsUpdate) return SQLITE_DENY;
    if (action == SQLITE_TRANSACTION && first && std::strcmp(first, "COMMIT") == 0 && engineFaults.refuseCommit
        && engineFaults.settingsWritten)
        return SQLITE_DENY;
    return SQLITE_OK;
}

int traceStatement(unsigned type, void* db, void* statement, void* sqlText)
{
    const char* sql = static_cast<const char*>(sqlText);
    if (type == SQLITE_TRACE_STMT && engineFaults.interruptNames && sql
        && std::strncmp(sql, "SELECT id, name", 15) == 0)
        sqlite3_interrupt(static_cast<sqlite3*>(db));
    if (type == SQLITE_TRACE_ROW && engineFaults.interruptTree) {
        const char* rowOf = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (rowOf && std::strcmp(rowOf, "SELECT * FROM tree") == 0) sqlite3_interrupt(static_cast<sqlite3*>(db));
    }
    return 0;
}

int hookConnection(sqlite3* db, const char**, const void*)
{
    sqlite3_set_authorizer(db, authorize, nullptr);
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, traceStatement, db);
    return SQLITE_OK;
}

}  // namespace

// Every ODBC read of this executable comes here first; the armed read is
// sent to the driver for a column the row does not have, so that the
// driver itself fails it with its own diagnostic.
extern "C" SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                                        SQLLEN length, SQLLEN* indicator)
{
    using Real = SQLRETURN(SQL_API*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SQLGetData"));
    if (!failingRead.column.isEmpty()) {
        SQLCHAR name[128] = {};
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (SQL_SUCCEEDED(SQLDescribeCol(statement, column, name, sizeof name, &nameLength, &sqlType, &size, &digits,
                                         &nullable))
            && failingRead.column == reinterpret_cast<const char*>(name) && ++failingRead.reads == failingRead.atRead)
            return real(statement, SQLUSMALLINT(column + 999), type, value, length, indicator);
    }
    return real(statement, column, type, value, length, indicator);
}

class TestReadFailures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(sandbox_.isValid());
        QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)()>(hookConnection)), SQLITE_OK);
    }
    void cleanup()
    {
        failingRead = {};
        engineFaults.refuseCustomNames = false;
        engineFaults.refuseCommit = false;
        engineFaults.settingsWritten = false;
        engineFaults.interruptNames = false;
    }
    void cavValueUnreadable_data();
    void cavValueUnreadable();
    void fillReadsBackUnreadableName();
    void namesStepFails_data();
    void namesStepFails();
    void rsdReadStopsBeforeCavFill();
    void customNamesRefused_data();
    void customNamesRefused();
    void refusedVersionIsSaidOnce_data();
    void refusedVersionIsSaidOnce();

private:
    OdbcSandbox sandbox_;
};

void TestReadFailures::cavValueUnreadable_data()
{
    QTest::addColumn<int>("converter");
    QTest::addColumn<QByteArray>("column");  // as the driver names it
    QTest::addColumn<QString>("mustSay");

    const struct {
        const char* name;
        Converter converter;
    } exports[] = {{"to csv", Converter::CavToCsv}, {"to rsd", Converter::CavToRsd}, {"to xlsx", Converter::CavToXlsx}};
    for (const auto& e : exports) {
        // A text column read as NULL and a date read as "impossible" both hid the failure.
        QTest::addRow("%s, a text value", e.name)
            << int(e.converter) << QByteArray("colour") << "The colour of tree record 2 could not be read";
        QTest::addRow("%s, a date", e.name) << int(e.converter) << QByteArray("dob")
                                            << "The dob of tree record 2 could not be read";
    }
}

void TestReadFailures::cavValueUnreadable()
{
    QFETCH(int, converter);
    QFETCH(QByteArray, column);
    QFETCH(QString, mustSay);
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    request.sourcePath = dir.filePath(QStringLiteral("herd.cav"));
    QVERIFY(makeStandInCav(request.sourcePath));
    QVERIFY(insertRows(request.sourcePath, QStringLiteral("tree"),
                       {{{"name", "Rex"}, {"colour", "Red"}, {"dob", "2020-01-02 00:00:00"}},
                        {{"name", "Ivy"}, {"colour", "Roan"}, {"dob", "2021-03-04 00:00:00"}},
                        {{"name", "Max"}, {"colour", "Tan"}, {"dob", "2022-05-06 00:00:00"}}}));

    // CAV to RSD names its new file in the decision, before the run.
    if (Converter(converter) == Converter::CavToRsd) request.destinationPath = dir.filePath(QStringLiteral("herd.cax"));
    failingRead = {column, 2, 0};
    RecordingInteraction ui;
    const ConversionResult result = runConverter(Converter(converter), request, ui);
    failingRead = {};
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(result.failure.kind, ConversionFailure::Kind::ValueUnreadable);
    const QString said = ui.messageTexts().join(QLatin1Char('\n'));
    QVERIFY2(said.contains(mustSay), qPrintable(said));
    // The driver's own reason is shown.
    QVERIFY2(said.contains(QLatin1String("column"), Qt::CaseInsensitive), qPrintable(said));
    QVERIFY2(!said.contains(QLatin1String("completed")), qPrintable(said));
    QVERIFY(!request.destinationPath.isEmpty());
    QVERIFY(!QFile::exists(request.destinationPath));
}

void TestReadFailures::fillReadsBackUnreadableName()
{
    // CSV to CAV reads the animals back to link parents by id: a name it
    // cannot read stops the run, and nothing of it stays.
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    request.sourcePath = dir.filePath(QStringLiteral("herd.csv"));
    request.destinationPath = dir.filePath(QStringLiteral("herd.cav"));
    QVERIFY(makeStandInCav(request.destinationPath));
    QFile csv(request.sourcePath);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("Name,Sex,ID,SireId\nRex,m,5,\nIvy,f,6,5\n");
    csv.close();

    failingRead = {"name", 2, 0};
    RecordingInteraction ui;
    const ConversionResult result = runConverter(Converter::CsvToCav, request, ui);
    failingRead = {};
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    const QString said = ui.messageTexts().join(QLatin1Char('\n'));
    QVERIFY2(said.contains(QLatin1String("Nothing of this run was kept in the CAV database")), qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("column"), Qt::CaseInsensitive), qPrintable(said));
    QCOMPARE(dumpRows(request.destinationPath, QStringLiteral("SELECT name FROM tree")), QStringList());
}

void TestReadFailures::namesStepFails_data()
{
    QTest::addColumn<int>("converter");
    QTest::newRow("to csv") << int(Converter::RsdToCsv);
    QTest::newRow("to xlsx") << int(Converter::RsdToXlsx);
    QTest::newRow("to cav") << int(Converter::RsdToCav);
}

void TestReadFailures::namesStepFails()
{
    QFETCH(int, converter);
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    request.sourcePath = dir.filePath(QStringLiteral("herd.cax"));
    QCOMPARE(makeRsdFile(request.sourcePath, QStringLiteral("INSERT INTO tree (name, sex, fatherId) VALUES "
                                                            "('Rex', 'male', NULL), ('Ivy', 'female', '1')")),
             QString());
    if (Converter(converter) == Converter::RsdToCav) {
        request.destinationPath = dir.filePath(QStringLiteral("herd.cav"));
        QVERIFY(makeStandInCav(request.destinationPath));
    }

    engineFaults.interruptNames = true;
    RecordingInteraction ui;
    const ConversionResult result = runConverter(Converter(converter), request, ui);
    engineFaults.interruptNames = false;
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(result.failure.kind, ConversionFailure::Kind::NamesUnreadable);
    const QString said = ui.messageTexts().join(QLatin1Char('\n'));
    QVERIFY2(said.contains(QLatin1String("The names of the animals could not be read from the RSD database")),
             qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("interrupt")), qPrintable(said));
    if (Converter(converter) == Converter::RsdToCav)
        QCOMPARE(dumpRows(request.destinationPath, QStringLiteral("SELECT name FROM tree")), QStringList());
    else
        QVERIFY(!QFile::exists(request.destinationPath));
}

// An RSD table that cannot be read to its end writes nothing to the CAV
// database, and says where the reading stopped.
void TestReadFailures::rsdReadStopsBeforeCavFill()
{
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    request.sourcePath = dir.filePath(QStringLiteral("herd.cax"));
    QCOMPARE(makeRsdFile(request.sourcePath, QStringLiteral("INSERT INTO tree (name) VALUES ('Rex'), ('Ivy')")), QString());
    request.destinationPath = dir.filePath(QStringLiteral("herd.cav"));
    QVERIFY(makeStandInCav(request.destinationPath));

    engineFaults.interruptTree = true;
    RecordingInteraction ui;
    const ConversionResult result = runConverter(Converter::RsdToCav, request, ui);
    engineFaults.interruptTree = false;
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(result.failure.kind, ConversionFailure::Kind::RsdReadStopped);
    const QString said = ui.messageTexts().join(QLatin1Char('\n'));
    QVERIFY2(said.contains(QStringLiteral("The RSD database could not be read to its end, so nothing was written to the "
                                          "CAV database %1:\r\n\r\ntree: reading stopped after 1 of 2 records: interrupt")
                               .arg(QDir::toNativeSeparators(request.destinationPath))),
             qPrintable(said));
    QCOMPARE(dumpRows(request.destinationPath, QStringLiteral("SELECT name FROM tree")), QStringList());
}

void TestReadFailures::customNamesRefused_data()
{
    QTest::addColumn<bool>("refuseInsert");
    QTest::addColumn<QString>("mustSay");
    QTest::newRow("the insert refused")
        << true << "The custom field name \"Eye Colour\" could not be stored in the new file";
    QTest::newRow("their commit refused") << false << "The names of the custom fields could not be saved in the new file";
}

void TestReadFailures::customNamesRefused()
{
    QFETCH(bool, refuseInsert);
    QFETCH(QString, mustSay);
    QTemporaryDir dir;
    ConversionRequest request;
    request.sourcePath = dir.filePath(QStringLiteral("herd.csv"));
    request.destinationPath = dir.filePath(QStringLiteral("herd.cax"));
    QFile csv(request.sourcePath);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("Name,Sex,Eye Colour\nRex,m,Blue\n");
    csv.close();

    engineFaults.refuseCustomNames = refuseInsert;
    engineFaults.refuseCommit = !refuseInsert;
    RecordingInteraction ui;
    ui.answers[Question::UnmatchedColumns] = true;
    const ConversionResult result = runConverter(Converter::CsvToRsd, request, ui);
    engineFaults.refuseCustomNames = false;
    engineFaults.refuseCommit = false;
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(result.failure.kind, ConversionFailure::Kind::CustomNameNotStored);
    const QString said = ui.messageTexts().join(QLatin1Char('\n'));
    QVERIFY2(said.contains(mustSay), qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("not authorized")), qPrintable(said));
    QVERIFY(!QFile::exists(request.destinationPath));
}

void TestReadFailures::refusedVersionIsSaidOnce_data()
{
    QTest::addColumn<int>("converter");
    QTest::addColumn<QString>("said");  // %1: the new file
    // The CSV import writes the version with the rows, in their one transaction.
    QTest::newRow("csv to rsd") << int(Converter::CsvToRsd)
                                << "The new file %1 could not be written: not authorized\r\nThe conversion stopped; no "
                                   "new file was made, and an earlier file of that name is as it was.";
    QTest::newRow("cav to rsd") << int(Converter::CavToRsd) << "The version could not be written into the new file %1.";
}

// The new file refuses its version row: the run fails and says so once.
void TestReadFailures::refusedVersionIsSaidOnce()
{
    QFETCH(int, converter);
    QFETCH(QString, said);
    QTemporaryDir dir;
    ConversionRequest request;
    request.settings = OdbcSandbox::standInSettings();
    if (Converter(converter) == Converter::CsvToRsd) {
        request.sourcePath = dir.filePath(QStringLiteral("herd.csv"));
        QFile csv(request.sourcePath);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("Name,Sex\nRex,m\n");
    } else {
        request.sourcePath = dir.filePath(QStringLiteral("herd.cav"));
        QVERIFY(makeStandInCav(request.sourcePath));
        QVERIFY(insertRows(request.sourcePath, QStringLiteral("tree"), {{{"name", "Rex"}}}));
    }
    request.destinationPath = dir.filePath(QStringLiteral("herd.cax"));

    // No custom field names are written: the CSV import's only write of the
    // settings is the version's; CAV to RSD stamps the settings row it copied.
    const bool csv = Converter(converter) == Converter::CsvToRsd;
    (csv ? engineFaults.refuseCustomNames : engineFaults.refuseSettingsUpdate) = true;
    RecordingInteraction ui;
    const ConversionResult result = runConverter(Converter(converter), request, ui);
    engineFaults.refuseCustomNames = false;
    engineFaults.refuseSettingsUpdate = false;
    QCOMPARE(result.status, ConversionResult::Status::Failed);
    QCOMPARE(ui.messageTexts(), QStringList{said.arg(request.destinationPath)});
    QVERIFY(!QFile::exists(request.destinationPath));
}

QTEST_GUILESS_MAIN(TestReadFailures)
#include "tst_read_failures.moc"
