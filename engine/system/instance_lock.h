// Keeps a second copy of the program from running: whoever holds the lock
// of a name in a folder is the one running copy there. The program's entry
// gives SysMain the operating system's lock and the folder it guards (the
// save folder, so copies with folders of their own run side by side);
// tests give it a fake.
#pragma once

#include <string>

namespace qel {

class InstanceLock {
public:
    virtual ~InstanceLock() = default;

    // Takes the lock named `name` in `directory` (made when missing; empty:
    // the system's place for such locks). False when another holder has it
    // or the lock cannot be made; isHeldElsewhere tells the two apart.
    virtual bool acquire(const std::string& name, const std::string& directory) = 0;
    // The folder of the last acquire as the player knows it (Shift-JIS), for
    // the refusal's text; empty when there is nothing to name.
    virtual std::string place() const = 0;
    // When the last acquire failed for any other reason than another
    // holder: the lock file and why it could not be taken (Shift-JIS), so
    // the refusal can say what to mend. A program that cannot take its
    // lock does not run: two copies on one folder would lose saves.
    virtual std::string lockFile() const { return {}; }
    virtual std::string failure() const { return {}; }
    // The folder the held lock guards, open, as a folder handle of the
    // installed file system's numbering (the platform's lock and its files
    // share it): the program's saves go by it (File::holdTree). -1 when the
    // lock holds none.
    virtual int folderHandle() const { return -1; }
    virtual void release() = 0;
    virtual bool isHeld() const = 0;
    virtual bool isHeldElsewhere() const = 0;
};

}  // namespace qel
