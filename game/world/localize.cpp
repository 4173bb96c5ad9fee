/*
 * Loads a language's texts over the game's data: a Lua script, a fixed sequence of tables for
 * actions, spells, skills, items, names and monsters, and the race and class creation tables. Each
 * entry point first turns the language name into a folder. An empty or rejected name makes it do
 * nothing and report success. A table or script that fails shows a message box and asks the game
 * to quit, returning false where the function returns anything.
 */
#include "game/world/localize.h"

#include <cstdio>
#include <lua.hpp>
#include <vector>

#include "engine/core/log.h"
#include "engine/file/file.h"
#include "engine/script/lua_stack_guard.h"
#include "engine/script/lua_text_loader.h"
#include "engine/system/message_box.h"
#include "engine/system/sys_main.h"
#include "engine/system/window.h"
#include "game/data/action_list.h"
#include "game/data/csv_reader.h"
#include "game/data/data_files.h"
#include "game/data/locale_table.h"
#include "game/data/skill_list.h"
#include "game/data/spell_list.h"
#include "game/world/anima_list.h"
#include "game/world/class_base.h"
#include "game/world/item_factory.h"
#include "game/world/npc_factory.h"
#include "game/world/race_base.h"

namespace {

// The box's text when a language table fails, the table's name after it.
constexpr const char* kLocaleFailure = "言語ファイルの読み込みに失敗しました : ";

// Tells the player, and ends the game at the next frame.
void failAndQuit(const char* text) {
    // The box is titled like the window. The quit is only requested, so the caller must still
    // return on its own.
    qel::MessageBox::show(text, qel::Window::instance().title());
    qel::SysMain::instance().requestQuit();
}

// A table file name paired with the loader that applies it, given the table's full path.
struct LocaleStep {
    const char* table;
    bool (*apply)(const std::string& path);
};

// The order matters: later tables build texts from earlier ones.
const LocaleStep kSteps[] = {
    {kLocaleActionTable,
     [](const std::string& path) { return ActionList::instance().loadLocale(path); }},
    {kLocaleSpellTable,
     [](const std::string& path) { return SpellList::instance().loadLocale(path); }},
    {kLocaleSkillTable,
     [](const std::string& path) { return SkillList::instance().loadLocale(path); }},
    {kLocaleItemTable,
     [](const std::string& path) { return ItemFactory::instance().loadLocale(path); }},
    {kLocaleNameTable,
     [](const std::string& path) {
         // The name table goes to the item factory's name list, not to the factory itself.
         return ItemFactory::instance().getNameList().loadLocale(path);
     }},
    {kLocaleMonsterTable,
     [](const std::string& path) { return NpcFactory::instance().loadLocale(path); }},
};

// A creation table's texts by record id: id, name, short name, description.
template <class Record>
void applyCreationTable(const std::string& locale, const char* table,
                        const std::vector<Record*>& records) {
    const std::string folder = Localize::folderOf(locale);
    if (folder.empty()) return;
    const std::string path = folder + table;
    const bool applied =
        applyLocaleTable(path, 4, [&records](const std::vector<std::string>& cells) {
            const std::int32_t id = CsvReader::toInt(cells[0], -1);
            for (Record* record : records)
                if (record && record->id() == id) record->setTexts(cells[1], cells[2], cells[3]);
        });
    // Nothing is returned here. The failure is only shown, and the quit requested.
    if (!applied) failAndQuit((std::string(kLocaleFailure) + path).c_str());
}

}  // namespace

// An empty name quietly gives an empty folder. A name with a slash, backslash or ".." is logged
// and also gives empty, so no caller builds a path from it. Any other name is formatted into
// kLocaleFolderFormat.
std::string Localize::folderOf(const std::string& locale) {
    if (locale.empty()) return {};
    if (locale.find_first_of("/\\") != std::string::npos ||
        locale.find("..") != std::string::npos) {
        qel::logMessage("the language name \"%s\" names no language folder", locale.c_str());
        return {};
    }
    // The buffer has 32 bytes beyond the name. snprintf truncates anything longer, and the string
    // ends at the first null.
    std::vector<char> folder(locale.size() + 32);
    std::snprintf(folder.data(), folder.size(), kLocaleFolderFormat, locale.c_str());
    return folder.data();
}

// A missing script counts as success. Any other read failure is logged with its reason and ends
// the game.
bool Localize::exec_lua(lua_State* L, const std::string& locale) {
    const std::string folder = folderOf(locale);
    // No language folder or no Lua state means nothing to run, and that counts as success.
    if (folder.empty() || !L) return true;
    const std::string path = folder + kLocaleScript;
    std::vector<unsigned char> text;
    qel::ReadFailure failure = qel::ReadFailure::None;
    if (!qel::File::readWhole(path, text, qel::File::MODE_READ, 0, qel::ReadKind::Script,
                              &failure)) {
        if (failure == qel::ReadFailure::Missing) return true;  // no script: nothing to run
        qel::logMessage("%s: %s", path.c_str(),
                        qel::File::unreadReason(failure, qel::ReadKind::Script).c_str());
        failAndQuit("locale.lua error");
        return false;
    }
    const qel::LuaStackGuard guard(L);
    // The "@" prefix makes Lua report errors and tracebacks with the file path as the chunk name.
    const std::string chunkName = "@" + path;
    // Thanks to &&, pcall runs only when the chunk loaded without error.
    const bool ran = qel::LuaTextLoader::load(L, reinterpret_cast<const char*>(text.data()),
                                              text.size(), chunkName.c_str()) == 0 &&  // +1
                     lua_pcall(L, 0, 0, 0) == 0;  // -1, or +1 error
    if (ran) return true;
    failAndQuit("locale.lua error");
    return false;
}

bool Localize::exec_data(const std::string& locale) {
    const std::string folder = folderOf(locale);
    if (folder.empty()) return true;
    // Steps run in kSteps order and stop at the first failure, leaving later tables unapplied and
    // skipping applyItems.
    for (const LocaleStep& step : kSteps) {
        if (!step.apply(folder + step.table)) {
            failAndQuit((std::string(kLocaleFailure) + folder + step.table).c_str());
            return false;
        }
    }
    // Reached only once every table has loaded.
    AnimaList::instance().applyItems();
    return true;
}

void Localize::applyRaces(const std::string& locale, const std::vector<RaceBase*>& races) {
    applyCreationTable(locale, kLocaleRaceTable, races);
}

void Localize::applyClasses(const std::string& locale, const std::vector<ClassBase*>& classes) {
    applyCreationTable(locale, kLocaleClassTable, classes);
}
