#pragma once
// A file's bytes read or written whole, for tests that make or look into
// files.

#include <QByteArray>
#include <QString>

namespace pedimora::test {

// Empty when the file cannot be read.
QByteArray fileBytes(const QString& path);
// False unless every byte was written.
bool writeBytes(const QString& path, const QByteArray& bytes);

}  // namespace pedimora::test
