/*
 * Holds the texts one item shows: main names, false names, an assumed name, two of them with
 * second forms, picked by state in getName. Every stored text passes through cut, which keeps it
 * within the fixed buffer serialize reads into. serialize both writes and reads the record, by the
 * file's mode.
 */
#include "game/data/item_name.h"

#include <array>
#include <cstring>

#include "engine/file/file.h"
#include "engine/file/file_version.h"
#include "engine/file/string_util.h"

ItemName::ItemName() = default;

ItemName::ItemName(std::int32_t state, std::string_view assumed, const qel::Color& color)
    : assumeName_(cut(assumed)), state_(state), color_(color) {}

ItemName::~ItemName() = default;

std::string ItemName::cut(std::string_view text) {
    // Stops at the first NUL before bounding the length, so bytes after a NUL never count toward
    // the limit or reach the stored text.
    return qel::cutString(text.substr(0, text.find('\0')), 0, kTextLimit);
}

const char* ItemName::getName(bool second) const {
    switch (state_) {
        case ANALYZE:
            return (second ? secondMainName_ : mainName_).c_str();
        case UNKNOWN:
            return (second ? secondFalseName_ : falseName_).c_str();
        case ASSUMED:
            return assumeName_.c_str();
        // Any other state gives null; an assumed name has no second form, so second is ignored
        // there.
        default:
            return nullptr;
    }
}

void ItemName::toAssumed(const char* text) {
    if (text && *text) {
        state_ = ASSUMED;
        assumeName_ = cut(text);
    } else {
        state_ = UNKNOWN;
        assumeName_.clear();
    }
}

void ItemName::setSecondMainName(const char* text) {
    // "-" copies the main name as it is now; a later change of the main name does not follow into
    // the second one.
    secondMainName_ = text && std::strcmp(text, "-") == 0 ? mainName_ : cut(text);
}

void ItemName::setSecondFalseName(const char* text) {
    secondFalseName_ = text && std::strcmp(text, "-") == 0 ? falseName_ : cut(text);
}

namespace {

// One text of the record: at most 32 bytes and its NUL.
bool serializeText(qel::File& file, std::string& text) {
    std::array<char, ItemName::kTextLimit + 1> buffer{};
    if (!file.isReadMode()) return file.writeString(text);
    if (!file.serializeCString(buffer.data(), buffer.size())) return false;
    text = ItemName::cut(buffer.data());
    return true;
}

}  // namespace

bool ItemName::serialize(qel::File& file, std::uint32_t version) {
    // Numbers are read into locals and stored only once every read succeeded, so a failed read
    // keeps state, colour and number (texts read before it are already replaced). Main names are
    // not in the record; records older than kVersionSecondNames leave number and second false name
    // as they were.
    std::uint32_t state = static_cast<std::uint32_t>(state_);
    std::uint32_t color = color_.argb();
    std::uint32_t number = static_cast<std::uint32_t>(number_);
    if (!serializeText(file, falseName_) || !serializeText(file, assumeName_) ||
        !file.serialize(state) || !file.serialize(color)) {
        return false;
    }
    if (qel::versionHolds(version, kVersionSecondNames) &&
        (!file.serialize(number) || !serializeText(file, secondFalseName_))) {
        return false;
    }
    if (file.isReadMode()) {
        state_ = static_cast<std::int32_t>(state);
        color_ = qel::Color(color);
        number_ = static_cast<std::int32_t>(number);
    }
    return true;
}
