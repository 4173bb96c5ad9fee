/*
 * Forwards a character's decorator hooks to the script and hands back its answers. Each hook
 * builds a HookCall, which calls CallDecoratorFunc with the owner and the hook's name, then adds
 * that hook's own arguments. The call is either run or asked for a boolean or a number. Status
 * values are not scripted: they combine the decorator's stored value with the rest of the chain.
 * Serialisation writes the base decorator's part first, then lets the script move its own state
 * through a LuaSerializer wrapped around the same file.
 */
#include "game/world/deco_lua.h"

#include "game/world/common/lua_serializer.h"
#include "game/world/common/script_call.h"
#include "game/world/object_chara.h"

namespace hooks = decorator_hook;

namespace {

// A call of CallDecoratorFunc with the owner and the hook's name, the first
// two arguments of every decorator hook.
struct HookCall : ScriptCall {
    // Every hook starts with the same two arguments, and callers append the hook's own arguments
    // after them.
    HookCall(ObjectChara* owner, const DecoratorHook& hook)
        : ScriptCall(script_callback::CallDecoratorFunc) {
        object(owner).text(hook.name);
    }
};

}  // namespace

void DecoLua::detach(ObjectChara* chara) {
    // This is not a hook call: it passes only the character, with no hook name.
    ScriptCall(script_callback::RemoveAllDecorator).object(chara).run();
}

std::int32_t DecoLua::getStatus(std::int32_t index) {
    // This is the decorator's own value for this index, combined with what the rest of the chain
    // reports.
    const std::int32_t own = upStatus_.get(index);
    // The combine rule keeps the incoming value on a tie; here the
    // decorator's own value wins, so it comes in second.
    return Status::CalValueSum(index, next().getStatus(index), own);
}

bool DecoLua::preInput() {
    return HookCall(getOwner(), hooks::preInput).askBoolean();
}

void DecoLua::beginTurn() {
    HookCall(getOwner(), hooks::beginTurn).run();
}

bool DecoLua::beginAction(Command* command) {
    return HookCall(getOwner(), hooks::beginAction).object(command, "Command").askBoolean();
}

void DecoLua::endAction() {
    HookCall(getOwner(), hooks::endAction).run();
}

void DecoLua::endTurn() {
    HookCall(getOwner(), hooks::endTurn).run();
}

void DecoLua::getDamageDice(Dice& dice, const char* tag) {
    // The dice live in the caller's frame: see CharaEnd::getDamageDice.
    HookCall(getOwner(), hooks::getDamageDice).temporary(&dice, "Dice").text(tag).run();
}

std::int32_t DecoLua::preSendDamage(ObjectChara* target, Damage* damage) {
    return HookCall(getOwner(), hooks::preSendDamage)
        .object(target)
        .object(damage, "Damage")
        .askNumber();
}

std::int32_t DecoLua::receiveDamage(ObjectChara* attacker, Damage* damage) {
    return HookCall(getOwner(), hooks::receiveDamage)
        .object(attacker)
        .object(damage, "Damage")
        .askNumber();
}

void DecoLua::receiveHarm(ObjectChara* attacker, const char* text) {
    HookCall(getOwner(), hooks::receiveHarm).object(attacker).text(text).run();
}

std::int32_t DecoLua::postSendDamage(ObjectChara* target, Damage* damage, std::int32_t result) {
    return HookCall(getOwner(), hooks::postSendDamage)
        .object(target)
        .object(damage, "Damage")
        .number(result)
        .askNumber();
}

bool DecoLua::preCastSpell(const Action* action) {
    // The answer is read as a number here, so any nonzero number counts as true.
    return HookCall(getOwner(), hooks::preCastSpell).object(action, "Action").askNumber() != 0;
}

bool DecoLua::postCastSpell(const Action* action) {
    return HookCall(getOwner(), hooks::postCastSpell).object(action, "Action").askNumber() != 0;
}

std::int32_t DecoLua::calManaCost(const Action* action) {
    return HookCall(getOwner(), hooks::calManaCost).object(action, "Action").askNumber();
}

bool DecoLua::checkMana(std::int32_t cost) {
    return HookCall(getOwner(), hooks::checkMana).number(cost).askBoolean();
}

bool DecoLua::useMana(std::int32_t cost) {
    return HookCall(getOwner(), hooks::useMana).number(cost).askBoolean();
}

std::int32_t DecoLua::healLife(std::int32_t amount) {
    return HookCall(getOwner(), hooks::healLife).number(amount).askNumber();
}

std::int32_t DecoLua::death(const char* cause) {
    return HookCall(getOwner(), hooks::death).text(cause).askNumber();
}

std::int32_t DecoLua::afterDead() {
    return HookCall(getOwner(), hooks::afterDead).askNumber();
}

void DecoLua::getEffectName(EffectNameList* list) {
    HookCall(getOwner(), hooks::getEffectName).object(list, "EffectNameList").run();
}

void DecoLua::getSubIconList(SubIconList* list) {
    HookCall(getOwner(), hooks::getSubIconList).object(list, "SubIconList").run();
}

bool DecoLua::serialize(ObjectChara* chara, VersionFile& file) {
    // The base part goes first, so it is read back where it was written; a failed base transfer
    // skips the script entirely.
    if (!CharaDecorator::serialize(chara, file)) return false;
    // The serializer wraps the same file, so the script's data follows the base part in the
    // stream; it lives only in this frame.
    LuaSerializer serializer(&file);
    const bool answered = ScriptCall(script_callback::SerializeDecorator)
                              .object(chara)
                              .object(this, "DecoLua")
                              .temporary(&serializer, "LuaSerializer")
                              .askBoolean();
    // Success needs both a true answer and no failed transfer in the serializer, so a script that
    // answers true after a short read still fails.
    return answered && !serializer.failed();
}
