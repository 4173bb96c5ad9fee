#include "game/shell/boot_loader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <lua.hpp>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/file/file_system.h"
#include "engine/script/sys_lua.h"
#include "engine/system/message_box.h"
#include "engine/system/window.h"
#include "game/data/action_list.h"
#include "game/data/csv_reader.h"
#include "game/data/data_files.h"
#include "game/data/package_reader.h"
#include "game/data/skill_list.h"
#include "game/data/spell_list.h"
#include "game/shell/config_script.h"
#include "game/shell/save/save_data.h"
#include "game/shell/settings.h"
#include "game/world/anima_list.h"
#include "game/world/common/script_call.h"
#include "game/world/full_time_effect.h"
#include "game/world/item_factory.h"
#include "game/world/localize.h"
#include "game/world/npc_factory.h"

namespace {

std::atomic<BootLoader::OpenInterface> g_openInterface{nullptr};
// The boot whose Lua run the count hook may end (one boot at a time).
std::atomic<BootLoader*> g_running{nullptr};

// Instructions between two looks at the cancel flag inside a chunk.
constexpr int kHookCount = 1000;

}  // namespace

void BootLoader::setScriptInterface(OpenInterface open) {
    g_openInterface.store(open);
}

void BootLoader::cancel() {
    cancelled_.store(true);
}

void BootLoader::watch() {
    const std::int64_t since = configSince_.load();
    if (since == kNotRunning || configSlowTold_.load()) return;
    qel::Clock& clock = clock_ ? *clock_ : qel::Clock::system();
    if (clock.nowNanoseconds() - since < kConfigSlowMs * 1000000) return;
    if (!configSlowTold_.exchange(true)) qel::logMessage("%s", configSlowText().c_str());
}

std::string BootLoader::configSlowText() {
    char text[128];
    std::snprintf(text, sizeof text, "%s の実行が%lld秒を過ぎても終わりません。", kConfigFile,
                  static_cast<long long>(kConfigSlowMs / 1000));
    return text;
}

std::string BootLoader::configPath() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    // Without a working folder there is no program folder to find it in.
    if (error) return {};
    return (folder / kConfigFile).lexically_normal().string();
}

bool BootLoader::stopAsked() {
    BootLoader* boot = g_running.load();
    if (!boot) return false;
    boot->watch();
    return boot->stop();
}

void BootLoader::cancelHook(lua_State* L, lua_Debug* /*ar*/) {
    if (!stopAsked()) return;
    // From now on every instruction of this thread raises the stop: a
    // pcall that caught it returns to code that meets it again.
    lua_sethook(L, &BootLoader::cancelHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "the boot was cancelled");
}

std::string BootLoader::step() const {
    const std::lock_guard lock(stepLock_);
    return step_;
}

void BootLoader::enterStep(std::string step) {
    const std::lock_guard lock(stepLock_);
    step_ = std::move(step);
}

bool BootLoader::fail(const std::string& reason) {
    failure_ = reason;
    qel::logMessage("boot: %s", reason.c_str());
    qel::MessageBox::show(kDataFailureText, kDataFailureCaption);
    return false;
}

bool BootLoader::isBooting() {
    return g_running.load() != nullptr;
}

std::string BootLoader::versionTitle(const char* current) {
    return std::string(current ? current : "") + " - Ver" + VERSION;
}

void BootLoader::runConfig() {
    qel::FileSystem& fs = qel::FileSystem::current();
    const std::string path = configPath();
    // Only a file that may be both read and written runs.
    if (path.empty() || !fs.exists(path) || !fs.replaceable(path)) return;
    // On a state of its own, which the count hook on the game's does not
    // reach: the run asks stop() itself, watched on the way.
    enterStep(kConfigFile);
    configSince_.store((clock_ ? *clock_ : qel::Clock::system()).nowNanoseconds());
    const ConfigScript::Outcome outcome = ConfigScript::runFile(
        qel::SysLua::instance(), path.c_str(),
        [this] {
            watch();
            return stop();
        },
        kConfigFile);
    configSince_.store(kNotRunning);
    configRan_ = true;
    configFailed_ = !outcome.ran;
    configFailedAt_ = outcome.failedAt;
    // A file that could not be read is logged with why; the scripts name
    // each mistake of one that was (tellConfigMistakes).
    if (configFailed_ && outcome.mistakes.empty() && !stop())
        qel::logMessage("boot: %s: %s", kConfigFile, outcome.error.c_str());
    // A file that ended the program (os.exit) ends the boot: nothing more
    // runs and nothing is told.
    if (outcome.exited || qel::SysLua::instance().exitRequested()) cancelled_.store(true);
}

