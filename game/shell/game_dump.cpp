/*
 * Builds a plain-text snapshot of the running game: the current scene, the slot, the floor, the
 * world's turn, score and anima ids, the player with stats, equipment and belongings, the objects
 * on the floor, and the scripts' last error. Text gathers the lines. dumpPlayer and
 * dumpFloorObjects each write one section, and dumpGame calls them in a fixed order, skipping any
 * part the game data does not hold. Carried items and floor objects are sorted as text, so their
 * order in the result does not depend on the order of the object lists.
 */
#include "game/shell/game_dump.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/object_operation.h"
#include "engine/core/register.h"
#include "engine/script/sys_lua.h"
#include "engine/task/scene_base.h"
#include "engine/task/sys_scene.h"
#include "game/shell/settings.h"
#include "game/world/game_data.h"
#include "game/world/map/dungeon.h"
#include "game/world/object_chara.h"
#include "game/world/object_item.h"
#include "game/world/object_player.h"
#include "game/world/objects/object_manager.h"
#include "game/world/status.h"
#include "game/world/world.h"

namespace game_dump {
namespace {

class Text {
public:
    // Appends one printf-formatted line and then a newline; a format that yields nothing, or fails
    // with a negative length, still adds the newline.
    template <class... Args>
    void line(const char* format, Args... args) {
        const int length = std::snprintf(nullptr, 0, format, args...);
        if (length > 0) {
            const std::size_t start = text_.size();
            // One byte more than the measured length holds the terminating NUL that snprintf
            // writes, and the resize below drops it again: "at 3,4" measures 6, the string grows
            // by 7, then shrinks back to start + 6.
            text_.resize(start + static_cast<std::size_t>(length) + 1);
            std::snprintf(text_.data() + start, static_cast<std::size_t>(length) + 1, format,
                          args...);
            text_.resize(start + static_cast<std::size_t>(length));
        }
        text_ += '\n';
    }
    void add(const std::string& text) { text_ += text; }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// Writes the item's kind, stock, level and set flags on one line; a result longer than 255
// characters is cut short by snprintf.
std::string describeItem(const ObjectItem& item) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "kind %u stock %d level %d%s%s%s", item.getBaseId(),
                  item.getStock(), item.getLevel(), item.isIdentify() ? " identified" : "",
                  item.isCurse() ? " cursed" : "", item.isBless() ? " blessed" : "");
    return buffer;
}

void dumpPlayer(Text& out, ObjectPlayer& player) {
    out.line("player %u \"%s\"", player.getId(), player.getName());
    out.line("  race %d \"%s\" class %d \"%s\" sex %d", player.getCharaRaceId(),
             player.getCharaRace().c_str(), player.getCharaClassId(),
             player.getCharaClass().c_str(), player.getSex());
    out.line("  level %d exp %u life %d mana %d money %d satiety %d/%d", player.getLevel(),
             player.getExp(), player.getLife(), player.getMana(), player.getMoney(),
             player.getSatiety(), player.getSatietyMax());
    out.line("  at %d,%d", player.getPos().x, player.getPos().y);
    std::string base = "  base";
    std::string status = "  status";
    // Each of the Status::TYPE_MAX values goes on two lines, base values and current values, both
    // in index order.
    for (std::int32_t i = 0; i < Status::TYPE_MAX; ++i) {
        base += " " + std::to_string(player.getBaseStatus(i));
        status += " " + std::to_string(player.getStatus(i));
    }
    out.add(base + "\n" + status + "\n");
    // Equipment slots 0 through 9 are checked, and an empty slot writes nothing.
    for (std::int32_t slot = 0; slot < 10; ++slot) {
        if (const ObjectItem* item = player.getEquip(slot))
            out.line("  equip %d: item %u %s", slot, item->getId(), describeItem(*item).c_str());
    }
    std::vector<std::string> carried;
    for (LinkList<ObjectItem>* node = player.getItemLink(); node; node = node->next) {
        if (node->obj)
            carried.push_back("  carries item " + std::to_string(node->obj->getId()) + " " +
                              describeItem(*node->obj));
    }
    // The lines are sorted as strings, so ids compare as text: "item 10" comes before "item 9".
    std::sort(carried.begin(), carried.end());
    for (const std::string& line : carried) out.add(line + "\n");
}

void dumpFloorObjects(Text& out, ObjectManager& objects) {
    std::vector<std::string> lines;
    // Each object the manager links is listed. Items count only while standing on the floor; other
    // objects always count, and their empty description leaves a trailing space.
    for (ObjectBase* object : *objects.getLinkAllRoot()) {
        if (!object) continue;
        char buffer[320];
        std::string what;
        if (auto* item = qel::classCast<ObjectItem>(object)) {
            if (!item->isStanding()) continue;  // carried or inside a container
            what = describeItem(*item);
        }
        // A line longer than 319 characters is cut short.
        std::snprintf(buffer, sizeof buffer, "object type %d at %d,%d id %u \"%s\" %s",
                      object->getType(), object->getPos().x, object->getPos().y, object->getId(),
                      object->getName(), what.c_str());
        lines.push_back(buffer);
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) out.add(line + "\n");
}

}  // namespace

std::string dumpGame() {
    // The names it reads may run scripts: nothing they delete goes meanwhile.
    const qel::ObjectOperation operation;
    Text out;
    const qel::SysScene* scenes = qel::Register<qel::SysScene>::instance().getSingle();
    // Without a scene manager or a current scene, the scene line reads "none".
    const qel::SceneBase* scene = scenes ? scenes->getCurrent() : nullptr;
    out.line("scene %s", scene ? scene->classInfo().name : "none");
    out.line("slot %u", CURRENT_PLAYER_ID);
    GameData& game = GameData::instance();
    if (const Dungeon* dungeon = game.getDungeon())
        out.line("floor \"%s\" level %d", dungeon->getTag().c_str(), dungeon->getLevel());
    if (const World* world = game.getWorld()) {
        out.line("turn %d score %d", world->getTurn(), world->getScore());
        std::string anima = "anima";
        for (const std::uint32_t id : world->animaSet()) anima += " " + std::to_string(id);
        out.add(anima + "\n");
    }
    if (ObjectPlayer* player = game.getPlayer()) dumpPlayer(out, *player);
    if (ObjectManager* objects = game.getObjectManager()) dumpFloorObjects(out, *objects);
    // A null last error is written as "none".
    const char* error = qel::SysLua::instance().lastError();
    out.line("script error %s", error ? error : "none");
    return out.take();
}

}  // namespace game_dump
