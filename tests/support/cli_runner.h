#pragma once
// Runs the built pedimora-convert with a private HOME and settings folder.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pedimora::test {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// env adds to (or overrides) the process environment; HOME and
// XDG_CONFIG_HOME default to folders under home.
CliRun runCli(const QStringList& args, const QString& home,
              const QProcessEnvironment& env = QProcessEnvironment(), const QByteArray& input = QByteArray());

// Writes the INI settings file the converter reads under home.
void writeSettings(const QString& home, const QString& iniText);

}  // namespace pedimora::test
