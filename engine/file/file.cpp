// The File object: a file opened in one of its five modes, its reads from
// the whole content held in memory, its writes collected until close and
// committed by a replacing write or an append, and the whole read of a file
// by name. Where a path leads and what a closed tree lets it be used for is
// asked of file_tree.h; the temporaries' names and sweeps are
// file_temporaries.h's.
#include "engine/file/file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "engine/file/file_system.h"
#include "engine/file/file_temporaries.h"
#include "engine/file/file_tree.h"
#include "engine/file/scramble_bytes.h"
#include "engine/file/string_util.h"

namespace qel {

using closed_trees::Use;

namespace {

// Whether a file may be replaced or appended to; `failure` tells why not,
// as the file system said, or for one that gave no reason, a plain file
// without write permission is refused and anything else is in the way.
bool writable(FileSystem& fs, const std::string& path, WriteFailure& failure) {
    failure = WriteFailure::None;
    if (!path.empty() && fs.replaceable(path, failure)) return true;
    if (failure == WriteFailure::None)
        failure = !path.empty() && fs.kind(path) == FileKind::File ? WriteFailure::Refused
                                                                   : WriteFailure::NotPlain;
    return false;
}

// A write that had to read the file first and could not.
WriteFailure writeFailureOfRead(ReadFailure failure) {
    switch (failure) {
        case ReadFailure::None:
        case ReadFailure::IoError:
            return WriteFailure::IoError;
        case ReadFailure::Missing:
            return WriteFailure::Gone;
        case ReadFailure::NotPlain:
            return WriteFailure::NotPlain;
        case ReadFailure::TooLarge:
            return WriteFailure::TooLarge;
        case ReadFailure::Refused:
            return WriteFailure::Refused;
        case ReadFailure::Shortage:
            return WriteFailure::Shortage;
        case ReadFailure::NameTooLong:
            return WriteFailure::NameTooLong;
        case ReadFailure::NotFolder:
            return WriteFailure::NotFolder;
    }
    return WriteFailure::IoError;
}

// A read's failure in a few English words, for the log lines of content
// and the program (whoever reads them reads the rest in English).
const char* logReason(ReadFailure failure) {
    switch (failure) {
        case ReadFailure::None:
            break;
        case ReadFailure::Missing:
            return "no such file";
        case ReadFailure::NotPlain:
            return "not a plain file";
        case ReadFailure::TooLarge:
            return "larger than its bound";
        case ReadFailure::Refused:
            return "its open refused";
        case ReadFailure::Shortage:
            return "no file descriptor or memory to spare";
        case ReadFailure::IoError:
            return "an I/O error";
        case ReadFailure::NameTooLong:
            return "a name or path too long for the file system";
        case ReadFailure::NotFolder:
            return "something on the way is not a folder";
    }
    return "";
}

}  // namespace

std::uint64_t largestRead(ReadKind kind) {
    constexpr std::uint64_t kMiB = 1u << 20;
    // The sample content's largest of each kind is a few hundred KiB.
    switch (kind) {
        case ReadKind::Table:
            return 16 * kMiB;
        case ReadKind::Package:
            return 64 * kMiB;
        case ReadKind::Script:
            return 16 * kMiB;
        case ReadKind::Picture:
            return 64 * kMiB;
        case ReadKind::Sound:
            return 32 * kMiB;
        case ReadKind::Other:
            break;
    }
    return 256 * kMiB;
}

File::File() = default;

File::File(const std::string& path, int mode, std::uint32_t key) {
    open(path, mode, key);
}

File::~File() {
    // Unwinding means the writer stopped half-way: what it collected is a
    // fragment and must not replace the old file.
    if (std::uncaught_exceptions() > uncaughtAtOpen_) {
        discard();
    } else {
        close();
    }
}

bool File::isWriteMode() const {
    return mode_ == MODE_WRITE || mode_ == MODE_APPEND || mode_ == MODE_WRITE_SCRAMBLED;
}

void File::reset() {
    if (fd_ >= 0) FileSystem::current().close(fd_);
    if (!tempPath_.empty()) {
        FileSystem::current().remove(tempPath_);
        temporaries::setLive(tempPath_, false);
    }
    fd_ = -1;
    tempPath_.clear();
    targetPath_.clear();
    in_ = {};
    out_ = {};
    pos_ = 0;
    name_.clear();
    directory_.clear();
    appendBase_ = 0;
    appendReplaces_ = false;
    largest_ = UINT64_MAX;
    closed_ = false;
    mode_ = MODE_CLOSED;
    key_ = 0;
    eof_ = fail_ = false;
}

bool File::open(const std::string& path, int mode, std::uint32_t key, ReadKind kind) {
    if (isOpen()) close();
    readFailure_ = ReadFailure::Missing;
    writeFailure_ = WriteFailure::NotPlain;
    if (mode < MODE_READ || mode > MODE_WRITE_SCRAMBLED || path.empty()) return false;

    const closed_trees::Location where = closed_trees::locate(FileSystem::current(), path);
    if (!takePlace(where, mode, key)) return false;
    if (!where.reachable) {
        refuseWayThere(where.full);
        return false;
    }
    readFailure_ = ReadFailure::None;
    writeFailure_ = WriteFailure::None;
    bool ok = false;
    switch (mode) {
        case MODE_READ:
        case MODE_READ_SCRAMBLED:
            ok = readContent(where.full, kind);
            break;
        case MODE_WRITE:
        case MODE_WRITE_SCRAMBLED:
            ok = startReplace(where);
            break;
        case MODE_APPEND:
            ok = startAppend(where);
            break;
        default:
            break;
    }
    if (!ok) reset();
    return ok;
}

bool File::takePlace(const closed_trees::Location& where, int mode, std::uint32_t key) {
    const std::string& full = where.full;
    const std::size_t slash = full.rfind('/');
    if (where.trailing || slash == std::string::npos || slash + 1 == full.size()) return false;
    directory_ = full.substr(0, slash + 1);
    name_ = full.substr(slash + 1);
    uncaughtAtOpen_ = std::uncaught_exceptions();
    mode_ = mode;
    key_ = key;
    closed_ = where.closed;
    largest_ = where.largest;
    return true;
}

void File::refuseWayThere(const std::string& full) {
    reset();
    readFailure_ = FileSystem::current().kind(full) == FileKind::None ? ReadFailure::Missing
                                                                      : ReadFailure::NotPlain;
}

bool File::readContent(const std::string& full, ReadKind kind) {
    const bool ok = FileSystem::current().readWhole(
        full, in_, !closed_, std::min(largest_, largestRead(kind)), readFailure_);
    if (ok && mode_ == MODE_READ_SCRAMBLED) ScrambleBytes(key_, in_.size(), in_.data());
    return ok;
}

bool File::startReplace(const closed_trees::Location& where) {
    FileSystem& fs = FileSystem::current();
    const std::string& full = where.full;
    // In a closed tree the file itself is replaced, never what a link there
    // points at.
    if (closed_ && !closed_trees::plainFileAt(fs, where, Use::Replace)) {
        writeFailure_ = WriteFailure::NotPlain;
        return false;
    }
    targetPath_ = closed_ ? full : fs.replaceTarget(full);
    // A link of a closed tree is replaced whatever it points at.
    const bool link = closed_ && fs.kind(full) == FileSystem::Kind::Link;
    if (targetPath_.empty()) {
        writeFailure_ = WriteFailure::NotPlain;
        return false;
    }
    if (!link && !writable(fs, targetPath_, writeFailure_)) return false;
    return createTemporary();
}

bool File::startAppend(const closed_trees::Location& where) {
    FileSystem& fs = FileSystem::current();
    const std::string& full = where.full;
    // Appending opens what is there: no link, nothing but a file.
    if (closed_ && fs.kind(full) != FileSystem::Kind::None &&
        !closed_trees::plainFileAt(fs, where, Use::Touch)) {
        writeFailure_ = WriteFailure::NotPlain;
        return false;
    }
    if (!writable(fs, full, writeFailure_)) return false;
    // A file of a closed tree with other names (hard links) shares its
    // bytes with files outside the program's care: appended to in place
    // they would change too. The open judges the file it opened as well, as
    // the file may have been swapped since the checks above.
    bool shared = closed_ && fs.kind(full) == FileSystem::Kind::File && fs.linkCount(full) > 1;
    if (!shared) {
        fd_ = fs.openAppend(full, appendBase_, closed_, shared, writeFailure_);
        if (fd_ >= 0) return true;
    }
    return shared && startSharedAppend(full);
}

bool File::startSharedAppend(const std::string& full) {
    // The old bytes are taken in, and the whole replaces this name alone.
    writeFailure_ = WriteFailure::None;
    appendReplaces_ = FileSystem::current().readWhole(full, out_, false, largest_, readFailure_);
    if (!appendReplaces_) writeFailure_ = writeFailureOfRead(readFailure_);
    targetPath_ = full;
    return appendReplaces_ && createTemporary();
}

bool File::createTemporary() {
    FileSystem& fs = FileSystem::current();
    // A unique name beside the target, so the rename stays inside one file
    // system and never meets another writer's file.
    const std::size_t cut = targetPath_.rfind('/') + 1;
    const std::string folder = targetPath_.substr(0, cut);
    const std::string base = targetPath_.substr(cut);
    writeFailure_ = WriteFailure::IoError;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempPath_ = folder + temporaries::next(base, fs.processTag());
        bool taken = false;
        fd_ = fs.createNew(tempPath_, taken, writeFailure_);
        if (fd_ < 0 && !taken) break;
    }
    if (fd_ < 0) {
        // A name taken at every try: nothing was refused, the folder is odd.
        if (writeFailure_ == WriteFailure::None) writeFailure_ = WriteFailure::IoError;
        tempPath_.clear();
        return false;
    }
    writeFailure_ = WriteFailure::None;
    temporaries::setLive(tempPath_, true);
    return true;
}

