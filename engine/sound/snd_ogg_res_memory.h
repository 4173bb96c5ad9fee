// An Ogg Vorbis stream over a whole file held in memory (a resource of the
// resource subsystem, shared by every clone: each holds one reference).
//
// What it keeps true: the read position stays within 0 .. the data size,
// whatever the decoder library asks of the callbacks, and nothing is read
// outside the file's bytes. No call into the decoder library is handed
// more than kCallBudget bytes: past it every read fails until the next call
// begins (beginCall; an open begins its own), so however the bytes are laid
// out, one open, seek or read does a bounded amount of work.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sound/snd_ogg_resource.h"

namespace qel {

class ResFileMemory;

class SndOggResMemory : public SndOggResource {
public:
    QEL_CLASS(SndOggResMemory, SndOggResource, Pool::Resources);

    // The most one call into the decoder library reads: far above what a
    // sound's open, its rewind or a second of it takes (a few 64 KiB
    // chunks), a millisecond or two of scanning.
    static constexpr std::size_t kCallBudget = std::size_t{1} << 20;

    SndOggResMemory() = default;
    ~SndOggResMemory() override;

    // Closes and opens a stream on a file already held (one more
    // reference), named `path`; false (and closed) when it holds no
    // Vorbis stream, with the decoder library's reason in `fault` when given.
    bool open(ResFileMemory& file, std::string_view path, std::string* fault = nullptr);
    // Also gives back the file and rewinds.
    void close() override;
    SndOggResource* clone() const override;

    bool isOpen() const { return open_; }
    const std::string& path() const { return path_; }

    // Starts a new call's budget. Whether the last call ran out of it.
    void beginCall() {
        callBytes_ = 0;
        budgetSpent_ = false;
    }
    bool budgetSpent() const { return budgetSpent_; }
    // Bytes the read callbacks of every stream handed to the decoder
    // library so far (for the tests that bound a play's work).
    static std::uint64_t bytesHandedOver() { return handedOver_.load(); }

    // The decoder library's callbacks, over a resource.
    static std::size_t readCallback(void* buffer, std::size_t elementSize, std::size_t count,
                                    void* source);
    static int seekCallback(void* source, std::int64_t offset, int origin);
    static int closeCallback(void* source);
    static long tellCallback(void* source);

private:
    // Opens the stream on the file already held, in the library's two
    // steps (the first pages, then the rest); false when it is no Vorbis
    // stream.
    bool openStream(std::string* fault);
    std::size_t dataSize() const;

    bool open_ = false;
    bool budgetSpent_ = false;
    std::string path_;
    ResFileMemory* fileMemory_ = nullptr;
    std::int64_t position_ = 0;
    std::size_t callBytes_ = 0;
    static std::atomic<std::uint64_t> handedOver_;
};

}  // namespace qel
