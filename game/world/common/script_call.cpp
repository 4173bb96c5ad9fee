/*
 * Collects the arguments for one call of a named script global, then runs it once through the Lua
 * host. The argument methods chain and must all come before run or one of the ask methods, and
 * each of those reads at most one result. A temporary record is held in a ScriptTemporary slot
 * that lives as long as this ScriptCall.
 */
#include "game/world/common/script_call.h"

#include <cmath>
#include <stdexcept>

#include "engine/script/sys_lua.h"

ScriptCall::ScriptCall(const ScriptCallback& callback) : callback_(callback) {}

ScriptCall::~ScriptCall() = default;

ScriptCall& ScriptCall::object(const qel::ScriptObject* object) {
    return this->object(object, object ? object->classInfo().name : nullptr);
}

ScriptCall& ScriptCall::object(const void* object, const char* typeName) {
    if (object && typeName) {
        args_.addUserType(const_cast<void*>(object), typeName);
    } else {
        args_.addNil();
    }
    return *this;
}

ScriptCall& ScriptCall::temporary(void* record, const char* typeName) {
    // The limit is checked before the null test, so a null record past kTemporaries still throws;
    // below it a null takes no slot and goes as nil.
    if (temporaryCount_ == kTemporaries) throw std::logic_error("too many temporaries in one call");
    if (record) temporaries_[temporaryCount_++].emplace(record);
    return object(record, typeName);
}

ScriptCall& ScriptCall::number(double value) {
    args_.addNumber(value);
    return *this;
}

ScriptCall& ScriptCall::text(const char* text) {
    if (text) {
        args_.addString(text);
    } else {
        args_.addNil();
    }
    return *this;
}

ScriptCall& ScriptCall::boolean(bool value) {
    args_.addBoolean(value);
    return *this;
}

bool ScriptCall::call(int resultCount) {
    // A result list is passed only when a result is asked for, so a hook reads nothing back.
    ran_ = qel::SysLua::instance().call(callback_.name, resultCount, &args_,
                                        resultCount ? &results_ : nullptr);
    return ran_;
}

bool ScriptCall::run() {
    return call(0);
}

bool ScriptCall::askBoolean() {
    // The call's outcome is not checked: a failed call leaves the result list empty, which reads
    // as false.
    call(1);
    return results_.toBoolean();
}

std::int32_t ScriptCall::askNumber() {
    call(1);
    return toInt32(results_.toNumber());
}

std::optional<std::string> ScriptCall::askText() {
    if (!call(1)) return std::nullopt;
    const char* text = results_.toString();
    if (!text) return std::nullopt;
    return std::string(text);
}

std::int32_t ScriptCall::toInt32(double value) {
    const double t = std::trunc(value);
    if (!std::isfinite(t)) return 0;
    // Reduced modulo 2^64 first, so every finite value has a defined cast.
    const double reduced = std::fmod(t, 18446744073709551616.0);
    // A negative value is negated before the cast to unsigned, keeping the cast defined: -1.5
    // becomes -1, then 2^64-1, and finally -1. Likewise 4294967297.9 becomes 4294967297, whose low
    // 32 bits give 1.
    const std::uint64_t word = reduced < 0 ? 0 - static_cast<std::uint64_t>(-reduced)
                                           : static_cast<std::uint64_t>(reduced);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
}
