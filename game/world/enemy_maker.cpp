/*
 * Loads a monster distribution table from a CSV file and draws monster ids from it by weight. The
 * file's first row gives how many (id, weight) pairs follow each key for the normal list and for
 * the wander list. Each later row is a key followed by those pairs. Reading builds a fresh table
 * and replaces the stored one and its file name only after the whole file is read. Drawing goes
 * from key to entry to list to a weighted pick, and creation turns the drawn id into a monster
 * through the NPC factory.
 */
#include "game/world/enemy_maker.h"

#include <algorithm>

#include "engine/core/sys_rand.h"
#include "engine/system/message_box.h"
#include "game/world/npc_factory.h"
#include "game/world/object_npc.h"
#include "game/world/world.h"

namespace {

// This is null until setWorldHook is called, and while it is null no id counts as extinct.
EnemyMaker::WorldHook g_worldHook = nullptr;

bool extinct(std::int32_t id) {
    const World* world = g_worldHook ? g_worldHook() : nullptr;
    return world && world->isGenocide(static_cast<std::uint32_t>(id));
}

// Reads `count` pairs (id, weight) into `list`; stops at the end of the data.
void readPairs(CsvReader& reader, std::int32_t count, EnemyMaker::List& list) {
    for (std::int32_t i = 0; i < count && !reader.atEnd(); ++i) {
        const std::int32_t id = reader.readInt(0);
        const std::int32_t weight = reader.readInt(0);
        // try_emplace leaves an id already in the list untouched, so a repeated id keeps its first
        // weight; id 0 is never stored.
        if (id != 0) list.try_emplace(id, weight);
    }
}

}  // namespace

void EnemyMaker::setWorldHook(WorldHook hook) {
    g_worldHook = hook;
}

bool EnemyMaker::loadFile(const std::string& path) {
    // With nothing loaded yet this always reads, even for an empty path.
    if (!fileName_.empty() && path == fileName_) return true;
    return reloadFile(path);
}

bool EnemyMaker::reloadFile(const std::string& path) {
    char buffer[kLoadMessageSize] = {};
    // Loops until a read succeeds or the user cancels; each failed read refills the buffer with
    // the reason the box shows.
    while (!readFile(path, LoadMessage(buffer))) {
        if (qel::MessageBox::askRetry(buffer, "リロード？") == qel::MessageBox::Choice::Cancel)
            return false;
    }
    return true;
}

bool EnemyMaker::readFile(const std::string& path, LoadMessage message) {
    CsvReader reader(path);
    if (!reader.isGood()) {
        writeLoadMessage(message, "モンスター分布ファイルが見つかりません : %s", path.c_str());
        return false;
    }
    // The two pair counts come first, and a negative count is clamped to 0, which leaves that list
    // empty in every row.
    const std::int32_t normalCount = std::max(reader.readInt(0), 0);
    const std::int32_t wanderCount = std::max(reader.readInt(0), 0);
    reader.skipLine();
    std::map<std::int32_t, Entry> read;
    while (!reader.atEnd()) {
        const std::int32_t key = reader.readInt(0);
        Entry row;
        readPairs(reader, normalCount, row.normal);
        readPairs(reader, wanderCount, row.wander);
        // A blank line (a trailing one, say) makes no entry.
        if (reader.rowHasText()) {
            // Rows are parsed into a scratch entry so that only rows with text create a key. merge
            // moves only ids the key lacks, so when a key repeats, the earlier row's weights win
            // and its new ids are added.
            Entry& entry = read[key];
            entry.normal.merge(row.normal);
            entry.wander.merge(row.wander);
        }
        reader.skipLine();
    }
    // The table and the file name change only here, after the whole file is read.
    distribution_ = std::move(read);
    fileName_ = path;
    return true;
}

void EnemyMaker::release() {
    distribution_.clear();
    fileName_.clear();
}

const EnemyMaker::Entry* EnemyMaker::getEntry(std::int32_t key) const {
    const auto it = distribution_.find(key);
    return it == distribution_.end() ? nullptr : &it->second;
}

std::int32_t EnemyMaker::pick(const List& list) {
    // This takes two passes, a sum and then a walk. For example, {3:2, 5:0, 7:3} sums to 5; with
    // r=3, id 3 (weight 2) leaves r=1, id 5 is skipped, and id 7 (weight 3 > 1) is chosen.
    std::uint64_t total = 0;
    for (const auto& [id, weight] : list)
        if (weight > 0 && !extinct(id)) total += static_cast<std::uint64_t>(weight);
    // total is 0 for an empty list or one whose ids are all extinct or non-positive, and no draw
    // is made then.
    if (total == 0) return 0;
    std::uint64_t r = qel::SysRand::instance().getRand() % total;
    for (const auto& [id, weight] : list) {
        if (weight <= 0 || extinct(id)) continue;
        // An id is chosen when the remaining draw falls inside its weight; otherwise its weight is
        // taken off and the walk moves on.
        if (static_cast<std::uint64_t>(weight) > r) return id;
        r -= static_cast<std::uint64_t>(weight);
    }
    return 0;
}

std::int32_t EnemyMaker::pickFrom(std::int32_t key, List Entry::*which) const {
    const Entry* entry = getEntry(key);
    // which selects the normal or the wander list by member pointer, so both pick functions share
    // one lookup.
    return entry ? pick(entry->*which) : 0;
}

std::int32_t EnemyMaker::pickNormal(std::int32_t key) const {
    return pickFrom(key, &Entry::normal);
}

std::int32_t EnemyMaker::pickWander(std::int32_t key) const {
    return pickFrom(key, &Entry::wander);
}

std::string EnemyMaker::getEnemyList(std::int32_t key) const {
    std::string text;
    char line[kLoadMessageSize];
    // The header line with the file name and key goes into the fixed-size line buffer.
    writeLoadMessage(LoadMessage(line), "\"%s\" : Lv%d\n", fileName_.c_str(), key);
    text += line;
    const Entry* entry = getEntry(key);
    if (!entry) return text + "<未設定>";
    auto list = [&](const char* title, const List& pairs) {
        text += title;
        for (const auto& [id, weight] : pairs) {
            // An id without a definition in the NPC factory is listed without level and name.
            if (const NpcBase* base = NpcFactory::instance().getBaseId(id)) {
                writeLoadMessage(LoadMessage(line), "%03d:%d(Lv%d%s)\n", id, weight, base->level,
                                 base->name.c_str());
            } else {
                writeLoadMessage(LoadMessage(line), "%03d:%d(?]\n", id, weight);
            }
            text += line;
        }
    };
    list("<通常>\n", entry->normal);
    list("<ワンダリング>\n", entry->wander);
    return text;
}

ObjectNpc* EnemyMaker::createOf(std::int32_t id, const Point& point) {
    if (id == 0) return nullptr;
    const NpcBase* base = NpcFactory::instance().getBaseId(id);
    if (!base) return nullptr;
    ObjectNpc* npc = base->create(point);
    // Belongings are added only when the definition produced a monster.
    if (npc) base->addBelongings(npc);
    return npc;
}

ObjectNpc* EnemyMaker::createNormal(std::int32_t key, const Point& point) const {
    return createOf(pickNormal(key), point);
}

ObjectNpc* EnemyMaker::createWander(std::int32_t key, const Point& point) const {
    return createOf(pickWander(key), point);
}
