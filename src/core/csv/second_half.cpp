#include "csv/second_half.h"

#include <QBuffer>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace pedimora {

ReadAt secondReader(QIODevice& device)
{
    if (auto* buffer = qobject_cast<QBuffer*>(&device)) {
        return [bytes = buffer->data()](char* out, qint64 max, qint64 offset) -> qint64 {
            if (offset < 0 || offset > bytes.size()) return -1;
            const qint64 n = qMin(max, bytes.size() - offset);
            std::memcpy(out, bytes.constData() + offset, size_t(n));
            return n;
        };
    }
#ifdef Q_OS_UNIX
    if (auto* file = qobject_cast<QFile*>(&device); file && file->handle() >= 0) {
        return [handle = file->handle()](char* out, qint64 max, qint64 offset) -> qint64 {
            for (;;) {
                const ssize_t n = ::pread(handle, out, size_t(max), off_t(offset));
                if (n >= 0 || errno != EINTR) return qint64(n);
            }
        };
    }
#endif
    return {};
}

namespace {

// The file's bytes from an offset to its end, through a ReadAt.
class FileRange : public ByteSource {
public:
    FileRange(const ReadAt& readAt, qint64 from, qint64 size, qint64 blockBytes, std::atomic<qint64>& bytesRead)
        : readAt_(readAt), from_(from), offset_(from), size_(size), blockBytes_(blockBytes), bytesRead_(bytesRead)
    {
    }
    bool appendBlock(std::string& buffer, qint64 wanted) override
    {
        if (atEnd_) return false;
        const qint64 want = qMax(blockBytes_, wanted);
        const size_t had = buffer.size();
        buffer.resize(had + size_t(want));
        const qint64 n = readAt_(buffer.data() + had, want, offset_);
        buffer.resize(had + size_t(qMax<qint64>(n, 0)));
        if (n <= 0) {
            atEnd_ = true;
            // Short of the size the file had: it cannot be read on.
            if (n < 0 || offset_ != size_) error_ = QStringLiteral("the file could not be read to its end");
            return false;
        }
        offset_ += n;
        bytesRead_.store(offset_ - from_, std::memory_order_relaxed);
        return true;
    }
    bool atEnd() const override { return atEnd_; }
    QString error() const override { return error_; }
    qint64 position() const override { return offset_; }

private:
    const ReadAt& readAt_;
    qint64 from_;
    qint64 offset_;
    qint64 size_;
    qint64 blockBytes_;
    std::atomic<qint64>& bytesRead_;
    bool atEnd_ = false;
    QString error_;
};

}  // namespace

SecondHalf::SecondHalf(ReadAt readAt, qint64 size, qint64 from, const Plan& plan)
    : readAt_(std::move(readAt)), size_(size), from_(from), plan_(plan)
{
}

SecondHalf::~SecondHalf()
{
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

std::unique_ptr<SecondHalf> SecondHalf::start(ReadAt readAt, qint64 size, qint64 notBefore, const Plan& plan)
{
    // The half begins after the first line end at or past the middle; a
    // CR LF there is one line end.
    std::string window(size_t(qMin<qint64>(size - size / 2, qint64(1) << 16)), '\0');
    const qint64 n = readAt(window.data(), qint64(window.size()), size / 2);
    if (n <= 0) return nullptr;
    window.resize(size_t(n));
    const size_t end = lineEnd(window, 0);
    if (end == std::string_view::npos || end + 1 >= window.size()) return nullptr;
    const qint64 from = size / 2 + qint64(afterLineEnd(window, end));
    if (from <= notBefore || from >= size) return nullptr;
    std::unique_ptr<SecondHalf> half(new SecondHalf(std::move(readAt), size, from, plan));
    half->grid_.reserve(plan.room.bytes, plan.room.fields, plan.room.lines);
    try {
        half->thread_ = std::thread([raw = half.get()] { raw->run(); });
    } catch (const std::system_error&) {
        return nullptr;  // no second thread to be had: one reading
    }
    return half;
}

void SecondHalf::run()
{
    try {
        FileRange source(readAt_, from_, size_, plan_.blockBytes, bytesRead_);
        RecordSplitter splitter(source, SplitOptions{plan_.apostrophesToDollar, true});
        whole_ = splitter.split(plan_.separator, grid_, *this) == SplitEnd::EndOfFile;
    } catch (...) {
        whole_ = false;  // out of memory there: the calling thread reads on
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    ended_.notify_all();
}

bool SecondHalf::take(const SplitRecord& record)
{
    // Rows with nothing in any field are skipped, as in the first half; a
    // record with too many fields, or another number of fields than the
    // heading line, is left to the calling thread.
    if (record.fields > plan_.maxFields) return false;
    if (!grid_.dropLastLineIfEmpty()) {
        if (record.fields != plan_.headingFields) return false;
        grid_.setLastFileRow(record.fileRow);
        linesRead_.store(grid_.lineCount(), std::memory_order_relaxed);
    }
    return !stop_.load(std::memory_order_relaxed);
}

SecondHalf::Ended SecondHalf::finish(const std::function<bool()>& whileWaiting)
{
    bool cancelled = false;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ended_.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished_; })) {
        lock.unlock();
        if (whileWaiting()) {
            cancelled = true;
            stop_.store(true);
        }
        lock.lock();
    }
    if (cancelled) return Ended::Cancelled;
    return whole_ ? Ended::Whole : Ended::Partial;
}

}  // namespace pedimora
