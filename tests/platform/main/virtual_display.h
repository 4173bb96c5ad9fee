// An X server of a test's own (Xvfb) for a test that needs a real window or
// message box: headless runs show none. Unavailable where Xvfb is not
// installed (tools/setup.sh installs it, with the fonts the window system's
// box needs).
#pragma once

#include <sys/types.h>

#include <string>

namespace qel::test {

class VirtualDisplay {
public:
    // The server takes the first display number free (no other server's,
    // whatever else runs beside the test) and says which once it takes
    // connections. It is kept as it is when its last client leaves: a reset
    // would refuse connections meanwhile.
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    // ":<number>"; empty when no server could be started.
    const std::string& name() const { return display_; }
    // Ends the X server with `signal`, as a crash or a logout ends it. A
    // server killed outright leaves its socket and lock file behind, which
    // would keep its number from every later display: they go too.
    void end(int signal);

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace qel::test
