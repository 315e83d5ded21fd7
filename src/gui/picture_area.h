#pragma once
// A picture area: draws one picture as its backdrop and nothing else.

#include <QPixmap>
#include <QWidget>

namespace pedimora {

class PictureArea : public QWidget {
    Q_OBJECT
public:
    explicit PictureArea(const QPixmap& picture, QWidget* parent = nullptr);
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

}  // namespace pedimora
