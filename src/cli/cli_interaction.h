#pragma once
// The command line's side of a conversion: messages on standard output
// (control and direction characters from files shown escaped, see
// cli/terminal_text.h), questions answered by key
// or on the terminal (an unanswered one stops the run), progress on a
// terminal's standard error, and Ctrl-C (cli/console_interrupt.h) as Cancel.

#include "run/interaction.h"

#include <QHash>

#include <cstdio>
#include <optional>

namespace pedimora {

class CliInteraction : public Interaction {
public:
    CliInteraction(QHash<Question, bool> answers, std::optional<bool> defaultAnswer);

    // Where progress and the beep go: standard error unless the front end
    // keeps standard error for something else during a run.
    void setProgressStream(std::FILE* stream) { progress_ = stream ? stream : stderr; }

    // A file name on a line of its own, every line break in it escaped.
    void printFileName(const QString& path);

    using Interaction::message;
    void message(const Notice& notice) override;
    Answer ask(Question key, const QString& title, const QString& text) override;
    void beep() override;
    void progressShow() override;
    void progressSetText(const QString& text) override;
    void progressSetBarVisible(bool) override {}
    void progressSetMaximum(int maximum) override { maximum_ = maximum; }
    void progressSetValue(int value) override { value_ = value; }
    void progressRepaint() override;
    void progressClose() override;
    bool yieldPoint() override;
    // At a terminal only, without echo (cli/secret_prompt.h); three tries.
    std::optional<KeyAnswer> askKey(const QString& path, int wrongKeys) override;

private:
    void print(const QString& text);
    void clearProgressLine();

    QHash<Question, bool> answers_;
    std::optional<bool> defaultAnswer_;
    bool progressToTerminal_;
    std::FILE* progress_ = stderr;
    bool progressLineShown_ = false;
    QString progressText_;
    int maximum_ = 100;
    int value_ = 0;
};

}  // namespace pedimora
