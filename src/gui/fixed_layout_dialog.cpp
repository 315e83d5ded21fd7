#include "gui/fixed_layout_dialog.h"

#include "gui/app_system.h"
#include "gui/window_parts.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace pedimora {

FixedLayoutDialog::FixedLayoutDialog(QWidget* parent, Qt::WindowFlags kind, const QSize& size)
    : QDialog(parent, kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint)
{
    setWindowTitle(QStringLiteral("Pedimora"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    resize(size);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
}

void FixedLayoutDialog::showEvent(QShowEvent* event)
{
    if (!fitted_) {
        fitted_ = true;
        setFontSize(this);
        fitControlsToText(this);
        fitToScreen();
        keepOnScreen(this, parentWidget());
    }
    QDialog::showEvent(event);
}

void FixedLayoutDialog::fitToScreen()
{
    const QRect area = usableScreenArea(this, parentWidget());
    const int excess = height() - (area.height() - frameAllowance().height());
    auto* message = findChild<QLabel*>(QStringLiteral("lblMessage"), Qt::FindDirectChildrenOnly);
    // A message too short to give up the room keeps its place; the window
    // is then only moved onto the screen.
    if (area.isEmpty() || excess <= 0 || !message || message->height() - excess < 3 * message->fontMetrics().height())
        return;
    const QRect was = message->geometry();
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("messageScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroller->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setGeometry(was.x(), was.y(), was.width(), was.height() - excess);
    // The scroll bar, and a gap before it, take their width from the text,
    // which wraps anew.
    constexpr int gap = 6;
    const int textWidth = was.width() - scroller->verticalScrollBar()->sizeHint().width() - gap;
    scroller->setWidget(message);
    message->resize(textWidth, message->heightForWidth(textWidth));
    // Keys scroll it too: the message can be read without a mouse.
    scroller->setFocusPolicy(Qt::StrongFocus);
    for (QObject* o : children()) {
        auto* below = qobject_cast<QWidget*>(o);
        if (below && below != scroller && !below->isWindow() && below->y() >= was.bottom())
            below->move(below->x(), below->y() - excess);
    }
    scroller->show();
    resize(width(), height() - excess);
}

}  // namespace pedimora
