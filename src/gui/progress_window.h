#pragma once
// The progress window: a text, a picture, a bar and Cancel. Converters set
// its text and bar through the window's Interaction; Cancel is reported by
// cancelClicked and handled by whoever runs the conversion.

#include "gui/fixed_layout_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pedimora {

class PictureArea;

class ProgressWindow : public FixedLayoutDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    QLabel* lblMessage() const { return lblMessage_; }
    PictureArea* picture() const { return picture_; }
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
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* lblMessage_;
    PictureArea* picture_;
    QPushButton* cmdCancel_;
    QProgressBar* bar_;
};

}  // namespace pedimora
