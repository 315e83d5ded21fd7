// pedimora-convert: the converters without the window.

#include "cli/cli_interaction.h"
#include "cli/console_interrupt.h"
#include "cli/terminal_text.h"
#include "convert/csv_check.h"
#include "dispatch/dispatch.h"
#include "dispatch/version.h"
#include "stores/app_settings.h"
#include "domain/messages.h"
#include "stores/output_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace pedimora;

namespace {

constexpr int kUsageError = 2;

struct Options {
    QString from, to, into, output;
    // --report: the run's full report goes to this file (CSV when it ends in .csv).
    QString report;
    // The workbook sheet to read (--sheet); empty: the first with data.
    QString sheet;
    bool outputGiven = false;
    // --output names the folder of the new files rather than the new file.
    bool outputIsFolder = false;
    bool check = false;
    // --number-names: sources whose new files would share a name get
    // numbered names ("herd (2).cax") instead of stopping the run.
    bool numberNames = false;
    QStringList sources;
    QHash<Question, bool> answers;
    std::optional<bool> defaultAnswer;
    // --map: the fields of chosen headings.
    CsvChoices csv;
    // The arguments that are not valid UTF-8, as they arrive (each bad byte
    // U+FFFD), and as they are shown (each bad byte \xNN).
    QHash<QString, QString> undecodable;
};

// The length of the UTF-8 sequence lead starts; 0 when no sequence starts
// with it.
qsizetype utf8SequenceLength(uchar lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// bytes with every byte that is not part of valid UTF-8 shown as \xNN.
QString shownBytes(const QByteArray& bytes)
{
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes.at(i));
        const qsizetype length = utf8SequenceLength(lead);
        const QByteArray sequence = bytes.mid(i, length);
        if (length > 0 && sequence.size() == length && QString::fromUtf8(sequence).toUtf8() == sequence) {
            shown += QString::fromUtf8(sequence);
            i += length;
        } else {
            shown += QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return shown;
}

// A file name in argv that is not valid UTF-8 cannot be given back to the
// system: Qt decodes each bad byte as U+FFFD, and the name would then name
// no file. Such arguments are refused by what they are.
QHash<QString, QString> undecodableArguments(int argc, char** argv)
{
    QHash<QString, QString> undecodable;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString decoded = QString::fromLocal8Bit(bytes);
        if (decoded.toLocal8Bit() == bytes) continue;
        undecodable.insert(decoded, shownBytes(bytes));
        // --option=VALUE: the value alone is what the option holds.
        const qsizetype equals = bytes.indexOf('=');
        if (bytes.startsWith("--") && equals > 0) {
            const QByteArray value = bytes.mid(equals + 1);
            undecodable.insert(QString::fromLocal8Bit(value), shownBytes(value));
        }
    }
    return undecodable;
}

QString notValidTextMessage(const QString& shownName)
{
    return QStringLiteral("The file name %1 is not valid text (UTF-8), so the converter cannot open the file by it. "
                          "Nothing was converted from it: rename the file and try again.")
        .arg(shownName);
}

QString helpText(const QCommandLineParser& parser)
{
    // The usage names the program, not the path it was started by.
    QString text = parser.helpText();
    text.replace(QStringLiteral("Usage: ") + QCoreApplication::arguments().constFirst(),
                 QStringLiteral("Usage: pedimora-convert"));
    return text
        + QStringLiteral("\nQuestion keys for --answer: overwrite, invalid-file, error-report, unmatched-columns,\n"
                         "missing-sex, delete-incomplete. invalid-file and error-report also take stop (yes) or\n"
                         "go-on (no): --yes stops at lines with another number of fields, --no goes on without them.\n"
                         "Fields for --map (as --check names them): name, colour, breed, sex, date of birth, old id,\n"
                         "father id, mother id, father name, mother name, tag, prefix, suffix, health, cage, call\n"
                         "name, notes, date bought, bought from, purchase price, custom field 1 ... custom field 15;\n"
                         "an empty FIELD leaves the column out.\n"
                         "Exit status: 0 when every run completed and left nothing out, 1 otherwise, 2 for a\n"
                         "usage error.\n");
}

int usage(const QCommandLineParser& parser, const QString& error)
{
    printToTerminal(stderr, QStringLiteral("pedimora-convert: ") + error, LineBreaks::None);
    std::fprintf(stderr, "\n\n%s", qPrintable(helpText(parser)));
    return kUsageError;
}

bool isWorkbookKind(const QString& kind)
{
    return kind == QLatin1String("xlsx") || kind == QLatin1String("ods") || kind == QLatin1String("xls");
}

// A source kind --from may name: a workbook goes to the CSV importers.
bool isSourceKind(const QString& kind)
{
    return kind == QLatin1String("csv") || kind == QLatin1String("rsd") || kind == QLatin1String("cav") ||
           isWorkbookKind(kind);
}

bool isDestinationKind(const QString& kind)
{
    return kind == QLatin1String("csv") || kind == QLatin1String("rsd") || kind == QLatin1String("cav") ||
           kind == QLatin1String("xlsx");
}

// How the CSV importers and the check read a source: the kind --from
// names ("csv" or a workbook's), or else its extension; and the sheet.
CsvChoices sourceChoices(const Options& o)
{
    CsvChoices choices = o.csv;
    if (o.from == QLatin1String("csv") || isWorkbookKind(o.from)) choices.sourceKind = o.from;
    choices.sheet = o.sheet;
    return choices;
}

// The dispatch's kind of the source: a workbook is read as a spreadsheet.
QString sourceKindOf(const Options& o, const QString& source)
{
    if (o.from.isEmpty()) return kindFromExtension(source);
    return isWorkbookKind(o.from) ? QStringLiteral("csv") : o.from;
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
            QByteArray lines;
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) lines.append(buffer, qsizetype(n));
            printToTerminal(stderr, QString::fromUtf8(lines), LineBreaks::Lf);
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

// What one source's run ended in: its exit status (0 when it completed and
// left nothing out, 1 otherwise), and whether the person pressed Ctrl-C, after
// which no further source runs.
struct SourceOutcome {
    int status = 0;
    bool cancelled = false;
    QString newFile;  // the file it made, if any
};

// The new file of a CSV or RSD destination: --output's, or the dispatch's
// name beside the source. Empty for a CAV destination and for a pair the
// dispatch refuses.
QString newFilePath(const Options& o, const QString& source)
{
    if (o.undecodable.contains(source)) return {};
    const DispatchDecision decision = decideConversion(sourceKindOf(o, source), o.to, source);
    if (!decision.message.isEmpty() || decision.needsCavFile) return {};
    const ConverterEntry* entry = converterEntry(decision.converter);
    const QString byDispatch = !decision.destinationPath.isEmpty()
        ? decision.destinationPath
        : getNewName(source, QString::fromLatin1(entry->destinationSuffix));
    return o.output.isEmpty() ? byDispatch : outputPath(o.output, o.outputIsFolder, byDispatch);
}

SourceOutcome convertOne(const Options& o, const QString& source, const QString& newFile, CliInteraction& ui)
{
    const QString from = sourceKindOf(o, source);
    const DispatchDecision decision = decideConversion(from, o.to, source);
    if (!decision.message.isEmpty()) {
        ui.message(decision.message, QString());
        return {1, false, {}};
    }

    ConversionRequest request;
    request.settings = AppSettings::load();
    request.sourcePath = source;
    request.csv = sourceChoices(o);
    if (decision.needsCavFile) {
        // A driver that only reads is named before anything is opened.
        const Notice problem = cavDriverWriteProblem(request.settings);
        if (!problem.text.isEmpty()) {
            ui.message(problem);
            return {1, false, {}};
        }
        request.destinationPath = o.into;
    } else {
        request.destinationPath = newFile;
    }

    DriverNoise noise(from == QLatin1String("cav") || o.to == QLatin1String("cav"), ui);
    const ConversionResult result = runConverter(decision.converter, request, ui);
    noise.finish(!result.isSuccess());
    if (result.status == ConversionResult::Status::Completed && !result.newFile.isEmpty())
        ui.printFileName(QDir::toNativeSeparators(QFileInfo(result.newFile).absoluteFilePath()));
    int status = result.isSuccess() ? 0 : 1;
    if (!o.report.isEmpty()) {
        const StoreError saved = saveRunReport(o.report, runReport(decision.converter, request, result));
        if (saved.code != StoreError::Code::None) {
            ui.message(reportNotSavedText(saved), QString());
            status = 1;
        }
    }
    return {status, result.status == ConversionResult::Status::Cancelled, result.newFile};
}

QString comparablePath(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    return clean.toLower();
#else
    return clean;
#endif
}

// The new file of each source, in turn (see newFilePath). Two sources never
// get one name: with --number-names the later one's is numbered ("herd
// (2).cax"), else the message that stops the run names both.
struct NewFiles {
    QStringList paths;
    QString clash;
};

NewFiles planNewFiles(const Options& o)
{
    NewFiles plan;
    QStringList wanted;
    for (const QString& source : o.sources)
        if (const QString path = newFilePath(o, source); !path.isEmpty()) wanted << comparablePath(path);
    QHash<QString, QString> sourceOf;  // a planned new file -> its source
    for (qsizetype i = 0; i < o.sources.size(); ++i) {
        const QString& source = o.sources.at(i);
        QString path = newFilePath(o, source);
        if (path.isEmpty()) {
            plan.paths << path;
            continue;
        }
        if (sourceOf.contains(comparablePath(path)) && !o.numberNames) {
            plan.clash = QStringLiteral("%1 and %2 would both make the new file %3, and the second would replace the "
                                        "first's. Nothing was converted: give them different names or folders, or "
                                        "give --number-names to number the new files' names.")
                             .arg(QDir::toNativeSeparators(sourceOf.value(comparablePath(path))),
                                  QDir::toNativeSeparators(source), QDir::toNativeSeparators(path));
            return plan;
        }
        const QString first = path;
        for (int n = 2; sourceOf.contains(comparablePath(path))
                        || (path != first && wanted.contains(comparablePath(path)));
             ++n)
            path = nameBeside(first, QString::number(n));
        sourceOf.insert(comparablePath(path), source);
        plan.paths << path;
    }
    return plan;
}

// The options the parser knows, kept to read their values after parsing.
struct OptionSet {
    QCommandLineOption from, to, into, output, sheet, answer, yes, no, check, map, report, help, version;
};

OptionSet addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Converts a herd between CSV files or workbooks (.xlsx, .ods, .xls), RSD (.cax/.rsd) and CAV "
                       "(.cav) files."));
    const QCommandLineOption fromOption(QStringLiteral("from"),
                                        QStringLiteral("The source's kind: csv, xlsx, ods, xls, rsd or cav (default: "
                                                       "from SOURCE's extension)."),
                                        QStringLiteral("KIND"));
    const QCommandLineOption toOption(QStringLiteral("to"),
                                      QStringLiteral("The destination's kind: csv, rsd, cav, or xlsx (from rsd)."),
                                      QStringLiteral("KIND"));
    const QCommandLineOption sheetOption(QStringLiteral("sheet"),
                                         QStringLiteral("The sheet of a workbook SOURCE to read (default: the first "
                                                        "sheet that has data)."),
                                         QStringLiteral("NAME"));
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
    const QCommandLineOption reportOption(
        QStringLiteral("report"),
        QStringLiteral("Writes the run's full report to FILE: how it ended and everything it found, every line of "
                       "it (as CSV when FILE ends in .csv, as text otherwise)."),
        QStringLiteral("FILE"));
    const QCommandLineOption yesOption(QStringLiteral("yes"), QStringLiteral("Answers Yes to every question no "
                                                                             "--answer names."));
    const QCommandLineOption noOption(QStringLiteral("no"), QStringLiteral("Answers No to every question no "
                                                                           "--answer names."));
    const QCommandLineOption checkOption(
        QStringLiteral("check"),
        QStringLiteral("Reads each CSV or workbook SOURCE as an import would, writes nothing, and says what a conversion would do "
                       "(with --to cav: as CSV to CAV would; exit 0 when nothing would be left out)."));
    const QCommandLineOption mapOption(
        QStringLiteral("map"),
        QStringLiteral("Reads the CSV column headed HEADING into FIELD, whatever its heading would say (compared "
                       "without letter case, spaces, underscores, hyphens and dots); may be given more than once."),
        QStringLiteral("HEADING=FIELD"));
    parser.addOptions(
        {fromOption, toOption, intoOption, outputOption, sheetOption, answerOption, yesOption, noOption, checkOption,
         mapOption, reportOption});
    parser.addOption(QCommandLineOption(
        QStringLiteral("number-names"),
        QStringLiteral("When several SOURCEs would make new files of one name, numbers the later ones' (\"herd "
                       "(2).cax\") instead of stopping before the first.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("date-order"),
        QStringLiteral("Reads every date of a CSV SOURCE day first (dmy), month first (mdy) or year first (ymd), "
                       "or with HEADING=ORDER the dates of that column only; may be given more than once "
                       "(default: each date column in the order its values show, the locale's where they leave "
                       "it open)."),
        QStringLiteral("ORDER")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("separator"),
        QStringLiteral("The separator of a CSV SOURCE: comma, semicolon, tab or pipe (default: as its heading "
                       "line shows)."),
        QStringLiteral("NAME")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("encoding"),
        QStringLiteral("The encoding of a CSV SOURCE: utf-8, windows-1252, utf-16le or utf-16be (default: as "
                       "its bytes show)."),
        QStringLiteral("NAME")));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("SOURCE"), QStringLiteral("The files to convert, each in turn."),
                                 QStringLiteral("SOURCE..."));
    return {fromOption, toOption,    intoOption, outputOption, sheetOption, answerOption,
            yesOption,  noOption,    checkOption, mapOption,  reportOption, helpOption, versionOption};
}

