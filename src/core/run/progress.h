#pragma once
// One step's progress: the bar, a text when one is due, and the cancel check.

#include "run/interaction.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <vector>

namespace pedimora {

// A loop asks due() on the rows where it would show a text and builds the
// text only then: a new text at most every Interaction::progressIntervalMs,
// so a million rows cost a few hundred texts, and the bar still moves at
// least twice a second while rows go by. cancelled() is asked once per row.
class Progress {
public:
    // One step of the run, of total rows (< 0: not known). The bar shows
    // where the whole run is (see RunProgress); outside a planned run, how
    // far this step is. The window opens at the first text.
    Progress(Interaction& ui, ProgressStep step, qint64 total);

    bool due();
    // done: how far the step is (< 0: the bar stays).
    void show(const QString& text, qint64 done = -1);
    // Moves the bar only, for work that has no text of its own.
    void showValue(qint64 done);
    bool cancelled() { return ui_.yieldPoint(); }

    ProgressStep step() const { return step_; }
    qint64 total() const { return total_; }
    // The step's length, once it is known.
    void setTotal(qint64 total);

private:
    void open();
    void moveBar(qint64 done);
    Interaction& ui_;
    bool ofRun_;
    ProgressStep step_ = ProgressStep::ReadingFile;
    qint64 total_;
    int maximum_;
    int interval_;
    QElapsedTimer sinceShown_;
};

// The steps of one conversion, for as long as it runs: begun here, ended
// when this goes out of scope. complete() fills the bar once the run has
// done its work.
class RunPlan {
public:
    RunPlan(Interaction& ui, std::vector<StepShare> steps);
    ~RunPlan();
    RunPlan(const RunPlan&) = delete;
    RunPlan& operator=(const RunPlan&) = delete;
    void complete();

private:
    Interaction& ui_;
};

// Sets the bar where the run is, for texts shown outside a step (a wait).
void showRunPosition(Interaction& ui);

}  // namespace pedimora
