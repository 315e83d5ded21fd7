#pragma once
// One phase's progress: the bar, a text when one is due, and the cancel check.

#include "run/interaction.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace pedimora {

// A loop asks due() on the rows where it would show a text and builds the
// text only then: a new text at most every Interaction::progressIntervalMs,
// so a million rows cost a few hundred texts, and the bar still moves at
// least twice a second while rows go by. cancelled() is asked once per row.
class Progress {
public:
    // maximum < 0: no bar (a text only). The window opens at the first text.
    Progress(Interaction& ui, qint64 maximum);

    bool due();
    void show(const QString& text, qint64 value = -1);
    // Moves the bar only, for work that has no text of its own.
    void showValue(qint64 value);
    bool cancelled() { return ui_.yieldPoint(); }

private:
    void open();
    Interaction& ui_;
    int maximum_;
    int interval_;
    QElapsedTimer sinceShown_;
};

// A phase's text record by record: "<label>\r\nRecord: <record> of
// <total>" (without " of" when total < 0).
QString recordProgressText(const QString& label, qint64 record, qint64 total = -1);

// The text of a phase that reads before it has anything else to show:
// "Reading the <what>\r\nRecord: <record> of <total>".
QString readingProgressText(const QString& what, qint64 record, qint64 total = -1);

// The stop function of a read of total rows, asked after every row: shows
// the reading text on progress every fiftieth row when one is due and
// answers Cancel. Pass it as std::ref(stop), so that cancelled() sees the
// calls.
class ReadingStop {
public:
    ReadingStop(Progress& progress, const QString& what, qint64 total) : progress_(progress), what_(what), total_(total)
    {
    }
    bool operator()();
    bool cancelled() const { return cancelled_; }

private:
    Progress& progress_;
    QString what_;
    qint64 total_;
    qint64 read_ = 0;
    bool cancelled_ = false;
};

}  // namespace pedimora
