/*
 * Keeps one process-wide list of the decorator classes a saved chain may name, and gives every
 * decorator a default behaviour of handing each call on to the next link. When a decorator is not
 * linked, that call goes to the shared ownerless chain end, so the forwarders never need a null
 * check. Saving writes the class name first, then the three fields; loading reads only the fields,
 * since the character has already read the name to pick the class.
 */
#include "game/world/chara_decorator.h"

#include <algorithm>
#include <vector>

#include "game/world/common/version_file.h"

namespace {

// A function-local static is built on its first call, so the list exists whenever registerClass
// first runs, whatever the order of startup.
std::vector<const qel::ClassInfo*>& decoratorClasses() {
    static std::vector<const qel::ClassInfo*> classes;
    return classes;
}

}  // namespace

void CharaDecorator::registerClass(const qel::ClassInfo& info) {
    auto& classes = decoratorClasses();
    // Entries are compared by address, not by name, so registering the same ClassInfo twice leaves
    // one entry.
    if (std::find(classes.begin(), classes.end(), &info) == classes.end()) {
        classes.push_back(&info);
    }
}

const qel::ClassInfo* CharaDecorator::findClass(std::string_view name) {
    // A linear scan by name: if two registered classes shared a name, the one registered first is
    // returned.
    for (const qel::ClassInfo* info : decoratorClasses()) {
        if (name == info->name) return info;
    }
    return nullptr;
}

// With inner_ null this is the static ownerless end, which answers 0 or false and calls no script;
// every forwarder below relies on this.
VirtualChara& CharaDecorator::next() {
    return inner_ ? *inner_ : ownerlessCharaEnd();
}

// Each forwarder passes its arguments on unchanged and returns the next link's result as it is.
std::int32_t CharaDecorator::getStatus(std::int32_t index) {
    return next().getStatus(index);
}
bool CharaDecorator::preInput() {
    return next().preInput();
}
void CharaDecorator::beginTurn() {
    next().beginTurn();
}
bool CharaDecorator::beginAction(Command* command) {
    return next().beginAction(command);
}
void CharaDecorator::endAction() {
    next().endAction();
}
void CharaDecorator::endTurn() {
    next().endTurn();
}
void CharaDecorator::getDamageDice(Dice& dice, const char* tag) {
    next().getDamageDice(dice, tag);
}
std::int32_t CharaDecorator::preSendDamage(ObjectChara* target, Damage* damage) {
    return next().preSendDamage(target, damage);
}
std::int32_t CharaDecorator::receiveDamage(ObjectChara* attacker, Damage* damage) {
    return next().receiveDamage(attacker, damage);
}
void CharaDecorator::receiveHarm(ObjectChara* attacker, const char* text) {
    next().receiveHarm(attacker, text);
}
std::int32_t CharaDecorator::postSendDamage(ObjectChara* target, Damage* damage,
                                            std::int32_t result) {
    return next().postSendDamage(target, damage, result);
}
bool CharaDecorator::preCastSpell(const Action* action) {
    return next().preCastSpell(action);
}
bool CharaDecorator::postCastSpell(const Action* action) {
    return next().postCastSpell(action);
}
std::int32_t CharaDecorator::calManaCost(const Action* action) {
    return next().calManaCost(action);
}
bool CharaDecorator::checkMana(std::int32_t cost) {
    return next().checkMana(cost);
}
bool CharaDecorator::useMana(std::int32_t cost) {
    return next().useMana(cost);
}
std::int32_t CharaDecorator::healLife(std::int32_t amount) {
    return next().healLife(amount);
}
std::int32_t CharaDecorator::death(const char* cause) {
    return next().death(cause);
}
std::int32_t CharaDecorator::afterDead() {
    return next().afterDead();
}
void CharaDecorator::getEffectName(EffectNameList* list) {
    next().getEffectName(list);
}
void CharaDecorator::getSubIconList(SubIconList* list) {
    next().getSubIconList(list);
}

// The base class does nothing on linking; subclasses override it.
void CharaDecorator::attach(ObjectChara*) {}

bool CharaDecorator::serialize(ObjectChara*, VersionFile& file) {
    // The name is written only in write mode; in read mode the caller has already consumed it, so
    // it is skipped here.
    if (file.isWriteMode() && !file.writeString(classInfo().name)) return false;
    // The && chain stops at the first failed field and returns false, so a short file leaves the
    // later fields untouched. Priority, id and type must stay in the same order for reading and
    // writing.
    return file.serialize(priority_) && file.serialize(id_) && file.serialize(type_);
}
