/*
 * Starts the converter as a separate process, feeds it its input and collects its exit code and
 * output. writeSettings() fills the same .config folder under home that runCli() points the
 * process at, so call it first, with the same home.
 */
#include "cli_runner.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace pedimora::test {

CliRun runCli(const QStringList& args, const QString& home, const QProcessEnvironment& env, const QByteArray& input)
{
    QProcess process;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), home);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // Goes last so that the caller's values win over the two set above.
    for (const QString& key : env.keys()) e.insert(key, env.value(key));
    process.setProcessEnvironment(e);
    process.start(QStringLiteral(PEDIMORA_CLI), args);
    process.waitForStarted();
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    CliRun run;
    // A crash gives -1, which keeps it apart from the codes the program returns itself.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void writeSettings(const QString& home, const QString& iniText)
{
    QDir().mkpath(home + QStringLiteral("/.config/Pedimora"));
    QFile file(home + QStringLiteral("/.config/Pedimora/pedimora-converter.conf"));
    if (file.open(QIODevice::WriteOnly)) file.write(iniText.toUtf8());
}

}  // namespace pedimora::test
