#include "gui/fixed_layout_dialog.h"

#include "gui/app_system.h"

namespace pedimora {

FixedLayoutDialog::FixedLayoutDialog(QWidget* parent, Qt::WindowFlags kind, const QSize& size)
    : QDialog(parent, kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint)
{
    setWindowTitle(QStringLiteral("Pedimora"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    resize(size);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
}

void FixedLayoutDialog::showEvent(QShowEvent* event)
{
    if (!fitted_) {
        fitted_ = true;
        setFontSize(this);
        fitControlsToText(this);
    }
    QDialog::showEvent(event);
}

}  // namespace pedimora
