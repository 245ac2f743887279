#pragma once

// Programs that a test starts and that would outlast it: fixtures, servers,
// instances of the program. Tied to the test's process, the system kills
// them when it ends, however it ends (a crash, a kill at its time-out): a
// fixture left behind spins, holds a lock or keeps the output that CTest
// reads open. The tie is to the thread that starts the program: start it
// from one that lasts as long as the program should.

#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

// Called in a child between fork and exec (async-signal-safe): the child is
// killed when `parent` ends, or ends at once where it already has.
inline void tieToParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
}

class TiedProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override { tieToParent(m_parent); }

private:
    const pid_t m_parent = ::getpid();
};
