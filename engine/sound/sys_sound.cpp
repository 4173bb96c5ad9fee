#include "engine/sound/sys_sound.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "engine/core/log.h"
#include "engine/file/string_util.h"
#include "engine/resource/sys_resource.h"
#include "engine/sound/audio_device.h"
#include "engine/sound/loader_sound_file.h"
#include "engine/sound/snd_ogg_decoder.h"
#include "engine/sound/snd_ogg_judge.h"
#include "engine/sound/snd_ogg_res_memory.h"
#include "engine/sound/snd_player.h"

namespace qel {
namespace {

// How well a player suits a decoder: 0 busy, 2 empty, 1 another rate,
// 3 the same rate, 4 this very sound (no setup at all).
int score(const SndPlayer& player, const SndDecoder& decoder) {
    if (player.state() == SndPlayer::kPlaying) return 0;
    const SndDecoder* held = player.decoder();
    if (!held || player.isBroken()) return 2;
    if (held->format().samplesPerSecond != decoder.format().samplesPerSecond) return 1;
    return held->id() == decoder.id() ? 4 : 3;
}

}  // namespace

SysSound& SysSound::instance() {
    static SysSound sound;
    return sound;
}

SysSound::SysSound() : resources_(&SysResource::instance()) {}

SysSound::~SysSound() {
    term();
}

void SysSound::setResources(SysResource* resources) {
    resources_ = resources ? resources : &SysResource::instance();
}

bool SysSound::init() {
    ScopedLock lock(lock_);
    if (players_[0]) return true;
    opened_ = device_;
    if (opened_) opened_->open();
    for (SndPlayer*& player : players_) {
        player = new SndPlayer(device_, pacer_);
        if (!player) return false;
    }
    return true;
}

void SysSound::term() {
    ScopedLock lock(lock_);
    for (SndPlayer*& player : players_) {
        delete player;
        player = nullptr;
    }
    for (auto& [key, decoder] : cache_) delete decoder;
    cache_.clear();
    judging_.clear();
    refused_.clear();
    // Only what init opened: the device may be gone by a late second term.
    if (opened_) opened_->close();
    opened_.reset();
}

bool SysSound::update() {
    for (auto it = judging_.begin(); it != judging_.end();) {
        // A verdict taken ends the judging, its entry erased.
        const auto next = std::next(it);
        const std::string key = it->first;
        const bool play = it->second.playWhenJudged;
        SndOggDecoder* decoder = takeVerdict(key);
        if (decoder && play) start(*decoder);
        it = next;
    }
    return true;
}

SndOggDecoder* SysSound::findDecoder(std::string_view path) const {
    auto it = cache_.find(foldName(path));
    return it == cache_.end() ? nullptr : it->second;
}

bool SysSound::isRefused(std::string_view path) const {
    return refused_.count(foldName(path)) != 0;
}

SndOggDecoder* SysSound::GetDecoder(std::string_view path) {
    const std::string key = foldName(path);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (refused_.count(key) != 0) return nullptr;
    if (judging_.count(key) != 0) return takeVerdict(key);
    return startJudging(key, path);
}

SndOggDecoder* SysSound::startJudging(const std::string& key, std::string_view path) {
    std::uint64_t size = 0;
    std::string fault;
    if (!lookAtSoundFile(std::string(path), &size, &fault)) {
        refuse(key, path, fault);
        return nullptr;
    }
    const bool atOnce = size <= kReadAtOnce;
    auto* file = new ResSoundFile();
    if (!file) return nullptr;
    auto* loader = new LoaderSoundFile(std::string(path), file, atOnce ? kReadAtOnce : 0);
    if (!loader) {
        delete file;
        return nullptr;
    }
    try {
        Judging& judging = judging_[key];
        judging.path = path;
        judging.file.reset(file);
    } catch (const std::bad_alloc&) {
        // Never registered: nobody else knows it. Looked at again at the
        // next play, when it may fit.
        judging_.erase(key);
        delete loader;
        delete file;
        return nullptr;
    }
    // The loader and the judging hold it, and the map once it is
    // registered; it goes after the last of its streams. No name: no path
    // finds a sound file.
    file->release();
    // Behind the game's own loads, never before them: a sound waits a few
    // frames more, a floor or a picture none.
    resources_->request(file, "", loader,
                        atOnce ? SysResource::kLoadNow : SysResource::kLoadQueued);
    if (atOnce && file->getState() == ResBase::kNotLoaded) {
        // Larger than it looked (another file put in its place since): the
        // loader thread reads it, as any large one.
        auto* later = new LoaderSoundFile(std::string(path), file);
        if (!later) {
            // Looked at again at the next play.
            judging_.erase(key);
            return nullptr;
        }
        resources_->addRequest(later, false);
    }
    return takeVerdict(key);
}

SndOggDecoder* SysSound::takeVerdict(const std::string& key) {
    auto it = judging_.find(key);
    if (it == judging_.end()) return nullptr;
    ResSoundFile* const judged = it->second.file.get();
    if (!judged) {
        judging_.erase(it);
        return nullptr;
    }
    const std::int32_t state = judged->getState();
    if (state == ResBase::kNotLoaded) return nullptr;
    const ResRef<ResSoundFile> file(judged);
    const std::string path = std::move(it->second.path);
    judging_.erase(it);
    if (state == ResBase::kFailed) {
        refuse(key, path, file->fault());
        return nullptr;
    }
    SndOggResMemory source;
    std::string fault;
    if (!source.open(*file, path, &fault)) {
        refuse(key, path, fault);
        return nullptr;
    }
    auto* decoder = new SndOggDecoder(nextDecoderId_++);
    if (!decoder) return nullptr;
    if (!decoder->open(source)) {
        delete decoder;
        refuse(key, path, "the decoder does not open it");
        return nullptr;
    }
    try {
        cache_.emplace(key, decoder);
    } catch (const std::bad_alloc&) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

void SysSound::refuse(const std::string& key, std::string_view path, const std::string& fault) {
    logMessage("sound %.*s cannot be played: %s; it stays silent", static_cast<int>(path.size()),
               path.data(), fault.c_str());
    try {
        refused_.insert(key);
    } catch (const std::bad_alloc&) {
        // Judged (and named) again at its next play.
    }
}

SndPlayer* SysSound::play(std::string_view path) {
    if (!players_[0]) return nullptr;
    SndOggDecoder* decoder = GetDecoder(path);
    if (!decoder) {
        if (auto it = judging_.find(foldName(path)); it != judging_.end())
            it->second.playWhenJudged = true;
        return nullptr;
    }
    return start(*decoder);
}

SndPlayer* SysSound::start(const SndOggDecoder& decoder) {
    if (!players_[0]) return nullptr;
    SndPlayer* best = nullptr;
    int bestScore = 0;
    for (int i = kFirstPlayer; i < kPlayerCount && bestScore < 4; ++i) {
        const int s = score(*players_[i], decoder);
        if (s > bestScore) {
            best = players_[i];
            bestScore = s;
        }
    }
    if (!best) return nullptr;
    if (bestScore < 4) best->setDecoder(decoder);
    best->start();
    return best;
}

void SysSound::setVolume(float volume) {
    ScopedLock lock(lock_);
    const float v = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    for (int i = kFirstPlayer; i < kPlayerCount; ++i) {
        if (players_[i]) players_[i]->setVolume(v);
    }
}

}  // namespace qel
