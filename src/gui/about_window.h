#pragma once
// Help, About: the picture, the program's name and version, what it is for,
// and Close. The disclaimer and its choice belong to the first window only.

#include "gui/fixed_layout_dialog.h"

class QLabel;
class QPushButton;

namespace pedimora {

class PictureArea;

class AboutWindow : public FixedLayoutDialog {
    Q_OBJECT
public:
    // The one About window: the open one, or a new one shown now (showing
    // does not wait for it to close).
    static AboutWindow* instance();
    explicit AboutWindow(QWidget* parent = nullptr);

    QLabel* lblMessage() const { return lblMessage_; }
    PictureArea* picture() const { return picture_; }
    QLabel* lblTitle() const { return lblTitle_; }
    QPushButton* cmdClose() const { return cmdClose_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* lblMessage_;
    PictureArea* picture_;
    QLabel* lblTitle_;
    QPushButton* cmdClose_;
};

}  // namespace pedimora
