#include "engine/sound/snd_ogg_judge.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/file/file.h"
#include "engine/resource/res_file_memory.h"
#include "engine/sound/snd_ogg_decoder.h"
#include "engine/sound/snd_ogg_res_memory.h"

namespace qel {
namespace {

constexpr std::string_view kCapture = "OggS";
// What the page walk hands the framing library at a time.
constexpr std::size_t kFeed = 64 * 1024;

// Packets of a file's first stream: how many, up to the first audio one.
class FirstStream {
public:
    FirstStream() = default;
    ~FirstStream() {
        if (started_) ogg_stream_clear(&stream_);
    }
    FirstStream(const FirstStream&) = delete;
    FirstStream& operator=(const FirstStream&) = delete;

    // Takes a page of the file; pages of other streams are passed over.
    void take(ogg_page& page) {
        if (hasAudio_ || ended_) return;
        if (!started_) {
            started_ = ogg_stream_init(&stream_, ogg_page_serialno(&page)) == 0;
            if (!started_) return;
        }
        if (ogg_page_serialno(&page) != stream_.serialno) {
            // Streams side by side all begin before any has more pages: a
            // stream beginning later follows the first one, which has ended.
            if (ogg_page_bos(&page) && pastFirstPage_) ended_ = true;
            return;
        }
        pastFirstPage_ = pastFirstPage_ || !ogg_page_bos(&page);
        if (ogg_stream_pagein(&stream_, &page) != 0) return;
        ogg_packet packet;
        int got = 0;
        while ((got = ogg_stream_packetout(&stream_, &packet)) != 0) {
            // A gap leaves the count as it was: the decoder finds no audio
            // there either.
            if (got < 0) continue;
            // Three headers, then audio.
            if (++packets_ > 3) {
                hasAudio_ = true;
                return;
            }
        }
        if (ogg_page_eos(&page)) ended_ = true;
    }
    bool hasAudio() const { return hasAudio_; }
    // The first stream ended without audio: none can follow.
    bool endedSilent() const { return ended_ && !hasAudio_; }

private:
    ogg_stream_state stream_{};
    bool started_ = false;
    bool pastFirstPage_ = false;
    bool ended_ = false;
    bool hasAudio_ = false;
    int packets_ = 0;
};

// The pages one after another from the first byte to the last; false with
// the fault at the first byte where none begins, or where the file ends
// inside one. `pages` counts them. With `start`, the bytes are a file's
// start: the last page may be cut where they end, and the walk ends at the
// first audio packet.
bool walkPages(const unsigned char* data, std::size_t size, bool start, FirstStream& first,
               std::size_t* pages, std::string* fault) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::size_t fed = 0;
    std::size_t at = 0;
    bool whole = true;
    for (;;) {
        ogg_page page;
        const long got = ogg_sync_pageseek(&sync, &page);
        if (got > 0) {
            at += static_cast<std::size_t>(got);
            ++*pages;
            first.take(page);
            // A start is judged once its first stream says either way.
            if (start && (first.hasAudio() || first.endedSilent())) break;
            continue;
        }
        if (got == 0 && fed < size) {
            const std::size_t n = std::min(kFeed, size - fed);
            char* into = ogg_sync_buffer(&sync, static_cast<long>(n));
            if (!into) {
                *fault = "no memory to judge it";
                whole = false;
                break;
            }
            std::memcpy(into, data + fed, n);
            ogg_sync_wrote(&sync, static_cast<long>(n));
            fed += n;
            continue;
        }
        if (at < size) {
            const std::size_t left = std::min(size - at, kCapture.size());
            const bool cut = got == 0 && std::memcmp(data + at, kCapture.data(), left) == 0;
            if (cut && start) break;
            *fault = cut ? "cut short (it ends at byte " + std::to_string(size) +
                               ", inside the page that begins at byte " + std::to_string(at) + ")"
                         : "damaged (no whole Ogg page at byte " + std::to_string(at) + ")";
            whole = false;
        }
        break;
    }
    ogg_sync_clear(&sync);
    return whole;
}

std::size_t capturePatterns(const unsigned char* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t count = 0;
    for (std::size_t at = bytes.find(kCapture); at != std::string_view::npos;
         at = bytes.find(kCapture, at + 1))
        ++count;
    return count;
}

}  // namespace

bool lookAtSoundFile(const std::string& path, std::uint64_t* size, std::string* fault) {
    std::string error;
    std::FILE* stream = File::openStream(path, ReadKind::Sound, &error);
    if (!stream) {
        // The reason without the name it begins with.
        const std::string named = path + ": ";
        *fault = error.starts_with(named) ? error.substr(named.size()) : error;
        return false;
    }
    char head[4] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, stream);
    const long end = std::fseek(stream, 0, SEEK_END) == 0 ? std::ftell(stream) : -1;
    std::fclose(stream);
    if (got < sizeof head || kCapture != std::string_view(head, sizeof head)) {
        *fault = "not an Ogg file (it does not begin with \"OggS\")";
        return false;
    }
    if (end < 0) {
        *fault = "it cannot be read";
        return false;
    }
    *size = static_cast<std::uint64_t>(end);
    return true;
}

bool judgeOggSound(ResFileMemory& file, std::string* fault) {
    const unsigned char* data = file.getData();
    const std::size_t size = file.getSize();
    if (!data || size < kCapture.size() ||
        kCapture != std::string_view(reinterpret_cast<const char*>(data), kCapture.size())) {
        *fault = "not an Ogg file (it does not begin with \"OggS\")";
        return false;
    }
    std::size_t pages = 0;
    FirstStream first;
    if (!walkPages(data, size, false, first, &pages, fault)) return false;
    const std::size_t strays = capturePatterns(data, size) - pages;
    if (strays > static_cast<std::size_t>(kStrayPatterns)) {
        *fault = "damaged (\"OggS\" stands " + std::to_string(strays) +
                 " times inside its pages, where no page begins)";
        return false;
    }
    SndOggResMemory stream;
    if (!stream.open(file, "", fault)) return false;
    const vorbis_info* info = ov_info(stream.vorbisFile(), -1);
    if (!info || (info->channels != 1 && info->channels != 2) ||
        info->rate < SndOggDecoder::kMinRate || info->rate > SndOggDecoder::kMaxRate) {
        *fault = info ? std::to_string(info->channels) + " channels at " +
                            std::to_string(info->rate) +
                            " Hz (only one or two channels of 1000 to 192000 Hz play)"
                      : "the decoder gives no stream information";
        return false;
    }
    if (!first.hasAudio()) {
        *fault = "no sound in it (its stream holds headers and no audio)";
        return false;
    }
    return true;
}

bool judgeOggStart(const unsigned char* data, std::size_t size, std::string* fault,
                   bool* undecided) {
    if (undecided) *undecided = false;
    if (!data || size < kCapture.size() ||
        kCapture != std::string_view(reinterpret_cast<const char*>(data), kCapture.size())) {
        *fault = "not an Ogg file (it does not begin with \"OggS\")";
        return false;
    }
    std::size_t pages = 0;
    FirstStream first;
    if (!walkPages(data, size, true, first, &pages, fault)) return false;
    if (first.endedSilent()) {
        *fault = "no sound in it (its stream ends with headers and no audio)";
        return false;
    }
    if (!first.hasAudio()) {
        *fault = "no sound in its first " + std::to_string(size) +
                 " bytes (its stream holds no audio there)";
        if (undecided) *undecided = true;
        return false;
    }
    return true;
}

}  // namespace qel
