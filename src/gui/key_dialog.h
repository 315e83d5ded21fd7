#pragma once
// The key of an encrypted RSD database, asked when the key of the settings
// does not open it: typed without being shown, with an offer to keep it in
// the settings.

#include "run/interaction.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace pedimora {

class KeyDialog : public QDialog {
    Q_OBJECT
public:
    // wrongKeys > 0 adds a note that the key typed before did not open it.
    KeyDialog(const QString& path, int wrongKeys, QWidget* parent = nullptr);
    ~KeyDialog() override;

    QLineEdit* keyEdit() const { return key_; }
    QCheckBox* rememberBox() const { return remember_; }

    // Shows the dialog; the key typed, or none after Cancel.
    static std::optional<KeyAnswer> ask(QWidget* parent, const QString& path, int wrongKeys);

private:
    QLineEdit* key_ = nullptr;
    QCheckBox* remember_ = nullptr;
};

}  // namespace pedimora
