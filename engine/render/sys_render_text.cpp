/*
 * Implements the text subsystem's font table and its deferred text commands. createFont fills a
 * record keyed by id. queueText looks that record up, notes the text when recording, fills a
 * pooled MethodText and pushes it as a kKindText command, then measures at once to move the pen.
 * At execution MethodText looks its font up again by id, so a font that is remade or lost after
 * queuing changes or skips what is drawn. Device loss drops each record's font object, and reset
 * remakes it from the stored description.
 */
#include "engine/render/sys_render_text.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/report.h"
#include "engine/file/string_util.h"
#include "engine/gfx/graphics_device.h"
#include "engine/render/picture_digest.h"
#include "engine/render/render_key.h"
#include "engine/render/sys_render.h"
#include "engine/render/text_format.h"

namespace qel {
namespace {

// A method keeps at most this much text between frames.
constexpr std::size_t kKeptText = 64;

// Saturates rather than wrapping: x = 2147483600 with an offset of 100 gives 2147483647, not a
// negative coordinate.
std::int32_t clampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Where the first line feed is, walking whole characters (a trail byte of
// 0x0A is no line feed); npos for none. Counts them all into `count`.
std::size_t lineFeeds(std::string_view text, std::int64_t& count, std::size_t& last) {
    // `last` is written only when a feed is found, so callers start it at 0 and use it only when
    // the count is non-zero.
    std::size_t first = std::string_view::npos;
    count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\n') {
            if (first == std::string_view::npos) first = at;
            last = at;
            ++count;
        }
        at += sjisCharSize(text, at);
    }
    return first;
}

}  // namespace

const char* const SysRenderText::kDefaultFace = "ＭＳ ゴシック";

SysRenderText& SysRenderText::instance() {
    static SysRenderText system;
    return system;
}

bool SysRenderText::init() {
    methods_ = &MethodBuffer<MethodText>::instance();
    if (!createFont(kDefaultFace, kDefaultFontId, kDefaultHeight, 0, 0, false)) {
        // The game still runs; texts of font 0 are skipped.
        logMessage("text: the default font could not be made");
    }
    return true;
}

void SysRenderText::term() {
    fonts_.clear();
}

void SysRenderText::onLostDevice() {
    // Only the font objects go; the records and their descriptions stay, so findFont still
    // succeeds and onResetDevice can remake each font.
    for (auto& [id, record] : fonts_) record.font.reset();
}

void SysRenderText::onResetDevice() {
    for (auto& [id, record] : fonts_) {
        // A font that cannot be remade stays empty; its texts are skipped at execution and
        // measured as zero width.
        if (!record.font) record.font = Font::create(record.desc);
    }
}

bool SysRenderText::createFont(std::string_view face, int id, int height, unsigned width,
                               unsigned weight, bool italic) {
    FontDesc desc;
    desc.height = height;
    desc.width = width;
    desc.weight = weight;
    desc.italic = italic;
    desc.face.assign(face);
    std::shared_ptr<Font> font = Font::create(desc);
    if (!font) return false;
    FontRecord& record = fonts_[id];
    record.id = id;
    // Stores the description the font reports rather than the one asked for, so remakes and line
    // heights use what the backend chose.
    record.desc = font->desc();
    record.font = std::move(font);
    return true;
}

const SysRenderText::FontRecord* SysRenderText::findFont(int id) const {
    auto it = fonts_.find(id);
    return it == fonts_.end() ? nullptr : &it->second;
}

bool SysRenderText::drawText(int fontId, int viewport, int x, int y, std::string_view text,
                             Color colour) {
    return queueText(text, viewport, fontId, x, y, 0, colour);
}

bool SysRenderText::drawTextAtPen(int fontId, int viewport, std::string_view text, Color colour) {
    return queueText(text, viewport, fontId, penX_, penY_, penOffset_, colour);
}

bool SysRenderText::queueText(std::string_view text, int viewport, int fontId, int x, int y,
                              int offset, Color colour) {
    const FontRecord* font = findFont(fontId);
    if (!font) return false;
    // A repeat is dropped by the set, and once kRecordLimit texts are kept new ones are ignored,
    // whether or not the queue then accepts the text.
    if (recording_ && !text.empty() && recorded_.size() < kRecordLimit) {
        if (recordedSet_.emplace(text).second) recorded_.emplace_back(text);
    }
    bool queued = false;
    // Covers a call made before init set the pool.
    if (!methods_) methods_ = &MethodBuffer<MethodText>::instance();
    if (MethodText* m = methods_->get()) {
        m->fontId = fontId;
        m->text.assign(text);
        m->x = x;
        m->y = y;
        m->offset = offset;
        m->colour = colour;
        queued = SysRender::instance().pushMethod(kKindText, viewport, 0, m);
    }
    // Runs whether or not the text was queued, from the same x, y and offset the method got.
    measure(*font, text, x, y, offset);
    return queued;
}

