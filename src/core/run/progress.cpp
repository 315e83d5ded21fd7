#include "run/progress.h"

#include <climits>

namespace pedimora {

Progress::Progress(Interaction& ui, qint64 maximum)
    : ui_(ui), maximum_(maximum < 0 ? -1 : int(qMin<qint64>(maximum, INT_MAX))), interval_(ui.progressIntervalMs())
{
}

void Progress::open()
{
    ui_.progressShow();
    ui_.progressSetBarVisible(maximum_ >= 0);
    if (maximum_ >= 0) ui_.progressSetMaximum(maximum_);
}

bool Progress::due()
{
    if (interval_ <= 0) return true;
    if (sinceShown_.isValid() && sinceShown_.elapsed() < interval_) return false;
    sinceShown_.restart();
    return true;
}

void Progress::show(const QString& text, qint64 value)
{
    // Any update reopens a closed window, as every update always did.
    open();
    ui_.progressSetText(text);
    if (value >= 0 && maximum_ >= 0) ui_.progressSetValue(int(qMin<qint64>(value, INT_MAX)));
    ui_.progressRepaint();
}

void Progress::showValue(qint64 value)
{
    if (maximum_ < 0) return;
    open();
    ui_.progressSetValue(int(qMin<qint64>(value, INT_MAX)));
    ui_.progressRepaint();
}

QString recordProgressText(const QString& label, qint64 record, qint64 total)
{
    QString text = QStringLiteral("%1\r\nRecord: %2").arg(label).arg(record);
    if (total >= 0) text += QStringLiteral(" of %1").arg(total);
    return text;
}

QString readingProgressText(const QString& what, qint64 record, qint64 total)
{
    return recordProgressText(QStringLiteral("Reading the ") + what, record, total);
}

bool ReadingStop::operator()()
{
    if (read_ % 50 == 0 && progress_.due()) progress_.show(readingProgressText(what_, read_, total_), read_);
    ++read_;
    return cancelled_ = progress_.cancelled();
}

}  // namespace pedimora