bool File::commitReplace() {
    // What the program would refuse to read back is not written.
    if (fail_) {
        writeFailure_ = WriteFailure::Shortage;
        return false;
    }
    if (out_.size() > largest_) {
        writeFailure_ = WriteFailure::TooLarge;
        return false;
    }
    if (mode_ == MODE_WRITE_SCRAMBLED) ScrambleBytes(key_, out_.size(), out_.data());
    const int fd = std::exchange(fd_, -1);
    if (!FileSystem::current().replace(fd, tempPath_, targetPath_, out_, writeFailure_)) {
        // A file system that gave no reason.
        if (writeFailure_ == WriteFailure::None) writeFailure_ = WriteFailure::IoError;
        return false;
    }
    temporaries::setLive(tempPath_, false);
    tempPath_.clear();
    const std::size_t cut = targetPath_.rfind('/') + 1;
    temporaries::removeLeftovers(targetPath_.substr(0, cut), targetPath_.substr(cut));
    return true;
}

bool File::commitAppend() {
    if (fail_) {
        writeFailure_ = WriteFailure::Shortage;
        return false;
    }
    if (FileSystem::current().append(std::exchange(fd_, -1), appendBase_, out_, writeFailure_))
        return true;
    if (writeFailure_ == WriteFailure::None) writeFailure_ = WriteFailure::IoError;
    return false;
}

