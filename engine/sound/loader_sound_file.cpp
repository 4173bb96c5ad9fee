#include "engine/sound/loader_sound_file.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "engine/file/file.h"
#include "engine/sound/snd_ogg_judge.h"

namespace qel {

LoaderSoundFile::LoaderSoundFile(std::string path, ResSoundFile* target, std::uint64_t most)
    : LoaderBase(std::move(path)), target_(target), most_(most) {}

bool LoaderSoundFile::readStart(std::vector<unsigned char>& bytes, std::uint64_t most,
                                std::string* fault) const {
    std::string error;
    std::FILE* stream = File::openStream(getPath(), ReadKind::Sound, &error);
    if (!stream) {
        // The reason without the name it begins with.
        const std::string named = getPath() + ": ";
        *fault = error.starts_with(named) ? error.substr(named.size()) : error;
        return false;
    }
    std::size_t got = 0;
    bool failed = false;
    try {
        // One byte past the most tells a larger file.
        bytes.resize(static_cast<std::size_t>(most) + 1);
        got = std::fread(bytes.data(), 1, bytes.size(), stream);
        failed = std::ferror(stream) != 0;
        if (failed) *fault = "it cannot be read";
    } catch (const std::bad_alloc&) {
        failed = true;
        *fault = "no memory to hold it";
    }
    std::fclose(stream);
    if (failed) {
        bytes.clear();
        return false;
    }
    bytes.resize(got);
    return got <= most;
}

bool LoaderSoundFile::startHoldsSound(std::string* fault) const {
    std::string unread;
    std::FILE* stream = File::openStream(getPath(), ReadKind::Sound, &unread);
    // Its whole read says why.
    if (!stream) return true;
    std::vector<unsigned char> bytes;
    bool holds = true;
    try {
        for (;;) {
            const std::size_t at = bytes.size();
            // One byte past the start tells a file that goes on.
            const std::size_t want = std::min(kStartPiece, kJudgedStart + 1 - at);
            bytes.resize(at + want);
            const std::size_t got = std::fread(bytes.data() + at, 1, want, stream);
            bytes.resize(at + got);
            // It ends within its start (or cannot be read): judged whole.
            if (got < want) break;
            const std::size_t start = std::min(bytes.size(), kJudgedStart);
            bool undecided = false;
            std::string why;
            if (judgeOggStart(bytes.data(), start, &why, &undecided)) break;
            if (!undecided || start == kJudgedStart) {
                *fault = std::move(why);
                holds = false;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Judged whole, or refused for want of memory there.
    }
    std::fclose(stream);
    return holds;
}

bool LoaderSoundFile::load() {
    ResSoundFile& target = *target_;
    target.clear();
    setState(kLoading);
    std::vector<unsigned char> bytes;
    std::string fault;
    if (most_ != 0) {
        if (!readStart(bytes, most_, &fault) && fault.empty()) {
            // Larger than what is read at once: left for the loader thread.
            setState(kIdle);
            return false;
        }
    } else if (!startHoldsSound(&fault)) {
        // Its start holds no sound: the rest is never read.
    } else if (ReadFailure failure = ReadFailure::None;
               !File::readWhole(getPath(), bytes, File::MODE_READ, 0, ReadKind::Sound, &failure)) {
        // Read whole, or not at all (its whole read says why).
        fault = File::unreadReason(failure, ReadKind::Sound);
    }
    if (fault.empty() && !target.adopt(std::move(bytes))) fault = "no memory to hold it";
    if (fault.empty() && !judgeOggSound(target, &fault)) target.clear();
    const bool ok = fault.empty();
    target.setFault(std::move(fault));
    return finish(target, ok);
}

}  // namespace qel
