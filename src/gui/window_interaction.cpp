#include "gui/window_interaction.h"

#include "gui/progress_window.h"
#include "gui/help_window.h"
#include "gui/key_dialog.h"
#include "gui/results_window.h"
#include "gui/window_parts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace pedimora {

namespace {
// How often a long loop lets the windows handle input and paint, and how
// often the progress window is repainted at once: often enough to feel
// immediate, rarely enough not to slow a conversion of many records.
constexpr qint64 kEventIntervalMs = 15;
constexpr qint64 kRepaintIntervalMs = 30;

QString forDisplay(const QString& text) { return QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")); }

// A box without a title of its own would show the program's file name.
QString boxTitle(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Pedimora File Converter") : title;
}

// A message box is as narrow as its text; a longer title would be cut in
// its title bar. The room for the title bar's buttons is a guess that
// holds for the common window managers.
void fitTitle(QMessageBox& box)
{
    constexpr int titleBarButtons = 160;
    const int needed = QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle()) + titleBarButtons;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// Shows the box until it is answered; its Help button opens the guide at
// the message's section and keeps the box waiting. The clicked button.
QAbstractButton* execWithHelp(QMessageBox& box, const QString& anchor)
{
    QPushButton* help = nullptr;
    if (!anchor.isEmpty() && !guideFile().isEmpty()) help = box.addButton(QStringLiteral("&Help"), QMessageBox::HelpRole);
    for (;;) {
        box.exec();
        if (!help || box.clickedButton() != help) break;
        HelpWindow::showGuide(anchor, &box);
    }
    HelpWindow::release(&box);
    return box.clickedButton();
}

}  // namespace

void showMessage(QWidget* parent, const Notice& notice)
{
    QMessageBox box(QMessageBox::NoIcon, boxTitle(notice.title), forDisplay(notice.text), QMessageBox::Ok, parent);
    // Paths and names from files are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    fitTitle(box);
    execWithHelp(box, notice.helpAnchor);
}

bool askYesNo(QWidget* parent, const QString& title, const QString& text, const QString& helpAnchor, bool defaultYes,
              const QString& yesText, const QString& noText)
{
    QMessageBox box(QMessageBox::Question, boxTitle(title), forDisplay(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    if (!yesText.isEmpty()) box.button(QMessageBox::Yes)->setText(yesText);
    if (!noText.isEmpty()) box.button(QMessageBox::No)->setText(noText);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    fitTitle(box);
    return execWithHelp(box, helpAnchor) == box.button(QMessageBox::Yes);
}

WindowInteraction::WindowInteraction(QWidget* owner) : QObject(owner), owner_(owner) {}

WindowInteraction::~WindowInteraction()
{
    if (progress_) delete progress_.data();
}

QWidget* WindowInteraction::boxParent() const
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return owner_;
}

void WindowInteraction::message(const Notice& notice)
{
    // The results wait for the end of the run, which names the new file
    // in them; what follows them waits too, to keep the order.
    if (running_ && (!held_.isEmpty() || results_ || notice.kind == NoticeKind::Completion)) {
        held_.append(notice);
        return;
    }
    showMessage(boxParent(), notice);
}

Answer WindowInteraction::ask(Question key, const QString& title, const QString& text)
{
    showHeld(QString(), false);
    // Enter takes the answer that loses nothing.
    const bool defaultYes = answerThatLosesNothing(key) == Answer::Yes;
    const AnswerWords words = answerWords(key);
    return askYesNo(boxParent(), title, text, guideAnchorFor(key), defaultYes, words.yes, words.no) ? Answer::Yes
                                                                                                   : Answer::No;
}

void WindowInteraction::showResults(const RunResults& results)
{
    results_ = results;
    if (!running_) showHeld(QString(), false);
}

std::optional<KeyAnswer> WindowInteraction::askKey(const QString& path, int wrongKeys)
{
    showHeld(QString(), false);
    return KeyDialog::ask(boxParent(), path, wrongKeys);
}

void WindowInteraction::showHeld(const QString& newFile, bool filled)
{
    if (const std::optional<RunResults> results = std::exchange(results_, std::nullopt)) {
        const RunReport report{source_, newFile, results->outcome, results->findings, results->notes};
        ResultsWindow window(report, filled, boxParent());
        window.exec();
    }
    const QList<Notice> held = std::exchange(held_, {});
    for (const Notice& notice : held) showMessage(boxParent(), notice);
}

void WindowInteraction::beep() { QApplication::beep(); }

ProgressWindow* WindowInteraction::openProgressWindow() const { return progress_ && progress_->isVisible() ? progress_.data() : nullptr; }

ProgressWindow* WindowInteraction::progressWindow()
{
    if (ProgressWindow* open = openProgressWindow()) return open;
    // A closed window is on its way out (it deletes itself); a new one
    // starts from "Untitled" and an empty bar.
    progress_ = new ProgressWindow(owner_);
    connect(progress_, &ProgressWindow::cancelClicked, this, &WindowInteraction::onCancelClicked);
    progress_->show();
    return progress_;
}

void WindowInteraction::progressShow()
{
    // The CSV importers show the window again every few records: an open
    // window is in front already (it is modal), and raising it each time
    // would cost a round trip to the display.
    if (!openProgressWindow()) bringToFront(progressWindow());
}

void WindowInteraction::progressSetText(const QString& text) { progressWindow()->setText(text); }
void WindowInteraction::progressSetBarVisible(bool visible) { progressWindow()->setBarVisible(visible); }
void WindowInteraction::progressSetMaximum(int maximum) { progressWindow()->setMaximum(maximum); }
void WindowInteraction::progressSetValue(int value) { progressWindow()->setValue(value); }

void WindowInteraction::progressRepaint()
{
    ProgressWindow* w = openProgressWindow();
    if (!w) return;
    if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() < kRepaintIntervalMs) return;
    sinceRepaint_.restart();
    w->fitText();
    w->repaint();
}

void WindowInteraction::progressClose()
{
    if (ProgressWindow* w = openProgressWindow()) w->close();
}

bool WindowInteraction::yieldPoint()
{
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventIntervalMs) {
        sinceEvents_.restart();
        // Without the progress window there is no Cancel to click: paint,
        // but keep clicks and keys for after the run (they are not lost).
        QCoreApplication::processEvents(openProgressWindow() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
    }
    return cancelRequested_;
}

void WindowInteraction::beginRun(const QString& source)
{
    source_ = source;
    running_ = true;
    cancelRequested_ = false;
    sinceEvents_.invalidate();
    sinceRepaint_.invalidate();
}

void WindowInteraction::endRun(const QString& newFile, bool filled)
{
    running_ = false;
    cancelRequested_ = false;
    showHeld(newFile, filled);
}

void WindowInteraction::onCancelClicked()
{
    if (running_) {
        cancelRequested_ = true;
        if (progress_) progress_->cmdCancel()->setEnabled(false);
    } else {
        emit cancelledWhileIdle();
    }
}

}  // namespace pedimora
