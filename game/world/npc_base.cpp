/*
 * Reads one monster-table row into an NpcBase and answers the per-kind questions the scripts ask
 * of it. parse takes the row's cells in one fixed column order, so each read must stay in its
 * place for the later columns to reach the right fields. The letter and percent helpers turn cells
 * into race bits, eat effects and belongings.
 */
#include "game/world/npc_base.h"

#include <cstring>

#include "engine/core/sys_rand.h"
#include "engine/file/string_util.h"
#include "game/data/csv_reader.h"
#include "game/world/item_factory.h"

namespace {

std::uint32_t bitsFromLetters(const std::string& cell, const char* letters) {
    std::uint32_t bits = 0;
    for (const char c : cell) {
        // Without this skip, strchr would find the letters' own terminating NUL and set the bit
        // just past the last letter.
        if (c == '\0') continue;
        // Each character sets the bit of its position in the letters. Example with the race
        // letters: "@d" gives bits 0 and 4, which is 0x11, and a repeated letter adds nothing.
        if (const char* at = std::strchr(letters, c)) bits |= 1u << (at - letters);
    }
    return bits;
}

}  // namespace

NpcBase::NpcBase() = default;
std::uint32_t NpcBase::raceFromLetters(const std::string& cell) {
    return bitsFromLetters(cell, kRaceLetters);
}

void NpcBase::splitPercent(const std::string& cell, std::string& text, std::int32_t& percent) {
    // Example: "a|b|30" gives text "a|b" and percent 30.
    const std::size_t bar = cell.rfind('|');
    if (bar == std::string::npos) {
        text = cell;
        percent = 0;
        return;
    }
    text = cell.substr(0, bar);
    percent = CsvReader::atoiClamped(std::string_view(cell).substr(bar + 1));
}

bool NpcBase::parse(CsvReader& reader, std::int32_t rowId) {
    id = rowId;
    library = reader.readInt(-1);
    nameId = reader.readText();
    name = nameId;
    level = reader.readInt(-1);
    reader.readChip(chip);
    // Setting the top byte makes the colour fully opaque.
    color = Color(static_cast<std::uint32_t>(qel::parseHex(reader.readText())) | 0xFF000000u);
    race = raceFromLetters(reader.readText());
    // Only the first character counts. An empty cell yields its NUL, which gives sex 0.
    switch (reader.readText().c_str()[0]) {
        case 'm':
            sex_ = 1;
            break;
        case 'f':
            sex_ = 2;
            break;
        case 'b':
            sex_ = 3;
            break;
        default:
            sex_ = 0;
            break;
    }
    const std::string exp = reader.readText();
    // Example: "(50" gives a fixed experience of 50 and ratio 0, while "1.5" gives base 0 and
    // ratio 1.5.
    if (!exp.empty() && exp[0] == '(') {
        expBase = CsvReader::atoiClamped(std::string_view(exp).substr(1));
        expRatio = 0.0f;
    } else {
        expBase = 0;
        expRatio = CsvReader::atofFloat(exp);
    }
    status.init();
    // Each call reads one cell and stores its value at every listed status index, so 11 and 13
    // share a cell, and so do 16 to 18.
    auto slot = [&](std::initializer_list<std::int32_t> indexes) {
        const std::int32_t value = reader.readInt(-1);
        for (const std::int32_t i : indexes) status.set(i, value);
    };
    for (std::int32_t i = 0; i <= 8; ++i) slot({i});
    // The dice result is kept and reading goes on, so the later fields are still filled from their
    // own columns.
    const bool diceOk = damageDice.Create(reader.readText());
    slot({9});
    const std::string slot10 = reader.readText();
    // A leading '(' stores the number less 12, so "(15" gives 3.
    status.set(10, !slot10.empty() && slot10[0] == '('
                       ? CsvReader::atoiClamped(std::string_view(slot10).substr(1)) - 12
                       : CsvReader::atoiClamped(slot10));
    slot({11, 13});
    slot({15});
    slot({16, 17, 18});
    // The columns come in this order, not in index order. Indexes not named here keep what
    // status.init() gave them.
    for (const std::int32_t i : {20, 21, 22, 24, 28, 29, 30, 31, 32, 25, 26, 27}) slot({i});
    for (std::int32_t i = 33; i <= 45; ++i) slot({i});
    slot({49});
    note_ = reader.readText();
    type = reader.readInt(-1);
    control = reader.readInt(-1);
    eat = ItemMaterial::fromLetters(reader.readText());
    corpseId = reader.readInt(-1);
    corpsePer = reader.readInt(-1);
    corpseSize = reader.readInt(-1);
    eatType = reader.readInt(-1);
    // Each list is emptied first, so parsing again does not add to the old entries.
    eatEffects_.clear();
    reader.readList([&](const std::string& cell) {
        EatEffect effect;
        splitPercent(cell, effect.tag, effect.percent);
        eatEffects_.push_back(std::move(effect));
    });
    aiFlag = AiFlag{};
    for (int bit = 0; bit < kAiFlagCount; ++bit)
        if (reader.readBool()) aiFlag.val |= 1u << bit;
    skills_.clear();
    reader.readList([&](const std::string& cell) { skills_.push_back(cell); });
    ais_.clear();
    reader.readList([&](const std::string& cell) { ais_.push_back(cell); });
    belongings_.clear();
    reader.readList([&](const std::string& cell) {
        Belonging belonging;
        splitPercent(cell, belonging.nameId, belonging.percent);
        belonging.base = ItemFactory::instance().getBase(belonging.nameId);
        belongings_.push_back(std::move(belonging));
    });
    return diceOk && !reader.rowHasNul() && reader.isGood();
}

const char* NpcBase::getEatEffect() const {
    for (const EatEffect& effect : eatEffects_) {
        // Effects are tried in order with one draw each until one hits. A percent of 0 never hits,
        // 100 or more always does, and the effects after a hit take no draw.
        if (static_cast<std::int32_t>(qel::SysRand::instance().getRand() % 100) < effect.percent)
            return effect.tag.c_str();
    }
    return nullptr;
}

const char* NpcBase::skill(std::int64_t i) const {
    return i >= 0 && i < skillCount() ? skills_[static_cast<std::size_t>(i)].c_str() : nullptr;
}

const char* NpcBase::ai(std::int64_t i) const {
    return i >= 0 && i < aiCount() ? ais_[static_cast<std::size_t>(i)].c_str() : nullptr;
}
