#include "cli/cli_interaction.h"

#include "cli/console_interrupt.h"
#include "cli/secret_prompt.h"
#include "cli/terminal_text.h"
#include "domain/finding_messages.h"

#include <QDir>

#include <QTextStream>

#include <iostream>
#include <string>
#include <unistd.h>

namespace pedimora {

namespace {

// Reads the answer typed at the terminal: y or yes, n or no, or nothing
// for the default; asked again after anything else. None at the end of
// the input.
// Asks at the terminal with the question's own answers, showing the default
// ("Yes or No? [y/N]", "Stop or Go on without these lines? [S/g]"): plain
// Enter takes it; yes, no, or the start of either answer answers; anything
// else asks again.
std::optional<bool> readTypedAnswer(const AnswerWords& words, bool defaultYes)
{
    const QString yesLetter = words.yes.left(1), noLetter = words.no.left(1);
    const QString hint = defaultYes ? yesLetter.toUpper() + QLatin1Char('/') + noLetter.toLower()
                                    : yesLetter.toLower() + QLatin1Char('/') + noLetter.toUpper();
    const QByteArray prompt = QStringLiteral("%1 or %2? [%3] ").arg(words.yes, words.no, hint).toUtf8();
    for (;;) {
        std::fputs(prompt.constData(), stdout);
        std::fflush(stdout);
        std::string reply;
        if (!std::getline(std::cin, reply)) return std::nullopt;
        const QString r = QString::fromStdString(reply).trimmed().toLower();
        if (r.isEmpty()) return defaultYes;
        if (r == QLatin1String("y") || r == QLatin1String("yes") || words.yes.toLower().startsWith(r)) return true;
        if (r == QLatin1String("n") || r == QLatin1String("no") || words.no.toLower().startsWith(r)) return false;
    }
}

}  // namespace

CliInteraction::CliInteraction(QHash<Question, bool> answers, std::optional<bool> defaultAnswer)
    : answers_(std::move(answers)), defaultAnswer_(defaultAnswer), progressToTerminal_(isatty(STDERR_FILENO))
{
}

void CliInteraction::print(const QString& text)
{
    clearProgressLine();
    printToTerminal(stdout, text + QStringLiteral("\r\n"), LineBreaks::CrLf);
}

void CliInteraction::printFileName(const QString& path)
{
    clearProgressLine();
    printToTerminal(stdout, path, LineBreaks::None);
    std::fputs("\n", stdout);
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
    const bool atTerminal = !answers_.contains(key) && !defaultAnswer_ && isatty(STDIN_FILENO);
    if (answers_.contains(key)) answer = answers_.value(key);
    else if (defaultAnswer_) answer = defaultAnswer_;
    else if (atTerminal) answer = readTypedAnswer(answerWords(key), answerThatLosesNothing(key) == Answer::Yes);
    if (!answer) {
        // Never a guess: an unanswered question stops the run.
        const QString k = questionKey(key);
        const QString why = atTerminal ? QStringLiteral("the input ended") : QStringLiteral("there is no terminal to ask on");
        print(QStringLiteral("The question \"%1\" (%2) was not answered: %3. The run stopped; answer it with "
                             "--answer %2=yes|no.")
                  .arg(title.isEmpty() ? k : title, k, why));
        return Answer::Unanswered;
    }
    const AnswerWords words = answerWords(key);
    print(QStringLiteral("-> ") + (*answer ? words.yes : words.no));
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
    // One line: the text's own line breaks become bars.
    QString line = terminalText(QString(progressText_).replace(QLatin1String("\r\n"), QLatin1String(" | ")),
                                LineBreaks::None);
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
    const QString name = terminalText(QDir::toNativeSeparators(path), LineBreaks::None);
    if (wrongKeys > 0) std::fputs("That key does not open it.\n", stderr);
    std::optional<QString> key = readSecret(QStringLiteral("Key for %1: ").arg(name));
    if (!key || consoleInterrupted()) return std::nullopt;
    return KeyAnswer{*key, false};
}

}  // namespace pedimora
