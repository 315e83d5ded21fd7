#pragma once
// A large sheet's part parsed on several threads, giving the visitor
// exactly the calls that parsing it in one piece gives.
//
// The part is cut at row start tags into pieces. The calling thread parses
// the part as it always does up to the first cut; each other thread parses
// its piece row by row, every row with a parser of its own whose root it
// is (liborcus's parser takes the text whole and stops when its root
// element closes), and keeps the cells its handler gives, cleaned. A piece counts
// only from where the reading before it ended exactly at its first row,
// with the handler between rows there; the calling thread then gives the
// kept cells to the visitor in order, and parses on from the end of the
// last piece that joined up, with the start tags of the elements open at
// the first cut in front, byte for byte. Where anything is not as expected
// (a cut inside a comment, a row left open, a row the parser failed on),
// the pieces stop there and the calling thread parses the rest itself, so
// a failure is the one-piece reading's failure.

#include "csv/workbook_reader.h"
#include "csv/workbook_source.h"
#include "csv/workbook_xml.h"

#include <orcus/sax_parser.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pedimora {

// Whether a start tag of that name begins at: the name followed by white
// space, "/" or ">".
bool isStartTagAt(std::string_view xml, size_t at, std::string_view tag);
// Where the first such tag begins at or after from (npos when none).
size_t findStartTag(std::string_view xml, std::string_view tag, size_t from);
// The document's first start tag, past its declaration and comments.
size_t findRootTag(std::string_view xml);
// Where the cuts of a part into pieces are: the first row start tag at or
// after each of the part's equal shares, none before notBefore, each after
// the one before; none when the part is too small for two pieces.
std::vector<size_t> piecesCuts(std::string_view xml, std::string_view rowTag, size_t notBefore,
                               const WorkbookPieces& pieces);

// Thrown out of the first parse at the first cut, when the handler stands
// there as every piece's handler stands at its first row.
struct CutReached {};

