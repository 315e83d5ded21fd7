#include "run/run_progress.h"

namespace pedimora {

void RunProgress::begin(std::vector<StepShare> plan)
{
    plan_.clear();
    current_ = -1;
    outside_ = false;
    shown_ = 0;
    qint64 sum = 0;
    for (const StepShare& share : plan) sum += qMax(0, share.weight);
    if (sum <= 0) return;
    qint64 before = 0;
    for (const StepShare& share : plan) {
        const int from = int(before * kScale / sum);
        before += qMax(0, share.weight);
        plan_.push_back({share.step, from, int(before * kScale / sum), false});
    }
}

void RunProgress::end()
{
    plan_.clear();
    current_ = -1;
    outside_ = false;
    shown_ = 0;
}

void RunProgress::enter(ProgressStep step)
{
    const int from = qMax(0, current_);
    for (int i = from; i < int(plan_.size()); ++i) {
        if (plan_[size_t(i)].step != step || plan_[size_t(i)].entered) continue;
        plan_[size_t(i)].entered = true;
        current_ = i;
        outside_ = false;
        shown_ = qMax(shown_, plan_[size_t(i)].from);
        return;
    }
    // The step the run is in, counted again, goes on in its share; any
    // other step (passed, or not in the plan) holds the bar where it is.
    outside_ = current_ < 0 || plan_[size_t(current_)].step != step;
}

int RunProgress::position(qint64 done, qint64 total)
{
    if (outside_ || current_ < 0 || current_ >= int(plan_.size())) return shown_;
    const Span& span = plan_[size_t(current_)];
    int at = span.from;
    if (total > 0) at += int(qBound<qint64>(0, done, total) * (span.to - span.from) / total);
    return shown_ = qMax(shown_, at);
}

}  // namespace pedimora
