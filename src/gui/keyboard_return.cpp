#include "gui/keyboard_return.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace pedimora {

KeyboardReturn::KeyboardReturn(QWidget* home) : QObject(home), home_(home) { qApp->installEventFilter(this); }

bool KeyboardReturn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
    const auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || window == home_) return false;
    // Menus and tooltips never take the keyboard away.
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip) return false;
    // Once the window is gone and the desktop has had its say.
    QTimer::singleShot(0, this, &KeyboardReturn::giveBack);
    return false;
}

void KeyboardReturn::giveBack()
{
    if (!home_->isVisible() || home_->isMinimized()) return;
    const QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible()) return;
    QWidget* modal = QApplication::activeModalWidget();
    (modal ? modal : home_)->activateWindow();
}

}  // namespace pedimora
