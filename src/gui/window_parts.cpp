#include "gui/window_parts.h"

#include <QLabel>

namespace pedimora {

void fillBackground(QWidget* widget)
{
    QPalette background = widget->palette();
    background.setColor(QPalette::Window, QColor(0xDB, 0xE7, 0xF2));
    widget->setPalette(background);
    widget->setAutoFillBackground(true);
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

void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace pedimora
