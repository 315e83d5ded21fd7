/*
 * Builds a modal prompt for a key and returns what was typed by value. ask keeps the dialog on its
 * own stack, runs it, copies the answer out and then empties the field. The caller decides what to
 * do with the remember choice, as nothing is stored here.
 */
#include "gui/key_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pedimora {

KeyDialog::KeyDialog(const QString& path, int wrongKeys, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Key needed"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("%1 is encrypted, and the key in the settings does not open it.\n"
                                           "Type the key it was saved with:")
                                .arg(QFileInfo(path).fileName()),
                            this);
    text->setWordWrap(true);
    // The label names only the file; the tooltip tells apart files of the same name in different
    // folders.
    text->setToolTip(QDir::toNativeSeparators(path));
    layout->addWidget(text);
    // Only whether the count is above zero matters: 1 and 5 give the same note.
    if (wrongKeys > 0) {
        auto* note = new QLabel(QStringLiteral("That key does not open it either. Try again, or Cancel."), this);
        note->setWordWrap(true);
        note->setObjectName(QStringLiteral("wrongKeyNote"));
        layout->addWidget(note);
    }
    key_ = new QLineEdit(this);
    key_->setEchoMode(QLineEdit::Password);
    // Never offered to an input method that could keep what is typed.
    key_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    text->setBuddy(key_);
    layout->addWidget(key_);
    remember_ = new QCheckBox(QStringLiteral("&Remember this key"), this);
    remember_->setToolTip(QStringLiteral("Keeps the key in the settings, for every RSD file from now on."));
    layout->addWidget(remember_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    key_->setFocus();
}

KeyDialog::~KeyDialog()
{
    // Covers the ways out that skip the clearing in ask, such as Cancel. The field still exists
    // here, since child widgets are deleted later, by the base class destructor.
    key_->clear();
}

std::optional<KeyAnswer> KeyDialog::ask(QWidget* parent, const QString& path, int wrongKeys)
{
    KeyDialog dialog(path, wrongKeys, parent);
    // Escape and closing the window count as Cancel too. Ok with an empty field is still an
    // answer, holding an empty key, so callers must tell it from nullopt.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The text has to be read before the field is cleared below.
    KeyAnswer answer{dialog.key_->text(), dialog.remember_->isChecked()};
    // The line edit's copy goes now; the answer's is the dispatch's to blank.
    dialog.key_->clear();
    return answer;
}

}  // namespace pedimora
