/*
 * Joins three numbers with dots, padding the last two to two digits: 3, 1, 12 gives "3.01.12", and
 * 100 stays 100.
 */
#include "dispatch/version.h"

namespace pedimora {

QString getVersion(int major, int minor, int revision)
{
    auto twoDigits = [](int n) { return n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n); };
    return QString::number(major) + QLatin1Char('.') + twoDigits(minor) + QLatin1Char('.') + twoDigits(revision);
}

QString getVersion() { return getVersion(PEDIMORA_VERSION_MAJOR, PEDIMORA_VERSION_MINOR, PEDIMORA_VERSION_PATCH); }

}  // namespace pedimora
