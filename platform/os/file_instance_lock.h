// The instance lock of the operating system: an exclusive, advisory lock on
// a lock file in the folder it guards, and on the folder itself. Taking the
// lock is one atomic step (flock), so two starts racing each other cannot
// both win, and the lock dies with the process, so a crash never leaves a
// stale lock behind. The folder's own lock is held on a descriptor of the
// folder: a lock file deleted or replaced while a copy runs does not let a
// second one in, and no name held elsewhere or network namespace of its own
// does either, as nothing but the folder is looked at. No child process
// keeps it: the descriptors close on exec, and a child made by fork alone
// (a message box shown by a process of its own) closes its copies at once
// (see child_guard.h), so a box left behind by a killed program cannot hold
// the folder. The lock file is opened through the folder's descriptor, and
// the program's files go by that same descriptor (folderHandle), so the
// folder locked is the folder written, however it is renamed or replaced
// while the copy runs.
#pragma once

#include <string>

#include "engine/system/instance_lock.h"

namespace qel {

class FileInstanceLock final : public InstanceLock {
public:
    FileInstanceLock() = default;
    ~FileInstanceLock() override { release(); }
    FileInstanceLock(const FileInstanceLock&) = delete;
    FileInstanceLock& operator=(const FileInstanceLock&) = delete;

    // A directory given is made when missing and holds "<name>.lock"; an
    // empty one means $XDG_RUNTIME_DIR, else /tmp, with the user's id in the
    // file's name.
    bool acquire(const std::string& name, const std::string& directory = {}) override;
    void release() override;
    // The folder's absolute path.
    std::string place() const override;
    bool isHeld() const override { return fd_ >= 0; }
    bool isHeldElsewhere() const override { return heldElsewhere_; }
    // The lock file, and why the last acquire could not take it (empty
    // after a success or when another holder has it), both Shift-JIS.
    std::string lockFile() const override;
    std::string failure() const override { return failure_; }
    // The guarded folder's descriptor (a path descriptor when it may not be
    // read), whether or not the folder itself could be locked.
    int folderHandle() const override { return folderFd_; }
    const std::string& path() const { return path_; }

    // The file path for a name: characters other than letters, digits, '.',
    // '-' and '_' become '_' (names are program titles, maybe Shift-JIS);
    // in the shared folder the user id keeps users of one machine apart.
    static std::string pathFor(const std::string& name, const std::string& directory);

private:
    bool fail(std::string reason);
    bool failErrno(int error);
    // The folder refused a write the program needs (made, or a file made
    // in it): it and the game's folder must be writable.
    bool failUnwritable(const std::string& folder, int error);

    int fd_ = -1;
    int folderFd_ = -1;  // the guarded folder, locked if it can be; -1 for the shared one
    bool heldElsewhere_ = false;
    std::string failure_;
    std::string path_;
    std::string folder_;
};

}  // namespace qel
