#pragma once

// File permissions as an ordinary user meets them, for the superuser too:
// while an object lives, the calling thread lacks the capabilities that let
// root read, write and enter any file or folder (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), and gets them back when it goes. A test of a file
// that may not be read or written holds one, so that it checks the same as
// root (CI runs as root) and as anyone else. For other users it changes
// nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class OrdinaryFileAccess
{
public:
    OrdinaryFileAccess()
    {
        if (!capabilities(SYS_capget, m_saved))
            return;
        Sets reduced;
        for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i)
            reduced[i] = m_saved[i];
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = capabilities(SYS_capset, reduced);
    }
    ~OrdinaryFileAccess()
    {
        if (m_dropped)
            capabilities(SYS_capset, m_saved);
    }
    OrdinaryFileAccess(const OrdinaryFileAccess &) = delete;
    OrdinaryFileAccess &operator=(const OrdinaryFileAccess &) = delete;

private:
    using Sets = __user_cap_data_struct[_LINUX_CAPABILITY_U32S_3];

    // The calling thread's sets (capget, capset).
    static bool capabilities(long call, Sets &sets)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(call, &header, sets) == 0;
    }

    Sets m_saved = {};
    bool m_dropped = false;
};
