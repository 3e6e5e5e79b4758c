// For the crash tests: installs the crash hang-up as the programs do at
// start-up, opens the port named on the command line with TComm, writes a
// dial line, and then dies the way the second argument says:
//   segv, bus, fpe, ill  that signal raised
//   abort                std::abort() (a failed assertion, std::terminate)
//   null                 a write through a null pointer (a real fault)
//   overflow             a stack overflow (a real fault, on a full stack)
//   threadoverflow       the same on a thread of its own, as a gateway's
//                        sender thread runs
//   closed               the port closed first, then SIGSEGV raised
//   midline              SIGSEGV raised while a line is said to be going out
// Exit status 2: it could not get as far as dying.

#include "modem/comm.h"
#include "modem/crashhangup.h"

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int g_depth = 0;

// Never returns for a non-negative start: the stack runs out long before.
int recurse(int n) {
    volatile char frame[4096];
    frame[0] = char(n);
    g_depth = n;
    if (n < 0)
        return 0;
    return recurse(n + 1) + frame[0];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    if (!crashhangup::install()) {
        std::perror("crashhangup::install");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QString device = QString::fromLocal8Bit(argv[1]);
    const char* how = argv[2];
    TComm port;
    port.SetDeviceResolver([device](int) { return device; });
    try {
        port.Open();
        port.WriteText("ATDT0312345678;\r");
    } catch (const ECommError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    if (std::strcmp(how, "segv") == 0)
        std::raise(SIGSEGV);
    else if (std::strcmp(how, "bus") == 0)
        std::raise(SIGBUS);
    else if (std::strcmp(how, "fpe") == 0)
        std::raise(SIGFPE);
    else if (std::strcmp(how, "ill") == 0)
        std::raise(SIGILL);
    else if (std::strcmp(how, "abort") == 0)
        std::abort();
    else if (std::strcmp(how, "null") == 0) {
        int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(how, "overflow") == 0) {
        recurse(0);
    } else if (std::strcmp(how, "threadoverflow") == 0) {
        std::thread([] {
            const crashhangup::ThreadStack stack;
            recurse(0);
        }).join();
    } else if (std::strcmp(how, "midline") == 0) {
        // As TComm::Write marks it, with the start of a line at the modem
        // (the port's descriptor is whichever the table holds).
        port.WriteText("ATDT03");
        for (int fd = 0; fd < 1024; ++fd)
            crashhangup::writing(fd, true);
        std::raise(SIGSEGV);
    } else if (std::strcmp(how, "closed") == 0) {
        port.Close();
        std::raise(SIGSEGV);
    }
    return 2;
}