bool File::close() {
    bool ok = true;
    if (isWriteMode()) writeFailure_ = WriteFailure::None;
    if (mode_ == MODE_WRITE || mode_ == MODE_WRITE_SCRAMBLED) ok = commitReplace();
    if (mode_ == MODE_APPEND) ok = appendReplaces_ ? commitReplace() : commitAppend();
    reset();
    return ok;
}

void File::discard() {
    reset();
}

void File::seekBegin() {
    pos_ = 0;
    eof_ = false;
}

void File::seekEnd() {
    pos_ = isReadMode() ? in_.size() : out_.size();
    eof_ = false;
}

std::size_t File::tell() const {
    return pos_;
}

bool File::read(void* dst, std::size_t size) {
    auto* d = static_cast<unsigned char*>(dst);
    if (!isReadMode()) {
        std::memset(d, 0, size);
        fail_ = true;
        return false;
    }
    const std::size_t left = in_.size() - pos_;
    const std::size_t n = size < left ? size : left;
    if (n > 0) std::memcpy(d, in_.data() + pos_, n);
    pos_ += n;
    if (n < size) {
        std::memset(d + n, 0, size - n);
        eof_ = fail_ = true;
        return false;
    }
    return true;
}

bool File::write(const void* src, std::size_t size) {
    if (!isWriteMode() || fail_) {
        fail_ = true;
        return false;
    }
    if (size == 0) return true;
    // An appending stream writes at its end wherever it was sought to.
    if (mode_ == MODE_APPEND) pos_ = out_.size();
    try {
        const std::size_t end = pos_ + size;
        if (end > out_.size()) out_.resize(end);
        std::memcpy(out_.data() + pos_, src, size);
        pos_ = end;
    } catch (const std::bad_alloc&) {
        fail_ = true;
        return false;
    }
    return true;
}

