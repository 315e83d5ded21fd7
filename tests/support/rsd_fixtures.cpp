/*
 * Prepares database files for tests, either through the program's own engine or by piping a script
 * into the sqlcipher command-line tool. Both makers delete whatever is at the path, open a new
 * database, create the tables and then run the caller's script on them.
 */
#include "rsd_fixtures.h"

#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QFile>
#include <QProcess>

namespace pedimora::test {

QString runSqlcipher(const QString& path, const QString& key, const QString& script)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlcipher"), {path});
    if (!tool.waitForStarted()) return QStringLiteral("sqlcipher did not start");
    QString input;
    // The key has to be the first statement, because SQLCipher needs it before anything reads the
    // database.
    if (!key.isEmpty()) input += QStringLiteral("PRAGMA key = '%1';\n").arg(key);
    input += script + QStringLiteral("\n.quit\n");
    tool.write(input.toUtf8());
    tool.closeWriteChannel();
    tool.waitForFinished();
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    // Without this, a tool that fails silently would return an empty string, which callers read as
    // success.
    if (tool.exitCode() != 0 && errors.isEmpty()) return QStringLiteral("sqlcipher failed");
    return errors;
}

QString makeRsdFile(const QString& path, const QString& script)
{
    QFile::remove(path);
    sql::Database db;
    if (!db.open(path, sql::Database::Mode::Create)) return db.error().detail;
    createRsdTables(db);
    if (!script.isEmpty() && !db.exec(script)) return db.error().detail;
    return {};
}

QString makeEncryptedRsdFile(const QString& path, const QString& key, const QString& script)
{
    QFile::remove(path);
    sql::Database db;
    if (!db.open(path, sql::Database::Mode::Create)) return db.error().detail;
    // Set before the tables are made, so their pages are encrypted from the first write.
    if (!db.setKey(key, QStringLiteral("sqlcipher"), 4)) return db.error().detail;
    createRsdTables(db);
    if (!script.isEmpty() && !db.exec(script)) return db.error().detail;
    return {};
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace pedimora::test
