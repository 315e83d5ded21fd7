#include "stores/output_file.h"

#include "stores/platform_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pedimora {

namespace {

std::atomic<int> failingWrite{0};

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

void OutputFile::failWriteForTesting(int k)
{
    failingWrite = k;
}

bool OutputFile::injectedFailure()
{
    int k = failingWrite.load();
    while (k > 0 && !failingWrite.compare_exchange_weak(k, k - 1)) {
    }
    return k == 1;
}

OutputFile::OutputFile(const QString& destination) : destination_(destination) {}

OutputFile::~OutputFile()
{
    if (!committed_) discard();
}

bool OutputFile::fail(int code, const QString& message)
{
    error_.code = code ? QString::number(code) : QString();
    error_.message = message;
    return false;
}

bool OutputFile::open(Kind kind)
{
    discard();
    committed_ = false;
    error_ = {};
    const QFileInfo info(destination_);
    // The name says what the file is, should a killed run leave it behind.
    auto file = std::make_unique<QTemporaryFile>(
        info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".pedimora-partial-XXXXXX")));
    file->setAutoRemove(false);
    if (!file->open()) return fail(0, file->errorString());
    temporaryPath_ = file->fileName();
    // A temporary file is made private (0600); the new file gets the
    // permissions of the file it replaces, or of any new file.
    setNewFilePermissions(file->handle(), destination_);
    if (kind == Kind::Database) file->close();
    else file_ = std::move(file);
    return true;
}

bool OutputFile::write(const QByteArray& bytes)
{
    if (!file_) return fail(0, QStringLiteral("the file is not open"));
    if (injectedFailure()) return fail(ENOSPC, errnoText(ENOSPC));
    if (file_->write(bytes) != bytes.size()) return fail(0, file_->errorString());
    return true;
}

void OutputFile::startWriteback()
{
#ifdef Q_OS_LINUX
    if (temporaryPath_.isEmpty()) return;
    const int fd = ::open(QFile::encodeName(temporaryPath_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
#endif
}

bool OutputFile::syncPath(const QString& path)
{
    // A database is built without syncs of its own (it is thrown away if
    // the run fails); it reaches the disk once, before it takes the
    // destination's name.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return fail(0, file.errorString());
#ifdef Q_OS_WIN
    const int synced = ::_commit(file.handle());
#else
    const int synced = ::fsync(file.handle());
#endif
    if (synced != 0) return fail(errno, errnoText(errno));
    return true;
}

bool OutputFile::commit()
{
    if (temporaryPath_.isEmpty()) return fail(0, QStringLiteral("the file is not open"));
    if (injectedFailure()) return fail(ENOSPC, errnoText(ENOSPC));
    if (file_) {
        if (!file_->flush()) return fail(0, file_->errorString());
        // On the disk before it takes the destination's name, so a crash
        // cannot leave an empty file where the earlier one was.
#ifdef Q_OS_WIN
        const int synced = ::_commit(file_->handle());
#else
        const int synced = ::fsync(file_->handle());
#endif
        if (synced != 0) return fail(errno, errnoText(errno));
        file_->close();
        if (file_->error() != QFileDevice::NoError) return fail(0, file_->errorString());
        file_.reset();
    } else if (!syncPath(temporaryPath_)) {
        return false;
    }
    const std::error_code ec = durableRename(temporaryPath_, destination_);
    if (ec) return fail(ec.value(), QString::fromLocal8Bit(ec.message().c_str()));
    committed_ = true;
    temporaryPath_.clear();
    return true;
}

void OutputFile::discard()
{
    if (file_) {
        file_->close();
        file_.reset();
    }
    if (!temporaryPath_.isEmpty() && !committed_) QFile::remove(temporaryPath_);
    temporaryPath_.clear();
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, StoreError* error)
{
    OutputFile out(path);
    if (out.open() && out.write(bytes) && out.commit()) return true;
    if (error) *error = out.error();
    return false;
}

bool isSameFile(const QString& a, const QString& b)
{
    std::error_code ec;
    const bool same = std::filesystem::equivalent(fsPath(a), fsPath(b), ec);
    return !ec && same;
}

}  // namespace pedimora
