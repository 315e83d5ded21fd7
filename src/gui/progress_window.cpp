/*
 * Lays out a fixed-size dialog with a message, a picture, a Cancel button and a bar, and updates
 * them through setters. The dialog decides nothing about the run: a click on Cancel is passed on
 * as cancelClicked for its owner to act on. Setting a text does not resize anything; fitText does
 * that as a separate step.
 */
#include "gui/progress_window.h"

#include "gui/app_system.h"
#include "gui/images.h"
#include "gui/picture_area.h"
#include "gui/window_parts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace pedimora {

ProgressWindow::ProgressWindow(QWidget* parent) : FixedLayoutDialog(parent, Qt::Dialog, QSize(316, 111))
{
    lblMessage_ = addMessageLabel(this, QStringLiteral("Untitled"), QRect(20, 14, 244, 38));

    picture_ = new PictureArea(appImage(QStringLiteral("settings.png")), this);
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setGeometry(276, 14, 32, 32);

    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(231, 84, 77, 22);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // Cancel.
    cmdCancel_->setAutoDefault(false);
    cmdCancel_->setDefault(false);
    connect(cmdCancel_, &QPushButton::clicked, this, &ProgressWindow::cancelClicked);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setGeometry(14, 62, 294, 10);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
}

void ProgressWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape is bound to no button: only Cancel or the close box end it.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressWindow::setText(const QString& text)
{
    // The label holds the converted text, so the comparison has to use the converted form too.
    const QString shown = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (shown != lblMessage_->text()) lblMessage_->setText(shown);
}

void ProgressWindow::fitText()
{
    // Measures the height the text needs at the label's present width; a text that fits changes
    // nothing.
    if (fitted() && lblMessage_->heightForWidth(lblMessage_->width()) > lblMessage_->height()) fitControlsToText(this);
}

void ProgressWindow::setBarVisible(bool visible) { bar_->setVisible(visible); }

// A maximum of 0 would turn the bar into a busy indicator; an empty table
// shows an empty bar instead.
void ProgressWindow::setMaximum(int maximum) { bar_->setMaximum(qMax(1, maximum)); }

// QProgressBar ignores a value outside its range; with a maximum of 100, 130 is shown as 100
// instead.
void ProgressWindow::setValue(int value) { bar_->setValue(qBound(bar_->minimum(), value, bar_->maximum())); }

}  // namespace pedimora
