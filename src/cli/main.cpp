// pedimora-convert: the converters without the window.

#include "cli/cli_interaction.h"
#include "convert/csv_check.h"
#include "dispatch/dispatch.h"
#include "dispatch/version.h"
#include "stores/app_settings.h"
#include "domain/messages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

using namespace pedimora;

namespace {

constexpr int kUsageError = 2;

struct Options {
    QString from, to, into, output;
    QStringList sources;
    QHash<Question, bool> answers;
    std::optional<bool> defaultAnswer;
};

QString helpText(const QCommandLineParser& parser)
{
    // The usage names the program, not the path it was started by.
    QString text = parser.helpText();
    text.replace(QStringLiteral("Usage: ") + QCoreApplication::arguments().constFirst(),
                 QStringLiteral("Usage: pedimora-convert"));
    return text
        + QStringLiteral("\nQuestion keys for --answer: overwrite, invalid-file, error-report, unmatched-columns,\n"
                         "missing-sex, delete-incomplete.\n"
                         "Exit status: 0 when every run completed and left nothing out, 1 otherwise, 2 for a\n"
                         "usage error.\n");
}

int usage(const QCommandLineParser& parser, const QString& error)
{
    std::fprintf(stderr, "pedimora-convert: %s\n\n%s", qPrintable(error), qPrintable(helpText(parser)));
    return kUsageError;
}

bool isKind(const QString& kind)
{
    return kind == QLatin1String("csv") || kind == QLatin1String("rsd") || kind == QLatin1String("cav");
}

// The mdbtools driver prints its own warnings on standard error. They mean
// nothing to the person unless the run fails, so while a run uses ODBC
// standard error goes to a temporary file, replayed only after a failure.
// Progress keeps the terminal through a copy of the original descriptor.
class DriverNoise {
public:
    DriverNoise(bool active, CliInteraction& ui) : ui_(ui)
    {
        if (!active) return;
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(STDERR_FILENO);
        const int progressFd = saved_ >= 0 ? dup(saved_) : -1;
        progress_ = progressFd >= 0 ? fdopen(progressFd, "w") : nullptr;
        if (!file_ || saved_ < 0 || !progress_ || dup2(fileno(file_), STDERR_FILENO) < 0) {
            release();
            return;
        }
        ui_.setProgressStream(progress_);
    }
    ~DriverNoise() { finish(false); }

    // Gives standard error back; the driver's lines follow when replay.
    void finish(bool replay)
    {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        if (replay && file_) {
            std::rewind(file_);
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) std::fwrite(buffer, 1, n, stderr);
            std::fflush(stderr);
        }
        release();
    }

private:
    void release()
    {
        ui_.setProgressStream(stderr);
        if (progress_) std::fclose(progress_);
        if (file_) std::fclose(file_);
        if (saved_ >= 0) close(saved_);
        progress_ = file_ = nullptr;
        saved_ = -1;
    }

    CliInteraction& ui_;
    std::FILE* file_ = nullptr;
    std::FILE* progress_ = nullptr;
    int saved_ = -1;
};

// Where a CSV or RSD destination goes: --output names the file (or, for
// several sources or an existing folder, the folder that takes the name the
// dispatch gives it).
QString outputPath(const QString& output, bool folder, const QString& defaultDestination)
{
    if (!folder) return output;
    return QDir(output).filePath(QFileInfo(defaultDestination).fileName());
}

