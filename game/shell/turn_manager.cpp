/*
 * Runs play on a floor as a task whose update does nothing while any animation is queued, and
 * otherwise takes one step of a five-state machine. The player's turn start leads either to the
 * player's input or, when the player cannot act, to the script turn. The script turn and the input
 * both call the ProgressTurn script, and the turn change calls ProgressTurnChange and leads to a
 * new turn. The new turn builds the queue of monsters with more act points than the player, and
 * scripts walk that queue through getWaitNpc and incWaitNpc. As an object manager listener, and
 * through the kill hook that start installs, the manager drops deleted, killed or removal-queued
 * monsters from that queue and from the new turn's snapshot.
 */
#include "game/shell/turn_manager.h"

#include <algorithm>

#include "engine/core/register.h"
#include "engine/system/message_box.h"
#include "engine/system/window.h"
#include "engine/task/sys_task.h"
#include "game/shell/net/network_text_buffer.h"
#include "game/shell/settings.h"
#include "game/world/command.h"
#include "game/world/common/script_call.h"
#include "game/world/game_data.h"
#include "game/world/object_npc.h"
#include "game/world/object_player.h"
#include "game/world/player_input.h"
#include "game/world/world.h"

namespace {

// Installed by start as the ObjectNpc kill hook; when no manager is registered it does nothing.
void forgetKilled(ObjectNpc* npc) {
    if (TurnManager* turns = TurnManager::instance()) turns->removeWaitNpc(npc);
}

}  // namespace

TurnManager::TurnManager() = default;

// The listener registration lets forget see every deletion and removal queueing; the destructor
// undoes it, and input_ is owned and deleted there.
TurnManager::TurnManager(ObjectManager* objects, void* inputOwner)
    : objects_(objects), input_(new PlayerInput(inputOwner)) {
    if (objects_) objects_->addListener(this);
}

TurnManager::~TurnManager() {
    if (objects_) objects_->removeListener(this);
    delete input_;
}

// Its objects fill both queues, so they are emptied with it, and from here on update returns at
// once.
void TurnManager::managerDestroyed(ObjectManager* manager) {
    if (manager != objects_) return;
    objects_ = nullptr;
    wait_.clear();
    walking_.clear();
}

void TurnManager::forget(ObjectBase* object) {
    // By address: a deleted object may be inside its destructor, where its
    // class can no longer be asked (objects start at their object base).
    const void* address = object;
    const auto queued = std::find_if(wait_.begin(), wait_.end(), [address](const ObjectNpc* npc) {
        return static_cast<const void*>(npc) == address;
    });
    if (queued != wait_.end()) removeWaitNpc(*queued);
    // Entries are set to null rather than erased, so newTurn's index keeps pointing at the next
    // monster while it walks the snapshot.
    std::replace(walking_.begin(), walking_.end(), object, static_cast<ObjectBase*>(nullptr));
}

TurnManager* TurnManager::instance() {
    return qel::Register<TurnManager>::instance().getSingle();
}

// The manager is registered first and then put into the task tree; when either step fails, it is
// undone and deleted. The kill hook is set only on success.
TurnManager* TurnManager::start(qel::TaskBase* parent) {
    auto* task = new TurnManager(GameData::instance().getObjectManager(), nullptr);
    if (!task) return nullptr;
    if (!qel::registerSingle(task)) {
        delete task;
        return nullptr;
    }
    if (!qel::SysTask::instance().add(task, parent)) {
        // Outside the tree it would never be killed: it goes at once.
        qel::Register<TurnManager>::instance().remove(0, 0);
        delete task;
        return nullptr;
    }
    ObjectNpc::setKillHook(&forgetKilled);
    return task;
}

ObjectPlayer* TurnManager::getPlayer() const {
    return GameData::instance().getPlayer();
}

void TurnManager::update() {
    if (!objects_) return;
    if (!objects_->updateAnimations()) return;  // still animating
    switch (state_) {
        case PLAYER_TURN_START:
            playerTurnStart();
            break;
        case NEW_TURN:
            newTurn();
            break;
        case PLAYER_INPUT:
            playerInput();
            break;
        case SCRIPT_TURN:
            scriptTurn();
            break;
        case TURN_CHANGE:
            turnChange();
            break;
        // Any value outside the five states restarts at the player's turn start.
        default:
            state_ = PLAYER_TURN_START;
            break;
    }
}

// Pending removals are carried out first. A live player whose preInput returns false loses the
// turn: it waits ANIM_WALK_FRAME frames and spends 12 act points, so 20 becomes 8. A dead or
// absent player, or one whose preInput returns true, goes to input.
void TurnManager::playerTurnStart() {
    objects_->exeRemove();
    ObjectPlayer* player = getPlayer();
    if (player && player->isLive() && !player->preInput()) {
        if (ANIM_WALK_FRAME != 0) player->addAnimWait(static_cast<std::int32_t>(ANIM_WALK_FRAME));
        player->addActPoint(-kStuckActPoints);
        state_ = SCRIPT_TURN;
        return;
    }
    state_ = PLAYER_INPUT;
}

