#include "game/world/game_data.h"

#include <initializer_list>
#include <set>

#include "engine/script/sys_lua.h"
#include "game/world/anima_list.h"
#include "game/world/deco_lua.h"
#include "game/world/item_factory.h"
#include "game/world/npc_base.h"
#include "game/world/npc_factory.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"
#include "game/world/object_player.h"
#include "game/world/objects/object_effect.h"
#include "game/world/objects/object_gimmick.h"
#include "game/world/objects/object_trap.h"

GameData& GameData::instance() {
    // Map objects and decorators call into Lua while they are destroyed, so
    // the host must be created first: statics are destroyed in the reverse
    // order of their creation.
    qel::SysLua::instance();
    static GameData data;
    return data;
}

namespace {

// The game's view, whichever roots tests build beside it.
void clearGameView() {
    if (FieldView* view = GameData::instance().getFieldView()) view->clear();
}

template <class Visit>
void forEachNpc(Visit visit) {
    ObjectManager* manager = GameData::instance().getObjectManager();
    if (!manager) return;
    for (LinkList<ObjectBase>* node = manager->getLinkType(ObjectBase::LINK_NPC); node;) {
        LinkList<ObjectBase>* next = node->next;  // a visit may take the node out
        if (auto* npc = qel::classCast<ObjectNpc>(node->obj)) visit(*npc);
        node = next;
    }
}

void killKinds(const std::set<std::uint32_t>& ids) {
    forEachNpc([&ids](ObjectNpc& npc) {
        if (npc.getBase() && ids.count(static_cast<std::uint32_t>(npc.getBase()->id))) npc.kill();
    });
}

bool showsLive(const ObjectBase* object) {
    const auto* npc = qel::classCast<ObjectNpc>(object);
    return !npc || npc->isInSight();
}

void recomputeSight() {
    forEachNpc([](ObjectNpc& npc) { npc.updateSightState(); });
}

// A monster joining or leaving the party joins or leaves the game's friends.
void followFriends(ObjectNpc* npc, bool joined) {
    World* world = GameData::instance().getWorld();
    if (!world || !npc) return;
    if (joined) {
        world->getFriendData().addFriend(npc);
    } else {
        world->getFriendData().removeFriend(static_cast<std::int32_t>(npc->getId()));
    }
}

// Wired before anything runs: a map object made before the root joins the
// root's manager (which makes the root), and a saved floor names the kinds
// above the object layer, as the root's accessors would answer them.
[[maybe_unused]] const bool g_hooksInstalled = (GameData::installHooks(), true);

}  // namespace

GameData::GameData() {
    installHooks();
}

void GameData::installHooks() {
    Dungeon::setDarkHook(&clearGameView);
    World::setGenocideHook(&killKinds);
    FieldView::setLiveFilter(&showsLive);
    FieldView::setAfterLight(&recomputeSight);
    ObjectNpc::setFriendHook(&followFriends);
    CharaDecorator::registerClass(DecoLua::staticClassInfo());
    ObjectNpc::setSightHooks([]() -> ObjectChara* { return instance().getPlayer(); },
                             []() -> const FieldView* { return instance().getFieldView(); });
    ObjectPlayer::setPlayerHooks(
        [](ObjectPlayer* player) { instance().setPlayer(player); },
        [](const ObjectPlayer* player) { instance().forgetPlayer(player); });
    EnemyMaker::setWorldHook([]() -> const World* { return instance().getWorld(); });
    ObjectBase::setGameHooks([] { return instance().getObjectManager(); },
                             []() -> const Dungeon* { return instance().getDungeon(); });
    for (const qel::ClassInfo* kind :
         {&ObjectEffect::staticClassInfo(), &ObjectGimmick::staticClassInfo(),
          &ObjectTrap::staticClassInfo(), &ObjectItem::staticClassInfo(),
          &ObjectChara::staticClassInfo(), &ObjectPlayer::staticClassInfo(),
          &ObjectNpc::staticClassInfo()}) {
        ObjectManager::registerClass(*kind);
    }
}

GameData::~GameData() = default;

ObjectPlayer* GameData::getPlayer() const {
    return player_.get();
}

void GameData::setPlayer(ObjectPlayer* player) {
    player_.reset(player);
}

void GameData::forgetPlayer(const ObjectPlayer* player) {
    if (player_.get() == player) player_.reset(nullptr);
}
