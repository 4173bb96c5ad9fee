#include "engine/sound/loader_sound_file.h"

#include <vector>

#include "engine/file/file.h"
#include "engine/sound/snd_ogg_judge.h"

namespace qel {

LoaderSoundFile::LoaderSoundFile(std::string path, ResSoundFile* target)
    : LoaderBase(std::move(path)), target_(target) {}

bool LoaderSoundFile::load() {
    ResSoundFile& target = *target_;
    target.clear();
    setState(kLoading);
    std::vector<unsigned char> bytes;
    bool tooLarge = false;
    std::string fault;
    if (!File::readWhole(getPath(), bytes, File::MODE_READ, 0, ReadKind::Sound, &tooLarge)) {
        fault = File::unreadReason(tooLarge, ReadKind::Sound);
    } else if (!target.adopt(std::move(bytes))) {
        fault = "no memory to hold it";
    } else if (!judgeOggSound(target, &fault)) {
        target.clear();
    }
    const bool ok = fault.empty();
    target.setFault(std::move(fault));
    return finish(target, ok);
}

}  // namespace qel