// The first parse's handler keeps one, to stop at the first cut, to know
// the start tags of the elements open there and to pass over them when it
// parses on after the pieces; every piece's handler keeps one to know how
// deep it is and where its row ended.
class CutWatch {
public:
    void arm(size_t cut) { cut_ = cut; }
    // First in start_element. Throws CutReached at the first element at or
    // past the cut when it is at the cut and standsAsPieces() says the
    // handler stands there as a piece's handler stands at its first row;
    // false for a start tag put back in front of the rest, which the
    // handler passes over (its attributes cleared).
    template<typename StandsAsPieces>
    bool enter(const orcus::sax::parser_element& e, StandsAsPieces standsAsPieces)
    {
        if (startTagsToSkip_ > 0) {
            --startTagsToSkip_;
            return false;
        }
        if (size_t(e.begin_pos) >= cut_) {
            if (size_t(e.begin_pos) == cut_ && standsAsPieces()) throw CutReached{};
            cut_ = kNone;
        }
        ++depth_;
        if (cut_ != kNone) open_.emplace_back(size_t(e.begin_pos), size_t(e.end_pos));
        return true;
    }
    // Last in end_element.
    void leave(const orcus::sax::parser_element& e)
    {
        --depth_;
        if (cut_ != kNone && !open_.empty()) open_.pop_back();
        lastEnd_ = size_t(e.end_pos);
    }
    int depth() const { return depth_; }
    // Where the last element to end ended, from the parsed text's start.
    size_t lastEnd() const { return lastEnd_; }
    // The start tags of the elements open, where they are in the part.
    const std::vector<std::pair<size_t, size_t>>& openTags() const { return open_; }
    // The rest of the part follows, with those start tags in front.
    void continueAfterPieces()
    {
        startTagsToSkip_ = open_.size();
        cut_ = kNone;
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();
    size_t cut_ = kNone, startTagsToSkip_ = 0;
    int depth_ = 0;
    size_t lastEnd_ = 0;
    std::vector<std::pair<size_t, size_t>> open_;
};

// The cells a piece's handler gave, kept to be given to the visitor once
// the pieces before it have been.
class KeptCells {
public:
    // A cell that does not fit (a column number past 32 bits, a text of
    // 4 GB) is not kept and marks the cells as overflowed.
    void keep(std::int64_t row, std::int64_t column, std::string_view text);
    bool overflowed() const { return overflowed_; }
    struct Mark {
        size_t rows = 0, cells = 0, bytes = 0;
    };
    Mark mark() const { return Mark{rows_.size(), cells_.size(), text_.size()}; }
    // Forgets the cells kept since the mark.
    void backTo(const Mark& mark);
    template<typename Visit>
    void replay(Visit visit) const
    {
        size_t at = 0;
        for (size_t r = 0; r < rows_.size(); ++r) {
            const size_t end = r + 1 < rows_.size() ? rows_[r + 1].firstCell : cells_.size();
            for (size_t c = rows_[r].firstCell; c < end; ++c) {
                visit(rows_[r].row, std::int64_t(cells_[c].column), std::string_view(text_).substr(at, cells_[c].size));
                at += cells_[c].size;
            }
        }
    }

private:
    struct Row {
        std::int64_t row;
        size_t firstCell;
    };
    struct Cell {
        std::uint32_t column, size;
    };
    std::vector<Row> rows_;
    std::vector<Cell> cells_;
    std::string text_;
    bool overflowed_ = false;
};

// One piece: from its cut to the next (or the part's end), read on a
// thread of its own.
struct SheetPiece {
    size_t from = 0, limit = 0;
    // Where its rows that joined up end (from when none did), and its
    // handler's row count there.
    size_t end = 0;
    std::int64_t rows = 0;
    KeptCells cells;
    std::thread thread;
};

// What a sheet handler offers to be read in pieces (ContentHandler in
// workbook_ods.cpp, SheetHandler in workbook_xlsx.cpp):
//   CutWatch& watch();
//   bool betweenRows() const;       as at the first row of a piece
//   std::int64_t rowCount() const;  the row the next row is counted from
//   bool givesCells() const;        whether it has a visitor at all
//   const CellVisitor* visitor() const;  the visitor of the sheet it is
//                                   in, null when that sheet's cells are not wanted
//   int sheet() const;
//   void continueAfterPieces(std::int64_t rows);  its count set, and its
//       watch's continueAfterPieces() called
//   static constexpr bool kRowsCountedInPiece;  rows counted from the
//       piece's start (added to the first parse's count) or the sheet's
//   static constexpr std::int64_t kRowsRead;  rows past this not given
template<typename Handler>
struct PiecesPlan {
    std::string_view rowTag;     // "<table:table-row", "<row"
    std::vector<size_t> cuts;
    std::string pieceStart;      // what a piece's handler parses before its rows
    const CellCleaning* cleaning = nullptr;  // the cells' cleaning, done in the pieces
    // Makes a piece's handler, which gives its cells to keep (null: no cells).
    std::function<std::unique_ptr<Handler>(const CellVisitor* keep)> makeHandler;
};

namespace pieces_detail {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Parses text whole with handler; any failure is the caller's.
template<typename Handler>
void parseText(const char* text, size_t size, Handler& handler)
{
    orcus::sax_parser<Handler> parser(text, size, handler);
    parser.parse();
}

// The parser's failure in a text made of the part's bytes from some place
// on, named at its place in the part (the offset shifted by that much), as
// parsing the part whole names it.
[[noreturn]] void throwAtPartOffset(const orcus::sax::malformed_xml_error& e, std::ptrdiff_t shift);

template<typename Handler>
void readPieceRows(std::string_view xml, const PiecesPlan<Handler>& plan, SheetPiece& piece,
                   const std::atomic<bool>& stop, bool keepCells)
{
    std::string scratch;
    const CellVisitor keep = [&](int, std::int64_t row, std::int64_t column, std::string_view text) {
        piece.cells.keep(row, column, plan.cleaning ? plan.cleaning->clean(text, scratch) : text);
    };
    // The handler may keep views of the text it parsed (a prefix, say) for
    // its life.
    std::string start;
    std::unique_ptr<Handler> handler;
    try {
        handler = plan.makeHandler(keepCells ? &keep : nullptr);
        if (!plan.pieceStart.empty()) {
            start = plan.pieceStart;
            start.append(kXmlPadding, '\0');
            parseText(start.data(), plan.pieceStart.size(), *handler);
        }
    } catch (...) {
        return;
    }
    const int depth = handler->watch().depth();
    piece.rows = handler->rowCount();
    size_t at = piece.from;
    while (at < piece.limit && !stop.load(std::memory_order_relaxed)) {
        if (!isStartTagAt(xml, at, plan.rowTag)) break;
        const KeptCells::Mark mark = piece.cells.mark();
        try {
            parseText(xml.data() + at, xml.size() - at, *handler);
        } catch (...) {
            piece.cells.backTo(mark);
            break;
        }
        if (handler->watch().depth() != depth || !handler->betweenRows() || piece.cells.overflowed()) {
            piece.cells.backTo(mark);
            break;
        }
        at += handler->watch().lastEnd();
        while (at < xml.size() && isSpace(xml[at])) ++at;
        piece.end = at;
        piece.rows = handler->rowCount();
    }
}

// A piece's reading on its thread: whatever fails in it (room for its
// cells, say) ends its rows there, and the first parse reads on itself.
template<typename Handler>
void readPiece(std::string_view xml, const PiecesPlan<Handler>& plan, SheetPiece& piece,
               const std::atomic<bool>& stop, bool keepCells) noexcept
{
    piece.end = piece.from;
    try {
        readPieceRows(xml, plan, piece, stop, keepCells);
    } catch (...) {
        piece.end = piece.from;
        piece.cells = KeptCells();
    }
}

// The pieces' threads, told to stop and waited for however the reading
// ends.
template<typename Handler>
class RunningPieces {
public:
    RunningPieces() = default;
    RunningPieces(const RunningPieces&) = delete;
    RunningPieces& operator=(const RunningPieces&) = delete;
    ~RunningPieces() { stop(); }

