/*
 * Turns a step's row counts into bar moves and texts on the front end. A Progress settles when it
 * is built whether it belongs to a planned run: then its bar follows the RunProgress held by the
 * Interaction, else the step's own total. So a RunPlan has to be created before the Progress
 * objects of its steps and outlive them.
 */
#include "run/progress.h"

#include <climits>

namespace pedimora {

Progress::Progress(Interaction& ui, ProgressStep step, qint64 total)
    : ui_(ui), ofRun_(ui.runProgress().planned()), step_(step), total_(total),
      maximum_(ofRun_ ? RunProgress::kScale : total < 0 ? -1 : int(qMin<qint64>(total, INT_MAX))),
      interval_(ui.progressIntervalMs())
{
    if (ofRun_) ui.runProgress().enter(step);
}

void Progress::open()
{
    ui_.progressShow();
    ui_.progressSetBarVisible(maximum_ >= 0);
    if (maximum_ >= 0) ui_.progressSetMaximum(maximum_);
}

void Progress::setTotal(qint64 total)
{
    total_ = total;
    if (!ofRun_) maximum_ = total < 0 ? -1 : int(qMin<qint64>(total, INT_MAX));
}

bool Progress::due()
{
    if (interval_ <= 0) return true;
    // The timer starts invalid, so the first call is due. Each true answer restarts the interval:
    // ask only when a text will follow.
    if (sinceShown_.isValid() && sinceShown_.elapsed() < interval_) return false;
    sinceShown_.restart();
    return true;
}

void Progress::moveBar(qint64 done)
{
    if (maximum_ < 0) return;
    // In a step whose share runs from 200 to 600, 50 of 100 rows give 200 + 50 * 400 / 100 = 400.
    if (ofRun_) {
        // A step of unknown length holds the bar where the run is.
        const int at = done >= 0 ? ui_.runProgress().position(done, total_) : ui_.runProgress().position();
        ui_.progressSetValue(at);
    } else if (done >= 0) {
        ui_.progressSetValue(int(qMin<qint64>(done, INT_MAX)));
    }
}

void Progress::show(const QString& text, qint64 done)
{
    // Any update reopens a closed window, as every update always did.
    open();
    ui_.progressSetText(text);
    moveBar(done);
    ui_.progressRepaint();
}

void Progress::showValue(qint64 done)
{
    if (maximum_ < 0) return;
    open();
    moveBar(done);
    ui_.progressRepaint();
}

RunPlan::RunPlan(Interaction& ui, std::vector<StepShare> steps) : ui_(ui) { ui.runProgress().begin(std::move(steps)); }

RunPlan::~RunPlan() { ui_.runProgress().end(); }

void RunPlan::complete()
{
    ui_.progressSetMaximum(RunProgress::kScale);
    ui_.progressSetValue(ui_.runProgress().complete());
    ui_.progressRepaint();
}

void showRunPosition(Interaction& ui)
{
    // Outside a plan the bar stays as the step left it.
    if (!ui.runProgress().planned()) return;
    ui.progressSetBarVisible(true);
    ui.progressSetMaximum(RunProgress::kScale);
    ui.progressSetValue(ui.runProgress().position());
}

}  // namespace pedimora
