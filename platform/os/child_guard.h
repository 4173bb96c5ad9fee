// Processes the program makes by fork alone, without exec (SDL shows its
// X11 message box from such a child, so that the box's locale settings stay
// out of the program), share the program's open files and would outlive
// it: a program killed with a box up would leave the box on screen holding
// the instance lock, and every later start would be refused. Each such
// child therefore closes the descriptor named here as it starts, and dies
// with the program.
#pragma once

namespace qel {

class ChildGuard {
public:
    // Registers, once, what every forked child does first.
    static void install();
    // The descriptor every child made from now on closes (-1: none). A
    // descriptor closed in a child keeps its lock in the parent.
    static void closeInChildren(int fd);
    // Stops closing `fd` in children when it is the one named.
    static void forget(int fd);
};

}  // namespace qel
