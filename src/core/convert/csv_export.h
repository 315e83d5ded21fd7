#pragma once
// The CSV shape both exports write: a heading line, then one line of
// comma-separated fields per animal, written through an OutputFile in pieces
// of about a megabyte, with a progress text per line when one is due and a
// Cancel check after every line.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace pedimora {

class OutputFile;
class Progress;

// A byte that fieldText and rpa keep as it is, in a field that is all such
// bytes: ASCII other than NUL and the characters they change.
inline bool isPlainExportByte(char c)
{
    return static_cast<signed char>(c) > 0 && c != ',' && c != '\r' && c != '\n' && c != ':' && c != '`' && c != '$';
}

// Inline: the RSD export asks it of nearly every field it writes.
inline bool isPlainExportText(QByteArrayView bytes)
{
    for (char c : bytes)
        if (!isPlainExportByte(c)) return false;
    return true;
}

// Appends value to line as the exports write a field: fieldText's form, then
// the "$" rule, decided per field so a name cannot change a price in another
// column. Plain ASCII, which both leave as it is, is copied as it is.
void appendExportField(QByteArray& line, const QString& value);

// The same for a field read as UTF-8: nearly every field is plain ASCII and
// goes out without a QString; text() gives the value only for the others.
template <class Text>
void appendExportField(QByteArray& line, QByteArrayView utf8, Text&& text)
{
    if (isPlainExportText(utf8)) line.append(utf8);
    else appendExportField(line, text());
}

class CsvExportWriter {
public:
    // Before line i, when i is a multiple of showEvery and a text is due,
    // progress shows "<label>\r\nRecord: i of total". out must be open.
    CsvExportWriter(OutputFile& out, Progress& progress, const QString& label, qint64 total, int showEvery);

    // The heading line, without its line end; held until the first write.
    void heading(const QString& line);

    // A data line: beginLine, its fields in order, endLine.
    void beginLine();
    void field(const QString& value)
    {
        separate();
        appendExportField(buffer_, value);
    }
    template <class Text>
    void field(QByteArrayView utf8, Text&& text)
    {
        separate();
        appendExportField(buffer_, utf8, text);
    }
    // One or more fields already in their written form (commas between
    // them), or a field written without the rules (a parent's id).
    void writtenFields(QByteArrayView bytes)
    {
        separate();
        buffer_.append(bytes);
    }

    enum class LineEnd { Next, WriteFailed, Cancelled };
    // Ends the line and writes what is held once it passes a megabyte. On
    // Cancel what is held is written (the person may keep the incomplete
    // file) and the answer is Cancelled; WriteFailed leaves the reason in
    // the OutputFile's error().
    LineEnd endLine();

    // Writes what is held, for a cancel before the lines; a failure is not
    // reported, as at any cancel.
    void keepIncomplete();
    // Writes what is held; false (see the OutputFile's error()) on failure.
    bool flush();

    qint64 lines() const { return lines_; }

private:
    void separate()
    {
        if (!atLineStart_) buffer_ += ',';
        atLineStart_ = false;
    }

    OutputFile& out_;
    Progress& progress_;
    QString label_;
    qint64 total_;
    int showEvery_;
    QByteArray buffer_;
    qint64 lines_ = 0;
    bool atLineStart_ = true;
};

}  // namespace pedimora
