#pragma once
// The first window: title, version, picture and the disclaimer that "I
// Agree" accepts.

#include "gui/fixed_layout_dialog.h"

class QLabel;
class QPushButton;

namespace pedimora {

class PictureArea;

class SplashWindow : public FixedLayoutDialog {
    Q_OBJECT
public:
    // The one splash window: the open one, or a new one shown now (showing
    // does not wait for it to close).
    static SplashWindow* instance();
    explicit SplashWindow(QWidget* parent = nullptr);

    QLabel* lblMessage() const { return lblMessage_; }
    PictureArea* picture() const { return picture_; }
    QLabel* lblTitle() const { return lblTitle_; }
    QPushButton* cmdStart() const { return cmdStart_; }
    QPushButton* cmdExit() const { return cmdExit_; }

    // The three disclaimer paragraphs, joined by line breaks.
    static QString disclaimer();
    // Its first paragraph: what the program is for.
    static QString purpose();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void agree();

    QLabel* lblMessage_;
    PictureArea* picture_;
    QLabel* lblTitle_;
    QPushButton* cmdStart_;
    QPushButton* cmdExit_;
};

}  // namespace pedimora
