#pragma once
// Reading a secret (an RSD key) at the terminal: the prompt on standard
// error, the typing not shown. POSIX: echo turned off through termios.
// Windows: the console's input mode without ENABLE_ECHO_INPUT.

#include <QString>

#include <optional>

namespace pedimora {

// True when standard input is a terminal or console someone can type at.
bool canPromptForSecret();

// Shows prompt on standard error, reads one line from standard input with
// echo off (put back afterwards) and returns it without its line end. None
// at end of input or when interrupted (Ctrl-C). The caller blanks the
// returned text when done with it (blankSecret).
std::optional<QString> readSecret(const QString& prompt);

}  // namespace pedimora
