// .ods unpacked with minizip and read with liborcus's SAX parser.
// Not through its spreadsheet model: that model's OpenDocument import (0.17)
// keeps only the last paragraph of a cell, reads a formula's text result
// as an error and leaves out the cells a merged cell covers, which moves
// every cell after them one column to the left.

#include "csv/workbook_cells.h"
#include "csv/workbook_source.h"

#include "csv/workbook_xml.h"

#include <algorithm>
#include <charconv>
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
// (or all of them).
class ContentHandler : public PrefixedAttributeHandler {
public:
    ContentHandler(int wanted, const CellVisitor* visit) : wanted_(wanted), visit_(visit) {}

    void start_element(const orcus::sax::parser_element& e)
    {
        enterElement();
        const std::string_view ns = uriOf(e.ns);
        // Tables inside a cell's text are part of its text, not sheets.
        if (ns == kTableNs && cellDepth_ == 0) {
            if (e.name == "table") {
                const std::string* name = attributeIn(kTableNs, "name");
                names.push_back(name ? *name : std::string());
                inTable_ = true;
                row_ = 0;
            } else if (e.name == "table-row" && inTable_) {
                const std::string* repeat = attributeIn(kTableNs, "number-rows-repeated");
                rowRepeat_ = repeat ? countOf(*repeat, kMaxRows) : 1;
                column_ = 0;
                rowCells_.clear();
            } else if ((e.name == "table-cell" || e.name == "covered-table-cell") && inTable_) {
                ++cellDepth_;
                startCell(e.name == "covered-table-cell");
            }
        } else if (ns == kTableNs && (e.name == "table-cell" || e.name == "covered-table-cell")) {
            ++cellDepth_;
        } else if (cellDepth_ > 0 && annotationDepth_ == 0) {
            if (ns == kOfficeNs && e.name == "annotation") {
                ++annotationDepth_;
            } else if (ns == kTextNs) {
                if (e.name == "p" || e.name == "h") {
                    if (paragraphDepth_++ == 0 && paragraphs_++ > 0) text_ += '\n';
                } else if (paragraphDepth_ > 0) {
                    if (e.name == "s") {
                        const std::string* count = attributeIn(kTextNs, "c");
                        text_.append(size_t(count ? countOf(*count, 1000) : 1), ' ');
                    } else if (e.name == "tab") {
                        text_ += '\t';
                    } else if (e.name == "line-break") {
                        text_ += '\n';
                    }
                }
            }
        } else if (annotationDepth_ > 0 && ns == kOfficeNs && e.name == "annotation") {
            ++annotationDepth_;
        }
        clearAttributes();
    }

    void end_element(const orcus::sax::parser_element& e)
    {
        endElement(uriOf(e.ns), e.name);
        leaveElement();
    }

    void characters(std::string_view text, bool)
    {
        if (cellDepth_ > 0 && annotationDepth_ == 0 && paragraphDepth_ > 0) text_.append(text);
    }

    std::vector<std::string> names;

private:
    void endElement(std::string_view ns, std::string_view name)
    {
        if (ns == kTableNs && (name == "table-cell" || name == "covered-table-cell")) {
            if (cellDepth_ > 0 && --cellDepth_ == 0) endCell();
        } else if (ns == kTableNs && cellDepth_ == 0) {
            if (name == "table") {
                inTable_ = false;
            } else if (name == "table-row" && inTable_) {
                endRow();
            }
        } else if (ns == kOfficeNs && name == "annotation" && annotationDepth_ > 0) {
            --annotationDepth_;
        } else if (ns == kTextNs && (name == "p" || name == "h") && paragraphDepth_ > 0 && annotationDepth_ == 0) {
            --paragraphDepth_;
        }
    }

    bool wanted() const { return visit_ && (wanted_ < 0 || wanted_ == int(names.size()) - 1); }