// An answer to question as --answer gives it: yes or no, and for the two
// questions about lines in error also stop (yes) or go-on (no).
std::optional<bool> answerFromWord(Question question, const QString& word)
{
    if (word == QLatin1String("yes")) return true;
    if (word == QLatin1String("no")) return false;
    if (question != Question::InvalidFile && question != Question::ErrorReport) return std::nullopt;
    if (word == QLatin1String("stop")) return true;
    if (word == QLatin1String("go-on")) return false;
    return std::nullopt;
}

// --date-order, --separator and --encoding into choices; the usage error,
// or empty text.
QString readReadingChoices(const QCommandLineParser& parser, CsvChoices* choices)
{
    for (const QString& given : parser.values(QStringLiteral("date-order"))) {
        const qsizetype equals = given.lastIndexOf(QLatin1Char('='));
        const QString heading = equals < 0 ? QString() : given.left(equals).trimmed();
        const QString order = given.mid(equals + 1).trimmed().toLower();
        DateOrder read = DateOrder::FromValues;
        if (order == QLatin1String("dmy")) read = DateOrder::DayMonthYear;
        else if (order == QLatin1String("mdy")) read = DateOrder::MonthDayYear;
        else if (order == QLatin1String("ymd")) read = DateOrder::YearMonthDay;
        else return QStringLiteral("unknown date order '%1' (dmy, mdy or ymd)").arg(order);
        if (equals == 0 || (equals > 0 && heading.isEmpty()))
            return QStringLiteral("--date-order takes ORDER or HEADING=ORDER, not '%1'").arg(given);
        if (equals < 0) choices->dateOrder = read;
        else choices->dateOrderOfHeading.append({heading, read});
    }
    if (parser.isSet(QStringLiteral("separator"))) {
        const QString name = parser.value(QStringLiteral("separator")).toLower();
        choices->separator = separatorNamed(name);
        if (choices->separator == '\0')
            return QStringLiteral("unknown separator '%1' (%2)").arg(name, separatorNames().join(QStringLiteral(", ")));
    }
    if (parser.isSet(QStringLiteral("encoding"))) {
        choices->encoding = parser.value(QStringLiteral("encoding")).toLower();
        if (!csvEncodingNames().contains(choices->encoding))
            return QStringLiteral("unknown encoding '%1' (%2)")
                .arg(choices->encoding, csvEncodingNames().join(QStringLiteral(", ")));
    }
    return {};
}

