/*
 * Loads every item kind through RecordTable and indexes each kept kind into a name-key lookup and
 * into per-table weighted groups. loadFile rebuilds both indexes from the file order, and add
 * indexes a single kind, so the table and its indexes hold the same kinds. resetName draws fresh
 * unidentified names for a new game. serialize writes each kind's name state in id order and
 * applies a read section only once the whole of it has been read.
 */
#include "game/world/item_factory.h"

#include <limits>
#include <utility>

#include "game/data/locale_table.h"
#include "game/world/common/version_file.h"
#include "game/world/common/world_settings.h"

bool ItemTable::parse(ItemBase& base, const Keys& keys, CsvReader& reader, LoadMessage message,
                      int line) {
    // The satiety settings in force now scale what eating and drinking give, so changing them
    // later does not rescale loaded kinds.
    const float factor = static_cast<float>(SATIETY_IDENTITY) * static_cast<float>(SATIETY_BASE);
    const bool ok = base.parse(reader, keys.id, factor);
    // Taken even when parse fails, so the error message can name the row.
    keys.mainName = base.getItemName().getMainName();
    if (!ok) {
        writeLoadMessage(message, "アイテムデータが不正です line%d : %s", line,
                         keys.mainName.c_str());
    }
    return ok;
}

void ItemTable::writeDuplicate(LoadMessage message, const Keys& keys, const ItemBase&, int line) {
    writeLoadMessage(message, "アイテムデータのIDが重複しています : line%d : %d %s", line, keys.id,
                     keys.mainName.c_str());
}

ItemFactory::ItemFactory() = default;
ItemFactory::~ItemFactory() = default;

ItemFactory& ItemFactory::instance() {
    static ItemFactory factory;
    return factory;
}

bool ItemFactory::loadFile(LoadMessage message, const std::string& path) {
    // Emptied before the load, so no index points at kinds the reload replaces.
    byNameId_.clear();
    for (GroupTable& table : tables_) table.clear();
    const bool ok = Table::load(message, path);
    // Emptied again and rebuilt from the file order, so the indexes hold exactly the kinds the
    // load kept, including those before a bad row.
    byNameId_.clear();
    for (GroupTable& table : tables_) table.clear();
    for (ItemBase* base : inOrder()) index(base);
    return ok;
}

void ItemFactory::clear() {
    byNameId_.clear();
    for (GroupTable& table : tables_) table.clear();
    Table::clear();
}

bool ItemFactory::add(ItemBase* base) {
    // A null kind, or a failed insert (an id already present), leaves both indexes untouched.
    if (!base || !insert(base)) return false;
    index(base);
    return true;
}

void ItemFactory::index(ItemBase* base) {
    // try_emplace keeps the first kind of a name key; a later kind with the same key is reachable
    // only by id.
    byNameId_.try_emplace(base->nameId(), base);
    for (int k = 0; k < kTableCount; ++k) {
        const std::int32_t weight = base->createPer(k);
        // A kind joins a table only with a positive weight. For example, createPer(0) = 5 and
        // createPer(1) = 0 put it in its group of table 0 with weight 5, raising that group's sum
        // by 5. The first such member creates the group with per 0.
        if (weight <= 0) continue;
        Group& group = tables_[static_cast<std::size_t>(k)][base->group()];
        group.members.push_back({base, weight});
        group.sum += weight;
    }
}

ItemBase* ItemFactory::getBase(std::string_view nameId) const {
    const auto it = byNameId_.find(nameId);
    return it == byNameId_.end() ? nullptr : it->second;
}

ItemBase* ItemFactory::getBaseIndex(std::int64_t i) const {
    const auto& order = inOrder();
    // The sign is checked first, so the unsigned comparison cannot turn -1 into a huge valid
    // index.
    return i >= 0 && static_cast<std::uint64_t>(i) < order.size()
               ? order[static_cast<std::size_t>(i)]
               : nullptr;
}

const ItemFactory::GroupTable* ItemFactory::groupTable(std::int64_t table) const {
    return table >= 0 && table < kTableCount ? &tables_[static_cast<std::size_t>(table)] : nullptr;
}

void ItemFactory::setGroupPer(std::int64_t table, std::int32_t group, std::int32_t per) {
    if (table < 0 || table >= kTableCount) return;
    GroupTable& groups = tables_[static_cast<std::size_t>(table)];
    const auto it = groups.find(group);
    // An absent group is not created; groups exist only once a kind with positive weight has
    // joined them.
    if (it != groups.end()) it->second.per = per;
}

