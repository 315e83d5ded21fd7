#include "cli/cli_interaction.h"

#include "cli/console_interrupt.h"
#include "cli/secret_prompt.h"

#include <QDir>

#include <QTextStream>

#include <iostream>
#include <string>
#include <unistd.h>

namespace pedimora {

namespace {
// Line ends as the terminal's; every other control character (text from a
// file may hold escape sequences) shown as \xNN instead of acted on.
QString forTerminal(const QString& text)
{
    QString t;
    t.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) continue;
        if (c == u'\n' || c == u'\t' || (c >= 0x20 && c < 0x7f) || c > 0x9f) t += QChar(c);
        else t += QStringLiteral("\\x") + QString::number(int(c), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return t;
}
}  // namespace

CliInteraction::CliInteraction(QHash<Question, bool> answers, std::optional<bool> defaultAnswer)
    : answers_(std::move(answers)), defaultAnswer_(defaultAnswer), progressToTerminal_(isatty(STDERR_FILENO))
{
}

void CliInteraction::print(const QString& text)
{
    clearProgressLine();
    const QByteArray bytes = (forTerminal(text) + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void CliInteraction::message(const Notice& notice)
{
    if (!notice.title.isEmpty()) print(QLatin1Char('[') + notice.title + QLatin1Char(']'));
    print(notice.text);
}

Answer CliInteraction::ask(Question key, const QString& title, const QString& text)
{
    message(text, title);
    std::optional<bool> answer;
    if (answers_.contains(key)) answer = answers_.value(key);
    else if (defaultAnswer_) answer = defaultAnswer_;
    else if (isatty(STDIN_FILENO)) {
        std::fputs("Yes or No? ", stdout);
        std::fflush(stdout);
        std::string reply;
        if (std::getline(std::cin, reply)) {
            const QString r = QString::fromStdString(reply).trimmed().toLower();
            answer = r == QLatin1String("y") || r == QLatin1String("yes");
        }
    }
    if (!answer) {
        // Never a guess: an unanswered question stops the run.
        const QString k = questionKey(key);
        print(QStringLiteral("The question \"%1\" (%2) was not answered: there is no terminal to ask on. The run "
                             "stopped; answer it with --answer %2=yes|no.")
                  .arg(title.isEmpty() ? k : title, k));
        return Answer::Unanswered;
    }
    print(*answer ? QStringLiteral("-> Yes") : QStringLiteral("-> No"));
    return *answer ? Answer::Yes : Answer::No;
}

void CliInteraction::beep()
{
    if (progressToTerminal_) std::fputs("\a", progress_);
}

void CliInteraction::progressShow() {}

void CliInteraction::progressSetText(const QString& text) { progressText_ = text; }

void CliInteraction::progressRepaint()
{
    if (!progressToTerminal_) return;
    QString line = forTerminal(progressText_).replace(QLatin1Char('\n'), QLatin1String(" | "));
    if (maximum_ > 0) line += QStringLiteral("  [%1%]").arg(qBound(0, int(qint64(value_) * 100 / maximum_), 100));
    const QByteArray bytes = (QStringLiteral("\r\033[K") + line).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), progress_);
    std::fflush(progress_);
    progressLineShown_ = true;
}

void CliInteraction::clearProgressLine()
{
    if (progressToTerminal_ && progressLineShown_) {
        std::fputs("\r\033[K", progress_);
        std::fflush(progress_);
        progressLineShown_ = false;
    }
}

void CliInteraction::progressClose()
{
    clearProgressLine();
    progressText_.clear();
    // Within a run the percentage is the whole run's: it goes on from where
    // it was when the next step shows.
    if (runProgress().planned()) return;
    value_ = 0;
    maximum_ = 100;
}

bool CliInteraction::yieldPoint() { return consoleInterrupted(); }

std::optional<KeyAnswer> CliInteraction::askKey(const QString& path, int wrongKeys)
{
    // Never from argv or a pipe: only someone at the terminal types a key.
    if (wrongKeys >= 3 || consoleInterrupted() || !canPromptForSecret()) return std::nullopt;
    clearProgressLine();
    const QString name = forTerminal(QDir::toNativeSeparators(path)).replace(QLatin1Char('\n'), QLatin1String(" "));
    if (wrongKeys > 0) std::fputs("That key does not open it.\n", stderr);
    std::optional<QString> key = readSecret(QStringLiteral("Key for %1: ").arg(name));
    if (!key || consoleInterrupted()) return std::nullopt;
    return KeyAnswer{*key, false};
}

}  // namespace pedimora
