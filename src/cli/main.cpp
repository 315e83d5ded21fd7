// pedimora-convert: the converters without the window.

#include "csv/csv_check.h"
#include "dispatch/dispatch.h"
#include "cli/cli_interaction.h"
#include "stores/app_settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

using namespace pedimora;

namespace {

const char* const kUsage =
    "Usage: pedimora-convert [--from csv|rsd|cav] --to csv|rsd|cav [--into FILE.cav]\n"
    "                        [--answer KEY=yes|no]... [--yes | --no] SOURCE\n"
    "       pedimora-convert --check [--to rsd|cav] SOURCE.csv\n"
    "\n"
    "Converts a herd between CSV, RSD (.cax/.rsd) and CAV (.cav) files.\n"
    "  --from KIND     the source's kind (default: from SOURCE's extension)\n"
    "  --to KIND       the destination's kind\n"
    "  --into FILE     the empty CAV database to fill (required with --to cav)\n"
    "  --answer KEY=yes|no   answers one question: overwrite, invalid-file,\n"
    "                  error-report, unmatched-columns, missing-sex, delete-incomplete\n"
    "  --yes, --no     answers every question no --answer names\n"
    "  --check         reads a CSV file as an import would, writes nothing, and\n"
    "                  says what a conversion would do (exit 0: nothing left out)\n"
    "  --version       prints the program's version\n";

int usage(const QString& error)
{
    if (!error.isEmpty()) std::fprintf(stderr, "pedimora-convert: %s\n\n", qPrintable(error));
    std::fputs(kUsage, error.isEmpty() ? stdout : stderr);
    return error.isEmpty() ? 0 : 2;
}

QString kindFromExtension(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("csv") || ext == QLatin1String("txt")) return QStringLiteral("csv");
    if (ext == QLatin1String("cax") || ext == QLatin1String("rsd")) return QStringLiteral("rsd");
    if (ext == QLatin1String("cav")) return QStringLiteral("cav");
    return {};
}

bool isKind(const QString& kind)
{
    return kind == QLatin1String("csv") || kind == QLatin1String("rsd") || kind == QLatin1String("cav");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString from, to, into, source;
    QHash<Question, bool> answers;
    std::optional<bool> defaultAnswer;
    bool check = false;

    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        auto takeValue = [&](QString* target) {
            if (i + 1 >= args.size()) return false;
            *target = args.at(++i);
            return true;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) return usage({});
        if (a == QLatin1String("--version")) {
            // The window's version text: minor and revision with two digits.
            std::printf("pedimora-convert %d.%02d.%02d\n", PEDIMORA_VERSION_MAJOR, PEDIMORA_VERSION_MINOR,
                        PEDIMORA_VERSION_PATCH);
            return 0;
        }
        if (a == QLatin1String("--from")) {
            if (!takeValue(&from)) return usage(QStringLiteral("--from needs a kind"));
        } else if (a == QLatin1String("--to")) {
            if (!takeValue(&to)) return usage(QStringLiteral("--to needs a kind"));
        } else if (a == QLatin1String("--into")) {
            if (!takeValue(&into)) return usage(QStringLiteral("--into needs a file"));
        } else if (a == QLatin1String("--answer")) {
            QString pair;
            if (!takeValue(&pair)) return usage(QStringLiteral("--answer needs KEY=yes|no"));
            const QString key = pair.section(QLatin1Char('='), 0, 0);
            const QString value = pair.section(QLatin1Char('='), 1).toLower();
            Question q;
            if (!questionFromKey(key, &q) || (value != QLatin1String("yes") && value != QLatin1String("no")))
                return usage(QStringLiteral("unknown answer '%1'").arg(pair));
            answers.insert(q, value == QLatin1String("yes"));
        } else if (a == QLatin1String("--check")) {
            check = true;
        } else if (a == QLatin1String("--yes") || a == QLatin1String("--no")) {
            defaultAnswer = a == QLatin1String("--yes");
        } else if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            return usage(QStringLiteral("unknown option %1").arg(a));
        } else if (source.isEmpty()) {
            source = a;
        } else {
            return usage(QStringLiteral("only one SOURCE may be given"));
        }
    }
    if (source.isEmpty()) return usage(QStringLiteral("no SOURCE given"));
    if (check) {
        const CsvCheckReport report = checkCsvFile(
            source, to.toLower() == QLatin1String("cav") ? ImportTarget::Cav : ImportTarget::Rsd, QLocale::system());
        std::fputs(formatCsvCheck(report).toLocal8Bit().constData(), stdout);
        return report.clean() ? 0 : 1;
    }
    from = from.toLower();
    to = to.toLower();
    if (from.isEmpty()) from = kindFromExtension(source);
    if (from.isEmpty()) return usage(QStringLiteral("cannot tell the kind of %1: give --from").arg(source));
    if (!isKind(from)) return usage(QStringLiteral("unknown kind '%1'").arg(from));
    if (!isKind(to)) return usage(to.isEmpty() ? QStringLiteral("--to is required") : QStringLiteral("unknown kind '%1'").arg(to));
    if (to == QLatin1String("cav") && from != to && into.isEmpty())
        return usage(QStringLiteral("--to cav needs --into FILE.cav (an empty database to fill)"));

    CliInteraction ui(answers, defaultAnswer);
    const DispatchDecision decision = decideConversion(from, to, source);
    if (!decision.message.isEmpty()) {
        ui.message(decision.message, QString());
        return 1;
    }

    ConversionState state;
    state.settings = AppSettings::load();
    state.sourcePath = source;
    if (decision.needsCavFile) state.destinationPath = into;
    else if (!decision.destinationPath.isEmpty()) state.destinationPath = decision.destinationPath;

    CliInteraction::installInterruptHandler();
    const ConversionResult result = runConverter(decision.converter, state, ui);
    return result.isSuccess() ? 0 : 1;
}
