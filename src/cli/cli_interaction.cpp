#include "cli/cli_interaction.h"

#include <QTextStream>

#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>

namespace pedimora {

namespace {
volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

QString forTerminal(const QString& text)
{
    QString t = text;
    return t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
}  // namespace

CliInteraction::CliInteraction(QHash<Question, bool> answers, std::optional<bool> defaultAnswer)
    : answers_(std::move(answers)), defaultAnswer_(defaultAnswer), progressToTerminal_(isatty(STDERR_FILENO))
{
}

void CliInteraction::installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

void CliInteraction::print(const QString& text)
{
    clearProgressLine();
    const QByteArray bytes = (forTerminal(text) + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void CliInteraction::message(const QString& text, const QString& title)
{
    if (!title.isEmpty()) print(QLatin1Char('[') + title + QLatin1Char(']'));
    print(text);
}

bool CliInteraction::ask(Question key, const QString& title, const QString& text)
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
    const bool yes = answer.value_or(false);
    print(yes ? QStringLiteral("-> Yes") : QStringLiteral("-> No"));
    return yes;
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
    value_ = 0;
    maximum_ = 100;
}

bool CliInteraction::yieldPoint() { return interrupted != 0; }

}  // namespace pedimora