// Reads the parsed options into o; the usage error that stops the program,
// or empty text.
QString readOptions(const QCommandLineParser& parser, const OptionSet& set, Options* o)
{
    o->from = parser.value(set.from).toLower();
    o->to = parser.value(set.to).toLower();
    o->into = parser.value(set.into);
    o->output = parser.value(set.output);
    o->outputGiven = parser.isSet(set.output);
    o->sheet = parser.value(set.sheet);
    o->report = parser.value(set.report);
    o->check = parser.isSet(set.check);
    o->numberNames = parser.isSet(QStringLiteral("number-names"));
    o->sources = parser.positionalArguments();
    for (const QString& pair : parser.values(set.answer)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1).toLower();
        Question q;
        if (!questionFromKey(key, &q)) return QStringLiteral("unknown answer '%1'").arg(pair);
        const std::optional<bool> yes = answerFromWord(q, value);
        if (!yes) return QStringLiteral("unknown answer '%1'").arg(pair);
        o->answers.insert(q, *yes);
    }
    for (const QString& pair : parser.values(set.map)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString heading = pair.left(equals).trimmed();
        const QString field = pair.mid(equals + 1).trimmed();
        bool notImported = false;
        if (equals < 0 || heading.isEmpty()) return QStringLiteral("--map takes HEADING=FIELD, not '%1'").arg(pair);
        if (!importFieldNamed(field, &notImported) && !notImported)
            return QStringLiteral("unknown field '%1' in --map %2").arg(field, pair);
        o->csv.fieldOfHeading.append({heading, field});
    }
    if (parser.isSet(set.yes) && parser.isSet(set.no)) return QStringLiteral("--yes and --no cannot be given together");
    if (parser.isSet(set.yes)) o->defaultAnswer = true;
    if (parser.isSet(set.no)) o->defaultAnswer = false;
    if (const QString problem = readReadingChoices(parser, &o->csv); !problem.isEmpty()) return problem;
    if (o->sources.isEmpty()) return QStringLiteral("no SOURCE given");
    for (const QString& path : {o->output, o->into})
        if (o->undecodable.contains(path))
            return QStringLiteral("the path %1 is not valid text (UTF-8): give one that is").arg(o->undecodable.value(path));
    // Several new files cannot share one name: --output then names a folder.
    o->outputIsFolder = !o->output.isEmpty() && (o->sources.size() > 1 || QFileInfo(o->output).isDir());
    return {};
}

