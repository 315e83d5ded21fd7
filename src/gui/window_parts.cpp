/*
 * Chooses the windows' colours from the theme, keeps them up to date, and builds, sizes and places
 * shared parts of the windows. windowColours() works out a set of colours from a palette alone,
 * checking them with contrastRatio(); fillBackground() puts that set on a widget and hands the
 * work to followTheme(), which runs it at once and again through a ThemeFollower. The placing
 * functions start from usableScreenArea(), so they give way quietly when there is no screen to
 * ask.
 */
#include "gui/window_parts.h"

#include "dispatch/version.h"
#include "gui/images.h"
#include "gui/picture_area.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pedimora {

namespace {

// Runs a window's colouring again when the theme changes: colours set on a
// widget stay as they were, while those it takes from the theme follow it.
// The application hears of every change (its widgets only once its event
// loop runs), so the follower listens there, for as long as the widget
// lives.
class ThemeFollower : public QObject {
public:
    // The widget is the follower's QObject parent and deletes it, which also ends the event
    // filter. That is why apply_ may hold a plain pointer to the widget.
    ThemeFollower(QWidget* widget, std::function<void()> apply) : QObject(widget), apply_(std::move(apply))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) apply_();
        // False lets the event go on to the application and the other filters; true would stop the
        // theme change here.
        return false;
    }

private:
    std::function<void()> apply_;
};

double relativeLuminance(const QColor& colour)
{
    // Undoes the sRGB curve, so that the weights below add up amounts of light rather than stored
    // values: a channel of 0.5 counts as about 0.21.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// towardsB runs from 0 (all a) to 1 (all b). With 0.45, black text on a background whose red is
// 0xDB (219) gets a red of about 99.
QColor blend(const QColor& a, const QColor& b, double towardsB)
{
    const QColor x = a.toRgb(), y = b.toRgb();
    return QColor::fromRgbF(float(x.redF() + (y.redF() - x.redF()) * towardsB),
                            float(x.greenF() + (y.greenF() - x.greenF()) * towardsB),
                            float(x.blueF() + (y.blueF() - x.blueF()) * towardsB));
}

}  // namespace

bool isDarkTheme(const QPalette& theme)
{
    // Compares the theme's own two colours instead of testing against a fixed brightness, so a
    // mid-grey window counts as dark when its text is the lighter of the two.
    return relativeLuminance(theme.color(QPalette::Window)) < relativeLuminance(theme.color(QPalette::WindowText));
}

WindowColours windowColours(const QPalette& theme)
{
    WindowColours colours;
    if (isDarkTheme(theme)) {
        colours.background = QColor(0x1E, 0x2B, 0x38);
        colours.pathText = QColor(0xA8, 0xCB, 0xF5);
        colours.fieldBase = theme.color(QPalette::Base);
    } else {
        colours.background = QColor(0xDB, 0xE7, 0xF2);
        colours.pathText = QColor(0x00, 0x00, 0x80);
        colours.fieldBase = Qt::white;
    }
    // The theme's own text where it stands out from the background (it
    // does in every theme seen so far); otherwise black or white.
    const QColor themeText = theme.color(QPalette::Active, QPalette::WindowText);
    const QColor plain = isDarkTheme(theme) ? QColor(Qt::white) : QColor(Qt::black);
    colours.text = contrastRatio(themeText, colours.background) >= 4.5 ? themeText : plain;
    // Needs colours.text settled first, as that is what the path falls back to. In a dark theme
    // fieldBase comes from the theme, so the light blue is not sure to stand out on it.
    if (contrastRatio(colours.pathText, colours.fieldBase) < 4.5) colours.pathText = colours.text;
    // Greyed out, yet readable.
    colours.disabledText = blend(colours.text, colours.background, 0.45);
    return colours;
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The 0.05 keeps the divisor above zero for black. White on black gives 1.05 / 0.05 = 21, and
    // equal colours give 1, whichever comes first.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void followTheme(QWidget* widget, std::function<void()> apply)
{
    // Has to come before the move below, which hands the function over to the follower.
    apply();
    new ThemeFollower(widget, std::move(apply));
}

void fillBackground(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    followTheme(widget, [widget] {
        // Reads the application's palette, since the widget's own already carries the colours set
        // by the previous run. Setting the widget's palette raises no ApplicationPaletteChange, so
        // this does not call itself again.
        const WindowColours colours = windowColours(QApplication::palette());
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colours.background);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::WindowText, colours.text);
        }
        palette.setColor(QPalette::Disabled, QPalette::WindowText, colours.disabledText);
        widget->setPalette(palette);
    });
}

void setTextFont(QWidget* widget, int pointSize, bool bold)
{
    QFont font = widget->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    widget->setFont(font);
}

QLabel* addMessageLabel(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("lblMessage"));
    label->setGeometry(geometry);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

PictureArea* addProgramPicture(QWidget* window)
{
    auto* picture = new PictureArea(appImage(QStringLiteral("elephant.png")), window);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setGeometry(-11, 4, 243, 251);
    picture->lower();
    return picture;
}

QLabel* addProgramTitle(QWidget* window)
{
    auto* title = new QLabel(QStringLiteral("Pedimora File Converter - Version ") + getVersion(), window);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setGeometry(244, 14, 234, 20);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    return title;
}

void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

QRect usableScreenArea(const QWidget* window, const QWidget* reference)
{
    QScreen* screen = nullptr;
    // A window not yet shown may still be assigned to a screen it will not open on, so the
    // reference decides until then.
    if (reference && !window->isVisible()) screen = reference->screen();
    if (!screen) screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize frameAllowance() { return {16, 48}; }

void keepOnScreen(QWidget* window, const QWidget* reference)
{
    const QRect area = usableScreenArea(window, reference);
    if (area.isEmpty()) return;
    // Before the first show the frame is not known yet.
    const bool framed = window->isVisible() && window->frameGeometry() != window->geometry();
    const QSize frame = framed ? window->frameGeometry().size() - window->size() : frameAllowance();
    const QSize room = area.size() - frame;
    // The minimum size is applied last and wins over the room: on a very small screen the window
    // stays larger than the area.
    const QSize fitted = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (fitted != window->size()) window->resize(fitted);
    // A window's position is that of its frame.
    QRect outer(window->pos(), fitted + frame);
    // Right and bottom come first so that left and top have the last word. In an area 1000 wide
    // from 0, a window 1200 wide at 100 moves to -200 and then to 0, which leaves its top left
    // corner and title bar in reach.
    if (outer.right() > area.right()) outer.moveRight(area.right());
    if (outer.bottom() > area.bottom()) outer.moveBottom(area.bottom());
    if (outer.left() < area.left()) outer.moveLeft(area.left());
    if (outer.top() < area.top()) outer.moveTop(area.top());
    if (outer.topLeft() != window->pos()) window->move(outer.topLeft());
}

}  // namespace pedimora
