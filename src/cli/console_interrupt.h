#pragma once
// How the command line learns that the person wants it to stop: Ctrl-C, a
// closed terminal or console window, logoff, shutdown or a polite kill all
// cancel the run at its next yield point, so its partial file is removed
// and an earlier file stays; a second one ends the program at once
// (status 130; the partial file is then left under its temporary name,
// never in place of an earlier file).
//
// POSIX: SIGINT, SIGTERM and SIGHUP. Windows: a console control handler
// for CTRL_C, CTRL_BREAK, CTRL_CLOSE, CTRL_LOGOFF and CTRL_SHUTDOWN.

namespace pedimora {

// Installs the handler; call once, before the first run.
void installConsoleInterruptHandler();
// True once the person asked the program to stop.
bool consoleInterrupted();

}  // namespace pedimora
