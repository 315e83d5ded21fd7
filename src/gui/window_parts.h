#pragma once
// Pieces the windows share: their background and text colours, the fonts of
// their controls, the message label of the small windows, bringing one
// window to the front and keeping it on its screen.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPalette;
class QRect;

namespace pedimora {

class PictureArea;

// The windows' own colours, chosen as pairs for the theme at hand: the pale
// blue behind the controls with the theme's dark text in a light theme, a
// dark blue with its light text in a dark one, so text always stands out.
struct WindowColours {
    QColor background;
    QColor text;
    QColor disabledText;
    // Paths: navy in a light theme, a light blue in a dark one.
    QColor pathText;
    // The Source field behind its path.
    QColor fieldBase;
};
// True when the theme draws light text on a dark window.
bool isDarkTheme(const QPalette& theme);
WindowColours windowColours(const QPalette& theme);
// How far apart two colours are to the eye: 1 (the same) to 21 (black on
// white); text reads well from 4.5.
double contrastRatio(const QColor& a, const QColor& b);

// Calls apply now and again whenever the application's palette (the theme)
// changes while widget lives.
void followTheme(QWidget* widget, std::function<void()> apply);
// Fills widget with the windows' background and gives it the text colours
// that go with it, following the theme.
void fillBackground(QWidget* widget);
// Sets the point size and weight of widget's font, keeping the rest of it.
void setTextFont(QWidget* widget, int pointSize, bool bold);
// A plain-text label at geometry that wraps its words and takes no clicks
// or selection.
QLabel* addMessageLabel(QWidget* parent, const QString& text, const QRect& geometry);
// The splash and About windows' picture, behind everything at their left.
PictureArea* addProgramPicture(QWidget* window);
// Their bold title: the program's name and version.
QLabel* addProgramTitle(QWidget* window);
// Shows window above the others with the keyboard focus.
void bringToFront(QWidget* window);
// The part of the screen that window (or, before it is shown, reference)
// stands on that windows may use: without panels and docks.
QRect usableScreenArea(const QWidget* window, const QWidget* reference = nullptr);
// Room a window manager's frame and title bar take around a window, which
// is known only once the window is shown: a guess that holds for the
// common ones.
QSize frameAllowance();
// Makes window no larger than the usable area of its screen and moves it
// wholly onto it.
void keepOnScreen(QWidget* window, const QWidget* reference = nullptr);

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
