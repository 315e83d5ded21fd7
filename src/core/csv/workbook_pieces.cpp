/*
 * Finds by plain byte search where a part's XML can be cut at row start tags, and stores a piece's
 * cells compactly until they are replayed. The search knows nothing of XML structure, so a cut is
 * only a candidate until the parse confirms it. A parser failure in a partial text is rethrown
 * here with its offset moved to the whole part.
 */
#include "csv/workbook_pieces.h"

namespace pedimora {

namespace {

// Past eight, more threads saved little on this machine's herds.
constexpr size_t kMostPieces = 8;

}  // namespace

bool isStartTagAt(std::string_view xml, size_t at, std::string_view tag)
{
    const size_t next = at + tag.size();
    // The zero test is needed because strchr also matches the terminating null. With "<row", "<row
    // r=" matches and "<rowBreaks" does not.
    return next < xml.size() && xml.compare(at, tag.size(), tag) == 0 && xml[next] != 0 &&
           std::strchr(" \t\r\n/>", xml[next]);
}

size_t findStartTag(std::string_view xml, std::string_view tag, size_t from)
{
    for (size_t at = xml.find(tag, from); at != std::string_view::npos; at = xml.find(tag, at + 1))
        if (isStartTagAt(xml, at, tag)) return at;
    return std::string_view::npos;
}

size_t findRootTag(std::string_view xml)
{
    size_t at = xml.find('<');
    while (at != std::string_view::npos && at + 1 < xml.size() && (xml[at + 1] == '?' || xml[at + 1] == '!')) {
        const std::string_view close = xml[at + 1] == '?' ? "?>" : xml.substr(at).starts_with("<!--") ? "-->" : ">";
        const size_t end = xml.find(close, at);
        at = end == std::string_view::npos ? end : xml.find('<', end);
    }
    return at;
}

std::vector<size_t> piecesCuts(std::string_view xml, std::string_view rowTag, size_t notBefore,
                               const WorkbookPieces& pieces)
{
    // hardware_concurrency() may return 0, which leaves the part uncut.
    size_t count = pieces.count > 0 ? size_t(pieces.count) : std::min<size_t>(std::thread::hardware_concurrency(), kMostPieces);
    if (pieces.smallest > 0) count = std::min(count, xml.size() / pieces.smallest);
    std::vector<size_t> cuts;
    if (count < 2) return cuts;
    for (size_t i = 1; i < count; ++i) {
        // Widened to 128 bits so that size times i cannot overflow.
        const size_t share = size_t((unsigned __int128)(xml.size()) * i / count);
        const size_t at = findStartTag(xml, rowTag, std::max(notBefore, share));
        if (at == std::string_view::npos) break;
        // One long row can span several shares: with shares at 250 and 500 and the next row tag at
        // 600, both find 600 and it is kept once.
        if (cuts.empty() || at > cuts.back()) cuts.push_back(at);
    }
    return cuts;
}

namespace pieces_detail {

void throwAtPartOffset(const orcus::sax::malformed_xml_error& e, std::ptrdiff_t shift)
{
    // The failure's text is its class, its message and its offset.
    std::string_view text = e.what();
    constexpr std::string_view kind = "malformed_xml_error: ";
    const std::string offset = " (offset=" + std::to_string(e.offset()) + ")";
    // Text of another form is rethrown unshifted.
    if (!text.starts_with(kind) || !text.ends_with(offset)) throw e;
    text.remove_prefix(kind.size());
    text.remove_suffix(offset.size());
    throw orcus::sax::malformed_xml_error(std::string(text), e.offset() + shift);
}

}  // namespace pieces_detail

void KeptCells::keep(std::int64_t row, std::int64_t column, std::string_view text)
{
    constexpr auto most = std::int64_t(std::numeric_limits<std::uint32_t>::max());
    if (column < 0 || column > most || std::int64_t(text.size()) > most) {
        overflowed_ = true;
        return;
    }
    // Cells carry no row or text offset; replay() derives both from the order kept here.
    if (rows_.empty() || rows_.back().row != row) rows_.push_back(Row{row, cells_.size()});
    cells_.push_back(Cell{std::uint32_t(column), std::uint32_t(text.size())});
    text_.append(text);
}

void KeptCells::backTo(const Mark& mark)
{
    // The minimum makes this only ever shrink; overflowed_ stays set.
    rows_.resize(std::min(rows_.size(), mark.rows));
    cells_.resize(std::min(cells_.size(), mark.cells));
    text_.resize(std::min(text_.size(), mark.bytes));
}

}  // namespace pedimora
