// .ods unpacked with minizip and read with liborcus's SAX parser.
// Not through its spreadsheet model: that model's OpenDocument import (0.17)
// keeps only the last paragraph of a cell, reads a formula's text result
// as an error and leaves out the cells a merged cell covers, which moves
// every cell after them one column to the left.

#include "csv/workbook_cells.h"
#include "csv/workbook_source.h"

#include "csv/workbook_pieces.h"
#include "csv/workbook_xml.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace pedimora {

namespace {

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kManifestNs = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

// The sheet limits of the spreadsheet programs; repeated rows and columns
// beyond them are not read.
constexpr std::int64_t kMaxRows = 1048576;
constexpr std::int64_t kMaxColumns = 16384;
// A cell repeated across columns is read up to here: no record may be
// nearly this wide, and a short file must not become billions of cells.
constexpr std::int64_t kRepeatedColumnsRead = 256;

// Finds whether the manifest lists encryption data.
class ManifestHandler : public AttributeHandler {
public:
    void start_element(const orcus::sax_ns_parser_element& e)
    {
        clearAttributes();
        if (nsOf(e.ns) == kManifestNs && e.name == "encryption-data") encrypted = true;
    }
    void end_element(const orcus::sax_ns_parser_element&) {}
    void characters(std::string_view, bool) {}
    bool encrypted = false;
};

// Walks content.xml: the sheets' names and the cells of the wanted sheet
// (or all of them). A piece's handler (workbook_pieces.h) reads the rows
// of one table after a start of its own.
class ContentHandler : public PrefixedAttributeHandler {
public:
    ContentHandler(int wanted, const CellVisitor* visit, bool piece = false)
        : PrefixedAttributeHandler({kOfficeNs, kTableNs, kTextNs}), wanted_(wanted), visit_(visit), piece_(piece)
    {
    }

    // As parseInPieces asks (workbook_pieces.h). A piece counts its rows
    // from its own start, and it stands between rows while it is at a
    // table's row level outside any cell, in the one table it began in.
    static constexpr bool kRowsCountedInPiece = true;
    static constexpr std::int64_t kRowsRead = kMaxRows;
    CutWatch& watch() { return watch_; }
    bool betweenRows() const
    {
        return inTable_ && cellDepth_ == 0 && annotationDepth_ == 0 && paragraphDepth_ == 0 &&
               (!piece_ || names.size() == 1);
    }
    std::int64_t rowCount() const { return row_; }
    bool givesCells() const { return visit_ != nullptr; }
    const CellVisitor* visitor() const { return wanted() ? visit_ : nullptr; }
    int sheet() const { return int(names.size()) - 1; }
    void continueAfterPieces(std::int64_t rows)
    {
        row_ = rows;
        watch_.continueAfterPieces();
        clearAttributes();
    }
    // The start tags a piece's start copies, where the first parse must
    // find them open at the cut (with the table's after them).
    void expectOpenAtCut(std::vector<std::pair<size_t, size_t>> tags) { expectedAtCut_ = std::move(tags); }

    void start_element(const orcus::sax::parser_element& e)
    {
        if (!watch_.enter(e, [this] { return standsAsPieces(); })) {
            clearAttributes();
            return;
        }
        enterElement();
        const int ns = namespaceOf(e.ns);
        // Tables inside a cell's text are part of its text, not sheets.
        if (ns == kTable && cellDepth_ == 0) {
            if (e.name == "table") {
                const auto name = attributeIn(kTable, "name");
                names.emplace_back(name.value_or(""));
                inTable_ = true;
                row_ = 0;
            } else if (e.name == "table-row" && inTable_) {
                const auto repeat = attributeIn(kTable, "number-rows-repeated");
                rowRepeat_ = repeat ? countOf(*repeat, kMaxRows) : 1;
                column_ = 0;
                rowCells_.clear();
            } else if ((e.name == "table-cell" || e.name == "covered-table-cell") && inTable_) {
                ++cellDepth_;
                startCell(e.name == "covered-table-cell");
            }
        } else if (ns == kTable && (e.name == "table-cell" || e.name == "covered-table-cell")) {
            ++cellDepth_;
        } else if (cellDepth_ > 0 && annotationDepth_ == 0) {
            if (ns == kOffice && e.name == "annotation") {
                ++annotationDepth_;
            } else if (ns == kText) {
                if (e.name == "p" || e.name == "h") {
                    if (paragraphDepth_++ == 0 && paragraphs_++ > 0) text_.append(1, '\n');
                } else if (paragraphDepth_ > 0) {
                    if (e.name == "s") {
                        const auto count = attributeIn(kText, "c");
                        text_.append(size_t(count ? countOf(*count, 1000) : 1), ' ');
                    } else if (e.name == "tab") {
                        text_.append(1, '\t');
                    } else if (e.name == "line-break") {
                        text_.append(1, '\n');
                    }
                }
            }
        } else if (annotationDepth_ > 0 && ns == kOffice && e.name == "annotation") {
            ++annotationDepth_;
        }
        clearAttributes();
    }

