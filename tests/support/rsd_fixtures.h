#pragma once
// Small RSD databases made in code for the tests.

#include <QString>
#include <QStringList>

namespace pedimora::test {

// Runs the SQL script through Debian's sqlcipher tool, keyed with key when
// it is not empty (SQLCipher 3 format, as that tool writes). Returns the
// tool's error output, empty on success.
QString runSqlcipher(const QString& path, const QString& key, const QString& script);

// Creates an unencrypted RSD database with the program's own schema and
// runs script on it. Returns the error text, empty on success.
QString makeRsdFile(const QString& path, const QString& script = QString());

// The same, encrypted by the engine with key (SQLCipher 4, the first scheme
// the settings' "auto" tries).
QString makeEncryptedRsdFile(const QString& path, const QString& key, const QString& script = QString());

// Reads a whole file.
QByteArray readFile(const QString& path);

}  // namespace pedimora::test
