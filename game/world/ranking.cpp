/*
 * Keeps a score table ordered from highest to lowest and remembers where the latest entry landed.
 * Because trimming happens only before the next add, at most one entry sits past the shown
 * maximum; a score that missed the table can still be fetched with index -1 until it is trimmed.
 * Names are cut to the prefix given by sjisPrefixLength. serialize stores a count and then a score
 * and name per entry, and a read replaces the table only once it is complete.
 */
#include "game/world/ranking.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/file/file.h"
#include "engine/file/string_util.h"
#include "game/world/common/world_settings.h"

RankingData::RankingData(std::string_view name, std::int32_t score) : score_(score) {
    // Text after an embedded NUL is dropped; min maps npos to the full size.
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    const std::size_t n = qel::sjisPrefixLength(name, kNameBytes);
    if (n > 0) std::memcpy(name_, name.data(), n);
    // Terminates right after the copied prefix, also when nothing was copied.
    name_[n] = '\0';
}

std::uint32_t Ranking::shownMax() {
    return RANKING_MAX;
}

void Ranking::clear() {
    entries_.clear();
    last_ = -1;
    outOfTable_ = false;
}

void Ranking::trim() {
    const std::uint32_t max = shownMax();
    while (entries_.size() > max) entries_.pop_back();
}

std::int32_t Ranking::addData(const RankingData& data) {
    // Drops the entry left beyond the maximum by the previous add, so at most one entry ever lies
    // past shownMax().
    trim();
    std::int32_t position = 0;
    for (auto it = entries_.begin(); it != entries_.end(); ++it, ++position) {
        // Strict < puts a new score after existing equal ones: adding 50 to 80, 50, 20 lands at
        // position 2, after the older 50.
        if (it->getScore() < data.getScore()) {
            entries_.insert(it, data);
            // Any insert position is below the trimmed size, so an inserted entry always lies
            // within the shown rows.
            outOfTable_ = false;
            last_ = position;
            return position;
        }
    }
    entries_.push_back(data);
    last_ = position;
    // An appended entry is out of the table only when the list already held shownMax() rows. With
    // a maximum of 10 and 10 entries, it lands at position 10.
    outOfTable_ = entries_.size() > shownMax();
    return position;
}

const RankingData* Ranking::getData(std::int64_t index) const {
    // Index -1 asks for the entry that missed the table; it exists only while outOfTable_ is set.
    if (index == -1) return outOfTable_ && !entries_.empty() ? &entries_.back() : nullptr;
    if (index < 0 || index >= getDataNum()) return nullptr;
    auto it = entries_.begin();
    std::advance(it, index);
    return &*it;
}

std::int32_t Ranking::getDataMax() const {
    // The extra row beyond the maximum is not counted.
    return static_cast<std::int32_t>(std::min<std::size_t>(entries_.size(), shownMax()));
}

void Ranking::removeNew() {
    trim();
    last_ = -1;
    outOfTable_ = false;
}

bool Ranking::serialize(qel::File& file) {
    if (file.isWriteMode()) {
        std::uint32_t count = static_cast<std::uint32_t>(entries_.size());
        bool ok = file.serialize(count);
        for (const RankingData& entry : entries_) {
            // Scores are stored as u32 bit patterns and cast back on read, so negative scores
            // round-trip.
            std::uint32_t score = static_cast<std::uint32_t>(entry.getScore());
            ok = ok && file.serialize(score) && file.writeString(entry.getText());
        }
        return ok;
    }
    std::uint32_t count = 0;
    if (!file.serialize(count)) return false;
    std::list<RankingData> read;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t score = 0;
        std::string name;
        if (!file.serialize(score) || !file.serializeString(name)) return false;
        // Read names go through the constructor, so an overlong one is cut just as when it was
        // added.
        read.emplace_back(name, static_cast<std::int32_t>(score));
    }
    // Swapping only after every entry was read leaves the table untouched when a read fails.
    entries_.swap(read);
    last_ = -1;
    outOfTable_ = false;
    return true;
}