    void end_element(const orcus::sax::parser_element& e)
    {
        endElement(namespaceOf(e.ns), e.name);
        leaveElement();
        watch_.leave(e);
    }

    void characters(std::string_view text, bool transient)
    {
        if (cellDepth_ > 0 && annotationDepth_ == 0 && paragraphDepth_ > 0) text_.append(text, transient);
    }

    std::vector<std::string> names;

private:
    // Whether a piece's handler, after its start, stands as this one does
    // at the cut: between rows, under the same start tags, in a table that
    // declares no namespace of its own.
    bool standsAsPieces() const
    {
        const auto& open = watch_.openTags();
        return betweenRows() && open.size() == expectedAtCut_.size() + 1 &&
               std::equal(expectedAtCut_.begin(), expectedAtCut_.end(), open.begin()) && !innermostDeclares();
    }

    void endElement(int ns, std::string_view name)
    {
        if (ns == kTable && (name == "table-cell" || name == "covered-table-cell")) {
            if (cellDepth_ > 0 && --cellDepth_ == 0) endCell();
        } else if (ns == kTable && cellDepth_ == 0) {
            if (name == "table") {
                inTable_ = false;
            } else if (name == "table-row" && inTable_) {
                endRow();
            }
        } else if (ns == kOffice && name == "annotation" && annotationDepth_ > 0) {
            --annotationDepth_;
        } else if (ns == kText && (name == "p" || name == "h") && paragraphDepth_ > 0 && annotationDepth_ == 0) {
            --paragraphDepth_;
        }
    }

    bool wanted() const { return visit_ && (wanted_ < 0 || wanted_ == int(names.size()) - 1); }

    void startCell(bool covered)
    {
        const auto repeat = attributeIn(kTable, "number-columns-repeated");
        columnRepeat_ = repeat ? countOf(*repeat, kMaxColumns) : 1;
        covered_ = covered;
        text_.clear();
        paragraphs_ = 0;
        paragraphDepth_ = 0;
        valueType_ = ValueType::Other;
        hasValue_ = false;
        if (covered || !wanted()) return;
        valueType_ = valueTypeOf(attributeIn(kOffice, "value-type"));
        const char* valueAttribute = nullptr;
        switch (valueType_) {
        case ValueType::Number: valueAttribute = "value"; break;
        case ValueType::Date: valueAttribute = "date-value"; break;
        case ValueType::Boolean: valueAttribute = "boolean-value"; break;
        case ValueType::String: valueAttribute = "string-value"; break;
        case ValueType::Other: break;
        }
        if (valueAttribute) {
            if (const auto v = attributeIn(kOffice, valueAttribute)) {
                value_.assign(*v);
                hasValue_ = true;
            }
        }
    }

    // The cell's value as text, valid until the next cell: typed values
    // from their attribute, text from the paragraphs (one line each) unless
    // a string value is given (a formula's text result); the cells a merged
    // cell covers are empty.
    std::string_view cellText()
    {
        if (covered_) return {};
        if (hasValue_) {
            switch (valueType_) {
            case ValueType::Date:
                made_ = isoDateText(value_);
                return made_.empty() ? text_.view() : made_;
            case ValueType::Boolean: return value_ == "true" ? "TRUE" : "FALSE";
            case ValueType::String: return value_;
            case ValueType::Number: {
                double number = 0;
                const auto r = std::from_chars(value_.data(), value_.data() + value_.size(), number);
                if (r.ec == std::errc() && r.ptr == value_.data() + value_.size()) return made_ = numberText(number);
                break;
            }
            case ValueType::Other: break;
            }
        }
        return text_.view();
    }

    void endCell()
    {
        if (wanted() && !covered_) {
            const std::string_view text = cellText();
            if (!text.empty()) {
                // A cell repeated across columns keeps its text once.
                const size_t at = rowText_.size();
                rowText_.append(text);
                const std::int64_t last = std::min({column_ + columnRepeat_, kMaxColumns, column_ + kRepeatedColumnsRead});
                for (std::int64_t c = column_; c < last; ++c) rowCells_.push_back(RowCell{c, at, text.size()});
            }
        }
        column_ += columnRepeat_;
    }

    void endRow()
    {
        if (!rowCells_.empty()) {
            const std::int64_t last = std::min(row_ + rowRepeat_, kMaxRows);
            for (std::int64_t r = row_; r < last; ++r)
                for (const RowCell& cell : rowCells_)
                    (*visit_)(int(names.size()) - 1, r, cell.column, std::string_view(rowText_).substr(cell.at, cell.size));
        }
        row_ += rowRepeat_;
        rowCells_.clear();
        rowText_.clear();
    }

