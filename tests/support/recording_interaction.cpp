/*
 * Plays the person at the screen for a test: what is shown gets appended to public lists, and what
 * is asked gets answered from tables that the test filled beforehand. Messages and questions also
 * share one transcript, so a test can compare their relative order. Cancelling is derived from the
 * count of yield points or from the latest wait text. A cancel during a wait sets a flag, so later
 * yield points report it as well.
 */
#include "recording_interaction.h"

namespace pedimora::test {

void RecordingInteraction::message(const Notice& notice)
{
    notices << notice;
    messages << (notice.title + QLatin1Char('|') + notice.text);
    transcript << QStringLiteral("message: ") + notice.text;
}

Answer RecordingInteraction::ask(Question key, const QString& title, const QString& text)
{
    if (onAsk) onAsk(key);
    const bool answer = answers.value(key, false);
    questions.append({key, title, text, answer});
    transcript << QStringLiteral("ask %1: %2").arg(questionKey(key), text);
    return answer ? Answer::Yes : Answer::No;
}

void RecordingInteraction::progressSetText(const QString& text)
{
    progressOpen = true;
    static const QString waiting = QStringLiteral("\r\nWaiting: ");
    // Repeated ticks of one wait leave one entry: "Copying\r\nWaiting: 3" and then
    // "Copying\r\nWaiting: 4" both reduce to "Copying", and the second is dropped as equal to the
    // last.
    if (const qsizetype at = text.lastIndexOf(waiting); at >= 0) {
        const QString shown = text.left(at);
        if (waitTexts.isEmpty() || waitTexts.last() != shown) waitTexts << shown;
        return;
    }
    progressTexts << text;
}

void RecordingInteraction::progressSetMaximum(int maximum)
{
    progressOpen = true;
    progressMaximum = maximum;
}

void RecordingInteraction::progressSetValue(int value)
{
    progressOpen = true;
    progressValue = value;
}

bool RecordingInteraction::yieldPoint()
{
    ++yields;
    if (onYield) onYield(yields);
    return cancelledWhileWaiting_ || (cancelAtYield > 0 && yields >= cancelAtYield);
}

bool RecordingInteraction::waitPoint()
{
    ++waits;
    if (!cancelWhileWaitingOn.isEmpty() && !waitTexts.isEmpty() && waitTexts.last().startsWith(cancelWhileWaitingOn))
        cancelledWhileWaiting_ = true;
    return cancelledWhileWaiting_ || (cancelAtYield > 0 && yields >= cancelAtYield);
}

QStringList RecordingInteraction::messageTexts() const
{
    QStringList texts;
    for (const QString& m : messages) texts << m.section(QLatin1Char('|'), 1);
    return texts;
}

std::optional<KeyAnswer> RecordingInteraction::askKey(const QString& path, int wrongKeys)
{
    keysAsked.append({path, wrongKeys});
    if (keys.isEmpty()) return std::nullopt;
    return keys.takeFirst();
}

}  // namespace pedimora::test
