// The zip archive of .xlsx and .ods files, read with minizip from the
// file's bytes in memory; the entries' packed bytes are unpacked with
// libdeflate, which is about twice as quick as zlib's inflate.

#include "csv/workbook_xml.h"

#include <libdeflate.h>
#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace pedimora {

namespace {

// Deflate cannot make more than about 1032 bytes of one packed byte; an
// entry that declares more is no true entry of any workbook.
constexpr std::uint64_t kMostUnpackedPerPackedByte = 1032;
// Room for a deflate stream's own few bytes on an empty or tiny entry.
constexpr std::uint64_t kSmallestPackedRoom = 64;

voidpf openMemory(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong readMemory(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* m = static_cast<ZipMemory*>(stream);
    const qint64 left = m->bytes.size() - m->position;
    const qint64 n = std::min<qint64>(left, qint64(size));
    if (n <= 0) return 0;
    std::memcpy(buffer, m->bytes.constData() + m->position, size_t(n));
    m->position += n;
    return uLong(n);
}

uLong writeMemory(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T tellMemory(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<ZipMemory*>(stream)->position);
}

long seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* m = static_cast<ZipMemory*>(stream);
    const qint64 size = m->bytes.size();
    if (offset > ZPOS64_T(size)) return -1;
    qint64 to = qint64(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) to += m->position;
    // The offset is unsigned: from the end, only the end itself.
    else if (origin == ZLIB_FILEFUNC_SEEK_END) to = offset == 0 ? size : -1;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
    if (to < 0 || to > size) return -1;
    m->position = to;
    return 0;
}

int closeMemory(voidpf, voidpf)
{
    return 0;
}

int memoryError(voidpf, voidpf)
{
    return 0;
}

[[noreturn]] void damaged(const char* what)
{
    throw WorkbookError{WorkbookFailure::Damaged, what};
}

// The system clears each fresh page of memory when it is first written,
// which on a part of a hundred megabytes takes as long as unpacking it: a
// large part's room is first written a byte a page on several threads, so
// that the clearing is shared out.
void touchInParallel(char* room, size_t size)
{
    constexpr size_t kLarge = size_t(8) << 20, kPage = 4096;
    const size_t threads = std::min<size_t>(std::thread::hardware_concurrency(), 8);
    if (size < kLarge || threads < 2) return;
    std::vector<std::thread> touching;
    // Each thread's share begins at a page's start.
    const auto from = [size, threads](size_t t) { return t == threads ? size : size * t / threads / kPage * kPage; };
    const auto touch = [room, from](size_t t) {
        for (size_t at = from(t); at < from(t + 1); at += kPage) room[at] = 0;
    };
    try {
        for (size_t t = 1; t < threads; ++t) touching.emplace_back(touch, t);
    } catch (const std::system_error&) {
        // Fewer threads: the unpacking writes the rest.
    }
    touch(0);
    for (std::thread& t : touching) t.join();
}

}  // namespace

ZipParts::ZipParts(const QByteArray& bytes)
{
    memory_.bytes = bytes;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openMemory;
    functions.zread_file = readMemory;
    functions.zwrite_file = writeMemory;
    functions.ztell64_file = tellMemory;
    functions.zseek64_file = seekMemory;
    functions.zclose_file = closeMemory;
    functions.zerror_file = memoryError;
    functions.opaque = &memory_;
    archive_ = unzOpen2_64("", &functions);
    if (!archive_) damaged("no zip archive");
}

ZipParts::~ZipParts()
{
    if (archive_) unzClose(archive_);
}

bool ZipParts::read(std::string_view name, XmlPart& out) const
{
    out = XmlPart();
    const std::string path(name);
    if (unzLocateFile(archive_, path.c_str(), 1) != UNZ_OK) return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        damaged("unreadable zip entry");
    const auto fileSize = std::uint64_t(memory_.bytes.size());
    if (info.compressed_size > fileSize) damaged("zip entry larger than the file");
    const std::uint64_t declared = info.uncompressed_size;
    if (declared > (info.compressed_size + kSmallestPackedRoom) * kMostUnpackedPerPackedByte)
        damaged("zip entry declares more than it can hold");
    // minizip finds the entry's packed bytes in the file; libdeflate
    // unpacks them at once into the room the declared size takes, and
    // refuses a stream that makes more than that.
    // An encrypted entry would reach libdeflate as it is, and only two
    // methods are ever found in a workbook: both refused before any room
    // is taken.
    int method = 0, level = 0;
    if ((info.flag & 1) != 0 || unzOpenCurrentFile2(archive_, &method, &level, 1) != UNZ_OK
        || (method != 0 && method != Z_DEFLATED))
        damaged("zip entry cannot be unpacked");
    const std::uint64_t at = unzGetCurrentFileZStreamPos64(archive_);
    unzCloseCurrentFile(archive_);
    if (at > fileSize || info.compressed_size > fileSize - at) damaged("zip entry cut off or corrupt");
    if (method == 0 && info.compressed_size != declared) damaged("zip entry cut off or corrupt");
    const char* packed = memory_.bytes.constData() + at;
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(size_t(declared + kXmlPadding));
    touchInParallel(bytes.get(), size_t(declared));
    size_t filled = 0;
    if (method == 0) {
        std::memcpy(bytes.get(), packed, size_t(declared));
        filled = size_t(declared);
    } else {
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        if (!inflater) throw std::bad_alloc();
        const libdeflate_result result = libdeflate_deflate_decompress(inflater, packed, size_t(info.compressed_size),
                                                                       bytes.get(), size_t(declared), &filled);
        libdeflate_free_decompressor(inflater);
        if (result != LIBDEFLATE_SUCCESS) damaged("zip entry cut off or corrupt");
    }
    if (filled != declared || libdeflate_crc32(0, bytes.get(), filled) != info.crc) damaged("zip entry cut off or corrupt");
    std::memset(bytes.get() + filled, 0, kXmlPadding);
    out.bytes_ = std::move(bytes);
    out.size_ = size_t(filled);
    return true;
}

}  // namespace pedimora
