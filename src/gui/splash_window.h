#pragma once
// The first window: title, version, picture and the disclaimer that "I
// Agree" accepts. The About item of the Help menu shows it again.

#include <QDialog>

class QLabel;
class QPushButton;

namespace pedimora {

class PictureArea;

// The disclaimer shown at start (the old program's form name).
class SplashWindow : public QDialog {
    Q_OBJECT
public:
    // The one splash window: the open one, or a new one shown now (showing
    // does not wait for it to close).
    static SplashWindow* instance();
    explicit SplashWindow(QWidget* parent = nullptr);

    QLabel* lblMessage() const { return lblMessage_; }
    PictureArea* picture() const { return canvas_; }
    QLabel* lblTitle() const { return lblTitle_; }
    QPushButton* cmdStart() const { return cmdStart_; }
    QPushButton* cmdExit() const { return cmdExit_; }

    void setLabelMessage();
    // The three disclaimer paragraphs, joined by line breaks.
    static QString disclaimer();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Event_Open();
    void agree();
    void decline();

    QLabel* lblMessage_;
    PictureArea* canvas_;
    QLabel* lblTitle_;
    QPushButton* cmdStart_;
    QPushButton* cmdExit_;
    bool opened_ = false;
};

}  // namespace pedimora