    // A cell's office:value-type, as far as it tells where its value is.
    enum class ValueType { Other, Number, Date, Boolean, String };
    static ValueType valueTypeOf(std::optional<std::string_view> type)
    {
        if (!type) return ValueType::Other;
        if (*type == "float" || *type == "percentage" || *type == "currency") return ValueType::Number;
        if (*type == "date") return ValueType::Date;
        if (*type == "boolean") return ValueType::Boolean;
        if (*type == "string") return ValueType::String;
        return ValueType::Other;
    }
    // The known namespaces, as numbered for PrefixedAttributeHandler.
    static constexpr int kOffice = 0, kTable = 1, kText = 2;

    struct RowCell {
        std::int64_t column;
        size_t at, size;  // its text in rowText_
    };

    int wanted_;
    const CellVisitor* visit_;
    bool piece_;
    CutWatch watch_;
    std::vector<std::pair<size_t, size_t>> expectedAtCut_;
    bool inTable_ = false;
    std::int64_t row_ = 0, rowRepeat_ = 1;
    std::int64_t column_ = 0, columnRepeat_ = 1;
    int cellDepth_ = 0, annotationDepth_ = 0, paragraphDepth_ = 0, paragraphs_ = 0;
    bool covered_ = false, hasValue_ = false;
    ValueType valueType_ = ValueType::Other;
    std::string value_, made_;
    PieceText text_;
    std::vector<RowCell> rowCells_;
    std::string rowText_;
};

// The cuts of content.xml, and the start a piece's handler reads before
// its rows: the document's, body's and spreadsheet's start tags as the
// part has them (so that the namespaces they declare come along), then a
// table's. None when they are not found in that order.
PiecesPlan<ContentHandler> piecesPlan(std::string_view xml, const WorkbookPieces& pieces, ContentHandler& first)
{
    PiecesPlan<ContentHandler> plan;
    plan.rowTag = "<table:table-row";
    std::vector<std::pair<size_t, size_t>> tags;
    size_t at = findRootTag(xml);
    for (const std::string_view tag : {std::string_view(), std::string_view("<office:body"),
                                       std::string_view("<office:spreadsheet")}) {
        if (!tag.empty()) at = findStartTag(xml, tag, at);
        const size_t end = at == std::string_view::npos ? at : xml.find('>', at);
        if (end == std::string_view::npos) return plan;
        tags.emplace_back(at, end + 1);
        plan.pieceStart.append(xml.substr(at, end + 1 - at));
        at = end + 1;
    }
    plan.pieceStart.append("<table:table>");
    plan.cuts = piecesCuts(xml, plan.rowTag, at, pieces);
    plan.makeHandler = [](const CellVisitor* keep) { return std::make_unique<ContentHandler>(-1, keep, true); };
    first.expectOpenAtCut(std::move(tags));
    return plan;
}

class OdsSource : public WorkbookSource {
public:
    OdsSource(const QByteArray& bytes, const WorkbookPieces& pieces) : pieces_(pieces)
    {
        const ZipParts archive(bytes);
        XmlPart manifest;
        if (archive.read("META-INF/manifest.xml", manifest)) {
            ManifestHandler handler;
            parseXml(manifest, handler);
            if (handler.encrypted) throw WorkbookError{WorkbookFailure::PasswordProtected, {}};
        }
        if (!archive.read("content.xml", content_))
            throw WorkbookError{WorkbookFailure::Damaged, "no content.xml"};
    }

    // The sheet names are in content.xml among the cells: a pass over
    // every sheet finds them on its way, and only a reading that needs
    // them first makes a pass of its own.
    QStringList sheetNames() const override
    {
        if (!namesKnown_) keepNames(visitContent(-1, CellCleaning(false), nullptr));
        return names_;
    }

    int piecesJoined() const override { return piecesJoined_; }

    void visitCells(int sheet, const CellCleaning& cleaning, const CellVisitor& visit) const override
    {
        const std::vector<std::string> names = visitContent(sheet, cleaning, &visit);
        if (!namesKnown_) keepNames(names);
    }

private:
    std::vector<std::string> visitContent(int sheet, const CellCleaning& cleaning, const CellVisitor* visit) const
    {
        std::string scratch;
        const CellVisitor cleaned = visit ? cleanedVisitor(cleaning, *visit, scratch) : CellVisitor();
        ContentHandler handler(sheet, visit ? &cleaned : nullptr);
        PiecesPlan<ContentHandler> plan = piecesPlan({content_.data(), content_.size()}, pieces_, handler);
        plan.cleaning = &cleaning;
        piecesJoined_ = parseInPieces(content_, handler, plan);
        return std::move(handler.names);
    }
    void keepNames(const std::vector<std::string>& names) const
    {
        for (const std::string& name : names) names_ << QString::fromStdString(name);
        namesKnown_ = true;
    }

    WorkbookPieces pieces_;
    XmlPart content_;
    mutable QStringList names_;
    mutable bool namesKnown_ = false;
    mutable int piecesJoined_ = 0;
};

}  // namespace

std::unique_ptr<WorkbookSource> openOds(const QByteArray& bytes, const WorkbookPieces& pieces)
{
    return std::make_unique<OdsSource>(bytes, pieces);
}

}  // namespace pedimora
