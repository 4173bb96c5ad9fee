// The engine's failure kinds by the system's error numbers, for the file
// system's calls and the instance lock's box alike (the engine owns the
// kinds' texts). What a number does not name is the disc's failure.
#pragma once

#include <cerrno>

#include "engine/file/file_system.h"

namespace qel::errno_kinds {

// Why an open or a read failed: the file itself may be whole.
inline FileSystem::ReadFailure readFailureOf(int error) {
    using Failure = FileSystem::ReadFailure;
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return Failure::Missing;
        case ELOOP:  // a final link, not followed
        case EISDIR:
        case ENXIO:
        case ENODEV:
            return Failure::NotPlain;
        case EACCES:
        case EPERM:
            return Failure::Refused;
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return Failure::Shortage;
        default:
            return Failure::IoError;
    }
}

// Why a call that writes (a file created, written, flushed or renamed, a
// folder made) failed: the file written over stays as it was.
inline FileSystem::WriteFailure writeFailureOf(int error) {
    using Failure = FileSystem::WriteFailure;
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return Failure::NoSpace;
        case EACCES:
        case EPERM:
        case EROFS:
            return Failure::Refused;
        case ENOENT:
            return Failure::Gone;
        case ENOTDIR:
        case EISDIR:
        case ELOOP:  // a final link, not followed
        case ENXIO:
        case EEXIST:  // a file where a folder is to be made
            return Failure::NotPlain;
        case EFBIG:
            return Failure::TooLarge;
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return Failure::Shortage;
        default:
            return Failure::IoError;
    }
}

}  // namespace qel::errno_kinds
