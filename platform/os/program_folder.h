// The folder the game runs in is the one holding its data/: every file the
// game reads and writes (data/, save/, config.txt) is named relative to it.
// A program started from another folder (by its full path, as a desktop
// launcher or a shell elsewhere does) moves into the folder that holds the
// program when data/ lies beside it; a working folder that holds data/
// itself is kept, so a copy run in a folder of its own stays there.
#pragma once

#include <string>

namespace qel {

class ProgramFolder {
public:
    // Makes the folder holding the program the working folder unless the
    // working folder holds `data` (a folder) or the program's folder does
    // not. Answers the folder moved into, or "" when the working folder
    // stayed; `error` says why a move that was due failed.
    static std::string enter(const char* data, std::string* error);
};

}  // namespace qel