bool File::readWhole(const std::string& path, std::vector<unsigned char>& out, int mode,
                     std::uint32_t key, ReadKind kind, ReadFailure* failure) {
    if (failure) *failure = ReadFailure::Missing;
    if (mode != MODE_READ && mode != MODE_READ_SCRAMBLED) return false;
    File source;
    const bool read = source.open(path, mode, key, kind);
    if (failure) *failure = source.readFailure();
    if (read) out = std::exchange(source.in_, {});
    return read;
}

const char* File::failureText(ReadFailure failure) {
    switch (failure) {
        case ReadFailure::None:
            break;
        case ReadFailure::Missing:
            return "ファイルがありません";
        case ReadFailure::NotPlain:
            return "通常のファイルではありません";
        case ReadFailure::TooLarge:
            return "ファイルが大きすぎます";
        case ReadFailure::Refused:
            return "読み込みが許可されていません";
        case ReadFailure::Shortage:
            return "ファイル記述子かメモリが足りません";
        case ReadFailure::IoError:
            return "ディスクの入出力エラーです";
        case ReadFailure::NameTooLong:
            return "ファイル名かパスが長すぎます";
        case ReadFailure::NotFolder:
            return "パスの途中にフォルダでないものがあります";
    }
    return "";
}

const char* File::failureText(WriteFailure failure) {
    switch (failure) {
        case WriteFailure::None:
            break;
        case WriteFailure::NoSpace:
            return "ディスクの空き容量が足りません";
        case WriteFailure::Refused:
            return "書き込みが許可されていません";
        case WriteFailure::Gone:
            return "フォルダがなくなっています";
        case WriteFailure::NotPlain:
            return "通常のファイルでないものがあります";
        case WriteFailure::TooLarge:
            return "ファイルが大きすぎます";
        case WriteFailure::Shortage:
            return "ファイル記述子かメモリが足りません";
        case WriteFailure::IoError:
            return "ディスクの入出力エラーです";
        case WriteFailure::NameTooLong:
            return "ファイル名かパスが長すぎます";
        case WriteFailure::NotFolder:
            return "パスの途中にフォルダでないものがあります";
    }
    return "";
}

std::string File::unreadReason(ReadFailure failure, ReadKind kind) {
    if (failure == ReadFailure::TooLarge)
        return "larger than " + std::to_string(largestRead(kind)) +
               " bytes, the most such a file may hold";
    return logReason(failure);
}

bool File::readUntil(char delimiter, std::string& out) {
    out.clear();
    if (!isReadMode() || fail_) {
        fail_ = true;
        return false;
    }
    const auto begin = in_.begin() + static_cast<std::ptrdiff_t>(pos_);
    auto it = begin;
    while (it != in_.end() && static_cast<char>(*it) != delimiter) ++it;
    out.assign(begin, it);
    pos_ = static_cast<std::size_t>(it - in_.begin());
    if (it != in_.end()) {
        ++pos_;
        return true;
    }
    eof_ = true;
    if (out.empty()) fail_ = true;
    return !fail_;
}

bool File::serializeBytes(void* data, std::size_t size) {
    return isWriteMode() ? write(data, size) : read(data, size);
}

bool File::writeString(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const char terminator = '\0';
    return write(text.data(), text.size()) && write(&terminator, 1);
}

bool File::serializeString(std::string& text) {
    if (isWriteMode()) return writeString(text);
    const bool ok = readUntil('\0', text);
    if (ok && eof_) {
        // The text ran to the end without its NUL: the data is cut short.
        fail_ = true;
        text.clear();
        return false;
    }
    return ok;
}

bool File::serializeCString(char* buffer, std::size_t capacity) {
    if (isWriteMode()) return writeString(std::string_view(buffer, ::strnlen(buffer, capacity)));
    std::string text;
    const bool ok = serializeString(text);
    if (capacity == 0) return false;
    const std::size_t n = ok ? sjisPrefixLength(text, capacity - 1) : 0;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return ok;
}

}  // namespace qel
