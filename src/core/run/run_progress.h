#pragma once
// One percentage for a whole run. A conversion names its steps in the order
// they run, each with its share of the run (its usual cost); the bar then
// shows how far the whole run is, never moving back, instead of starting
// again at each step.

#include <QtGlobal>

#include <vector>

namespace pedimora {

// The steps a conversion may take; their words for people are in
// domain/progress_words.h.
enum class ProgressStep {
    ReadingFile,         // the CSV file or workbook
    CheckingAnimals,     // the rows of the file, before the parents
    FindingParents,      // parents by id, and the names searched
    LinkingFathers,
    LinkingMothers,
    LinkingAnimals,      // animals named in matings, sales, weights, ...
    FindingSexes,        // sexes from the animals' offspring
    ReadingNames,        // the names and ids of the herd
    ReadingAnimals,      // the animals of a database
    WritingAnimals,
    WritingRecords,      // the records of another table
    LinkingInDatabase,   // parents' ids set in the database after writing
    Saving,
};

struct StepShare {
    ProgressStep step;
    int weight;  // any scale: the shares are these over their sum
};

class RunProgress {
public:
    // The bar's scale: positions are thousandths of the run.
    static constexpr int kScale = 1000;

    // A new run of these steps, in order; its bar starts at 0.
    void begin(std::vector<StepShare> plan);
    // The run is over: steps shown after it each fill the bar on their own.
    void end();
    bool planned() const { return !plan_.empty(); }

    // The next step of the plan that is step, which the run enters now
    // (steps of the plan before it were skipped: the bar jumps past them).
    // The current step entered again (a second count within it) goes on in
    // its share; a step passed or not in the plan holds the bar.
    void enter(ProgressStep step);
    // Where the run is when done of total of the current step is done: never
    // less than a position shown before.
    int position(qint64 done, qint64 total);
    // Where the run was last shown.
    int position() const { return shown_; }
    // The plan's step the run is in (its place in the plan), -1 before the first.
    int stepIndex() const { return current_; }
    // The run completed: the whole bar.
    int complete() { return shown_ = kScale; }

private:
    struct Span {
        ProgressStep step;
        int from;  // thousandths of the run
        int to;
        bool entered;
    };
    std::vector<Span> plan_;
    int current_ = -1;
    bool outside_ = false;  // in a step that has no share of its own
    int shown_ = 0;
};

}  // namespace pedimora
