// .xlsx unpacked with minizip and read with liborcus's SAX parser: the
// workbook's sheet list, shared strings and number formats are read once,
// then a sheet's cells stream by. Not through liborcus's spreadsheet model:
// its import (0.17) drops inline strings, which many programs write (and
// libxlsxwriter in its row-by-row mode), leaving those cells empty.
// Element names are matched without their namespace, so that Strict Open
// XML reads like the usual Transitional form.

#include "csv/workbook_cells.h"
#include "csv/workbook_pieces.h"
#include "csv/workbook_source.h"
#include "csv/workbook_xml.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

namespace pedimora {

namespace {

// A part's name from a relationship target, relative to the folder of the
// part that names it ("xl/") or absolute ("/xl/...").
std::string partName(std::string_view folder, std::string_view target)
{
    // Names in the archive carry no leading slash, so "/xl/styles.xml" becomes "xl/styles.xml" and
    // the folder plays no part.
    if (target.starts_with('/')) return std::string(target.substr(1));
    std::string name(folder);
    while (target.starts_with("../")) {
        target.remove_prefix(3);
        // Each "../" drops the last folder of name. The search starts before the trailing slash:
        // "xl/worksheets/" becomes "xl/", and "xl/" becomes empty. Further "../" leave it empty,
        // so a target cannot climb above the archive's root.
        const size_t slash = name.find_last_of('/', name.size() >= 2 ? name.size() - 2 : 0);
        name.resize(slash == std::string::npos ? 0 : slash + 1);
    }
    return name + std::string(target);
}

std::string folderOf(std::string_view part)
{
    // The slash stays on, so that a name can be put straight after the folder: "xl/workbook.xml"
    // gives "xl/". A part at the root gives an empty folder.
    const size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// The targets of a .rels part by the end of their type.
class RelationshipsHandler : public AttributeHandler {
public:
    struct Relationship {
        std::string id, type, target;
    };
    void start_element(const orcus::sax::parser_element& e)
    {
        if (e.name == "Relationship") {
            const auto id = attributeValue({}, "Id");
            const auto type = attributeValue({}, "Type");
            const auto target = attributeValue({}, "Target");
            if (id && type && target)
                relationships.push_back(Relationship{std::string(*id), std::string(*type), std::string(*target)});
        }
        // Attributes gather up before the element they belong to is started, so each handler here
        // clears them at the end of start_element. Left in place, they would be found again by the
        // next element. What is kept must therefore be copied out first.
        clearAttributes();
    }
    void end_element(const orcus::sax::parser_element&) {}
    void characters(std::string_view, bool) {}
    std::string targetOfType(std::string_view typeEnd) const
    {
        // Strict and Transitional files give the same relationship type with a different
        // beginning, so the end is compared. Callers pass it with its slash, so that the whole
        // last word must match. The first match in file order wins, and empty means there is none.
        for (const Relationship& r : relationships)
            if (std::string_view(r.type).ends_with(typeEnd)) return r.target;
        return {};
    }
    std::string targetOfId(std::string_view id) const
    {
        for (const Relationship& r : relationships)
            if (r.id == id) return r.target;
        return {};
    }
    std::vector<Relationship> relationships;
};

// The sheets (name and relationship id) and the date system.
class WorkbookHandler : public AttributeHandler {
public:
    void start_element(const orcus::sax::parser_element& e)
    {
        if (e.name == "sheet") {
            const auto name = attributeValue({}, "name");
            const auto id = attributeValue({}, "id");
            // A sheet lacking a name or an id is still added, because a sheet's position in this
            // list is its number everywhere else.
            sheets.push_back({std::string(name.value_or("")), std::string(id.value_or(""))});
        } else if (e.name == "workbookPr") {
            const auto date1904 = attributeValue({}, "date1904");
            in1904 = date1904 && (*date1904 == "1" || *date1904 == "true");
        }
        clearAttributes();
    }
    void end_element(const orcus::sax::parser_element&) {}
    void characters(std::string_view, bool) {}
    std::vector<std::pair<std::string, std::string>> sheets;
    bool in1904 = false;
};

// The text of each shared string: its <t>, or its runs' <t> joined;
// phonetic guides (<rPh>) are not part of it.
class SharedStringsHandler : public AttributeHandler {
public:
    void start_element(const orcus::sax::parser_element& e)
    {
        if (e.name == "si") {
            // Added as soon as the string starts, even if it turns out to have no text: cells
            // refer to strings by position, and a skipped one would shift all those after it.
            strings.emplace_back();
            inString_ = true;
        } else if (e.name == "rPh") {
            ++phonetic_;
        } else if (e.name == "t") {
            inText_ = inString_ && phonetic_ == 0;
        }
        clearAttributes();
    }
    void end_element(const orcus::sax::parser_element& e)
    {
        if (e.name == "si") inString_ = false;
        else if (e.name == "rPh" && phonetic_ > 0) --phonetic_;
        else if (e.name == "t") inText_ = false;
    }
    void characters(std::string_view text, bool)
    {
        // Appended, as one string's text can come in several calls, one for each formatted run for
        // instance. inText_ is set inside an <si> alone, so strings has a last entry here.
        if (inText_) strings.back().append(text);
    }
    std::vector<std::string> strings;

private:
    bool inString_ = false, inText_ = false;
    int phonetic_ = 0;
};

// What each cell format shows a number as, from its number format.
class StylesHandler : public AttributeHandler {
public:
    void start_element(const orcus::sax::parser_element& e)
    {
        if (e.name == "numFmt") {
            const auto id = attributeValue({}, "numFmtId");
            const auto code = attributeValue({}, "formatCode");
            if (id && code) codes_.emplace_back(number(*id), std::string(*code));
        } else if (e.name == "cellXfs") {
            // Styles also hold <xf> elements outside <cellXfs>, such as those of the named cell
            // styles. A cell's s attribute counts within <cellXfs> alone, so taking in the others
            // would shift each format.
            inCellFormats_ = true;
        } else if (e.name == "xf" && inCellFormats_) {
            const auto id = attributeValue({}, "numFmtId");
            // A format without a number format id counts as id 0 and still takes its place in the
            // list.
            formatIds_.push_back(id ? number(*id) : 0);
        }
        clearAttributes();
    }
    void end_element(const orcus::sax::parser_element& e)
    {
        if (e.name == "cellXfs") inCellFormats_ = false;
    }
    void characters(std::string_view, bool) {}

    // Done once the whole part is read, so that the order of the format codes and the cell formats
    // in it does not matter. The result is indexed by a cell's s attribute. A code given in the
    // file overrides the built-in meaning of its id, and the last one wins if an id is given
    // twice.
    std::vector<NumberShown> shownByCellFormat() const
    {
        std::vector<NumberShown> shown;
        shown.reserve(formatIds_.size());
        for (const size_t id : formatIds_) {
            NumberShown s = numberShownByBuiltIn(id);
            for (const auto& [codeId, code] : codes_)
                if (codeId == id) s = numberShownBy(code);
            shown.push_back(s);
        }
        return shown;
    }

private:
    static size_t number(std::string_view text)
    {
        size_t n = 0;
        std::from_chars(text.data(), text.data() + text.size(), n);
        return n;
    }
    std::vector<std::pair<size_t, std::string>> codes_;
    std::vector<size_t> formatIds_;
    bool inCellFormats_ = false;
};

// What the handlers of a sheet share, read but not changed by them. It holds references, so the
// source's lists and the context itself must outlive each handler, those of the pieces included.
struct SheetContext {
    const std::vector<std::string>& strings;
    const std::vector<NumberShown>& shown;
    int originYear, originMonth, originDay;
};

// A cell reference's column ("B2" -> 1); -1 when it has none.
std::int64_t columnOf(std::string_view reference)
{
    // Letters are digits of base 26 running from 1 to 26, hence the 1 taken off at the end: "AB7"
    // gives 1 * 26 + 2 = 28, so column 27. Three letters are enough for the format's last column,
    // "XFD" (16383). A reference that does not start with a capital letter gives -1.
    std::int64_t column = 0;
    size_t i = 0;
    for (; i < reference.size() && i < 3; ++i) {
        const char c = reference[i];
        if (c >= 'A' && c <= 'Z') column = column * 26 + (c - 'A' + 1);
        else break;
    }
    return i == 0 ? -1 : column - 1;
}

// A cell's type (its t attribute); any other is read as a number.
enum class CellType { Number, Shared, Text, Boolean, Error, Date };

CellType cellTypeOf(std::optional<std::string_view> t)
{
    if (!t) return CellType::Number;
    if (*t == "s") return CellType::Shared;
    if (*t == "str" || *t == "inlineStr") return CellType::Text;  // a formula's text result; text in the cell
    if (*t == "b") return CellType::Boolean;
    if (*t == "e") return CellType::Error;
    if (*t == "d") return CellType::Date;
    return CellType::Number;
}

// A sheet's cells, each as the text its type and format give. A piece's
// handler (workbook_pieces.h) reads some of the sheet's rows.
class SheetHandler : public AttributeHandler {
public:
    SheetHandler(int sheet, const SheetContext& context, const CellVisitor* visit, bool piece = false)
        : sheet_(sheet), context_(context), visit_(visit), rowKnown_(!piece)
    {
    }

    // As parseInPieces asks (workbook_pieces.h). Rows number themselves:
    // a piece counts only from a row that does, and it stands between rows
    // while it is outside any cell.
    static constexpr bool kRowsCountedInPiece = false;
    static constexpr std::int64_t kRowsRead = std::numeric_limits<std::int64_t>::max();
    CutWatch& watch() { return watch_; }
    // For a piece this stays false until a row with a usable number has been read: before that,
    // row_ counts from the start of the piece and not of the sheet.
    bool betweenRows() const { return !inCell_ && !inValue_ && !inText_ && phonetic_ == 0 && rowKnown_; }
    // The index from 0 of the last row started, -1 before the first; not a count of the rows met,
    // as rows may be skipped in the file.
    std::int64_t rowCount() const { return row_; }
    bool givesCells() const { return visit_ != nullptr; }
    const CellVisitor* visitor() const { return visit_; }
    int sheet() const { return sheet_; }
    void continueAfterPieces(std::int64_t rows)
    {
        // Rows without a number go on from here: with rows at 499, the next such row gets index
        // 500, which is row 501 of the sheet.
        row_ = rows;
        watch_.continueAfterPieces();
        clearAttributes();
    }

    void start_element(const orcus::sax::parser_element& e)
    {
        // The watch is asked before anything else looks at the element. When it declines, the cell
        // state stays as it is, but the attributes must still go, or the next element would take
        // them for its own.
        if (!watch_.enter(e, [this] { return betweenRows(); })) {
            clearAttributes();
            return;
        }
        const std::string_view name = e.name;
        if (name == "c") {
            startCell();
        } else if (name == "row") {
            const auto r = attributeValue({}, "r");
            std::int64_t number = 0;
            // r counts from 1 and row_ from 0, so r="7" gives 6. A row whose r is missing,
            // unreadable or below 1 is taken as the one after the previous row, and does not make
            // the row number known.
            if (r && std::from_chars(r->data(), r->data() + r->size(), number).ec == std::errc() && number >= 1) {
                row_ = number - 1;
                rowKnown_ = true;
            } else {
                ++row_;
            }
            // So that a first cell without a reference lands in column 0.
            column_ = -1;
        } else if (inCell_) {
            // Both places a cell's text can be: <v> for values and formula results, <t> for text
            // written in the cell. A formula's own text sets neither flag and so is not gathered.
            if (name == "v") inValue_ = true;
            else if (name == "rPh") ++phonetic_;
            else if (name == "t") inText_ = phonetic_ == 0;
        }
        clearAttributes();
    }

    void end_element(const orcus::sax::parser_element& e)
    {
        const std::string_view name = e.name;
        // The cell is given at its end, when its whole value has been gathered. Cells with no text
        // are left out, as are those met before any row and all cells when there is no visitor.
        if (name == "c" && inCell_) {
            inCell_ = false;
            const std::string_view text = cellText();
            if (!text.empty() && row_ >= 0 && visit_) (*visit_)(sheet_, row_, column_, text);
        } else if (name == "v") {
            inValue_ = false;
        } else if (name == "t") {
            inText_ = false;
        } else if (name == "rPh" && phonetic_ > 0) {
            --phonetic_;
        }
        watch_.leave(e);
    }

    void characters(std::string_view text, bool transient)
    {
        // With transient set, the parser may reuse the text's memory after this call, so the flag
        // must be passed on with the text.
        if (inValue_ || inText_) value_.append(text, transient);
    }

private:
    void startCell()
    {
        const auto r = attributeValue({}, "r");
        const std::int64_t column = r ? columnOf(*r) : -1;
        // A cell without a usable reference follows the one before it: after "C5" (column 2) it
        // gets column 3.
        column_ = column >= 0 ? column : column_ + 1;
        type_ = cellTypeOf(attributeValue({}, "t"));
        // Reset for each cell: without a readable s attribute the cell has format 0, not that of
        // the cell before it.
        format_ = 0;
        if (const auto s = attributeValue({}, "s")) std::from_chars(s->data(), s->data() + s->size(), format_);
        value_.clear();
        inCell_ = true;
    }

    // A view of the cell's text, valid until the next cell.
    std::string_view cellText()
    {
        const std::string_view value = value_.view();
        switch (type_) {
        case CellType::Shared: {
            // The value is a position in the shared strings, from 0. One that is unreadable or
            // past the end gives no text, so the cell is left out.
            size_t index = 0;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), index);
            if (r.ec != std::errc() || index >= context_.strings.size()) return {};
            return context_.strings[index];
        }
        case CellType::Text: return value;
        case CellType::Boolean: return value == "1" || value == "true" ? "TRUE" : "FALSE";
        case CellType::Error: return {};  // a formula's error has no value
        // Made text is stored in made_ before it is returned, because the view would otherwise
        // point into a string that is gone when this method returns.
        case CellType::Date: return made_ = isoDateText(value);
        case CellType::Number: break;
        }
        double number = 0;
        const auto r = std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || r.ec != std::errc()) return {};
        // Without a styles part the list is empty, and numbers are then shown as plain numbers.
        const NumberShown shown = format_ < context_.shown.size() ? context_.shown[format_] : NumberShown::Number;
        if (shown == NumberShown::Date) {
            made_ = serialDateText(number, context_.originYear, context_.originMonth, context_.originDay);
            // A number for which no date could be made falls through to its plain number text, so
            // that the value is not lost.
            if (!made_.empty()) return made_;
        } else if (shown == NumberShown::Time) {
            return made_ = timeText(number);
        }
        return made_ = numberText(number);
    }

