// How steadily one conversion shows progress and how soon it could answer a
// Cancel: runs it through the dispatch as pedimora-convert does (every
// question answered Yes) with an Interaction that timestamps every change
// of the progress text or bar and every yield point:
//   progress_gaps FROM TO SOURCE [DESTINATION] [CANCEL-AFTER-SECONDS]
// FROM and TO are csv, rsd or cav; DESTINATION is the CAV database to fill
// (TO cav) or the new file (else: beside the source when left out or "-").
// Prints the total time, the longest gap between two progress changes and
// the longest gap between two yield points, each with the progress text
// shown when it began (so a reader sees the phase), and every other gap
// over half a second (progress) or 0.3 s (yield points). With
// CANCEL-AFTER-SECONDS the first yield point after that time cancels, and
// the time from there to the first message or question after it is
// printed: how long the person waits for the answer to Cancel (and, when
// sooner, how long until the progress window closed or said "Cancelling").
// It also prints each step of the run's plan it entered: how long the run
// stayed in it (its share of the whole run's time, by which the steps'
// weights are chosen), the bar's range meanwhile and the step's first text.

#include "dispatch/dispatch.h"
#include "run/interaction.h"
#include "stores/app_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pedimora;

namespace {

// A text on one line.
QString shown(const QString& text)
{
    QString line = text;
    return line.replace(QLatin1String("\r\n"), QLatin1String(" | ")).replace(QLatin1Char('\n'), QLatin1String(" | "));
}

struct Gap {
    qint64 ns = 0;
    qint64 startNs = 0;
    QString text;  // the progress text shown when the gap began
};

// The gaps between two events of one kind, from the start of the run to its
// end. Only gaps of a tenth of a second or more are kept: a run of a
// million animals has millions of yield points, and keeping them all
// would slow the run it measures.
class Gaps {
public:
    void event(qint64 now, const QString& text)
    {
        if (now - last_ >= 100'000'000) gaps_.push_back({now - last_, last_, lastText_});
        last_ = now;
        lastText_ = text;
        ++count_;
    }
    void finish(qint64 end) { gaps_.push_back({end - last_, last_, lastText_ + QStringLiteral(" (to the end)")}); }
    void print(const char* what, double threshold) const
    {
        std::vector<Gap> sorted = gaps_;
        std::sort(sorted.begin(), sorted.end(), [](const Gap& a, const Gap& b) { return a.ns > b.ns; });
        if (sorted.empty() || sorted[0].ns < 100'000'000) {
            std::printf("%s: %ld, no gap of 0.1 s or more\n", what, count_);
            return;
        }
        std::printf("%s: %ld, longest gap %.3f s from %.3f s, after \"%s\"\n", what, count_, sorted[0].ns / 1e9,
                    sorted[0].startNs / 1e9, qPrintable(shown(sorted[0].text)));
        int listed = 0;
        for (size_t i = 1; i < sorted.size() && sorted[i].ns / 1e9 > threshold && listed < 10; ++i, ++listed)
            std::printf("  also %.3f s from %.3f s, after \"%s\"\n", sorted[i].ns / 1e9, sorted[i].startNs / 1e9,
                        qPrintable(shown(sorted[i].text)));
    }

private:
    std::vector<Gap> gaps_;
    qint64 last_ = 0;
    long count_ = 0;
    QString lastText_ = QStringLiteral("(the run's start)");
};

// The time spent in each step of the run's plan, from entering it to
// entering the next (or the end).
class StepTimes {
public:
    void at(int step, qint64 now, int bar, const QString& text)
    {
        if (step != step_) {
            steps_.push_back({step, now, bar, bar, QString()});
            step_ = step;
        }
        if (steps_.empty()) return;
        steps_.back().lastBar = qMax(steps_.back().lastBar, bar);
        if (steps_.back().text.isEmpty() && !text.isEmpty()) steps_.back().text = text;
    }
    void print(qint64 end) const
    {
        for (size_t i = 0; i < steps_.size(); ++i) {
            const Step& s = steps_[i];
            const qint64 until = i + 1 < steps_.size() ? steps_[i + 1].startNs : end;
            std::printf("step %d: %.3f s (%.1f%% of the run), bar %.1f%%-%.1f%%, \"%s\"\n", s.index,
                        (until - s.startNs) / 1e9, 100.0 * double(until - s.startNs) / double(qMax<qint64>(end, 1)),
                        s.firstBar / 10.0, s.lastBar / 10.0, qPrintable(shown(s.text).left(100)));
        }
    }

private:
    struct Step {
        int index;
        qint64 startNs;
        int firstBar;
        int lastBar;
        QString text;
    };
    std::vector<Step> steps_;
    int step_ = -2;
};

class RecordingInteraction : public Interaction {
public:
    explicit RecordingInteraction(double cancelAfter) : cancelAfterNs_(cancelAfter < 0 ? -1 : qint64(cancelAfter * 1e9))
    {
        clock_.start();
    }

