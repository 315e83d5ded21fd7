#include "cli/secret_prompt.h"

#include <cstdio>
#include <string>

#include "stores/windows_headers.h"

#ifndef _WIN32
#include <cerrno>
#include <termios.h>
#include <unistd.h>
#endif

namespace pedimora {

namespace {

void showPrompt(const QString& prompt)
{
    const QByteArray bytes = prompt.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// The typed bytes are overwritten before their buffer goes.
template <typename Char>
void blank(std::basic_string<Char>& text)
{
    volatile Char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

#ifdef _WIN32

bool canPromptForSecret()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<QString> readSecret(const QString& prompt)
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode)) return std::nullopt;
    // Echo off before the prompt shows, so nothing typed after it is shown.
    if (!::SetConsoleMode(input, (mode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT)) return std::nullopt;
    showPrompt(prompt);
    std::wstring line;
    bool ended = false;
    for (;;) {
        wchar_t c = 0;
        DWORD read = 0;
        if (!::ReadConsoleW(input, &c, 1, &read, nullptr) || read == 0) break;
        if (c == L'\r') continue;
        if (c == L'\n') {
            ended = true;
            break;
        }
        line.push_back(c);
    }
    ::SetConsoleMode(input, mode);
    std::fputs("\n", stderr);
    std::optional<QString> secret;
    if (ended) secret = QString::fromStdWString(line);
    blank(line);
    return secret;
}

#else

bool canPromptForSecret() { return ::isatty(STDIN_FILENO) != 0; }

std::optional<QString> readSecret(const QString& prompt)
{
    termios saved {};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
    // Echo off before the prompt shows, so nothing typed after it is shown.
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ICANON | ECHONL;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return std::nullopt;
    showPrompt(prompt);
    // Byte by byte from the descriptor, not through a buffered stream that
    // would keep the secret (or what follows it) after this call.
    std::string line;
    bool ended = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        // Ctrl-C interrupts the read (the handler is installed without
        // SA_RESTART): the prompt ends without a key.
        if (n <= 0) break;
        if (c == '\n') {
            ended = true;
            break;
        }
        line.push_back(c);
    }
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!ended) std::fputs("\n", stderr);
    std::optional<QString> secret;
    if (ended) secret = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    blank(line);
    return secret;
}

#endif

}  // namespace pedimora
