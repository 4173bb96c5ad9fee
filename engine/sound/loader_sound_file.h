// Reads a sound file whole into a ResSoundFile and judges it
// (judgeOggSound): on the resource loader thread for a large file, at once
// for a small one. A file that cannot be read or is no sound ends failed,
// holding nothing but its fault. On the loader thread the file's start is
// read and judged first (judgeOggStart): a start that holds no sound ends
// it failed, the rest never read.
//
// A load at once reads at most its `most` bytes: a file found larger (one
// put in the place of the small file first looked at) is left unloaded,
// nothing of it held, for a load on the loader thread to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/resource/loader_base.h"
#include "engine/sound/res_sound_file.h"

namespace qel {

class LoaderSoundFile : public LoaderBase {
public:
    QEL_CLASS_WITHOUT_FACTORY(LoaderSoundFile, LoaderBase, Pool::System);

    // `most` 0: any file within the sound bound.
    LoaderSoundFile(std::string path, ResSoundFile* target, std::uint64_t most = 0);

    bool load() override;

private:
    // Reads the file's start a piece at a time until judgeOggStart decides
    // on it: false, with the fault, when it holds no sound; true when it
    // does, or when the file ends within it or cannot be read (its whole
    // read then judges it, or says why).
    bool startHoldsSound(std::string* fault) const;
    // Reads the file into `bytes` up to `most` bytes and one more; false
    // with the fault when it cannot be read, and false without one when it
    // is larger (`bytes` then holding its first `most` and one).
    bool readStart(std::vector<unsigned char>& bytes, std::uint64_t most, std::string* fault) const;

    ResRef<ResSoundFile> target_;
    std::uint64_t most_;
};

}  // namespace qel
