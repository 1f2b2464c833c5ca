#include "X11Resources.h"

namespace x11 {

namespace {
// The innermost trap of this thread; Xlib calls the error handler on the
// thread that reads the error, which is the one making the requests.
thread_local ErrorTrap* tInnermostTrap = nullptr;
} // namespace

ErrorTrap::ErrorTrap(Display* display) : m_display(display)
{
    XSync(display, False);
    m_outer = tInnermostTrap;
    tInnermostTrap = this;
    m_previous = XSetErrorHandler(&ErrorTrap::Record);
}

ErrorTrap::~ErrorTrap()
{
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
    tInnermostTrap = m_outer;
}

bool ErrorTrap::Failed()
{
    XSync(m_display, False);
    return m_errorCode != 0;
}

int ErrorTrap::Record(Display* display, XErrorEvent* error)
{
    for (ErrorTrap* trap = tInnermostTrap; trap; trap = trap->m_outer) {
        if (trap->m_display == display) {
            if (trap->m_errorCode == 0) {
                trap->m_errorCode = error->error_code;
            }
            return 0;
        }
    }
    // An error on a connection no trap watches: ignoring it is better than
    // the default handler, which ends the process.
    return 0;
}

} // namespace x11
