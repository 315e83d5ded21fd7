#pragma once
// Gives the keyboard back to the main window when a box, dialog or other
// window of the program closes and nothing has it: not every desktop (and
// not the offscreen platform) activates the window underneath by itself,
// and the access letters would do nothing until a click.

#include <QObject>

class QWidget;

namespace pedimora {

class KeyboardReturn : public QObject {
public:
    // Watches the program's windows for as long as home lives.
    explicit KeyboardReturn(QWidget* home);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The modal window still open, else home, gets the keyboard when no
    // window has it.
    void giveBack();

    QWidget* home_;
};

}  // namespace pedimora
