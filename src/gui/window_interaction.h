#pragma once
// The windows' side of a conversion: message boxes, the progress window
// and its Cancel, and a yield point that keeps the windows responsive.

#include "run/interaction.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace pedimora {

class ProgressWindow;

// A modal box with OK and no icon; CR LF shows as one line break.
void showMessage(QWidget* parent, const Notice& notice);
// A modal Yes/No box with a question icon, Yes or No its default button;
// true only for Yes. The buttons say yesText and noText where the question
// has answers of its own ("Stop" / "Go on without these lines").
bool askYesNo(QWidget* parent, const QString& title, const QString& text, const QString& helpAnchor = QString(),
              bool defaultYes = true, const QString& yesText = QString(), const QString& noText = QString());
// Both boxes are wide enough for their title, and a message that the user
// guide explains has a Help button that opens it there.


class WindowInteraction : public QObject, public Interaction {
    Q_OBJECT
public:
    // Boxes belong to owner (or to the progress window while it is open).
    explicit WindowInteraction(QWidget* owner);
    ~WindowInteraction() override;

    using Interaction::message;
    void message(const Notice& notice) override;
    Answer ask(Question key, const QString& title, const QString& text) override;
    // Held until endRun, which shows them in the results window.
    void showResults(const RunResults& results) override;
    void beep() override;
    void progressShow() override;
    void progressSetText(const QString& text) override;
    void progressSetBarVisible(bool visible) override;
    void progressSetMaximum(int maximum) override;
    void progressSetValue(int value) override;
    void progressRepaint() override;
    void progressClose() override;
    bool yieldPoint() override;
    // The key dialog (gui/key_dialog.h).
    std::optional<KeyAnswer> askKey(const QString& path, int wrongKeys) override;

    // The progress window when it is open, else null.
    ProgressWindow* openProgressWindow() const;

    // Between these two, Cancel asks the running converter to stop at its
    // next yield point; outside a run, Cancel emits cancelledWhileIdle.
    // The run's results and what follows them wait for endRun, which shows
    // them in the results window, naming newFile (when the run made one).
    // source: the file the run converts, named in a saved report.
    void beginRun(const QString& source = QString());
    void endRun(const QString& newFile = QString(), bool filled = false);
    bool running() const { return running_; }
    bool cancelRequested() const { return cancelRequested_; }

signals:
    void cancelledWhileIdle();

private:
    // The one progress window: opened on first reference, new after a close.
    ProgressWindow* progressWindow();
    QWidget* boxParent() const;
    void onCancelClicked();
    void showHeld(const QString& newFile, bool filled);

    QWidget* owner_;
    QPointer<ProgressWindow> progress_;
    bool running_ = false;
    bool cancelRequested_ = false;
    QList<Notice> held_;
    std::optional<RunResults> results_;
    QString source_;
    QElapsedTimer sinceEvents_;
    QElapsedTimer sinceRepaint_;
};

}  // namespace pedimora
