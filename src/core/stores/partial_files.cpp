#include "stores/partial_files.h"

#include "stores/platform_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace pedimora {

namespace {

const QString kPartialMark = QStringLiteral(".pedimora-partial-");
constexpr qsizetype kRandomLength = 6;  // QTemporaryFile's XXXXXX
// The longest file name on the systems the converter runs on (NAME_MAX;
// 255 UTF-16 units on Windows).
constexpr qsizetype kNameMax = 255;

qsizetype nameLength(const QString& name)
{
#ifdef Q_OS_WIN
    return name.size();
#else
    return QFile::encodeName(name).size();
#endif
}

// ".NAME" or, for a long NAME, ".SHORTENED~HASH".
QString partialStem(const QString& fileName)
{
    const qsizetype fixed = 1 + kPartialMark.size() + kRandomLength;
    const QString whole = QLatin1Char('.') + fileName;
    if (nameLength(whole) + fixed <= kNameMax) return whole;
    const QString hash = QLatin1Char('~')
        + QString::fromLatin1(QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    const qsizetype room = kNameMax - fixed - nameLength(hash);
    qsizetype kept = whole.size();
    while (kept > 1 && nameLength(whole.left(kept)) > room) --kept;
    // Never half of a character written as two UTF-16 units.
    if (kept > 1 && whole.at(kept - 1).isHighSurrogate()) --kept;
    return whole.left(kept) + hash;
}

}  // namespace

QString partialFileTemplate(const QString& destination)
{
    const QFileInfo info(destination);
    return info.dir().filePath(partialStem(info.fileName()) + kPartialMark + QString(kRandomLength, QLatin1Char('X')));
}

void removeStalePartialFiles(const QString& destination)
{
    const QFileInfo info(destination);
    const QDir folder = info.dir();
    const QRegularExpression partialName(QLatin1Char('^')
                                         + QRegularExpression::escape(partialStem(info.fileName()) + kPartialMark)
                                         + QStringLiteral("[A-Za-z0-9]{%1}$").arg(kRandomLength));
    const QStringList journals{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!partialName.match(name).hasMatch()) continue;
        const QString path = folder.filePath(name);
        ExclusiveFileLock lock;
        // Held while removing: a run that locks the name afterwards finds
        // its file gone (see ExclusiveFileLock::tryLock).
        if (lock.tryLock(path) != ExclusiveFileLock::Outcome::Locked) continue;
        for (const QString& journal : journals) QFile::remove(path + journal);
        QFile::remove(path);
    }
}

}  // namespace pedimora
