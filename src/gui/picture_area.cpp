#include "gui/picture_area.h"

#include <QPainter>

namespace pedimora {

PictureArea::PictureArea(const QPixmap& picture, QWidget* parent) : QWidget(parent), picture_(picture)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PictureArea::paintEvent(QPaintEvent*)
{
    if (picture_.isNull()) return;
    // Drawn at its own size from the top left, as a backdrop.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QPointF(0, 0), picture_);
}

}  // namespace pedimora
