#pragma once
// An Interaction that records every message, question and progress text,
// answers questions from a table, and can cancel at a chosen yield point.

#include "run/interaction.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace pedimora::test {

class RecordingInteraction : public Interaction {
public:
    struct Asked {
        Question key;
        QString title;
        QString text;
        bool answer;
    };

    // Answers for questions; unlisted questions are answered No.
    QHash<Question, bool> answers;
    // Yield point number (1-based) at which the person cancels; 0: never.
    int cancelAtYield = 0;
    // The person cancels at the first wait point (while one long call runs
    // beside, see waitFor) whose wait text begins with this; empty: never.
    QString cancelWhileWaitingOn;
    // Called at every yield point (before the cancel check), e.g. to look
    // at files mid-run.
    std::function<void(int)> onYield;
    // Called at every question before it is answered, e.g. to look at
    // files and connections at that moment.
    std::function<void(Question)> onAsk;

    // Keys the person types, in turn, when asked for one; none left: the
    // person cancels.
    QList<KeyAnswer> keys;
    // The file and the count of wrong keys, per key asked.
    QList<QPair<QString, int>> keysAsked;

    // "title|text" per message box (title may be empty).
    QStringList messages;
    // Every run's results as the dispatch gave them.
    QList<RunResults> results;
    // The same boxes as they were shown, with their kind and help anchor.
    QList<Notice> notices;
    QList<Asked> questions;
    // The texts shown while long calls run (they end in the time waited, so
    // how many there are depends on the machine's speed): kept apart from
    // progressTexts, without that time.
    QStringList progressTexts;
    QStringList waitTexts;
    int waits = 0;
    int beeps = 0;
    int yields = 0;
    bool progressOpen = false;
    int progressMaximum = 100;
    int progressValue = 0;
    bool barVisible = true;

    // Messages and questions in the order they appeared, as "message: TEXT"
    // and "ask KEY: TEXT".
    QStringList transcript;

    using Interaction::message;
    void message(const Notice& notice) override;
    Answer ask(Question key, const QString& title, const QString& text) override;
    // Kept whole, then shown as the message boxes every front end shows.
    void showResults(const RunResults& shown) override
    {
        results.append(shown);
        Interaction::showResults(shown);
    }
    void beep() override { ++beeps; }
    void progressShow() override { progressOpen = true; }
    void progressSetText(const QString& text) override;
    void progressSetBarVisible(bool visible) override { barVisible = visible; }
    void progressSetMaximum(int maximum) override;
    void progressSetValue(int value) override;
    void progressRepaint() override {}
    void progressClose() override { progressOpen = false; }
    // Every text the converter offers, so the tests see them all.
    int progressIntervalMs() const override { return 0; }
    bool yieldPoint() override;
    // Not counted as yield points: how often they come depends on time.
    bool waitPoint() override;
    std::optional<KeyAnswer> askKey(const QString& path, int wrongKeys) override;

    // The texts of the messages only (no titles).
    QStringList messageTexts() const;

private:
    bool cancelledWhileWaiting_ = false;
};

}  // namespace pedimora::test
