#pragma once
// Pieces the windows share: their background, the fonts of their controls,
// the message label of the small windows, and bringing one window to the
// front.

#include <QPointer>
#include <QWidget>

class QLabel;
class QRect;

namespace pedimora {

// The windows' pale blue behind their controls.
void fillBackground(QWidget* widget);
// Sets the point size and weight of widget's font, keeping the rest of it.
void setTextFont(QWidget* widget, int pointSize, bool bold);
// A plain-text label at geometry that wraps its words and takes no clicks
// or selection.
QLabel* addMessageLabel(QWidget* parent, const QString& text, const QRect& geometry);
// Shows window above the others with the keyboard focus.
void bringToFront(QWidget* window);

// The one window of its type: the open one, or a new one that deletes itself
// when closed (a closed one is on its way out); brought to the front.
template <class Window>
Window* frontWindow(QPointer<Window>& current)
{
    Window* window = current;
    if (!window || !window->isVisible()) {
        window = new Window;
        window->setAttribute(Qt::WA_DeleteOnClose);
        current = window;
    }
    bringToFront(window);
    return window;
}

}  // namespace pedimora
