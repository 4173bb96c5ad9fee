#include "engine/sound/snd_ogg_res_memory.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/resource/res_file_memory.h"

namespace qel {
namespace {

const ov_callbacks kCallbacks = {
    &SndOggResMemory::readCallback,
    &SndOggResMemory::seekCallback,
    &SndOggResMemory::closeCallback,
    &SndOggResMemory::tellCallback,
};

// Why the decoder library refused a stream, by its answer.
std::string refusal(int code, bool firstPages) {
    switch (code) {
        case OV_ENOTVORBIS:
            return "no Vorbis stream in its first pages";
        case OV_EVERSION:
            return "a Vorbis version this decoder does not read";
        case OV_EBADHEADER:
            return "its Vorbis headers are damaged";
        default:
            break;
    }
    return std::string(firstPages ? "the decoder refuses its first pages"
                                  : "the decoder refuses its stream past its first pages") +
           " (error " + std::to_string(code) + ")";
}

}  // namespace

std::atomic<std::uint64_t> SndOggResMemory::handedOver_{0};

SndOggResMemory::~SndOggResMemory() {
    close();
}

bool SndOggResMemory::open(ResFileMemory& file, std::string_view path, std::string* fault) {
    close();
    fileMemory_ = &file;
    file.addRef();
    path_ = path;
    if (!file.getData()) {
        if (fault) *fault = "nothing of it is held";
        close();
        return false;
    }
    if (!openStream(fault)) {
        close();
        return false;
    }
    return true;
}

bool SndOggResMemory::openStream(std::string* fault) {
    position_ = 0;
    // Each step a call of its own. A failed step has cleared the stream.
    for (const bool firstPages : {true, false}) {
        beginCall();
        const int code = firstPages ? ov_test_callbacks(this, file_, nullptr, 0, kCallbacks)
                                    : ov_test_open(file_);
        if (code == 0) continue;
        if (fault) {
            *fault = budgetSpent_ ? "its stream needs more than " + std::to_string(kCallBudget) +
                                        " bytes read to open"
                                  : refusal(code, firstPages);
        }
        return false;
    }
    streamOpen_ = true;
    open_ = true;
    return true;
}

void SndOggResMemory::close() {
    SndOggResource::close();
    open_ = false;
    if (fileMemory_) fileMemory_->release();
    fileMemory_ = nullptr;
    position_ = 0;
}

SndOggResource* SndOggResMemory::clone() const {
    if (!open_) return nullptr;
    auto* copy = new SndOggResMemory();
    if (!copy) return nullptr;
    copy->path_ = path_;
    copy->fileMemory_ = fileMemory_;
    fileMemory_->addRef();
    if (!copy->openStream(nullptr)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

std::size_t SndOggResMemory::dataSize() const {
    return fileMemory_ ? fileMemory_->getSize() : 0;
}

std::size_t SndOggResMemory::readCallback(void* buffer, std::size_t elementSize, std::size_t count,
                                          void* source) {
    auto* self = static_cast<SndOggResMemory*>(source);
    // No element size means nothing to read (and nothing to divide by).
    if (!buffer || !self || elementSize == 0 || !self->fileMemory_) return 0;
    const std::size_t left = self->dataSize() - static_cast<std::size_t>(self->position_);
    const std::size_t allowed = kCallBudget - std::min(self->callBytes_, kCallBudget);
    const std::size_t n = std::min({count, left / elementSize, allowed / elementSize});
    // The call's budget, not the file, ends what it is given. Nothing
    // given reads as a failed read, never as the end: the library gives up
    // the call on a failed read, where some of its scans would start again
    // without end on data that seems to end early.
    if (n < count && n < left / elementSize) {
        self->budgetSpent_ = true;
        if (n == 0) errno = EIO;
    }
    std::memcpy(buffer, self->fileMemory_->getData() + self->position_, n * elementSize);
    self->position_ += static_cast<std::int64_t>(n * elementSize);
    self->callBytes_ += n * elementSize;
    handedOver_ += n * elementSize;
    return n;
}

int SndOggResMemory::seekCallback(void* source, std::int64_t offset, int origin) {
    auto* self = static_cast<SndOggResMemory*>(source);
    const auto size = static_cast<std::int64_t>(self->dataSize());
    std::int64_t base;
    switch (origin) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = self->position_;
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return -1;
    }
    // Sums that overflow count as beyond the end or before the start.
    std::int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) target = offset > 0 ? size + 1 : -1;
    if (target >= 0 && target <= size) {
        self->position_ = target;
        return 0;
    }
    self->position_ = target > size ? size : 0;
    return -1;
}

int SndOggResMemory::closeCallback(void*) {
    return 0;
}

long SndOggResMemory::tellCallback(void* source) {
    return static_cast<long>(static_cast<SndOggResMemory*>(source)->position_);
}

}  // namespace qel
