// A sound file held in memory with the verdict of its judging (see
// snd_ogg_judge.h): loaded, it may be decoded; failed, its fault says why
// not and nothing of it is held.
//
// Kept true: the fault is written before the load state, so a reader that
// sees the state sees the fault (ResBase orders the two).
#pragma once

#include <string>
#include <utility>

#include "engine/resource/res_file_memory.h"

namespace qel {

class ResSoundFile : public ResFileMemory {
public:
    QEL_CLASS(ResSoundFile, ResFileMemory, Pool::Resources);

    // Why the file is no sound: a short text without the file's name;
    // empty while it is not judged and for a sound.
    const std::string& fault() const { return fault_; }
    void setFault(std::string fault) { fault_ = std::move(fault); }

private:
    std::string fault_;
};

}  // namespace qel