// One source: 0 when it completed and left nothing out, 1 otherwise.
// *cancelled tells that the person pressed Ctrl-C: no further source runs.
int convertOne(const Options& o, const QString& source, bool outputIsFolder, CliInteraction& ui, bool* cancelled)
{
    const QString from = o.from.isEmpty() ? kindFromExtension(source) : o.from;
    const DispatchDecision decision = decideConversion(from, o.to, source);
    if (!decision.message.isEmpty()) {
        ui.message(decision.message, QString());
        return 1;
    }

    ConversionRequest request;
    request.settings = AppSettings::load();
    request.sourcePath = source;
    if (decision.needsCavFile) {
        // A driver that only reads is named before anything is opened.
        const QString problem = cavDriverWriteProblem(request.settings);
        if (!problem.isEmpty()) {
            ui.message(problem, QString());
            return 1;
        }
        request.destinationPath = o.into;
    } else {
        const ConverterEntry* entry = converterEntry(decision.converter);
        const QString byDispatch = !decision.destinationPath.isEmpty()
            ? decision.destinationPath
            : getNewName(source, QString::fromLatin1(entry->destinationSuffix));
        request.destinationPath = o.output.isEmpty() ? byDispatch : outputPath(o.output, outputIsFolder, byDispatch);
    }

    DriverNoise noise(from == QLatin1String("cav") || o.to == QLatin1String("cav"), ui);
    const ConversionResult result = runConverter(decision.converter, request, ui);
    noise.finish(!result.isSuccess());
    *cancelled = result.status == ConversionResult::Status::Cancelled;
    if (result.status == ConversionResult::Status::Completed && !result.newFile.isEmpty())
        ui.message(QDir::toNativeSeparators(QFileInfo(result.newFile).absoluteFilePath()), QString());
    return result.isSuccess() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pedimora-convert"));
    QCoreApplication::setApplicationVersion(getVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts a herd between CSV, RSD (.cax/.rsd) and CAV (.cav) files."));
    const QCommandLineOption fromOption(QStringLiteral("from"),
                                        QStringLiteral("The source's kind: csv, rsd or cav (default: from SOURCE's "
                                                       "extension)."),
                                        QStringLiteral("KIND"));
    const QCommandLineOption toOption(QStringLiteral("to"), QStringLiteral("The destination's kind: csv, rsd or cav."),
                                      QStringLiteral("KIND"));
    const QCommandLineOption intoOption(QStringLiteral("into"),
                                        QStringLiteral("The empty CAV database to fill (required with --to cav)."),
                                        QStringLiteral("FILE.cav"));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Where the new file of a CSV or RSD destination goes (default: beside the source). With "
                       "several sources, a folder."),
        QStringLiteral("PATH"));
    const QCommandLineOption answerOption(
        QStringLiteral("answer"), QStringLiteral("Answers one question by its key; may be given more than once."),
        QStringLiteral("KEY=yes|no"));
    const QCommandLineOption yesOption(QStringLiteral("yes"), QStringLiteral("Answers Yes to every question no "
                                                                             "--answer names."));
    const QCommandLineOption noOption(QStringLiteral("no"), QStringLiteral("Answers No to every question no "
                                                                           "--answer names."));
    const QCommandLineOption checkOption(
        QStringLiteral("check"),
        QStringLiteral("Reads each CSV SOURCE as an import would, writes nothing, and says what a conversion would do "
                       "(with --to cav: as CSV to CAV would; exit 0 when nothing would be left out)."));
    parser.addOptions({fromOption, toOption, intoOption, outputOption, answerOption, yesOption, noOption, checkOption});
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("SOURCE"), QStringLiteral("The files to convert, each in turn."),
                                 QStringLiteral("SOURCE..."));

    if (!parser.parse(app.arguments())) return usage(parser, parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(qPrintable(helpText(parser)), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(getVersion()));
        return 0;
    }

    Options o;
    o.from = parser.value(fromOption).toLower();
    o.to = parser.value(toOption).toLower();
    o.into = parser.value(intoOption);
    o.output = parser.value(outputOption);
    o.sources = parser.positionalArguments();
    for (const QString& pair : parser.values(answerOption)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1).toLower();
        Question q;
        if (!questionFromKey(key, &q) || (value != QLatin1String("yes") && value != QLatin1String("no")))
            return usage(parser, QStringLiteral("unknown answer '%1'").arg(pair));
        o.answers.insert(q, value == QLatin1String("yes"));
    }
    if (parser.isSet(yesOption) && parser.isSet(noOption))
        return usage(parser, QStringLiteral("--yes and --no cannot be given together"));
    if (parser.isSet(yesOption)) o.defaultAnswer = true;
    if (parser.isSet(noOption)) o.defaultAnswer = false;

    if (o.sources.isEmpty()) return usage(parser, QStringLiteral("no SOURCE given"));
    if (parser.isSet(checkOption)) {
        const ImportTarget target = o.to == QLatin1String("cav") ? ImportTarget::Cav : ImportTarget::Rsd;
        int status = 0;
        for (const QString& source : o.sources) {
            const CsvCheckReport report = checkCsvFile(source, target, QLocale::system());
            std::fputs(formatCsvCheck(report).toLocal8Bit().constData(), stdout);
            status = qMax(status, report.clean() ? 0 : 1);
        }
        return status;
    }
    if (!o.from.isEmpty() && !isKind(o.from)) return usage(parser, QStringLiteral("unknown kind '%1'").arg(o.from));
    for (const QString& source : o.sources)
        if (o.from.isEmpty() && kindFromExtension(source).isEmpty())
            return usage(parser, QStringLiteral("cannot tell the kind of %1: give --from").arg(source));
    if (!isKind(o.to))
        return usage(parser, o.to.isEmpty() ? QStringLiteral("--to is required") : QStringLiteral("unknown kind '%1'").arg(o.to));
    const bool allIntoCav = o.to == QLatin1String("cav");
    bool fillsCav = false;
    for (const QString& source : o.sources)
        fillsCav = fillsCav || (o.from.isEmpty() ? kindFromExtension(source) : o.from) != QLatin1String("cav");
    if (allIntoCav && fillsCav && o.into.isEmpty())
        return usage(parser, QStringLiteral("--to cav needs --into FILE.cav (an empty database to fill)"));
    if (allIntoCav && parser.isSet(outputOption))
        return usage(parser, QStringLiteral("--output is for CSV and RSD destinations; --into names the CAV database"));
    // Several new files cannot share one name: --output then names a folder.
    const bool outputIsFolder = !o.output.isEmpty() && (o.sources.size() > 1 || QFileInfo(o.output).isDir());
    if (o.sources.size() > 1 && !o.output.isEmpty() && !QFileInfo(o.output).isDir())
        return usage(parser, QStringLiteral("with several sources, --output must name an existing folder"));

    CliInteraction ui(o.answers, o.defaultAnswer);
    CliInteraction::installInterruptHandler();
    int status = 0;
    for (const QString& source : o.sources) {
        bool cancelled = false;
        status = qMax(status, convertOne(o, source, outputIsFolder, ui, &cancelled));
        if (cancelled) break;
    }
    return status;
}
