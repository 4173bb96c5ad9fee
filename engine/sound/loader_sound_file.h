// Reads a sound file whole into a ResSoundFile and judges it
// (judgeOggSound): on the resource loader thread for a large file, at once
// for a small one. A file that cannot be read or is no sound ends failed,
// holding nothing but its fault.
#pragma once

#include <string>

#include "engine/resource/loader_base.h"
#include "engine/sound/res_sound_file.h"

namespace qel {

class LoaderSoundFile : public LoaderBase {
public:
    QEL_CLASS_WITHOUT_FACTORY(LoaderSoundFile, LoaderBase, Pool::System);

    LoaderSoundFile(std::string path, ResSoundFile* target);

    bool load() override;

private:
    ResRef<ResSoundFile> target_;
};

}  // namespace qel