void TurnManager::newTurn() {
    if (World* world = GameData::instance().getWorld()) world->addTurn();
    ObjectPlayer* player = getPlayer();
    if (player) player->beginTurn();
    // A snapshot: a turn start may delete monsters (a floor change), and
    // those deleted are struck out of it.
    walking_.clear();
    for (LinkList<ObjectBase>* node = objects_->getLinkType(ObjectBase::LINK_NPC); node;
         node = node->next) {
        if (node->obj) walking_.push_back(node->obj);
    }
    for (std::size_t i = 0; i < walking_.size(); ++i) {
        if (auto* chara = qel::classCast<ObjectChara>(walking_[i])) chara->beginTurn();
    }
    // It is emptied again so that later deletions no longer search it.
    walking_.clear();
    // A beginTurn may destroy the manager, and managerDestroyed then nulls objects_.
    if (!objects_) return;
    objects_->exeRemove();
    player = getPlayer();
    // With no player or no act points left, the monsters are queued and the scripts take the turn.
    // Otherwise the player's turn start runs in this same frame.
    if (!player || player->getActPoint() <= 0) {
        selectActNpc();
        state_ = SCRIPT_TURN;
        return;
    }
    playerTurnStart();
}

// Until a command arrives the state stays PLAYER_INPUT. Any answer but 1, including a failed call,
// hands the turn to the scripts without a box. An answer of 1 stays in input while the player
// still has act points.
void TurnManager::playerInput() {
    // Texts from the message server show while the player decides.
    NetworkTextBuffer::instance().flush();
    Command* command = input_ ? input_->inputPlayer() : nullptr;
    if (!command) return;  // no command yet: keep waiting
    const int answer = ask(script_callback::ProgressTurn, true, command);
    if (answer != 1) {
        state_ = SCRIPT_TURN;
        return;
    }
    ObjectPlayer* player = getPlayer();
    if (!player || player->getActPoint() <= 0) state_ = TURN_CHANGE;
}

// A failed call shows the box and then goes on as though the script had answered true. An answer
// of 0 retries the call next frame.
void TurnManager::scriptTurn() {
    const int answer = ask(script_callback::ProgressTurn, false, nullptr);
    if (answer < 0) scriptError();
    if (answer == 0) return;  // again next frame
    ObjectPlayer* player = getPlayer();
    if (!player || player->getActPoint() <= 0) {
        state_ = TURN_CHANGE;
        return;
    }
    playerTurnStart();
}

// Answer 1 starts a new turn, 0 retries next frame, and a failure shows the box and starts the new
// turn anyway.
void TurnManager::turnChange() {
    const int answer = ask(script_callback::ProgressTurnChange, false, nullptr);
    if (answer < 0) {
        scriptError();
        state_ = NEW_TURN;
        return;
    }
    if (answer == 1) state_ = NEW_TURN;
}

// The manager itself is always passed as "TurnManager", and the command is passed only for the
// input. When the call did not run, the result is -1 whatever askBoolean gave.
int TurnManager::ask(const ScriptCallback& callback, bool withCommand, void* command) {
    ScriptCall call(callback);
    call.object(this, "TurnManager");
    if (withCommand) call.object(command, "Command");
    const bool yes = call.askBoolean();
    if (!call.ran()) return -1;
    return yes ? 1 : 0;
}

void TurnManager::scriptError() {
    qel::MessageBox::show(kScriptErrorText, qel::Window::instance().title());
}

// The test is strictly more: with the player at 10, monsters at 15 (id 7), 15 (id 3) and 10 queue
// as id 3 then id 7. The cursor is set to -1 only when the queue is not empty.
bool TurnManager::selectActNpc() {
    wait_.clear();
    ObjectPlayer* player = getPlayer();
    const std::int32_t playerPoints = player ? player->getActPoint() : 0;
    if (objects_) {
        for (LinkList<ObjectBase>* node = objects_->getLinkType(ObjectBase::LINK_NPC); node;
             node = node->next) {
            auto* npc = qel::classCast<ObjectNpc>(node->obj);
            if (npc && npc->isLive() && npc->getActPoint() > playerPoints) wait_.push_back(npc);
        }
    }
    if (wait_.empty()) return false;
    std::sort(wait_.begin(), wait_.end(), [](const ObjectNpc* a, const ObjectNpc* b) {
        if (a->getActPoint() != b->getActPoint()) return a->getActPoint() > b->getActPoint();
        return a->getId() < b->getId();
    });
    waitIndex_ = -1;
    return true;
}

// Removing at or before the cursor steps it back, so incWaitNpc reaches the same next monster.
// With [A,B,C] and the cursor on B, removing A leaves it at index 0, still on B. Removing B leaves
// it on A, so the next increment lands on C.
void TurnManager::removeWaitNpc(const ObjectNpc* npc) {
    const auto it = std::find(wait_.begin(), wait_.end(), npc);
    if (it == wait_.end()) return;
    const auto position = static_cast<std::int32_t>(it - wait_.begin());
    wait_.erase(it);
    if (waitIndex_ >= position) --waitIndex_;
}

// A fresh cursor of -1 reads as 0, and past the end gives null.
ObjectNpc* TurnManager::getWaitNpc() {
    if (waitIndex_ < 0) waitIndex_ = 0;
    if (waitIndex_ >= static_cast<std::int32_t>(wait_.size())) return nullptr;
    return wait_[static_cast<std::size_t>(waitIndex_)];
}
