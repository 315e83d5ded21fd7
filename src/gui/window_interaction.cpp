#include "gui/window_interaction.h"

#include "gui/frm_wait.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace pedimora {

namespace {
// How often a long loop lets the windows handle input and paint, and how
// often the progress window is repainted at once: often enough to feel
// immediate, rarely enough not to slow a conversion of many records.
constexpr qint64 kEventIntervalMs = 15;
constexpr qint64 kRepaintIntervalMs = 30;

QString forDisplay(const QString& text) { return QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")); }
}  // namespace

void showMessage(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::NoIcon, title, forDisplay(text), QMessageBox::Ok, parent);
    // Paths and names from files are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool askYesNo(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, forDisplay(text), QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

WindowInteraction::WindowInteraction(QWidget* owner) : QObject(owner), owner_(owner) {}

WindowInteraction::~WindowInteraction()
{
    if (wait_) delete wait_.data();
}

QWidget* WindowInteraction::boxParent() const
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return owner_;
}

void WindowInteraction::message(const QString& text, const QString& title) { showMessage(boxParent(), text, title); }

bool WindowInteraction::ask(Question, const QString& title, const QString& text)
{
    return askYesNo(boxParent(), title, text);
}

void WindowInteraction::beep() { QApplication::beep(); }

frmWait* WindowInteraction::openWaitWindow() const { return wait_ && wait_->isVisible() ? wait_.data() : nullptr; }

frmWait* WindowInteraction::waitWindow()
{
    if (frmWait* open = openWaitWindow()) return open;
    // A closed window is on its way out (it deletes itself); a new one
    // starts from "Untitled" and an empty bar.
    wait_ = new frmWait(owner_);
    connect(wait_, &frmWait::cancelClicked, this, &WindowInteraction::onCancelClicked);
    wait_->show();
    return wait_;
}

void WindowInteraction::progressShow()
{
    // The CSV importers show the window again every few records: an open
    // window is in front already (it is modal), and raising it each time
    // would cost a round trip to the display.
    if (openWaitWindow()) return;
    frmWait* w = waitWindow();
    w->raise();
    w->activateWindow();
}

void WindowInteraction::progressSetText(const QString& text) { waitWindow()->setText(text); }
void WindowInteraction::progressSetBarVisible(bool visible) { waitWindow()->setBarVisible(visible); }
void WindowInteraction::progressSetMaximum(int maximum) { waitWindow()->setMaximum(maximum); }
void WindowInteraction::progressSetValue(int value) { waitWindow()->setValue(value); }

void WindowInteraction::progressRepaint()
{
    frmWait* w = openWaitWindow();
    if (!w) return;
    if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() < kRepaintIntervalMs) return;
    sinceRepaint_.restart();
    w->fitText();
    w->repaint();
}

void WindowInteraction::progressClose()
{
    if (frmWait* w = openWaitWindow()) w->close();
}

bool WindowInteraction::yieldPoint()
{
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventIntervalMs) {
        sinceEvents_.restart();
        // Without the progress window there is no Cancel to click: paint,
        // but keep clicks and keys for after the run (they are not lost).
        QCoreApplication::processEvents(openWaitWindow() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
    }
    return cancelRequested_;
}

void WindowInteraction::beginRun()
{
    running_ = true;
    cancelRequested_ = false;
    sinceEvents_.invalidate();
    sinceRepaint_.invalidate();
}

void WindowInteraction::endRun()
{
    running_ = false;
    cancelRequested_ = false;
}

void WindowInteraction::onCancelClicked()
{
    if (running_) {
        cancelRequested_ = true;
        if (wait_) wait_->cmdCancel()->setEnabled(false);
    } else {
        emit cancelledWhileIdle();
    }
}

}  // namespace pedimora
