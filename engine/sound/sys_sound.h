// The sound subsystem: plays Ogg Vorbis files by path on a fixed set of
// players, one volume for all of them. A decoder per distinct path is
// cached (paths folded as every file name is), and playing a path picks the
// most suitable idle player, so a sound played again finds its buffer
// already filled.
//
// A path is judged once, at its first play (snd_ogg_judge.h): the game
// thread opens the file and reads its first bytes; a file of at most
// kReadAtOnce bytes is then read and judged at once, a larger one (music,
// or a file put in the small one's place since the look) by the resource
// loader thread, behind the loads already asked for, its start first (a
// start that holds no sound refuses it unread beyond kJudgedStart), and a
// play asked for meanwhile starts once it is judged (update). A file that
// is missing, too large, not Ogg or holding no sound, or refused by the
// decoder, is named once in the log and from then on plays
// as silence without being opened again, until term. So no play waits on
// a file's size or bytes: the game thread reads at most kReadAtOnce bytes
// of a file, once, and each call into the decoder library takes at most
// its budget (SndOggResMemory::kCallBudget).
//
// What it keeps true: players 0 to 11 exist from init to term; only 4 to 11
// play and take the volume. A path is in at most one of the cache (judged
// a sound, its decoder open), the judgings under way and the refused
// paths. Without an audio device, or with a silent one, init still
// succeeds and every play behaves the same, only unheard. Everything but
// setVolume runs on the game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/critical_section.h"
#include "engine/core/sys_base.h"
#include "engine/resource/res_base.h"
#include "engine/sound/refill_pacer.h"
#include "engine/sound/res_sound_file.h"

namespace qel {

class AudioDevice;
class SndOggDecoder;
class SndPlayer;
class SysResource;

class SysSound : public SysBase {
public:
    QEL_CLASS_WITHOUT_FACTORY(SysSound, SysBase, Pool::Resources);

    static constexpr int kPlayerCount = 12;
    static constexpr int kFirstPlayer = 4;
    // The largest file read and judged on the game thread, well within a
    // frame: fifteen seconds of sound at 128 kbit/s, where every effect is
    // a few KiB.
    static constexpr std::uint64_t kReadAtOnce = 256 * 1024;

    static SysSound& instance();
    // The program's is instance(); tests make their own.
    SysSound();
    ~SysSound() override;
    SysSound(const SysSound&) = delete;
    SysSound& operator=(const SysSound&) = delete;

    // The output and the files; set before init (the program's entry wires
    // the device; the files default to the resource subsystem). A device
    // shared here lives as long as any refill thread that may still use it;
    // one given by address must outlive every such thread.
    void setAudioDevice(std::shared_ptr<AudioDevice> device) { device_ = std::move(device); }
    void setAudioDevice(AudioDevice* device) {
        device_ = std::shared_ptr<AudioDevice>(std::shared_ptr<AudioDevice>(), device);
    }
    void setAudioDevice(std::nullptr_t) { device_.reset(); }
    void setResources(SysResource* resources);
    // Refill rounds only on pacer().step(), for tests.
    RefillPacer& pacer() { return *pacer_; }

    // Opens the device and makes the players; false only when memory runs out.
    bool init() override;
    // Deletes the players (ending their threads) and the cached decoders,
    // then closes the device; forgets every verdict.
    void term() override;
    // Takes the verdicts of the files the loader thread judged, and starts
    // the plays asked for while they were judged.
    bool update() override;

    // The player that plays the path, or null (no such sound, all eight
    // busy, or the file still being judged: it then starts once judged). A
    // player whose buffer could not be made is returned silent.
    SndPlayer* play(std::string_view path);
    // Clamped to 0..1 (NaN counts as 0), for players 4 to 11.
    void setVolume(float volume);
    // The cached decoder of the path, judging the file and opening and
    // caching its decoder when needed; null when it is refused or still
    // being judged.
    SndOggDecoder* GetDecoder(std::string_view path);
    // The cached decoder only.
    SndOggDecoder* findDecoder(std::string_view path) const;
    // Whether the path was refused (and is silent until term).
    bool isRefused(std::string_view path) const;

    SndPlayer* player(int index) const {
        return index >= 0 && index < kPlayerCount ? players_[index] : nullptr;
    }
    std::size_t cachedDecoders() const { return cache_.size(); }

private:
    // A file being read and judged by the loader thread.
    struct Judging {
        std::string path;
        ResRef<ResSoundFile> file;
        bool playWhenJudged = false;
    };

    // Looks at a path not met before: refused, judged at once, or handed
    // to the loader thread. The decoder when it was judged a sound at once.
    SndOggDecoder* startJudging(const std::string& key, std::string_view path);
    // Takes the verdict of the key's judging once its file is judged,
    // ending the judging: the decoder opened and cached, or the path
    // refused. Null while the file is still being judged.
    SndOggDecoder* takeVerdict(const std::string& key);
    void refuse(const std::string& key, std::string_view path, const std::string& fault);
    // Plays a decoder on the most suitable player.
    SndPlayer* start(const SndOggDecoder& decoder);

    std::uint32_t nextDecoderId_ = 1;
    std::shared_ptr<AudioDevice> device_;
    // The device init opened, the one term closes.
    std::shared_ptr<AudioDevice> opened_;
    SysResource* resources_;
    SndPlayer* players_[kPlayerCount] = {};
    std::map<std::string, SndOggDecoder*> cache_;
    std::map<std::string, Judging> judging_;
    std::set<std::string> refused_;
    // Shared with the players' refill threads.
    const std::shared_ptr<RefillPacer> pacer_ = std::make_shared<RefillPacer>();
    CriticalSection lock_;
};

}  // namespace qel
