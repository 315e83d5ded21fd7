/*
 * Turns text into a form where control and direction-changing characters show as hex escapes
 * instead of acting on the terminal, then writes it as UTF-8.
 */
#include "cli/terminal_text.h"

namespace pedimora {

namespace {

bool turnsDirection(char16_t c)
{
    // All of these fit in one UTF-16 unit, so testing unit by unit is enough; surrogate pairs
    // match neither test and pass through intact.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

QString escaped(char16_t c)
{
    if (c <= 0xFF) return QStringLiteral("\\x") + QString::number(int(c), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("\\u") + QString::number(int(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

}  // namespace

QString terminalText(const QString& text, LineBreaks lineBreaks)
{
    QString t;
    t.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool crLf = c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
        // Under None the pair comes out as \x0D\x0A. A lone CR is escaped in every mode, since it
        // could overwrite the line already shown.
        if (crLf && lineBreaks != LineBreaks::None) {
            t += QLatin1Char('\n');
            ++i;
        } else if (c == u'\n' && lineBreaks == LineBreaks::Lf) {
            t += QLatin1Char('\n');
        } else if (c == u'\t' || (!isControl(c) && !turnsDirection(c))) {
            t += QChar(c);
        } else {
            t += escaped(c);
        }
    }
    return t;
}

void printToTerminal(std::FILE* stream, const QString& text, LineBreaks lineBreaks)
{
    const QByteArray bytes = terminalText(text, lineBreaks).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace pedimora