void BootLoader::tellConfigMistakes() {
    if (!configRan_ || stop()) return;
    ConfigScript::tellMistakes(configFailed_, configFailedAt_);
}

bool BootLoader::runPackage() {
    PackageReader package;
    std::string error;
    enterStep(kScriptPackageFile);
    if (!package.load(kScriptPackageFile, &error)) {
        return fail(std::string(kScriptPackageFile) + ": " + error);
    }
    qel::SysLua& lua = qel::SysLua::instance();
    for (const PackageReader::Entry& entry : package.getEntries()) {
        if (stop()) return false;
        enterStep("script chunk " + entry.name);
        // A failing chunk does not stop the boot; the host keeps its error.
        lua.runBuffer(entry.text(), static_cast<std::int32_t>(entry.size), entry.name.c_str());
    }
    return true;
}

bool BootLoader::loadTables() {
    std::array<char, kLoadMessageSize> text{};
    const LoadMessage message(text);
    enterStep("the tables");
    auto tested = [&](bool loaded, const char* file) {
        if (loaded) return !stop();
        return fail(std::string(file) + ": " + text.data());
    };
    // One line a table, in the game's order.
    if (!tested(ActionList::instance().load(message, kActionTableFile), kActionTableFile))
        return false;
    if (!tested(SpellList::instance().load(message, kSpellTableFile), kSpellTableFile))
        return false;
    if (!tested(SkillList::instance().load(message, kSkillTableFile), kSkillTableFile))
        return false;
    if (!tested(ItemFactory::instance().loadFile(message, kItemTableFile), kItemTableFile))
        return false;
    ItemFactory::instance().loadNames(kItemNameTableFile);  // optional
    if (!tested(NpcFactory::instance().loadFile(message, kMonsterTableFile), kMonsterTableFile))
        return false;
    if (!tested(AnimaList::instance().load(message, kAnimaTableFile), kAnimaTableFile))
        return false;
    return !stop();
}

namespace {

struct OpenContext {
    BootLoader::OpenInterface open;
    std::string error;
    int result = 0;
};

int openInterfaceBody(lua_State* L) {
    auto* c = static_cast<OpenContext*>(lua_touserdata(L, 1));
    c->result = c->open(L, &c->error);
    return 0;
}

}  // namespace

BootLoader::Result BootLoader::run() {
    auto finish = [this](Result r) {
        result_.store(r);
        return r;
    };
    qel::SysLua& lua = qel::SysLua::instance();
    lua_State* L = lua.state();
    g_running.store(this);
    if (L) lua_sethook(L, &BootLoader::cancelHook, LUA_MASKCOUNT, kHookCount);
    const bool ok = [&] {
        if (stop()) return false;
        runConfig();
        if (stop()) return false;
        if (L) {
            enterStep("the script interface");
            if (OpenInterface open = g_openInterface.load()) {
                // Inside the host's protected run: its lock, and its
                // collection should the registration meet a full heap.
                OpenContext context{open, {}, 0};
                if (!lua.runProtected(&openInterfaceBody, &context, "script interface") ||
                    context.result != 1)
                    qel::logMessage("boot: script interface: %s", context.error.c_str());
            }
        }
        if (!runPackage()) return false;
        enterStep("CheckConfig");
        tellConfigMistakes();
        // The scripts have filled the full-time effect records.
        FullTimeEffect::initFullTimeEffectFlags();
        if (!loadTables()) return false;
        enterStep("the language");
        if (!LOCALE.empty()) Localize().exec_data(LOCALE);
        if (stop()) return false;
        enterStep("LoadItemGroupPer");
        ScriptCall(script_callback::LoadItemGroupPer).run();
        if (stop()) return false;
        // Without a readable record the game starts with an empty one.
        enterStep("the global record");
        SaveData::loadGlobal();
        if (stop()) return false;
        qel::Window& window = qel::Window::instance();
        const std::string title = versionTitle(window.title());
        window.setTitle(title.c_str(), title.c_str());
        return true;
    }();
    if (L) lua_sethook(L, nullptr, 0, 0);
    g_running.store(nullptr);
    enterStep({});
    if (ok) return finish(Result::Done);
    return finish(stop() && failure_.empty() ? Result::Cancelled : Result::Failed);
}