    // A thread for each cut; false when no thread could be had.
    bool start(std::string_view xml, const PiecesPlan<Handler>& plan, bool keepCells)
    {
        try {
            for (size_t i = 0; i < plan.cuts.size(); ++i) {
                pieces_.push_back(std::make_unique<SheetPiece>());
                SheetPiece& piece = *pieces_.back();
                piece.from = plan.cuts[i];
                piece.limit = i + 1 < plan.cuts.size() ? plan.cuts[i + 1] : xml.size();
                piece.thread = std::thread([this, xml, &plan, &piece, keepCells] {
                    readPiece(xml, plan, piece, stop_, keepCells);
                });
            }
        } catch (const std::system_error&) {
            stop();
            return false;
        }
        return true;
    }
    void stop()
    {
        stop_ = true;
        for (auto& piece : pieces_)
            if (piece->thread.joinable()) piece->thread.join();
    }
    const std::vector<std::unique_ptr<SheetPiece>>& pieces() const { return pieces_; }
    void clear()
    {
        stop();
        pieces_.clear();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<SheetPiece>> pieces_;
};

// Where the pieces that joined up end, the row count there, and how many
// there were.
struct JoinedPieces {
    size_t end = 0;
    std::int64_t rows = 0;
    int count = 0;
};

// Gives the cells of the pieces that join up, in order, to the first
// parse's visitor, each as soon as its thread is done.
template<typename Handler>
JoinedPieces giveJoinedPieces(const std::vector<std::unique_ptr<SheetPiece>>& pieces, Handler& first, size_t cut)
{
    const CellVisitor* visit = first.visitor();
    const int sheet = first.sheet();
    JoinedPieces joined{cut, first.rowCount(), 0};
    for (const auto& piece : pieces) {
        piece->thread.join();
        if (piece->from != joined.end) break;
        ++joined.count;
        const std::int64_t before = Handler::kRowsCountedInPiece ? joined.rows : 0;
        if (visit)
            piece->cells.replay([&](std::int64_t row, std::int64_t column, std::string_view text) {
                if (before + row < Handler::kRowsRead) (*visit)(sheet, before + row, column, text);
            });
        if (piece->end != piece->from) joined.rows = before + piece->rows;
        joined.end = piece->end;
    }
    return joined;
}

// The first parse goes on from the end of the pieces: the part from there,
// after the start tags of the elements open at the cut, which its handler
// skips.
template<typename Handler>
void parseRest(std::string_view xml, Handler& first, const JoinedPieces& joined)
{
    std::string rest;
    for (const auto& [begin, end] : first.watch().openTags()) rest.append(xml.substr(begin, end - begin));
    const size_t before = rest.size();
    rest.append(xml.substr(joined.end));
    const size_t size = rest.size();
    rest.append(kXmlPadding, '\0');
    first.continueAfterPieces(joined.rows);
    try {
        parseText(rest.data(), size, first);
    } catch (const orcus::sax::malformed_xml_error& e) {
        throwAtPartOffset(e, std::ptrdiff_t(joined.end) - std::ptrdiff_t(before));
    }
}

}  // namespace pieces_detail

// Parses the part with first as parseXmlByLocalNames does, in pieces on
// other threads when the plan has cuts (see the top of this file); the
// number of pieces that joined up.
template<typename Handler>
int parseInPieces(const XmlPart& part, Handler& first, const PiecesPlan<Handler>& plan)
{
    pieces_detail::RunningPieces<Handler> pieces;
    const std::string_view xml(part.data(), part.size());
    if (plan.cuts.empty() || !part.data() || !pieces.start(xml, plan, first.givesCells())) {
        parseXmlByLocalNames(part, first);
        return 0;
    }
    first.watch().arm(plan.cuts.front());
    try {
        parseXmlByLocalNames(part, first);
        // The cut was not where a piece can begin, and the first parse
        // went on to the end on its own.
        return 0;
    } catch (const CutReached&) {
    }
    const pieces_detail::JoinedPieces joined = pieces_detail::giveJoinedPieces(pieces.pieces(), first, plan.cuts.front());
    pieces.clear();
    pieces_detail::parseRest(xml, first, joined);
    return joined.count;
}

}  // namespace pedimora
