#include "gui/splash_window.h"

#include "gui/main_window.h"
#include "gui/window_parts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace pedimora {

SplashWindow* SplashWindow::instance()
{
    static QPointer<SplashWindow> current;
    return frontWindow(current);
}

SplashWindow::SplashWindow(QWidget* parent) : FixedLayoutDialog(parent, Qt::Window, QSize(486, 273))
{
    fillBackground(this);

    lblMessage_ = addMessageLabel(this, disclaimer(), QRect(244, 34, 228, 191));
    picture_ = addProgramPicture(this);
    lblTitle_ = addProgramTitle(this);

    cmdStart_ = new QPushButton(QStringLiteral("I &Agree"), this);
    cmdStart_->setObjectName(QStringLiteral("cmdStart"));
    cmdStart_->setGeometry(290, 237, 80, 22);
    cmdExit_ = new QPushButton(QStringLiteral("I &Don't Agree"), this);
    cmdExit_->setObjectName(QStringLiteral("cmdExit"));
    cmdExit_->setGeometry(382, 237, 90, 22);
    // Enter agrees, Escape declines (reject); "I Agree" starts with the
    // focus, so its focus frame shows where the keyboard is.
    cmdExit_->setAutoDefault(false);
    cmdStart_->setDefault(true);
    cmdStart_->setFocus();
    setTabOrder(cmdStart_, cmdExit_);
    connect(cmdStart_, &QPushButton::clicked, this, &SplashWindow::agree);
    connect(cmdExit_, &QPushButton::clicked, this, &QWidget::close);
}

QString SplashWindow::purpose()
{
    return QStringLiteral("Use this program to export and import Pedimora Animal Breeder files to and from other formats. ");
}

QString SplashWindow::disclaimer()
{
    return purpose() + QStringLiteral("\n\n")
        + QStringLiteral("This program is provided for Pedimora customers only. It will not harm your original data files "
                         "as it only reads from them to create new files. You should ensure all your data is correctly "
                         "converted before deleting any original files. ")
        + QStringLiteral("\n")
        + QStringLiteral("By using this program you agree to only use it in conjunction with Pedimora software and to "
                         "take full responsibility for the preservation and security of your data.");
}

void SplashWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape declines, as the button does (the dialog's own reject would
    // only hide the window).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdExit_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SplashWindow::agree()
{
    // The main window opens before this one closes, so the program never
    // finds itself without a window in between.
    MainWindow::instance();
    close();
}

}  // namespace pedimora
