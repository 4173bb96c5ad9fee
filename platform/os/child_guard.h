// Processes the program makes by fork alone, without exec (SDL shows its
// X11 message box from such a child, so that the box's locale settings stay
// out of the program), share the program's open files and would outlive
// it: a program killed with a box up would leave the box on screen holding
// the instance lock, and every later start would be refused. Each such
// child therefore closes the descriptors named here as it starts, and dies
// with the program.
#pragma once

namespace qel {

class ChildGuard {
public:
    // Registers, once, what every forked child does first.
    static void install();
    // Adds a descriptor every child made from now on closes (up to eight at
    // once; false when no slot is left). A descriptor closed in a child
    // keeps its lock in the parent.
    static bool closeInChildren(int fd);
    // Stops closing `fd` in children.
    static void forget(int fd);
};

}  // namespace qel