void ItemFactory::resetName() {
    // Reshuffled first, so each new game draws a different set of false names.
    names_.shuffleAll();
    for (const auto& [id, base] : records()) {
        ItemName& name = base->getItemName();
        // A kind with a nonzero identify() becomes ANALYZE and keeps its names untouched.
        if (base->identify() != 0) {
            name.setState(ItemName::ANALYZE);
        } else {
            // A kind without a nameType draws nothing and keeps its current false names, but still
            // becomes UNKNOWN.
            if (!base->nameType().empty()) {
                std::int32_t number = 0;
                std::string falseName;
                std::string secondName;
                qel::Color color;
                names_.draw(base->nameType(), number, falseName, secondName, color);
                name.setNumber(number);
                name.setFalseName(falseName.c_str());
                name.setSecondFalseName(secondName.c_str());
                name.setColor(color);
            }
            name.setState(ItemName::UNKNOWN);
        }
        name.setAssumeName(nullptr);
    }
}

bool ItemFactory::serialize(VersionFile& file, std::string* error) {
    const std::uint32_t version = file.getVersion();
    if (!file.isReadMode()) {
        for (const auto& [id, base] : records()) {
            std::uint32_t saved = static_cast<std::uint32_t>(id);
            if (!file.serialize(saved) || !base->getItemName().serialize(file, version)) {
                if (error) *error = "the item names could not be written";
                return false;
            }
        }
        // An id of 0 ends the section; kind ids are positive, so no record is mistaken for the
        // end.
        std::uint32_t end = 0;
        if (!file.serialize(end)) {
            if (error) *error = "the item names could not be written";
            return false;
        }
        return true;
    }
    // Read whole first: a cut section changes no kind.
    std::vector<std::pair<ItemBase*, ItemName>> read;
    if (!readNames(file, read, error)) return false;
    // Only these six fields are copied; any other field of the kind's name stays as it was.
    for (auto& [base, name] : read) {
        ItemName& target = base->getItemName();
        target.setFalseName(name.getFalseName().c_str());
        target.setAssumeName(name.getAssumeName().c_str());
        target.setState(name.getState());
        target.setColor(name.getColor());
        target.setNumber(name.getNumber());
        target.setSecondFalseName(name.getSecondFalseName().c_str());
    }
    // The saved false names are overwritten by the current list entries that have the same number.
    refreshFalseNames();
    return true;
}

bool ItemFactory::readsBack(VersionFile& file) {
    std::vector<std::pair<ItemBase*, ItemName>> read;
    return readNames(file, read, nullptr);
}

bool ItemFactory::readNames(VersionFile& file, std::vector<std::pair<ItemBase*, ItemName>>& read,
                            std::string* error) {
    const std::uint32_t version = file.getVersion();
    for (;;) {
        std::uint32_t id = 0;
        if (!file.serialize(id)) {
            if (error) *error = "the item-name section is cut short";
            return false;
        }
        if (id == 0) break;
        // Ids above the int32 range, or ids of unknown kinds, still have their record read so the
        // stream stays aligned, but the record is dropped.
        ItemBase* base = id <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
                             ? getBaseId(static_cast<std::int32_t>(id))
                             : nullptr;
        // The record starts from the kind's own, so fields older versions
        // lack keep their values.
        ItemName name = base ? base->getItemName() : ItemName();
        if (!name.serialize(file, version)) {
            if (error) *error = "the item-name section is cut short";
            return false;
        }
        if (base) read.emplace_back(base, std::move(name));
    }
    return true;
}

void ItemFactory::refreshFalseNames() {
    names_.forEachEntry([this](const ItemNameEntry& entry) {
        for (ItemBase* base : inOrder()) {
            ItemName& name = base->getItemName();
            // Matched by number alone; a kind whose number matches no entry keeps its texts.
            if (name.getNumber() != entry.number) continue;
            name.setFalseName(entry.name.c_str());
            name.setSecondFalseName(entry.secondName.c_str());
        }
    });
}

bool ItemFactory::loadLocale(const std::string& path) {
    return applyLocaleTable(path, 5, [this](const std::vector<std::string>& cells) {
        // A row whose id does not parse (read as -1) or names no loaded kind is skipped.
        ItemBase* base = getBaseId(CsvReader::toInt(cells[0], -1));
        if (!base) return;
        ItemName& name = base->getItemName();
        name.setMainName(cells[1].c_str());
        name.setSecondMainName(cells[2].c_str());
        base->setDenom(cells[3]);
        base->setExplain(cells[4]);
    });
}