// What keeps a conversion from starting: the usage error, or empty text.
QString conversionUsageProblem(const Options& o)
{
    if (!o.from.isEmpty() && !isSourceKind(o.from)) return QStringLiteral("unknown kind '%1'").arg(o.from);
    for (const QString& source : o.sources)
        if (o.from.isEmpty() && kindFromExtension(source).isEmpty())
            return QStringLiteral("cannot tell the kind of %1: give --from").arg(source);
    if (!isDestinationKind(o.to))
        return o.to.isEmpty() ? QStringLiteral("--to is required") : QStringLiteral("unknown kind '%1'").arg(o.to);
    const bool allIntoCav = o.to == QLatin1String("cav");
    bool fillsCav = false;
    for (const QString& source : o.sources)
        fillsCav = fillsCav || sourceKindOf(o, source) != QLatin1String("cav");
    if (allIntoCav && fillsCav && o.into.isEmpty())
        return QStringLiteral("--to cav needs --into FILE.cav (an empty database to fill)");
    if (allIntoCav && o.outputGiven)
        return QStringLiteral("--output is for CSV and RSD destinations; --into names the CAV database");
    if (o.sources.size() > 1 && !o.output.isEmpty() && !QFileInfo(o.output).isDir())
        return QStringLiteral("with several sources, --output must name an existing folder");
    if (o.sources.size() > 1 && !o.report.isEmpty()) return QStringLiteral("--report takes one SOURCE");
    return {};
}

