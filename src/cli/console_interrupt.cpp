#include "cli/console_interrupt.h"

#include <atomic>
#include <cstdlib>

#include "stores/windows_headers.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace pedimora {

namespace {

// Set from a signal handler (POSIX) or the system's handler thread
// (Windows): a lock-free atomic is safe in both.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void interrupt()
{
    if (interrupted.exchange(true)) std::_Exit(130);
}

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        interrupt();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        interrupt();
        // Windows ends the process as soon as this returns: wait here while
        // the run cancels and removes its partial file. The program's exit
        // ends this thread, or the system does after its grace period.
        ::Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}
#else
void onSignal(int) { interrupt(); }
#endif

}  // namespace

void installConsoleInterruptHandler()
{
#ifdef _WIN32
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the program was started to ignore (nohup, a background
        // job of a script) stays ignored.
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
#endif
}

bool consoleInterrupted() { return interrupted.load(); }

}  // namespace pedimora