    int sheet_;
    const SheetContext& context_;
    const CellVisitor* visit_;
    CutWatch watch_;
    bool rowKnown_;
    std::int64_t row_ = -1, column_ = -1;
    CellType type_ = CellType::Number;
    PieceText value_;
    // The text a typed value makes.
    std::string made_;
    size_t format_ = 0;
    bool inCell_ = false, inValue_ = false, inText_ = false;
    int phonetic_ = 0;
};

// The constructor follows the relationships from the package to the workbook, and from there to
// the sheets, strings and styles. The sheets' cells are not parsed until visitCells, which relies
// on all of that being in place.
class XlsxSource : public WorkbookSource {
public:
    XlsxSource(const QByteArray& bytes, const WorkbookPieces& pieces) : archive_(bytes), pieces_(pieces)
    {
        RelationshipsHandler package;
        parseIfPresent("_rels/.rels", package);
        std::string workbookPart = partName({}, package.targetOfType("/officeDocument"));
        // The usual place of the workbook, tried when the package's relationships are missing or
        // do not name it.
        if (workbookPart.empty()) workbookPart = "xl/workbook.xml";
        const std::string folder = folderOf(workbookPart);

        WorkbookHandler workbook;
        // The one part that must be there. Without shared strings or styles their lists stay
        // empty, and the cells are read without them.
        if (!parseIfPresent(workbookPart, workbook)) throw WorkbookError{WorkbookFailure::Damaged, "no workbook part"};
        RelationshipsHandler relationships;
        // A part's relationships lie in a "_rels" folder beside it: for "xl/workbook.xml" that is
        // "xl/_rels/workbook.xml.rels".
        parseIfPresent(folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels", relationships);

        for (const auto& [name, id] : workbook.sheets) {
            names_ << QString::fromStdString(name);
            const std::string target = relationships.targetOfId(id);
            // One entry per sheet, empty when its id leads nowhere, so that names_ and sheetParts_
            // keep the same positions.
            sheetParts_.push_back(target.empty() ? std::string() : partName(folder, target));
        }
        const std::string strings = relationships.targetOfType("/sharedStrings");
        if (!strings.empty()) {
            SharedStringsHandler handler;
            parseIfPresent(partName(folder, strings), handler);
            strings_ = std::move(handler.strings);
        }
        const std::string styles = relationships.targetOfType("/styles");
        if (!styles.empty()) {
            StylesHandler handler;
            parseIfPresent(partName(folder, styles), handler);
            shown_ = handler.shownByCellFormat();
        }
        if (workbook.in1904) origin_ = {1904, 1, 1};
    }

    QStringList sheetNames() const override { return names_; }
    int piecesJoined() const override { return piecesJoined_; }

    void visitCells(int sheet, const CellCleaning& cleaning, const CellVisitor& visit) const override
    {
        const SheetContext context{strings_, shown_, origin_[0], origin_[1], origin_[2]};
        std::string scratch;
        const CellVisitor cleaned = cleanedVisitor(cleaning, visit, scratch);
        const int count = int(names_.size());
        piecesJoined_ = 0;
        // With -1 this runs over each sheet; otherwise over the one asked for, which must be below
        // the number of sheets, as it indexes sheetParts_ directly.
        for (int s = sheet < 0 ? 0 : sheet; s < (sheet < 0 ? count : sheet + 1); ++s) {
            // A sheet without its part (a chart sheet, a broken link) has no cells.
            if (sheetParts_[size_t(s)].empty()) continue;
            XmlPart xml;
            if (!archive_.read(sheetParts_[size_t(s)], xml)) continue;
            SheetHandler handler(s, context, &cleaned);
            PiecesPlan<SheetHandler> plan;
            plan.rowTag = "<row";
            // Pieces get the cleaning itself and not the cleaned visitor, whose scratch buffer
            // belongs to this thread.
            plan.cleaning = &cleaning;
            plan.cuts = piecesCuts({xml.data(), xml.size()}, plan.rowTag, 0, pieces_);
            plan.makeHandler = [&context, s](const CellVisitor* keep) {
                // Each piece has a handler of its own, so no cell state is shared between threads.
                // The last argument marks it as a piece, whose row number is not known at first.
                return std::make_unique<SheetHandler>(s, context, keep, true);
            };
            piecesJoined_ += parseInPieces(xml, handler, plan);
        }
    }

private:
    template<typename Handler>
    bool parseIfPresent(const std::string& part, Handler& handler) const
    {
        XmlPart xml;
        // Returns false with the handler untouched when the part cannot be had, leaving it to the
        // caller whether that matters.
        if (!archive_.read(part, xml)) return false;
        parseXmlByLocalNames(xml, handler);
        return true;
    }

    ZipParts archive_;
    WorkbookPieces pieces_;
    QStringList names_;
    std::vector<std::string> sheetParts_;
    std::vector<std::string> strings_;
    std::vector<NumberShown> shown_;
    // The day that serial 0 stands for: from 1899-12-30, serial 45292 is 2024-01-01. In the 1904
    // system the same day is serial 43830, counted from 1904-01-01.
    std::array<int, 3> origin_{1899, 12, 30};
    // Mutable because visitCells is const yet starts it anew and adds to it over the sheets it
    // visits. Calls of visitCells on one source must therefore not overlap.
    mutable int piecesJoined_ = 0;
};

}  // namespace

std::unique_ptr<WorkbookSource> openXlsx(const QByteArray& bytes, const WorkbookPieces& pieces)
{
    return std::make_unique<XlsxSource>(bytes, pieces);
}

}  // namespace pedimora
