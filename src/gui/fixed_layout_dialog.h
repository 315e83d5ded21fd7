#pragma once
// The small windows (splash, About, progress): controls at fixed places,
// which take the program's font size and grow to their text when the window
// is first shown, as the fonts at hand are known only then. A window that
// then would not fit its screen (a large scale factor on a small screen)
// lets its message scroll instead, so that its buttons stay in reach.

#include <QDialog>

namespace pedimora {

class FixedLayoutDialog : public QDialog {
    Q_OBJECT
public:
    // A modal window titled "Pedimora" of the given size that deletes itself
    // when closed.
    FixedLayoutDialog(QWidget* parent, Qt::WindowFlags kind, const QSize& size);

protected:
    void showEvent(QShowEvent* event) override;
    // True once the controls have been fitted to their text.
    bool fitted() const { return fitted_; }

private:
    // Shortens the window to the height its screen has room for, the
    // message label ("lblMessage") taking the cut as a scrolling area.
    void fitToScreen();

    bool fitted_ = false;
};

}  // namespace pedimora
