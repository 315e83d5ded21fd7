/*
 * Reads the converter's settings and the window's last choices from one INI file, and writes back
 * only the choices. Both sides find the file through AppSettings::filePath(), so they cannot drift
 * apart.
 */
#include "stores/app_settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace pedimora {

QString AppSettings::filePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Pedimora/pedimora-converter.conf");
}

namespace {

// The ini format reads an unquoted value with a comma as a list; a key or a
// password is one text, commas and all.
QString text(const QSettings& ini, const QString& key, const QString& fallback)
{
    const QVariant value = ini.value(key, fallback);
    // An unquoted ab,cd arrives as the list "ab" and "cd" and is joined to "ab,cd" again;
    // toString() on such a list would give an empty text.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

}  // namespace

AppSettings AppSettings::load()
{
    AppSettings s;
    QSettings ini(filePath(), QSettings::IniFormat);
    // The member's own default goes in as the fallback, so a key absent from the file changes
    // nothing.
    s.rsdEncryptionKey = text(ini, QStringLiteral("rsdEncryptionKey"), s.rsdEncryptionKey);
    s.rsdCipher = text(ini, QStringLiteral("rsdCipher"), s.rsdCipher);
    s.cavPassword = text(ini, QStringLiteral("cavPassword"), s.cavPassword);
    s.vendorWebSite = text(ini, QStringLiteral("vendorWebSite"), s.vendorWebSite);
    s.cavConnectionString = text(ini, QStringLiteral("cavConnectionString"), s.cavConnectionString);
    return s;
}

WindowChoices WindowChoices::load()
{
    const QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
    WindowChoices c;
    c.from = ini.value(QStringLiteral("lastFrom")).toString();
    c.to = ini.value(QStringLiteral("lastTo")).toString();
    c.folder = ini.value(QStringLiteral("lastFolder")).toString();
    return c;
}

void WindowChoices::save() const
{
    // setValue replaces these three keys only; the settings kept in the same file stay. The
    // changes reach the disk at the latest when ini is destroyed.
    QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("lastFrom"), from);
    ini.setValue(QStringLiteral("lastTo"), to);
    ini.setValue(QStringLiteral("lastFolder"), folder);
}

}  // namespace pedimora
