#include "dispatch/rsd_key.h"

#include "dispatch/dispatch.h"
#include "run/interaction.h"
#include "stores/rsd_database.h"

#include <QFile>
#include <QSettings>

namespace pedimora {

namespace {

// An unencrypted database opens without any key: no need to open it twice.
bool isPlainDatabase(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

bool wantsKey(const StoreError& error)
{
    return error.code == StoreError::Code::NotRsdOrWrongKey || error.code == StoreError::Code::NotRsdNoKey;
}

void rememberKey(const QString& key)
{
    QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("rsdEncryptionKey"), key);
}

}  // namespace

void blankSecret(QString& secret)
{
    // fill() works in place only on an unshared buffer; a shared one is
    // copied first, and the other holder's copy is its to blank.
    secret.fill(QChar(0));
    secret.clear();
}

RsdKeyForRun::RsdKeyForRun(const ConverterEntry& entry, ConversionRequest& request, Interaction& ui)
    : request_(request)
{
    if (qstrcmp(entry.from, "rsd") != 0 || isPlainDatabase(request.sourcePath)) return;
    RsdDatabase probe(request.settings);
    if (probe.openForReading(request.sourcePath) || !wantsKey(probe.error())) return;
    probe.close();
    for (int wrongKeys = 0;; ++wrongKeys) {
        std::optional<KeyAnswer> answer = ui.askKey(request.sourcePath, wrongKeys);
        if (!answer) return;
        AppSettings tried = request.settings;
        tried.rsdEncryptionKey = answer->key;
        probe.setSettings(tried);
        const bool opened = probe.openForReading(request.sourcePath);
        const bool askAgain = !opened && wantsKey(probe.error());
        probe.close();
        probe.setSettings(request.settings);
        if (opened) {
            if (answer->remember) rememberKey(answer->key);
            settingsKey_ = request.settings.rsdEncryptionKey;
            request.settings.rsdEncryptionKey = answer->key;
        }
        blankSecret(tried.rsdEncryptionKey);
        blankSecret(answer->key);
        // Any other failure (a lock, damage) is the run's to report.
        if (!askAgain) return;
    }
}

RsdKeyForRun::~RsdKeyForRun()
{
    if (!settingsKey_) return;
    blankSecret(request_.settings.rsdEncryptionKey);
    request_.settings.rsdEncryptionKey = *settingsKey_;
}

}  // namespace pedimora