    using Interaction::message;
    void message(const Notice& notice) override
    {
        answered();
        messages_ << notice.text;
    }
    Answer ask(Question, const QString& title, const QString&) override
    {
        answered();
        messages_ << QStringLiteral("[%1] -> Yes").arg(title);
        return Answer::Yes;
    }
    void beep() override {}
    void progressShow() override {}
    void progressSetText(const QString& text) override
    {
        if (text == text_) return;
        text_ = text;
        progress_.event(clock_.nsecsElapsed(), text_);
        steps_.at(runProgress().stepIndex(), clock_.nsecsElapsed(), value_, text_);
        if (cancelledAt_ >= 0 && shownAt_ < 0 && text.startsWith(QLatin1String("Cancelling"))) shownAt_ = clock_.nsecsElapsed();
    }
    void progressSetBarVisible(bool) override {}
    void progressSetMaximum(int) override {}
    void progressSetValue(int value) override
    {
        if (value == value_) return;
        if (value < value_ && runProgress().planned()) ++backwards_;
        value_ = value;
        if (runProgress().planned()) lastRunValue_ = value;
        progress_.event(clock_.nsecsElapsed(), text_);
        steps_.at(runProgress().stepIndex(), clock_.nsecsElapsed(), value_, QString());
    }
    void progressRepaint() override {}
    void progressClose() override
    {
        if (cancelledAt_ >= 0 && shownAt_ < 0) shownAt_ = clock_.nsecsElapsed();
        // A closed window starts again from nothing (its bar too, outside a run).
        text_.clear();
        if (!runProgress().planned()) value_ = -1;
    }
    bool yieldPoint() override
    {
        const qint64 now = clock_.nsecsElapsed();
        yields_.event(now, text_);
        if (runProgress().stepIndex() != lastStep_) {
            lastStep_ = runProgress().stepIndex();
            steps_.at(lastStep_, now, runProgress().position(), QString());
        }
        if (cancelAfterNs_ >= 0 && cancelledAt_ < 0 && now >= cancelAfterNs_) cancelledAt_ = now;
        return cancelledAt_ >= 0;
    }

    void report()
    {
        const qint64 end = clock_.nsecsElapsed();
        progress_.finish(end);
        yields_.finish(end);
        std::printf("total: %.3f s\n", end / 1e9);
        progress_.print("progress changes", 0.5);
        yields_.print("yield points", 0.3);
        steps_.print(end);
        std::printf("bar: last %.1f%% of the run, moved back %d times\n", lastRunValue_ / 10.0, backwards_);
        if (cancelledAt_ >= 0) {
            std::printf("cancel at %.3f s, answered after %.3f s\n", cancelledAt_ / 1e9,
                        answeredAt_ < 0 ? (end - cancelledAt_) / 1e9 : (answeredAt_ - cancelledAt_) / 1e9);
            if (shownAt_ >= 0 && (answeredAt_ < 0 || shownAt_ < answeredAt_))
                std::printf("  (progress closed or \"Cancelling\" shown after %.3f s)\n", (shownAt_ - cancelledAt_) / 1e9);
        }
        for (const QString& m : std::as_const(messages_))
            std::printf("message: %s\n", qPrintable(shown(m).left(160)));
    }

private:
    void answered()
    {
        if (cancelledAt_ >= 0 && answeredAt_ < 0) answeredAt_ = clock_.nsecsElapsed();
    }

    QElapsedTimer clock_;
    qint64 cancelAfterNs_;
    qint64 cancelledAt_ = -1;
    qint64 answeredAt_ = -1;
    qint64 shownAt_ = -1;  // the progress window closed, or "Cancelling" shown
    QString text_;
    int value_ = -1;
    Gaps progress_;
    Gaps yields_;
    StepTimes steps_;
    int lastStep_ = -2;
    int backwards_ = 0;
    int lastRunValue_ = 0;
    QStringList messages_;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: progress_gaps FROM TO SOURCE [DESTINATION] [CANCEL-AFTER-SECONDS]\n");
        return 2;
    }
    const DispatchDecision decision = decideConversion(args[1], args[2], args[3]);
    if (!decision.message.isEmpty()) {
        std::fprintf(stderr, "progress_gaps: %s\n", qPrintable(decision.message));
        return 2;
    }
    ConversionRequest request;
    request.settings = AppSettings::load();
    request.sourcePath = args[3];
    const QString destination = args.size() > 4 && args[4] != QLatin1String("-") ? args[4] : QString();
    if (decision.needsCavFile) request.destinationPath = destination;
    else request.destinationPath = destination.isEmpty() ? decision.destinationPath : destination;
    if (decision.needsCavFile && request.destinationPath.isEmpty()) {
        std::fprintf(stderr, "progress_gaps: a CAV destination needs DESTINATION\n");
        return 2;
    }

    RecordingInteraction ui(args.size() > 5 ? args[5].toDouble() : -1);
    const ConversionResult result = runConverter(decision.converter, request, ui);
    ui.report();
    return result.status == ConversionResult::Status::Failed ? 1 : 0;
}
