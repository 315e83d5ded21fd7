#pragma once
// The one escape for everything the command line prints: text from files
// and file names may hold escape sequences, other control characters or
// characters that turn the direction of the text around, and a terminal
// would act on them. They are shown as \xNN (C0 and C1 controls, DEL) or
// \uNNNN (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) instead;
// only the line breaks the program itself writes stay line breaks.

#include <QString>

#include <cstdio>

namespace pedimora {

enum class LineBreaks {
    CrLf,  // a message's: CR LF is a line break, a lone CR or LF is escaped
    Lf,    // a report's or a driver's lines: LF (and CR LF) is a line break
    None,  // a file name or one line: every CR and LF is escaped
};

QString terminalText(const QString& text, LineBreaks lineBreaks);

// terminalText's text, UTF-8, on stream.
void printToTerminal(std::FILE* stream, const QString& text, LineBreaks lineBreaks);

}  // namespace pedimora
