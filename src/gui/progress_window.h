#pragma once
// The progress window: a text, a picture, a bar and Cancel. Converters set
// its text and bar through the window's Interaction; Cancel is reported by
// cancelClicked and handled by whoever runs the conversion.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pedimora {

class PictureArea;

// The progress window with its Cancel (the old program's form name).
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    QLabel* lblMessage() const { return lblMessage_; }
    PictureArea* picture() const { return canvas_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QProgressBar* progressBar() const { return bar_; }

    // CR LF in converter texts shows as one line break.
    void setText(const QString& text);
    void setBarVisible(bool visible);
    void setMaximum(int maximum);
    void setValue(int value);
    // Makes the window taller when the text needs more lines than it has.
    void fitText();

signals:
    void cancelClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Event_Open();

    QLabel* lblMessage_;
    PictureArea* canvas_;
    QPushButton* cmdCancel_;
    QProgressBar* bar_;
    bool opened_ = false;
};

}  // namespace pedimora