// --check: each source read as an import would; 0 when every one would be
// taken whole.
int checkSources(const Options& o)
{
    const ImportTarget target = o.to == QLatin1String("cav") ? ImportTarget::Cav : ImportTarget::Rsd;
    int status = 0;
    for (const QString& source : o.sources) {
        if (o.undecodable.contains(source)) {
            printToTerminal(stdout, notValidTextMessage(o.undecodable.value(source)) + QStringLiteral("\r\n"),
                            LineBreaks::CrLf);
            status = 1;
            continue;
        }
        const CsvCheckReport report = checkCsvFile(source, target, QLocale::system(), sourceChoices(o));
        printToTerminal(stdout, formatCsvCheck(report), LineBreaks::Lf);
        status = qMax(status, report.clean() ? 0 : 1);
    }
    return status;
}

// Each source in turn until one is cancelled; the worst status of the runs.
int convertSources(const Options& o)
{
    CliInteraction ui(o.answers, o.defaultAnswer);
    installConsoleInterruptHandler();
    const NewFiles newFiles = planNewFiles(o);
    if (!newFiles.clash.isEmpty()) {
        ui.message(newFiles.clash, QString());
        return 1;
    }
    int status = 0;
    // What this run made, so that no later source replaces it through
    // another name for the same file (a link, a folder given twice).
    QStringList made;
    for (qsizetype i = 0; i < o.sources.size(); ++i) {
        const QString& source = o.sources.at(i);
        const QString& newFile = newFiles.paths.at(i);
        if (o.undecodable.contains(source)) {
            ui.message(notValidTextMessage(o.undecodable.value(source)), QString());
            status = 1;
            continue;
        }
        const auto earlier = std::find_if(made.cbegin(), made.cend(),
                                          [&](const QString& m) { return isSameFile(m, newFile); });
        if (!newFile.isEmpty() && earlier != made.cend()) {
            ui.message(QStringLiteral("%1 was not converted: its new file %2 is %3, which this run has just made.")
                           .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(newFile),
                                QDir::toNativeSeparators(*earlier)),
                       QString());
            status = 1;
            continue;
        }
        const SourceOutcome outcome = convertOne(o, source, newFile, ui);
        if (!outcome.newFile.isEmpty()) made << outcome.newFile;
        status = qMax(status, outcome.status);
        if (outcome.cancelled) break;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pedimora-convert"));
    QCoreApplication::setApplicationVersion(getVersion());

    QCommandLineParser parser;
    const OptionSet set = addOptions(parser);
    if (!parser.parse(app.arguments())) return usage(parser, parser.errorText());
    if (parser.isSet(set.help)) {
        std::fputs(qPrintable(helpText(parser)), stdout);
        return 0;
    }
    if (parser.isSet(set.version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(getVersion()));
        return 0;
    }

    Options o;
    o.undecodable = undecodableArguments(argc, argv);
    if (const QString problem = readOptions(parser, set, &o); !problem.isEmpty()) return usage(parser, problem);
    // The check reads CSV files and workbooks whatever --to says.
    if (o.check) return checkSources(o);
    if (const QString problem = conversionUsageProblem(o); !problem.isEmpty()) return usage(parser, problem);
    return convertSources(o);
}
