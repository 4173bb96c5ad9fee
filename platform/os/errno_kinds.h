// The engine's failure kinds by the system's error numbers, for the file
// system's calls and the instance lock's box alike (the engine owns the
// kinds' texts). One table for reads and writes: an error names the same
// kind for both unless its row says why not. What no row names is the
// disc's failure.
#pragma once

#include <cerrno>

#include "engine/file/file_system.h"

namespace qel::errno_kinds {

struct Kinds {
    int error;
    FileSystem::ReadFailure read;    // an open or a read: the file itself may be whole
    FileSystem::WriteFailure write;  // a file created, written, flushed or renamed, a folder
                                     // made: the file written over stays as it was
};

namespace table {
using R = FileSystem::ReadFailure;
using W = FileSystem::WriteFailure;
inline constexpr Kinds kRows[] = {
    // A read finds no file there; a write creates its file, so what is
    // missing is the folder it goes into (deleted, or a held one gone).
    {ENOENT, R::Missing, W::Gone},
    {ENOTDIR, R::NotFolder, W::NotFolder},
    {ENAMETOOLONG, R::NameTooLong, W::NameTooLong},
    {ELOOP, R::NotPlain, W::NotPlain},  // a final link, not followed
    {EISDIR, R::NotPlain, W::NotPlain},
    {ENXIO, R::NotPlain, W::NotPlain},  // a fifo with no reader, a device with no unit
    {ENODEV, R::NotPlain, W::NotPlain},
    // Only a folder made meets it (a file where the folder is to be); a
    // read never does, so it stays the disc's failure there.
    {EEXIST, R::IoError, W::NotPlain},
    {EACCES, R::Refused, W::Refused},
    {EPERM, R::Refused, W::Refused},
    // A read-only disc is read as any other; a read meeting it is the
    // disc's failure.
    {EROFS, R::IoError, W::Refused},
    // Space and size limits stop only writes; a read meeting them is the
    // disc's failure.
    {ENOSPC, R::IoError, W::NoSpace},
    {EDQUOT, R::IoError, W::NoSpace},
    {EFBIG, R::IoError, W::TooLarge},
    {EMFILE, R::Shortage, W::Shortage},
    {ENFILE, R::Shortage, W::Shortage},
    {ENOMEM, R::Shortage, W::Shortage},
};
}  // namespace table

// The row of `error`; the disc's failure for one no row names.
constexpr Kinds kindsOf(int error) {
    for (const Kinds& row : table::kRows) {
        if (row.error == error) return row;
    }
    return {error, FileSystem::ReadFailure::IoError, FileSystem::WriteFailure::IoError};
}

constexpr FileSystem::ReadFailure readFailureOf(int error) {
    return kindsOf(error).read;
}

constexpr FileSystem::WriteFailure writeFailureOf(int error) {
    return kindsOf(error).write;
}

}  // namespace qel::errno_kinds
