#pragma once
// The CSV shape both exports write: a heading line, then one line of
// comma-separated fields per animal, written through an OutputFile in pieces
// of about a megabyte, with a progress text per line when one is due and a
// Cancel check after every line.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace pedimora {

class OutputFile;
class Progress;

// A byte that the field rules keep as it is and that needs no quotes, in a
// field that is all such bytes: ASCII other than NUL, the separator, double
// quotes, line breaks and the characters the rules look at.
inline bool isPlainExportByte(char c)
{
    return static_cast<signed char>(c) > 0 && c != ',' && c != '"' && c != '\r' && c != '\n' && c != ':' && c != '`' &&
           c != '$';
}

// Inline: the RSD export asks it of nearly every field it writes.
inline bool isPlainExportText(QByteArrayView bytes)
{
    for (char c : bytes)
        if (!isPlainExportByte(c)) return false;
    return true;
}

// Appends value to line as the exports write a field: a date-time at
// midnight as its date, backticks as apostrophes and the "$" rule, decided
// per field so a name cannot change a price in another column; then quoted
// when it needs it. Plain ASCII, which all of that leaves as it is, is
// copied as it is.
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
    // progress shows its step at i ("Writing animals: 1,200 of 99,000").
    // out must be open.
    CsvExportWriter(OutputFile& out, Progress& progress, int showEvery);

    // The heading line, each heading as written (quoted when it needs it,
    // the field rules not applied); held until the first write.
    void heading(const QStringList& headings);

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
    int showEvery_;
    QByteArray buffer_;
    qint64 lines_ = 0;
    bool atLineStart_ = true;
};

}  // namespace pedimora