void SysRenderText::measure(const FontRecord& font, std::string_view text, int x, int y,
                            int offset) {
    std::int64_t feeds = 0;
    std::size_t last = 0;
    lineFeeds(text, feeds, last);
    // The record's metrics stand for the font while the device is lost.
    auto width = [&](std::string_view part) -> std::int64_t {
        if (font.font) return font.font->measure(part).width;
        return 0;
    };
    if (feeds == 0) {
        // A single line keeps the pen on its line, so the offset grows by the text's width: offset
        // 40 and width 30 give 70.
        penOffset_ = clampToInt32(std::int64_t{offset} + width(text));
    } else {
        // After a feed the pen restarts at x, so only the width after the last feed counts: for y
        // 100, height 16 and "ab\ncd\nef", the pen ends at y 132 with the width of "ef".
        penOffset_ = clampToInt32(width(text.substr(last + 1)));
    }
    penX_ = x;
    penY_ = clampToInt32(std::int64_t{y} + std::int64_t{font.desc.height} * feeds);
}

void SysRenderText::MethodText::execute() {
    const FontRecord* record = SysRenderText::instance().findFont(fontId);
    GraphicsDevice* device = SysRender::instance().device();
    if (record && record->font && device) {
        const Font& font = *record->font;
        std::int64_t feeds = 0;
        std::size_t last = 0;
        // Only the first feed splits the draw: the first line starts at x + offset, and everything
        // after that feed goes to the device as one string at x, one line height lower.
        const std::size_t first = lineFeeds(text, feeds, last);
        const int firstX = clampToInt32(std::int64_t{x} + offset);
        const std::string_view all(text);
        // With no feed, first is npos and substr passes the whole text.
        device->drawText(font, firstX, y, all.substr(0, first), colour.argb());
        if (first != std::string_view::npos) {
            device->drawText(font, x, clampToInt32(std::int64_t{y} + record->desc.height),
                             all.substr(first + 1), colour.argb());
        }
    }
    // Frees a buffer larger than kKeptText by swapping in an empty string, which also empties the
    // text; a smaller one is left as it is.
    if (text.capacity() > kKeptText) std::string().swap(text);
}

bool SysRenderText::MethodText::describe(PictureDigest& digest) const {
    const FontRecord* record = SysRenderText::instance().findFont(fontId);
    if (!record || !record->font) return true;  // draws nothing
    // The font object stands for its face: a font made again is another.
    digest.add(reinterpret_cast<std::uintptr_t>(record->font.get()));
    // The description goes in too, so equal text drawn with another size or face gives another
    // digest.
    digest.add(static_cast<std::uint32_t>(record->desc.height));
    digest.add(record->desc.width);
    digest.add(record->desc.weight);
    digest.add(record->desc.italic ? 1 : 0);
    digest.addBytes(record->desc.face.data(), record->desc.face.size());
    digest.addBytes(text.data(), text.size());
    digest.add(static_cast<std::uint32_t>(x));
    digest.add(static_cast<std::uint32_t>(y));
    digest.add(static_cast<std::uint32_t>(offset));
    digest.add(colour.argb());
    return true;
}

bool SysRenderText::drawFormatArgs(int viewport, int fontId, int x, int y, std::string_view format,
                                   Color colour, std::span<const FormatArg> args) {
    // The first piece starts at (x, y) with no offset, and each later piece continues where the
    // pen was left by the one before, line feeds included.
    setPen(x, y, 0);
    bool result = false;
    for (const TextPiece& piece : formatPieces(format, colour, args)) {
        result = drawTextAtPen(fontId, viewport, piece.text, piece.colour);
    }
    // False when the format yields no pieces; results of earlier pieces are not kept.
    return result;
}

std::vector<std::string> SysRenderText::takeRecorded() {
    // Clearing the set lets texts already taken be recorded again.
    recordedSet_.clear();
    return std::exchange(recorded_, {});
}

std::string SysRenderText::escapeFormat(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Works byte by byte: "50%" becomes "50%%".
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

}  // namespace qel
