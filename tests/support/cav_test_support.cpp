#include "cav_test_support.h"

#include "stores/cav_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

namespace pedimora::test {

OdbcSandbox::OdbcSandbox()
{
    // Without a folder the process environment stays untouched; isValid() tells the caller.
    if (!dir_.isValid()) return;
    // Bare library names: unixODBC looks them up in its driver folder.
    QFile ini(dir_.filePath(QStringLiteral("odbcinst.ini")));
    if (ini.open(QIODevice::WriteOnly)) {
        ini.write(QStringLiteral("[%1]\nDriver=libsqlite3odbc.so\n\n"
                                 "[Microsoft Access Driver (*.mdb)]\nDriver=libmdbodbc.so\n")
                      .arg(standInDriver())
                      .toUtf8());
        ini.close();
    }
    QFile odbc(dir_.filePath(QStringLiteral("odbc.ini")));
    if (odbc.open(QIODevice::WriteOnly)) odbc.close();
    // Set for the whole process, so programs started later inherit it too. The folder goes when
    // dir_ does, so the sandbox must outlive the connections made through it.
    qputenv("ODBCSYSINI", QFile::encodeName(dir_.path()));
}

QString OdbcSandbox::standInConnectionString()
{
    // arg() replaces only %1; %PATH% is no place marker to it and stays in the string.
    return QStringLiteral("DRIVER={%1};Database=%PATH%;").arg(standInDriver());
}

AppSettings OdbcSandbox::standInSettings()
{
    AppSettings settings;
    settings.cavConnectionString = standInConnectionString();
    return settings;
}

QProcessEnvironment OdbcSandbox::environment(const QString& cavConnectionString) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ODBCSYSINI"), dir_.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const QString config = dir_.filePath(cavConnectionString.isEmpty() ? QStringLiteral("config-default")
                                                                       : QStringLiteral("config-stand-in"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    if (!cavConnectionString.isEmpty()) {
        QDir().mkpath(config + QStringLiteral("/Pedimora"));
        QSettings ini(config + QStringLiteral("/Pedimora/pedimora-converter.conf"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("cavConnectionString"), cavConnectionString);
        // Writes the file now, before a process started with this environment reads it.
        ini.sync();
    }
    return env;
}

namespace {

bool connectStandIn(odbc::Connection& connection, const QString& path, QString* error)
{
    const QString string = cavConnectionString(OdbcSandbox::standInConnectionString(), path, QString());
    if (connection.connect(string, odbc::Connection::Access::ReadWrite)) return true;
    if (error) *error = connection.error().detail;
    return false;
}

}  // namespace

bool makeStandInCav(const QString& path, QString* error, const QStringList& leaveOut)
{
    // An old file would still hold its tables, and the CREATE TABLE statements would fail on them.
    QFile::remove(path);
    QFile schema(QStringLiteral(PEDIMORA_FIXTURES "/cav/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) {
        if (error) *error = schema.errorString();
        return false;
    }
    QString text = QString::fromUtf8(schema.readAll());
    // Comments go before the split, as a semicolon inside one would cut a statement in two. Both
    // steps are blind to quotes: the schema must not have "--" or ";" inside a text value.
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    // The stand-in driver makes the file on connecting.
    odbc::Connection connection;
    if (!connectStandIn(connection, path, error)) return false;
    static const QRegularExpression tableName(QStringLiteral("^\\s*CREATE TABLE (\\w+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (statement.trimmed().isEmpty()) continue;
        const QRegularExpressionMatch m = tableName.match(statement);
        // For "CREATE TABLE tree (..." the captured name is "tree", compared without regard to
        // letter case.
        if (m.hasMatch() && leaveOut.contains(m.captured(1), Qt::CaseInsensitive)) continue;
        // Statements other than CREATE TABLE are all taken to depend on cavyUser and are dropped
        // along with it. Keep this in mind when adding one for another table to the schema.
        if (!m.hasMatch() && leaveOut.contains(QStringLiteral("cavyUser"), Qt::CaseInsensitive)) continue;
        odbc::Statement run(connection);
        if (!run.execDirect(statement.trimmed())) {
            if (error) *error = run.error().detail;
            return false;
        }
    }
    return true;
}

bool execStandIn(const QString& path, const QString& sql, QString* error)
{
    odbc::Connection connection;
    if (!connectStandIn(connection, path, error)) return false;
    odbc::Statement run(connection);
    if (run.execDirect(sql)) return true;
    if (error) *error = run.error().detail;
    return false;
}

bool insertRows(const QString& path, const QString& table, const QList<CavRow>& rows, QString* error)
{
    odbc::Connection connection;
    if (!connectStandIn(connection, path, error)) return false;
    // The commit comes after the last row; a row that fails returns before it.
    odbc::Transaction transaction(connection);
    for (const CavRow& row : rows) {
        QStringList names, marks;
        for (const auto& field : row) {
            names << field.first;
            marks << QStringLiteral("?");
        }
        odbc::Statement insert(connection);
        // Prepared afresh for each row, since rows may name different columns. A row with name and
        // sex gives "INSERT INTO tree (name,sex) VALUES (?,?)". Table and column names go in as
        // they are; only the values are bound.
        if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
            if (error) *error = insert.error().detail;
            return false;
        }
        for (int i = 0; i < row.size(); ++i) insert.bind(i + 1, row[i].second);
        if (!insert.execute()) {
            if (error) *error = insert.error().detail;
            return false;
        }
    }
    if (!transaction.commit()) {
        if (error) *error = connection.error().detail;
        return false;
    }
    return true;
}

StandInLock::StandInLock(const QString& path) : shell_(new QProcess)
{
    shell_->start(QStringLiteral("sqlite3"), {path});
    if (!shell_->waitForStarted(10000)) return;
    // The shell works through its input in order, so the word "locked" comes out after the two
    // statements have been run. The constructor waits for that word, so a test does not go on too
    // early.
    shell_->write("BEGIN EXCLUSIVE;\nINSERT INTO tree (name) VALUES ('lock holder');\n.print locked\n");
    while (shell_->waitForReadyRead(10000)) {
        if (shell_->readAllStandardOutput().contains("locked")) {
            locked_ = true;
            break;
        }
    }
}

StandInLock::~StandInLock()
{
    if (shell_->state() != QProcess::NotRunning) {
        // Takes the inserted row back, so the lock leaves no trace in the file. A shell that has
        // not ended within ten seconds is killed.
        shell_->write("ROLLBACK;\n.quit\n");
        shell_->closeWriteChannel();
        if (!shell_->waitForFinished(10000)) shell_->kill();
    }
    delete shell_;
}

QString copyAccessFixture(const QString& name, const QString& folder)
{
    const QString target = QDir(folder).filePath(name);
    // QFile::copy() does not overwrite, so a copy left from before would make it fail.
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(PEDIMORA_FIXTURES "/access/") + name, target)) return {};
    // The copy takes over the fixture's permissions; a read-only fixture would otherwise give a
    // copy that cannot be written.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    // Empty means the file could not be opened; a file without content still gives 64 hex digits.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

}  // namespace pedimora::test
