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

AppSettings AppSettings::load()
{
    AppSettings s;
    QSettings ini(filePath(), QSettings::IniFormat);
    s.rsdEncryptionKey = ini.value(QStringLiteral("rsdEncryptionKey"), s.rsdEncryptionKey).toString();
    s.rsdCipher = ini.value(QStringLiteral("rsdCipher"), s.rsdCipher).toString();
    s.cavPassword = ini.value(QStringLiteral("cavPassword"), s.cavPassword).toString();
    s.vendorWebSite = ini.value(QStringLiteral("vendorWebSite"), s.vendorWebSite).toString();
    s.cavConnectionString = ini.value(QStringLiteral("cavConnectionString"), s.cavConnectionString).toString();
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
    QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("lastFrom"), from);
    ini.setValue(QStringLiteral("lastTo"), to);
    ini.setValue(QStringLiteral("lastFolder"), folder);
}

}  // namespace pedimora
