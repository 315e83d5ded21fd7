#pragma once
// A large CSV file's second half, split on a thread of its own while the
// calling thread splits the first half.

#include "csv/csv_grid.h"
#include "csv/record_splitter.h"

#include <QIODevice>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pedimora {

// Reads up to max bytes of the file at offset, without moving the device's
// own position: -1 when it cannot.
using ReadAt = std::function<qint64(char* out, qint64 max, qint64 offset)>;

// A second reader of device's bytes for another thread, or null: on Unix
// the same open file read with pread (the same file, even if its name now
// names another), and an in-memory buffer's bytes.
ReadAt secondReader(QIODevice& device);

// Room to reserve in a grid, to spare regrowing it.
struct GridRoom {
    qsizetype bytes = 0;
    qsizetype fields = 0;
    qsizetype lines = 0;
};

// The half begins at the first line after the middle of the file and gives
// up, leaving the rest to the calling thread, at anything but a plain
// record: a quote, a line with another number of fields than the heading
// line's, a block it cannot read. The calling thread takes its lines only
// when its own reading ends a record exactly where this half begins, so a
// record that runs across the middle is read as one.
class SecondHalf : private RecordSink {
public:
    struct Plan {
        char separator = ',';
        qsizetype headingFields = 0;
        qsizetype maxFields = 0;  // a record with more ends the reading
        bool apostrophesToDollar = false;
        qint64 blockBytes = 0;
        GridRoom room;
    };
    // Null when the file has no line end past its middle, the second half
    // would begin before notBefore, or no thread can be had.
    static std::unique_ptr<SecondHalf> start(ReadAt readAt, qint64 size, qint64 notBefore, const Plan& plan);
    ~SecondHalf() override;
    SecondHalf(const SecondHalf&) = delete;
    SecondHalf& operator=(const SecondHalf&) = delete;

    qint64 from() const { return from_; }
    qint64 bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }
    qsizetype linesRead() const { return linesRead_.load(std::memory_order_relaxed); }
    // Waits for the thread to end, calling whileWaiting every 50 ms; true
    // from it stops the thread (Cancelled). Whole when the half was read to
    // the end of the file.
    enum class Ended { Whole, Partial, Cancelled };
    Ended finish(const std::function<bool()>& whileWaiting);
    // The half's lines, with their file rows counted from its first.
    const CsvGrid& grid() const { return grid_; }

private:
    SecondHalf(ReadAt readAt, qint64 size, qint64 from, const Plan& plan);
    void run();
    bool take(const SplitRecord& record) override;

    ReadAt readAt_;
    qint64 size_;
    qint64 from_;
    Plan plan_;
    CsvGrid grid_;
    bool whole_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> bytesRead_{0};
    std::atomic<qsizetype> linesRead_{0};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace pedimora
