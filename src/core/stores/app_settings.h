#pragma once
// The converter's settings, read once per run from the INI file that the
// window and the command line share. Secrets (the key and the password) are
// never printed or logged.

#include <QString>

namespace pedimora {

struct AppSettings {
    QString rsdEncryptionKey = QStringLiteral("vortumelsa");
    // "auto": try every cipher scheme the engine knows; otherwise one scheme
    // name ("sqlcipher", "sqlcipher:3", "chacha20", "aes128cbc", ...).
    QString rsdCipher = QStringLiteral("auto");
    QString cavPassword = QStringLiteral("qe7xdomua");
    QString vendorWebSite;
    QString cavConnectionString =
        QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb)};DBQ=%PATH%;UID=;PWD=%PASSWORD%;");

    // $XDG_CONFIG_HOME/Pedimora/pedimora-converter.conf; missing keys keep
    // their defaults.
    static AppSettings load();
    static QString filePath();
};

// What the window remembers between starts, in the same file: the last
// From and To choices ("csv", "rsd", "cav") and the folder of the last
// source.
struct WindowChoices {
    QString from;
    QString to;
    QString folder;

    static WindowChoices load();
    void save() const;
};

}  // namespace pedimora
