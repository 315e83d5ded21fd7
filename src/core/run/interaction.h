#pragma once
// What a conversion may ask of the person who started it. The window, the
// command line and the tests each implement it; converters never show a
// widget themselves.

#include "run/run_progress.h"
#include "stores/conversion_state.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pedimora {

// Every question has a stable key, so the command line can answer it with
// --answer KEY=yes|no.
enum class Question { Overwrite, InvalidFile, ErrorReport, UnmatchedColumns, MissingSex, DeleteIncomplete };

QString questionKey(Question question);                 // "overwrite", "invalid-file", ...
bool questionFromKey(const QString& key, Question* question);

// The section of the user guide that explains a question; empty when none.
QString guideAnchorFor(Question question);

// What a message box is about: the window holds a completion message until
// the run has named its new file, and says why a run failed at once.
enum class NoticeKind { Information, Completion, Failure };

// One message for the person. The help anchor names the section of the user
// guide that explains it (the window then offers a Help button).
struct Notice {
    QString text;
    QString title;
    NoticeKind kind = NoticeKind::Information;
    QString helpAnchor;
};

// Unanswered: the question could not be put to anyone (the command line
// without a terminal or an answer for it). The run stops there, as after a
// failure, and the front end has already said why.
enum class Answer { Yes, No, Unanswered };

// The answer that loses nothing, which a question offers as its default
// (the window's default button, Enter at a terminal): no earlier file
// replaced, no column or record left out, no sex guessed, no incomplete
// file deleted (a kept one never takes an earlier file's name).
Answer answerThatLosesNothing(Question question);

// A key the person typed for an encrypted RSD database, and whether to keep
// it in the settings once it opens the file.
struct KeyAnswer {
    QString key;
    bool remember = false;
};

// How a run ended, for the person: what it says first ("Operation
// completed"), everything it found as data, and the same worded as the
// messages that follow (findings first, then what the converter said).
struct RunResults {
    Notice status;       // empty when the run did not complete (its failure was said)
    bool completed = false;
    QString outcome;     // how the run ended, in one line, for its report
    QList<Finding> findings;
    QStringList notes;   // what the converter said besides its findings
    QStringList summary; // the findings worded, then the notes
};

class Interaction {
public:
    virtual ~Interaction() = default;

    // A modal box with an OK button; the title may be empty.
    virtual void message(const Notice& notice) = 0;
    void message(const QString& text, const QString& title = QString()) { message(Notice{text, title, NoticeKind::Information, QString()}); }
    // A Yes/No box with a question icon.
    virtual Answer ask(Question key, const QString& title, const QString& text) = 0;
    virtual void beep() = 0;
    // How a run ended. By default its status, then each text of its
    // summary, as message boxes; the window shows them in one window.
    virtual void showResults(const RunResults& results)
    {
        if (!results.status.text.isEmpty()) message(results.status);
        for (const QString& text : results.summary) message(text);
    }

    // The progress window. Any update opens it when it is closed.
    virtual void progressShow() = 0;
    virtual void progressSetText(const QString& text) = 0;
    virtual void progressSetBarVisible(bool visible) = 0;
    virtual void progressSetMaximum(int maximum) = 0;
    virtual void progressSetValue(int value) = 0;
    virtual void progressRepaint() = 0;
    virtual void progressClose() = 0;
    // The least time between two progress texts (see Progress); 0 shows
    // every one the converter offers.
    virtual int progressIntervalMs() const { return 100; }

    // Called once per record or row. Lets the front end handle input and
    // returns true once the person has cancelled; the converter then stops
    // at once, writes nothing more and returns ConversionResult::Cancelled.
    virtual bool yieldPoint() = 0;
    // Called about every 50 ms while one long call runs on a second thread
    // (see waitFor), instead of once per row; like yieldPoint, true once
    // the person has cancelled.
    virtual bool waitPoint() { return yieldPoint(); }

    // Asks for the key of the RSD database at path, which the key of the
    // settings does not open; wrongKeys is how many keys the person already
    // gave for it that did not open it either. None: nobody to ask, or the
    // person declined. The key is never printed or logged.
    virtual std::optional<KeyAnswer> askKey(const QString& path, int wrongKeys)
    {
        Q_UNUSED(path);
        Q_UNUSED(wrongKeys);
        return std::nullopt;
    }

    // The whole run's place on the bar: the steps' progress (run/progress.h)
    // goes through it, so the front end sees one percentage for the run.
    RunProgress& runProgress() { return runProgress_; }

private:
    RunProgress runProgress_;
};

// An interaction nobody watches: no beep, no progress, never cancelled.
// Runs without a person (the check before converting, the fuzzer) derive
// from it and answer messages and questions themselves.
class UnwatchedInteraction : public Interaction {
public:
    void beep() override {}
    void progressShow() override {}
    void progressSetText(const QString&) override {}
    void progressSetBarVisible(bool) override {}
    void progressSetMaximum(int) override {}
    void progressSetValue(int) override {}
    void progressRepaint() override {}
    void progressClose() override {}
    bool yieldPoint() override { return false; }
};

}  // namespace pedimora