    void startCell(bool covered)
    {
        const std::string* repeat = attributeIn(kTableNs, "number-columns-repeated");
        columnRepeat_ = repeat ? countOf(*repeat, kMaxColumns) : 1;
        covered_ = covered;
        text_.clear();
        paragraphs_ = 0;
        paragraphDepth_ = 0;
        value_.clear();
        if (covered || !wanted()) {
            valueType_.clear();
            return;
        }
        const std::string* type = attributeIn(kOfficeNs, "value-type");
        valueType_ = type ? *type : std::string();
        const char* valueAttribute = nullptr;
        if (valueType_ == "float" || valueType_ == "percentage" || valueType_ == "currency") valueAttribute = "value";
        else if (valueType_ == "date") valueAttribute = "date-value";
        else if (valueType_ == "boolean") valueAttribute = "boolean-value";
        else if (valueType_ == "string") valueAttribute = "string-value";
        hasValue_ = false;
        if (valueAttribute) {
            if (const std::string* v = attributeIn(kOfficeNs, valueAttribute)) {
                value_ = *v;
                hasValue_ = true;
            }
        }
    }

    // The cell's value as text: typed values from their attribute, text
    // from the paragraphs (one line each) unless a string value is given
    // (a formula's text result); the cells a merged cell covers are empty.
    std::string cellText() const
    {
        if (covered_) return {};
        if (hasValue_) {
            if (valueType_ == "date") {
                std::string date = isoDateText(value_);
                return date.empty() ? text_ : date;
            }
            if (valueType_ == "boolean") return value_ == "true" ? "TRUE" : "FALSE";
            if (valueType_ == "string") return value_;
            double number = 0;
            const auto r = std::from_chars(value_.data(), value_.data() + value_.size(), number);
            if (r.ec == std::errc() && r.ptr == value_.data() + value_.size()) return numberText(number);
        }
        return text_;
    }

    void endCell()
    {
        if (wanted() && !covered_) {
            std::string text = cellText();
            if (!text.empty()) {
                const std::int64_t last = std::min({column_ + columnRepeat_, kMaxColumns, column_ + kRepeatedColumnsRead});
                for (std::int64_t c = column_; c < last; ++c) rowCells_.emplace_back(c, text);
            }
        }
        column_ += columnRepeat_;
    }

    void endRow()
    {
        if (!rowCells_.empty()) {
            const std::int64_t last = std::min(row_ + rowRepeat_, kMaxRows);
            for (std::int64_t r = row_; r < last; ++r)
                for (const auto& [column, text] : rowCells_) (*visit_)(int(names.size()) - 1, r, column, text);
        }
        row_ += rowRepeat_;
        rowCells_.clear();
    }

    int wanted_;
    const CellVisitor* visit_;
    bool inTable_ = false;
    std::int64_t row_ = 0, rowRepeat_ = 1;
    std::int64_t column_ = 0, columnRepeat_ = 1;
    int cellDepth_ = 0, annotationDepth_ = 0, paragraphDepth_ = 0, paragraphs_ = 0;
    bool covered_ = false, hasValue_ = false;
    std::string valueType_, value_, text_;
    std::vector<std::pair<std::int64_t, std::string>> rowCells_;
};

class OdsSource : public WorkbookSource {
public:
    explicit OdsSource(const QByteArray& bytes)
    {
        const ZipParts archive(bytes);
        std::vector<unsigned char> manifest;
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
        if (!namesKnown_) keepNames(visitContent(-1, nullptr));
        return names_;
    }

    void visitCells(int sheet, const CellVisitor& visit) const override
    {
        const std::vector<std::string> names = visitContent(sheet, &visit);
        if (!namesKnown_) keepNames(names);
    }

private:
    std::vector<std::string> visitContent(int sheet, const CellVisitor* visit) const
    {
        ContentHandler handler(sheet, visit);
        parseXmlByLocalNames(content_, handler);
        return std::move(handler.names);
    }
    void keepNames(const std::vector<std::string>& names) const
    {
        for (const std::string& name : names) names_ << QString::fromStdString(name);
        namesKnown_ = true;
    }

    std::vector<unsigned char> content_;
    mutable QStringList names_;
    mutable bool namesKnown_ = false;
};

}  // namespace

std::unique_ptr<WorkbookSource> openOds(const QByteArray& bytes)
{
    return std::make_unique<OdsSource>(bytes);
}

}  // namespace pedimora
