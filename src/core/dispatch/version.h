#pragma once
// The program's version text, one for the window and the command line.

#include <QString>

namespace pedimora {

// "3.01.01" from 3, 1, 1: minor and revision with two digits at least.
QString getVersion(int major, int minor, int revision);
// This build's version text.
QString getVersion();

}  // namespace pedimora
