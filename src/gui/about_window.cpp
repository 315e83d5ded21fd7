/*
 * Lays out the About dialog at fixed positions, with Close as the default button, and hands out
 * one shared window through instance.
 */
#include "gui/about_window.h"

#include "gui/splash_window.h"
#include "gui/window_parts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace pedimora {

AboutWindow* AboutWindow::instance()
{
    // QPointer becomes null by itself when the window is destroyed, so no stale pointer survives
    // to the next call.
    static QPointer<AboutWindow> current;
    return frontWindow(current);
}

AboutWindow::AboutWindow(QWidget* parent) : FixedLayoutDialog(parent, Qt::Window, QSize(486, 273))
{
    setObjectName(QStringLiteral("AboutWindow"));
    fillBackground(this);
    // The text comes from the splash window, so both share one wording.
    lblMessage_ = addMessageLabel(this, SplashWindow::purpose(), QRect(244, 34, 228, 191));
    picture_ = addProgramPicture(this);
    lblTitle_ = addProgramTitle(this);

    cmdClose_ = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    cmdClose_->setGeometry(382, 237, 90, 22);
    cmdClose_->setDefault(true);
    cmdClose_->setFocus();
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);
}

void AboutWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape closes it as Close does (the dialog's own reject would only
    // hide the window).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // Other keys, and Escape with a modifier, keep the dialog's normal handling.
    QDialog::keyPressEvent(event);
}

}  // namespace pedimora
