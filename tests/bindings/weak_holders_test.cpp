// The census of what the program keeps of the objects scripts may reach.
//
// A script may delete, or let Lua collect, anything it owns, and a hook may
// delete anything; so a pointer the program keeps beyond one call to an
// object a script can reach is either a weak reference (qel::WeakRef,
// emptied the moment the object is asked to go) or one of the kinds below,
// each of which says who sees to it that the pointer never outlives its
// object. The sources of engine/, game/ and bindings/ (.h, .cpp, .inl) are
// read, as the compiler reads them (function-like macros expanded), for
// every member, namespace-scope variable and function-local static (each
// declarator of a declaration; `auto` ones typed by their initialiser: `new
// T`, a cast, make_unique, such a pointer or `this`) that holds an object of
// a class deriving from qel::ScriptObject or qel::ScriptRecord without a
// WeakRef: a raw pointer or a reference to it or to one of its bases
// (qel::Core, void), a std::reference_wrapper, a std::span or a smart
// pointer of one (a unique_ptr with a deleter of its own holds without
// owning), a template of the tree that holds its parameter (a handle, an
// optional-reference alias), a pointer alias (using, typedef), another name
// for such a class, or an address kept as a number (uintptr_t, intptr_t);
// and for every lambda or std::bind kept beyond its call (a member's
// initialiser, assigned to a member or a global, handed to a function whose
// name says it keeps it: push_back, set..., add..., post..., defer...;
// directly or through a local that is kept so) that captures such a pointer
// or the `this` of such a class. Each must be listed here with its kind, and
// every listed one must still exist. A new holder fails by name: hold it
// weakly, or list it with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/source_tree.h"

namespace {

enum class Kind {
    Weak,      // a qel::WeakRef
    Owned,     // the holder deletes it (or hands it to whoever does)
    Owner,     // the object that owns the holder, which lets go of the holder first
    Tie,       // one end of a two-way link that either end undoes as it goes
    Table,     // a row of the program's tables: scripts cannot delete it, it lives until shutdown
    Heard,     // only objects of the manager the holder listens to, dropped as it hears
    Registry,  // the object enters it itself and leaves it as it goes
    Call,      // kept only while one call runs
    Address,   // an address only compared or looked up, never followed to the object
    Foreign,   // never holds a script-reachable object (a platform handle, a thread's argument)
    WeakCore,  // the weak reference's own pointer, emptied as its object is asked to go
};

struct Holder {
    const char* file;
    const char* member;  // Class::member, or the variable's name
    Kind kind;
};

// Every holder, by file. The reason stands beside each that is not weak.
const Holder kHolders[] = {
    // Definitions: borrowed from their tables, whose rows no script deletes.
    {"game/data/skill.h", "Skill::LevelData::_action", Kind::Table},
    {"game/data/skill.h", "Skill::LevelData::_spell", Kind::Table},
    {"game/data/spell.h", "Spell::actions_", Kind::Table},
    {"game/world/acquire_skill.h", "AcquireSkill::DATA::skill", Kind::Table},
    {"game/world/command.h", "Command::action_", Kind::Table},
    {"game/world/item_factory.h", "ItemFactory::Member::base", Kind::Table},
    {"game/world/item_factory.h", "ItemFactory::byNameId_", Kind::Table},
    {"game/world/npc_base.h", "NpcBase::Belonging::base", Kind::Table},
    {"game/world/npc_factory.h", "NpcFactory::byNameId_", Kind::Table},
    {"game/world/npc_factory.h", "NpcFactory::random_", Kind::Table},
    {"game/world/object_item.h", "ObjectItem::base_", Kind::Table},
    {"game/world/object_npc.h", "ObjectNpc::base_", Kind::Table},
    // The opening's own tables and the scene's opening: made and deleted by
    // their holder.
    {"game/shell/opening_param.h", "OpeningParam::races_", Kind::Owned},
    {"game/shell/opening_param.h", "OpeningParam::classes_", Kind::Owned},
    {"game/shell/scene_opening.h", "SceneOpening::param_", Kind::Owned},
    // The game root's managers, built and destroyed by it in order.
    {"game/world/game_data.h", "GameData::dungeon_", Kind::Owned},
    {"game/world/game_data.h", "GameData::objectManager_", Kind::Owned},
    {"game/world/game_data.h", "GameData::world_", Kind::Owned},
    {"game/world/game_data.h", "GameData::ranking_", Kind::Owned},
    {"game/world/game_data.h", "GameData::enemyMaker_", Kind::Owned},
    {"game/world/game_data.h", "GameData::saveFileList_", Kind::Owned},
    {"game/world/game_data.h", "GameData::fieldView_", Kind::Owned},
    {"game/world/game_data.h", "GameData::globalRecord_", Kind::Owned},
    {"game/world/game_data.h", "GameData::player_", Kind::Weak},
    // The game scene's windows: each puts itself in its slot as it is made
    // and clears it in its destructor.
    {"game/world/game_data.h", "GameData::messageLog_", Kind::Registry},
    {"game/world/game_data.h", "GameData::field_", Kind::Registry},
    {"game/world/game_data.h", "GameData::itemList_", Kind::Registry},
    {"game/world/game_data.h", "GameData::animaList_", Kind::Registry},
    // The field view reads the root's dungeon and manager, which the root
    // destroys after it.
    {"game/world/objects/field_view.h", "FieldView::dungeon_", Kind::Owner},
    {"game/world/objects/field_view.h", "FieldView::manager_", Kind::Owner},
    {"game/world/map/create_dungeon.h", "CreateDungeon::dungeon_", Kind::Weak},
    // A character's chain: its links and end are its own; a link points
    // back at its owner (and at the next link), set and cleared by the
    // owner as it links and unlinks.
    {"game/world/object_chara.h", "ObjectChara::PendingAdd::decorator", Kind::Owned},
    {"game/world/object_chara.h", "ObjectChara::chain_", Kind::Owned},
    {"game/world/object_chara.h", "ObjectChara::end_", Kind::Owned},
    {"game/world/object_chara.h", "ObjectChara::pendingRemove_", Kind::Owned},
    {"game/world/object_chara.h", "ObjectChara::subIcons_", Kind::Owned},
    {"game/world/chara_decorator.h", "CharaDecorator::inner_", Kind::Owner},
    {"game/world/chara_decorator.h", "CharaDecorator::owner_", Kind::Owner},
    {"game/world/chara_decorator.h", "CharaDecorator::queuedBy_", Kind::Owner},
    {"game/world/object_chara.h", "CharaEnd::owner_", Kind::Owner},
    {"game/world/damage.h", "Damage::effect", Kind::Weak},
    // Equipment and leash: the item and the character each name the other;
    // the teardown of either (and their destructors) undoes both ends.
    {"game/world/object_item.h", "ObjectItem::equipChara_", Kind::Tie},
    {"game/world/object_chara.h", "ObjectChara::equip_", Kind::Tie},
    {"game/world/object_item.h", "ObjectItem::bindChara_", Kind::Tie},
    {"game/world/object_npc.h", "ObjectNpc::leash_", Kind::Tie},
    // The object manager and what it keeps of its objects: an object leaves
    // every list of its manager (and the linker's and the script nodes'
    // records) as it leaves the world; the manager empties its objects'
    // pointers back to it as it goes.
    {"game/world/objects/object_base.h", "ObjectBase::manager_", Kind::Owner},
    // An object's own nodes in its manager's lists, deleted with it.
    {"game/world/objects/object_base.h", "ObjectBase::linkAll_", Kind::Owned},
    {"game/world/objects/object_base.h", "ObjectBase::linkPos_", Kind::Owned},
    {"game/world/objects/object_base.h", "ObjectBase::linkType_", Kind::Owned},
    {"game/world/object_item.h", "ObjectItem::linkSelf_", Kind::Owned},
    {"game/world/objects/object_anim.h", "ObjectAnim::animManager_", Kind::Owner},
    {"game/world/objects/object_manager.h", "ObjectManager::owned_", Kind::Owned},
    {"game/world/objects/object_manager.h", "ObjectManager::outsideCells_", Kind::Registry},
    {"game/world/objects/object_manager.h", "ObjectManager::queue_", Kind::Registry},
    {"game/world/objects/object_manager.h", "ObjectManager::removing_", Kind::Registry},
    {"game/world/objects/object_manager.h", "ObjectManager::animating_", Kind::Registry},
    {"game/world/objects/object_linker.h", "ObjectLinker::Place::owner", Kind::Registry},
    {"game/world/objects/object_linker.h", "ObjectLinker::Place::place", Kind::Registry},
    {"game/world/objects/object_linker.h", "ObjectLinker::Holder::holder", Kind::Registry},
    {"game/world/objects/object_base.cpp", "ScriptNodeEntry::object", Kind::Registry},
    // The nodes scripts made, by node and by the object each holds: a node
    // enters as it is made and leaves before it is freed, and an object's
    // nodes leave (emptied) as the object leaves the world.
    {"game/world/objects/object_base.cpp", "scriptNodes::nodes", Kind::Registry},
    {"game/world/objects/object_base.cpp", "scriptNodesByObject::nodes", Kind::Registry},
    // The objects asked to go while the world is frozen: the last freeze's
    // end hands each to its deletion once, and an object deleted before
    // that leaves the queue in its destructor.
    {"game/world/objects/object_base.cpp", "frozenQueue::queue", Kind::Owned},
    // The heads of the lists an object keeps (its manager's lists, a
    // character's items, an item's contents): each node leaves its list as
    // its object goes.
    {"game/world/objects/object_manager.h", "ObjectManager::all_", Kind::Owned},
    {"game/world/objects/object_manager.h", "ObjectManager::cells_", Kind::Owned},
    {"game/world/objects/object_manager.h", "ObjectManager::kinds_", Kind::Owned},
    {"game/world/object_chara.h", "ObjectChara::items_", Kind::Owned},
    {"game/world/object_item.h", "ObjectItem::contents_", Kind::Owned},
    // List links: a node belongs to one list; the program's nodes are its
    // objects' own, a script's nodes are emptied when their object goes.
    {"game/world/common/link_list.h", "LinkList::next", Kind::Owner},
    {"game/world/common/link_list.h", "LinkList::prev", Kind::Owner},
    {"game/world/common/link_list.h", "LinkList::ObjectIterator::node_", Kind::Call},
    {"game/world/command.h", "Command::actor_", Kind::Weak},
    {"game/world/command.h", "Command::items_", Kind::Weak},
    {"game/world/player_input.h", "PlayerInput::command_", Kind::Owned},
    // The judging of one full-time effect: a guard against re-entry.
    {"game/world/full_time_effect.cpp", "g_judging", Kind::Call},
    // The map's animating objects, copied from the manager's registry and
    // emptied within the one draw that walks them (drawing runs no script).
    {"game/shell/task_field.h", "TaskField::animating_", Kind::Call},
    // The turn manager and the item list take only objects of the manager
    // they listen to and drop them as they hear of their deletion.
    {"game/shell/turn_manager.h", "TurnManager::objects_", Kind::Heard},
    {"game/shell/turn_manager.h", "TurnManager::wait_", Kind::Heard},
    {"game/shell/turn_manager.h", "TurnManager::walking_", Kind::Heard},
    {"game/shell/ui/task_item_list.h", "TaskItemList::Entry::item", Kind::Heard},
    {"game/shell/ui/task_item_list.h", "TaskItemList::objects_", Kind::Heard},
    // Markers, lists and child windows.
    {"game/shell/ui/followed_object.h", "FollowedObject::object_", Kind::Weak},
    {"game/shell/ui/task_anima_list.h", "TaskAnimaList::Entry::anima", Kind::Weak},
    {"game/shell/task_field.h", "TaskField::zoom_", Kind::Weak},
    {"game/shell/ui/task_name.h", "TaskName::box_", Kind::Weak},
    {"game/shell/ui/task_message_log.h", "TaskMessageLog::cursor_", Kind::Weak},
    // A child window's parent, which deletes it.
    {"game/shell/ui/task_message_log.h", "TaskMessageLog::TaskLogCursor::owner_", Kind::Owner},
    // A character's busy span: one call of its own.
    {"game/world/object_chara.cpp", "ObjectChara::BusyScope::chara_", Kind::Call},
    // The manager's listeners (the turn manager, the item list) enter as
    // they are made and leave in their destructors.
    {"game/world/objects/object_manager.h", "ObjectManager::listeners_", Kind::Registry},
    // Members an object made for the scripts, deleted by it (the slot is its own).
    {"game/world/common/owned_members.h", "OwnedMembers::Entry::object", Kind::Owned},
    {"game/world/common/owned_members.h", "OwnedMembers::Entry::slot", Kind::Owned},
    // Kept for whoever made the input; never read.
    {"game/world/player_input.h", "PlayerInput::owner_", Kind::Address},
    // The bindings' caches and deferred edits: metatables and addresses
    // compared or forgotten, never followed to an object.
    {"bindings/binding_support.h", "TypeSite::Entry::mt", Kind::Address},
    {"bindings/binding_support.h", "ViewOwner::object", Kind::Address},
    {"bindings/bound_states.h", "BoundStates::Accepted::mt", Kind::Address},
    {"bindings/bound_states.h", "BoundStates::Edit::address", Kind::Address},
    // The object model below the game: the weak reference itself, the
    // deletions waiting for the end of an operation (each run once), the
    // addresses going and the pools' own blocks, a temporary of one call.
    {"engine/core/script_object.h", "WeakRefBase::object_", Kind::WeakCore},
    {"engine/core/object_operation.cpp", "Waiting::object", Kind::Owned},
    {"engine/core/script_object.cpp", "GoingObjects::set", Kind::Address},
    {"engine/core/memory_allocator.cpp", "MemoryAllocatorBase::HeapSet::blocks", Kind::Address},
    {"engine/core/memory_allocator.cpp", "PoolCacheList::head", Kind::Address},
    // The addresses the temporaries alive handed out, compared as a value
    // is pushed.
    {"engine/core/script_object.cpp", "liveTemporaries::live", Kind::Address},
    {"engine/core/script_object.h", "ScriptTemporary::address_", Kind::Call},
    {"engine/core/thread.cpp", "Thread::Thread::[procedure,userData]", Kind::Foreign},
    {"engine/system/start_params.h", "StartParams::instance", Kind::Foreign},
    {"engine/system/start_params.h", "StartParams::previousInstance", Kind::Foreign},
    // An argument or a result of one script call; what one run of the host
    // runs on.
    {"engine/script/lua_param_item.h", "LuaParamItem::object_", Kind::Call},
    {"engine/script/sys_lua.cpp", "SysLua::ProtectedRun::context", Kind::Call},
    // The run a protected call is starting, compared with what the host's
    // run function is handed.
    {"engine/script/sys_lua.cpp", "t_runStarting", Kind::Address},
    // The script pool's room the host keeps for the last saves: a block of
    // its own, no object.
    {"engine/script/sys_lua.h", "SysLua::endReserve_", Kind::Owned},
    // The task tree: the scene manager makes and deletes its scenes; the
    // tree owns its root and its lists of tasks (a script's delete of a
    // task is a kill the tree carries out); a task's links in the tree are
    // undone as it leaves it; its child walks last one call.
    {"engine/task/sys_scene.h", "SysScene::current_", Kind::Owned},
    {"engine/task/sys_scene.h", "SysScene::pending_", Kind::Owned},
    {"engine/task/sys_task.h", "SysTask::root_", Kind::Owned},
    {"engine/task/sys_task.h", "SysTask::pending_", Kind::Owned},
    {"engine/task/sys_task.h", "SysTask::kill_", Kind::Owned},
    {"engine/task/sys_task.h", "SysTask::dead_", Kind::Owned},
    {"engine/task/sys_task.h", "SysTask::working_", Kind::Owned},
    {"engine/task/task_base.h", "TaskBase::parent_", Kind::Tie},
    {"engine/task/task_base.h", "TaskBase::firstChild_", Kind::Tie},
    {"engine/task/task_base.h", "TaskBase::lastChild_", Kind::Tie},
    {"engine/task/task_base.h", "TaskBase::prevSibling_", Kind::Tie},
    {"engine/task/task_base.h", "TaskBase::nextSibling_", Kind::Tie},
    {"engine/task/task_base.h", "TaskBase::ChildIterator::task_", Kind::Call},
    {"engine/task/task_base.h", "TaskBase::ChildRange::first", Kind::Call},
};

// ---- Reading the sources -------------------------------------------------

bool isWord(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The source without comments, preprocessor lines and the insides of string
// and character literals.
std::string stripped(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    bool lineStart = true;
    for (std::size_t i = 0; i < in.size();) {
        const char c = in[i];
        if (lineStart && c == '#') {
            while (i < in.size() && (in[i] != '\n' || (i > 0 && in[i - 1] == '\\'))) ++i;
            continue;
        }
        if (c == '\n')
            lineStart = true;
        else if (!std::isspace(static_cast<unsigned char>(c)))
            lineStart = false;
        if (in.compare(i, 2, "//") == 0) {
            while (i < in.size() && in[i] != '\n') ++i;
            continue;
        }
        if (in.compare(i, 2, "/*") == 0) {
            const std::size_t end = in.find("*/", i + 2);
            i = end == std::string::npos ? in.size() : end + 2;
            out += ' ';
            continue;
        }
        if (c == 'R' && i + 1 < in.size() && in[i + 1] == '"' && (i == 0 || !isWord(in[i - 1]))) {
            const std::size_t open = in.find('(', i + 2);
            const std::string close = ")" + in.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = in.find(close, open);
            i = end == std::string::npos ? in.size() : end + close.size();
            out += "\"\"";
            continue;
        }
        if (c == '"' || (c == '\'' && (i == 0 || !isWord(in[i - 1])))) {
            ++i;
            while (i < in.size() && in[i] != c) i += in[i] == '\\' ? 2 : 1;
            ++i;
            out += c;
            out += c;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        if (!isWord(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && isWord(text[j])) ++j;
        out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

bool hasWord(std::string_view text, std::string_view word) {
    for (const std::string& w : words(text)) {
        if (w == word) return true;
    }
    return false;
}

std::string trimmed(std::string_view text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return std::string(text.substr(a, b - a));
}

std::string withoutSpace(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    }
    return out;
}

// The index just past the template argument list that opens at `at` ('<').
std::size_t pastAngles(const std::string& text, std::size_t at) {
    int depth = 0;
    do {
        depth += text[at] == '<' ? 1 : text[at] == '>' ? -1 : 0;
        ++at;
    } while (at < text.size() && depth > 0);
    return at;
}

// The class a block head opens, with its direct bases; empty when the head
// opens no class.
struct ClassHead {
    std::string name;
    std::vector<std::string> bases;
};

ClassHead classHead(const std::string& head) {
    ClassHead out;
    if (head.find('(') != std::string::npos || head.find('=') != std::string::npos ||
        head.find('[') != std::string::npos || hasWord(head, "enum"))
        return out;
    // The last class key names the class (a template's parameters come first).
    std::size_t at = std::string::npos;
    for (const char* key : {"class", "struct", "union"}) {
        for (std::size_t p = head.find(key); p != std::string::npos; p = head.find(key, p + 1)) {
            const std::size_t e = p + std::string_view(key).size();
            if ((p == 0 || !isWord(head[p - 1])) && (e >= head.size() || !isWord(head[e])) &&
                (at == std::string::npos || p > at))
                at = p;
        }
    }
    if (at == std::string::npos) return out;
    std::size_t i = at;
    while (i < head.size() && isWord(head[i])) ++i;
    while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
    std::size_t j = i;
    while (j < head.size() && isWord(head[j])) ++j;
    // A nested class defined outside its class: Outer::Inner.
    while (head.compare(j, 2, "::") == 0 && j + 2 < head.size() && isWord(head[j + 2])) {
        j += 2;
        while (j < head.size() && isWord(head[j])) ++j;
    }
    out.name = head.substr(i, j - i);
    if (out.name.empty()) out.name = "?";
    const std::size_t colon = head.find(':', j);
    if (colon == std::string::npos || head.compare(colon, 2, "::") == 0) return out;
    // Split the base list at commas outside angle brackets; each base is the
    // last name of its qualified name before any template arguments.
    int depth = 0;
    std::string base;
    auto flush = [&] {
        const std::string t = trimmed(base.substr(0, base.find('<')));
        const std::vector<std::string> ws = words(t);
        if (!ws.empty()) out.bases.push_back(ws.back());
        base.clear();
    };
    for (std::size_t k = colon + 1; k < head.size(); ++k) {
        const char c = head[k];
        if (c == '<') ++depth;
        if (c == '>') --depth;
        if (c == ',' && depth == 0) {
            flush();
            continue;
        }
        base += c;
    }
    flush();
    return out;
}

// The qualified name of the function a block head opens ("Class::method"),
// or "" when the head opens none.
std::string functionName(const std::string& head) {
    const std::size_t paren = head.find('(');
    if (paren == std::string::npos) return "";
    std::size_t j = paren;
    while (j > 0 && std::isspace(static_cast<unsigned char>(head[j - 1]))) --j;
    std::size_t i = j;
    while (i > 0 && (isWord(head[i - 1]) || head[i - 1] == ':' || head[i - 1] == '~')) --i;
    return head.substr(i, j - i);
}

// What a source is read with: the classes scripts reach, what a pointer
// that may point at one of them is a pointer to (those classes, their
// bases, void), and the names that stand for such a pointer (aliases).
struct Types {
    std::set<std::string> reach;
    std::set<std::string> pointees;
    std::set<std::string> pointerAliases;
    // Templates that hold what their arguments name (a member or an alias
    // that is a pointer, a reference or a wrapper of a parameter): a handle
    // of one of the classes holds it.
    std::set<std::string> holdingTemplates;
};

// Whether `cut` holds an object of `types` without owning it weakly: a raw
// pointer or reference, a pointer alias, a reference_wrapper or a smart
// pointer of one; or a WeakRef.
struct Holding {
    bool raw = false;
    bool weak = false;
};

Holding holdingOf(const std::string& cut, const Types& types) {
    Holding out;
    for (std::size_t i = 0; i < cut.size();) {
        if (!isWord(cut[i]) || (i > 0 && isWord(cut[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < cut.size() && isWord(cut[j])) ++j;
        const std::string word = cut.substr(i, j - i);
        std::size_t k = j;
        auto skipSpace = [&] {
            while (k < cut.size() && std::isspace(static_cast<unsigned char>(cut[k]))) ++k;
        };
        skipSpace();
        const bool opens = k < cut.size() && cut[k] == '<';
        if (word == "WeakRef" && opens) out.weak = true;
        if (types.pointerAliases.count(word)) out.raw = true;
        // An address kept as a number.
        if ((word == "uintptr_t" || word == "intptr_t") && !(k < cut.size() && cut[k] == '('))
            out.raw = true;
        const bool holdingTemplate = word != "WeakRef" && types.holdingTemplates.count(word) > 0;
        if (opens && (word == "reference_wrapper" || word == "unique_ptr" || word == "shared_ptr" ||
                      word == "observer_ptr" || word == "span" || holdingTemplate)) {
            // The first argument names what it holds (any argument, for a
            // template of this tree).
            const std::string args = cut.substr(k + 1, pastAngles(cut, k) - k - 2);
            int depth = 0;
            std::size_t comma = args.size();
            for (std::size_t a = 0; a < args.size() && !holdingTemplate; ++a) {
                depth += args[a] == '<' ? 1 : args[a] == '>' ? -1 : 0;
                if (args[a] == ',' && depth == 0) {
                    comma = a;
                    break;
                }
            }
            for (const std::string& w : words(args.substr(0, comma))) {
                if (types.pointees.count(w) || types.pointerAliases.count(w)) out.raw = true;
            }
        }
        if (types.pointees.count(word)) {
            if (opens) {
                k = pastAngles(cut, k);
                skipSpace();
            }
            if (cut.compare(k, 5, "const") == 0 && (k + 5 >= cut.size() || !isWord(cut[k + 5]))) {
                k += 5;
                skipSpace();
            }
            if (k < cut.size() && (cut[k] == '*' || cut[k] == '&')) out.raw = true;
        }
        i = j;
    }
    return out;
}

// The names a function's parameters and locals give such pointers, read
// from its text so far.
void notePointerNames(const std::string& text, const Types& types, std::set<std::string>& names) {
    std::string declarator;
    for (std::size_t i = 0; i < text.size();) {
        if (!isWord(text[i]) || (i > 0 && isWord(text[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && isWord(text[j])) ++j;
        const std::string word = text.substr(i, j - i);
        const bool alias = types.pointerAliases.count(word) > 0;
        if (types.pointees.count(word) || alias) {
            std::size_t k = j;
            while (k < text.size() &&
                   (std::isspace(static_cast<unsigned char>(text[k])) || text[k] == '*' ||
                    text[k] == '&' || text.compare(k, 5, "const") == 0)) {
                k += text.compare(k, 5, "const") == 0 ? 5 : 1;
            }
            const bool pointer =
                alias || text.substr(j, k - j).find_first_of("*&") != std::string::npos;
            std::size_t e = k;
            while (e < text.size() && isWord(text[e])) ++e;
            if (pointer && e > k) names.insert(text.substr(k, e - k));
        }
        i = j;
    }
}

// A lambda that opens at the end of a block head: its capture list, and
// where it starts in the head; npos when the head opens no lambda.
struct LambdaHead {
    std::size_t at = std::string::npos;
    std::string captures;
};

LambdaHead lambdaHead(const std::string& head) {
    LambdaHead out;
    // The last ']' whose '[' follows an operator or an opening (not a
    // subscript), with only a parameter list and specifiers after it.
    for (std::size_t close = head.rfind(']'); close != std::string::npos && close > 0;
         close = head.rfind(']', close - 1)) {
        int depth = 0;
        std::size_t open = close;
        for (; open != std::string::npos; --open) {
            depth += head[open] == ']' ? 1 : head[open] == '[' ? -1 : 0;
            if (depth == 0) break;
            if (open == 0) {
                open = std::string::npos;
                break;
            }
        }
        if (open == std::string::npos) return out;
        std::size_t before = open;
        while (before > 0 && std::isspace(static_cast<unsigned char>(head[before - 1]))) --before;
        const char prev = before == 0 ? '\0' : head[before - 1];
        const bool introducer = prev == '\0' || prev == '=' || prev == '(' || prev == ',' ||
                                prev == '{' || prev == '?' || prev == ':' ||
                                (before >= 6 && head.compare(before - 6, 6, "return") == 0);
        // What follows: a parameter list, then specifiers, a trailing type.
        std::string after = trimmed(head.substr(close + 1));
        if (!after.empty() && after[0] == '(') {
            int d = 0;
            std::size_t e = 0;
            for (; e < after.size(); ++e) {
                d += after[e] == '(' ? 1 : after[e] == ')' ? -1 : 0;
                if (d == 0) break;
            }
            after = trimmed(after.substr(std::min(e + 1, after.size())));
        }
        const bool tail = after.empty() || after.find('(') == std::string::npos;
        if (introducer && tail) {
            out.at = open;
            out.captures = withoutSpace(head.substr(open + 1, close - open - 1));
            return out;
        }
    }
    return out;
}

// The local a lambda or a bind is stored in, from the text before it
// ("auto f =", "std::function<void()> f ="); "" when it is no new local.
std::string localTarget(const std::string& before) {
    const std::string text = trimmed(before);
    if (text.size() < 2 || text.back() != '=' ||
        std::string_view("=!<>").find(text[text.size() - 2]) != std::string_view::npos)
        return "";
    const std::string target = trimmed(text.substr(0, text.size() - 1));
    if (target.find('.') != std::string::npos || target.find("->") != std::string::npos) return "";
    const std::vector<std::string> ws = words(target);
    if (ws.size() < 2) return "";
    const std::string& name = ws.back();
    if (name.back() == '_' || name.rfind("g_", 0) == 0) return "";
    const std::size_t at = target.rfind(name);
    if (at >= 2 && target.compare(at - 2, 2, "::") == 0) return "";
    return name;
}

// Whether a lambda opened in a function body outlives the call: it is
// assigned to something that is no local (a member, a global, a qualified
// name) or handed to a function whose name says it keeps it.
bool keptLambda(const std::string& before) {
    const std::string text = trimmed(before);
    if (!text.empty() && text.back() == '=' && text.size() > 1 &&
        std::string_view("=!<>").find(text[text.size() - 2]) == std::string_view::npos) {
        const std::string target = trimmed(text.substr(0, text.size() - 1));
        const std::vector<std::string> ws = words(target);
        if (ws.empty()) return false;
        const std::string& name = ws.back();
        if (!localTarget(before).empty()) return false;  // a new local: it goes with the call
        return name.back() == '_' || name.rfind("g_", 0) == 0 ||
               target.find("->") != std::string::npos || target.find("::") != std::string::npos ||
               target.find('.') != std::string::npos;
    }
    // The call the lambda is an argument of: the innermost unclosed '('.
    int depth = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == ')') ++depth;
        if (text[i] != '(') continue;
        if (depth > 0) {
            --depth;
            continue;
        }
        std::size_t e = i;
        while (e > 0 && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
        std::size_t b = e;
        while (b > 0 && isWord(text[b - 1])) --b;
        const std::string name = text.substr(b, e - b);
        for (const char* keep :
             {"push_back", "emplace_back", "emplace", "insert", "push", "push_front", "assign"}) {
            if (name == keep) return true;
        }
        for (const char* prefix : {"set", "add", "on", "post", "defer", "register", "install",
                                   "subscribe", "listen", "schedule", "later", "keep"}) {
            const std::size_t n = std::string_view(prefix).size();
            if (name.compare(0, n, prefix) == 0 &&
                (name.size() == n || std::isupper(static_cast<unsigned char>(name[n])) ||
                 name[n] == '_'))
                return true;
        }
        return false;
    }
    return false;
}

struct Scope {
    enum Type { Namespace, Class, Other } type;
    std::string name;                // the qualified class name, for a class
    std::string function;            // the function a body belongs to, for Other
    std::set<std::string> pointers;  // its parameters' and locals' pointer names
    bool reachableThis = false;      // `this` is a script-reachable object
    // Its locals holding a lambda (or a bind) that captures such a pointer
    // or `this`: name -> "[captures]" (or "bind[arguments]").
    std::map<std::string, std::string> lambdas;
};

// `text` split at the commas outside brackets of any kind (angle brackets
// too, unless `angles` is false).
std::vector<std::string> topLevelSplit(const std::string& text, bool angles = true) {
    std::vector<std::string> out(1);
    int depth = 0;
    for (const char c : text) {
        if ((angles && c == '<') || c == '(' || c == '[' || c == '{') ++depth;
        if ((angles && c == '>') || c == ')' || c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

// The text without what square brackets enclose (array bounds).
std::string withoutBrackets(const std::string& text) {
    std::string out;
    int depth = 0;
    for (const char c : text) {
        if (c == '[') ++depth;
        if (depth == 0) out += c;
        if (c == ']' && depth > 0) --depth;
    }
    return out;
}

// The type the first declarator of a declaration leaves to the others:
// "Thing *a_" gives "Thing".
std::string sharedType(const std::string& first) {
    std::string text = withoutBrackets(first);
    const std::vector<std::string> ws = words(text);
    if (ws.empty()) return text;
    text = text.substr(0, text.rfind(ws.back()));
    for (bool again = true; again;) {
        again = false;
        text = trimmed(text);
        while (!text.empty() && (text.back() == '*' || text.back() == '&')) {
            text.pop_back();
            again = true;
        }
        if (text.size() >= 5 && text.compare(text.size() - 5, 5, "const") == 0 &&
            (text.size() == 5 || !isWord(text[text.size() - 6]))) {
            text.resize(text.size() - 5);
            again = true;
        }
    }
    return text;
}

// The parenthesised text that opens at `at` ('('), without the parentheses;
// npos-safe: an unclosed one runs to the end.
std::string parenthesised(const std::string& text, std::size_t at) {
    int depth = 0;
    std::size_t end = at;
    for (; end < text.size(); ++end) {
        depth += text[end] == '(' ? 1 : text[end] == ')' ? -1 : 0;
        if (depth == 0) break;
    }
    return text.substr(at + 1, std::min(end, text.size()) - at - 1);
}

// The type an `auto` declaration takes from its initialiser, as text
// holdingOf reads: `new T(...)` gives "T*", a cast its type, make_unique
// and make_shared their pointer; anything else stands as it is written.
std::string deducedType(const std::string& init) {
    std::string text = trimmed(init);
    if (text.rfind("::", 0) == 0) text = text.substr(2);
    if (text.rfind("std::", 0) == 0) text = text.substr(5);
    const std::vector<std::string> ws = words(text);
    if (ws.empty()) return text;
    if (ws.front() == "new") {
        const std::string made = text.substr(3, text.find_first_of("({") - 3);
        return made + "*";
    }
    const std::size_t open = text.find('<');
    if (open != std::string::npos && open == ws.front().size()) {
        const std::string args = text.substr(open + 1, pastAngles(text, open) - open - 2);
        for (const char* cast : {"static_cast", "dynamic_cast", "reinterpret_cast", "const_cast",
                                 "bit_cast", "static_pointer_cast", "dynamic_pointer_cast"}) {
            if (ws.front() == cast) return args;
        }
        if (ws.front() == "make_unique") return "std::unique_ptr<" + args + ">";
        if (ws.front() == "make_shared") return "std::shared_ptr<" + args + ">";
    }
    return text;
}

// Whether a value written as `text` is such a pointer or `this`: one of the
// scope's pointer names or its reachable `this`, taken as it is, through
// `*`, `&`, std::ref or std::move.
bool namesHeldPointer(const std::string& text, const Scope& scope, bool reachableThis) {
    std::string t = trimmed(text);
    for (bool again = true; again;) {
        again = false;
        for (const char* wrap :
             {"std::ref(", "std::cref(", "std::move(", "ref(", "cref(", "move("}) {
            const std::size_t n = std::string_view(wrap).size();
            if (t.compare(0, n, wrap) == 0) {
                t = trimmed(parenthesised(t, n - 1));
                again = true;
            }
        }
        while (!t.empty() && (t.front() == '*' || t.front() == '&')) {
            t = trimmed(t.substr(1));
            again = true;
        }
    }
    if (t.find_first_of("(.-[") != std::string::npos) return false;
    const std::vector<std::string> ws = words(t);
    if (ws.size() != 1) return false;
    return scope.pointers.count(ws.front()) > 0 || (ws.front() == "this" && reachableThis);
}

// Every holder of one stripped source, as "Scope::member" (or
// "function::member" for a function's static, "function::[captures]" for a
// kept lambda) -> whether it is weak.
std::map<std::string, bool> holdersOf(const std::string& text, const Types& types) {
    std::map<std::string, bool> out;
    std::vector<Scope> stack;
    std::size_t start = 0;
    static const Scope file{Scope::Namespace, "", "", {}, false, {}};
    auto top = [&]() -> const Scope& { return stack.empty() ? file : stack.back(); };
    auto qualified = [&](const std::string& member) {
        const Scope& s = top();
        const std::string& prefix = s.type == Scope::Other ? s.function : s.name;
        return prefix.empty() ? member : prefix + "::" + member;
    };
    auto declaration = [&](std::string statement) {
        // Access labels stay in the statement they precede.
        for (bool again = true; again;) {
            again = false;
            statement = trimmed(statement);
            for (const char* label : {"public", "private", "protected"}) {
                const std::size_t n = std::string_view(label).size();
                std::size_t k = n;
                while (k < statement.size() &&
                       std::isspace(static_cast<unsigned char>(statement[k])))
                    ++k;
                if (statement.compare(0, n, label) == 0 && k < statement.size() &&
                    statement[k] == ':' && statement.compare(k, 2, "::") != 0) {
                    statement = statement.substr(k + 1);
                    again = true;
                }
            }
        }
        if (statement.empty()) return;
        const std::vector<std::string> ws = words(statement);
        if (ws.empty()) return;
        if (top().type == Scope::Other && ws.front() != "static" && ws.front() != "thread_local")
            return;
        for (const char* skip : {"using", "friend", "typedef", "template", "static_assert",
                                 "return", "namespace", "enum", "class", "struct", "union"}) {
            if (ws.front() == skip) return;
        }
        const std::string cut = statement.substr(0, statement.find_first_of("={"));
        if (cut.find('(') != std::string::npos || hasWord(cut, "operator")) return;
        // `auto` takes its type from the initialiser.
        if (hasWord(cut, "auto")) {
            const std::size_t eq = statement.find('=');
            const std::string init = eq == std::string::npos ? "" : statement.substr(eq + 1);
            const Scope& s = top();
            const std::string cls =
                s.type == Scope::Class ? s.name.substr(s.name.rfind(':') + 1) : "";
            const bool reachableThis = s.reachableThis || types.reach.count(cls) > 0;
            Holding holding = holdingOf(deducedType(init), types);
            if (namesHeldPointer(init, s, reachableThis)) holding.raw = true;
            const std::vector<std::string> names = words(withoutBrackets(cut));
            if ((holding.raw || holding.weak) && !names.empty())
                out[qualified(names.back())] = holding.weak && !holding.raw;
            return;
        }
        // Each declarator of `Thing *a_, *b_;` with the type the first gives.
        const std::vector<std::string> declarators = topLevelSplit(cut);
        const std::string shared = sharedType(declarators.front());
        for (std::size_t d = 0; d < declarators.size(); ++d) {
            const std::string one = d == 0 ? declarators[d] : shared + " " + declarators[d];
            const Holding holding = holdingOf(withoutBrackets(one), types);
            const std::vector<std::string> names = words(withoutBrackets(one));
            if ((!holding.raw && !holding.weak) || names.empty()) continue;
            out[qualified(names.back())] = holding.weak && !holding.raw;
        }
    };
    // What a lambda or a bind captures holds such a pointer or `this`.
    auto capturesHeld = [&](const std::vector<std::string>& captures, const Scope& s,
                            bool reachableThis) {
        bool holds = false;
        for (const std::string& capture : captures) {
            if (capture == "this" || capture == "*this") holds = holds || reachableThis;
            if (capture == "&" || capture == "=")
                holds = holds || reachableThis || !s.pointers.empty();
            const std::vector<std::string> named = words(capture.substr(0, capture.find('=')));
            if (!named.empty() && s.pointers.count(named.front())) holds = true;
            if (capture.find('=') != std::string::npos && capture != "=") {
                for (const std::string& w : words(capture.substr(capture.find('=') + 1)))
                    holds = holds || s.pointers.count(w) > 0;
            }
            holds = holds || namesHeldPointer(capture, s, reachableThis);
        }
        return holds;
    };
    // A lambda or a bind kept: `before` is the text before it, `key` how it
    // is named ("[captures]", "bind[arguments]"). Kept beyond its call
    // (outside a function, or as keptLambda says), it is a holder; stored
    // in a new local, the function's later statements may keep that.
    auto keptCallable = [&](const std::string& before, const std::string& key) {
        const Scope& s = top();
        if (s.type == Scope::Other && !keptLambda(before)) {
            const std::string local = localTarget(before);
            if (!local.empty()) stack.back().lambdas[local] = key;
            return;
        }
        std::string where = s.type == Scope::Other ? s.function : s.name;
        if (s.type != Scope::Other) {
            const std::vector<std::string> ws = words(before.substr(0, before.rfind('=')));
            if (!ws.empty()) where = qualified(ws.back());
        }
        out[where + "::" + key] = false;
    };
    // The function's locals that hold a lambda, kept by this statement:
    // assigned to what is no local, or handed to a keeper (std::move aside).
    auto keptLocals = [&](const std::string& statement) {
        if (stack.empty() || stack.back().type != Scope::Other) return;
        const Scope& s = stack.back();
        for (const auto& [name, key] : s.lambdas) {
            for (std::size_t at = statement.find(name); at != std::string::npos;
                 at = statement.find(name, at + 1)) {
                if ((at > 0 && isWord(statement[at - 1])) ||
                    (at + name.size() < statement.size() && isWord(statement[at + name.size()])))
                    continue;
                std::string before = trimmed(statement.substr(0, at));
                for (const char* wrap : {"std::move(", "move("}) {
                    const std::size_t n = std::string_view(wrap).size();
                    if (before.size() >= n && before.compare(before.size() - n, n, wrap) == 0)
                        before = trimmed(before.substr(0, before.size() - n));
                }
                if (localTarget(before).empty() && keptLambda(before))
                    out[s.function + "::" + key] = false;
            }
        }
    };
    // std::bind and std::bind_front: the arguments after the callable are
    // its captures.
    auto bindCall = [&](const std::string& statement) {
        for (const char* bind : {"bind", "bind_front"}) {
            for (std::size_t at = statement.find(bind); at != std::string::npos;
                 at = statement.find(bind, at + 1)) {
                const std::size_t end = at + std::string_view(bind).size();
                if ((at > 0 && isWord(statement[at - 1])) ||
                    (end < statement.size() && isWord(statement[end])))
                    continue;
                std::size_t open = end;
                while (open < statement.size() &&
                       std::isspace(static_cast<unsigned char>(statement[open])))
                    ++open;
                if (open >= statement.size() || statement[open] != '(') continue;
                std::vector<std::string> args = topLevelSplit(parenthesised(statement, open));
                if (args.size() < 2) continue;
                args.erase(args.begin());
                for (std::string& a : args) a = withoutSpace(a);
                const Scope& s = top();
                const std::string cls =
                    s.type == Scope::Class ? s.name.substr(s.name.rfind(':') + 1) : "";
                if (!capturesHeld(args, s, s.reachableThis || types.reach.count(cls) > 0)) continue;
                std::string before = statement.substr(0, at);
                if (before.size() >= 5 && before.compare(before.size() - 5, 5, "std::") == 0)
                    before.resize(before.size() - 5);
                std::string key = "bind[";
                for (std::size_t a = 0; a < args.size(); ++a) key += (a ? "," : "") + args[a];
                keptCallable(before, key + "]");
            }
        }
    };
    auto lambda = [&](const std::string& head, const LambdaHead& found) {
        const std::string before = head.substr(0, found.at);
        const Scope& s = top();
        const std::string cls = s.type == Scope::Class ? s.name.substr(s.name.rfind(':') + 1) : "";
        Scope seen = s;
        notePointerNames(before, types, seen.pointers);
        std::vector<std::string> captures;
        std::string capture;
        std::istringstream list(found.captures);
        while (std::getline(list, capture, ',')) captures.push_back(capture);
        if (!capturesHeld(captures, seen, s.reachableThis || types.reach.count(cls) > 0)) return;
        keptCallable(before, "[" + found.captures + "]");
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '{' && c != '}' && c != ';') continue;
        const std::string statement = text.substr(start, i - start);
        start = i + 1;
        if (!stack.empty() && stack.back().type == Scope::Other)
            notePointerNames(statement, types, stack.back().pointers);
        if (c == ';') {
            declaration(statement);
            bindCall(statement);
            keptLocals(statement);
        } else if (c == '}') {
            if (!stack.empty()) stack.pop_back();
        } else {
            const LambdaHead found = lambdaHead(statement);
            const ClassHead head =
                found.at == std::string::npos ? classHead(statement) : ClassHead{};
            if (found.at != std::string::npos) lambda(statement, found);
            if (!head.name.empty()) {
                const std::string outer = top().type == Scope::Class ? top().name + "::" : "";
                stack.push_back({Scope::Class, outer + head.name, "", {}, false, {}});
            } else if (found.at == std::string::npos &&
                       (hasWord(statement, "namespace") || hasWord(statement, "extern"))) {
                stack.push_back({Scope::Namespace, "", "", {}, false, {}});
            } else {
                // A member with a braced initialiser is a declaration too,
                // also after `=` (`Thing* slots_[2] = {};`).
                const std::string head = trimmed(statement);
                const bool assigned =
                    !head.empty() && head.back() == '=' &&
                    head.substr(0, head.size() - 1).find_first_of("()=") == std::string::npos;
                if (found.at == std::string::npos &&
                    (statement.find_first_of("()=") == std::string::npos || assigned))
                    declaration(statement);
                Scope body{Scope::Other, "", "", {}, false, {}};
                if (top().type == Scope::Other) {
                    body = top();  // a block or a lambda inside the function
                } else {
                    const std::string fn = functionName(statement);
                    const std::string cls = top().type == Scope::Class ? top().name : "";
                    body.function = cls.empty() ? fn : cls + "::" + fn;
                    if (body.function.empty()) body.function = cls.empty() ? "?" : cls;
                    // `this` of the class the function is a member of.
                    const std::string owner =
                        body.function.rfind("::") == std::string::npos
                            ? ""
                            : body.function.substr(0, body.function.rfind("::"));
                    const std::string last = owner.substr(owner.rfind(':') + 1);
                    body.reachableThis = !last.empty() && types.reach.count(last) > 0;
                    notePointerNames(statement, types, body.pointers);
                }
                stack.push_back(body);
            }
        }
    }
    return out;
}

// Names an alias makes: a pointer alias ("using P = Thing*;", "typedef
// Thing* P;") or another name for a class ("using T = Thing;").
void noteAliases(const std::string& text, Types& types) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ';' && text[i] != '{' && text[i] != '}') continue;
        const std::string statement = trimmed(text.substr(start, i - start));
        start = i + 1;
        const std::vector<std::string> ws = words(statement);
        if (ws.size() < 2) continue;
        std::string name;
        std::string aliased;
        if (ws.front() == "using" && statement.find('=') != std::string::npos) {
            name = words(statement.substr(0, statement.find('='))).back();
            aliased = statement.substr(statement.find('=') + 1);
        } else if (ws.front() == "typedef" && statement.find('(') == std::string::npos) {
            name = ws.back();
            aliased = statement.substr(7, statement.rfind(name) - 7);
        } else {
            continue;
        }
        // A function type's parameters hold nothing.
        if (aliased.find('(') != std::string::npos) continue;
        const Holding holding = holdingOf(aliased, types);
        if (holding.raw) {
            types.pointerAliases.insert(name);
            continue;
        }
        const std::vector<std::string> named = words(aliased);
        if (!named.empty() && aliased.find_first_of("<*&(") == std::string::npos &&
            types.reach.count(named.back())) {
            types.reach.insert(name);
            types.pointees.insert(name);
        }
    }
}

// Templates that hold what a parameter names: a member of the class
// template (`template <class T> struct Handle { T* p_; };`) or the alias
// template (`template <class T> using Ref =
// std::optional<std::reference_wrapper<T>>;`) is a pointer, a reference or a
// holding wrapper of it.
void noteHoldingTemplates(const std::string& text, Types& types) {
    for (std::size_t at = text.find("template"); at != std::string::npos;
         at = text.find("template", at + 1)) {
        const std::size_t after = at + 8;
        if ((at > 0 && isWord(text[at - 1])) || (after < text.size() && isWord(text[after])))
            continue;
        std::size_t k = after;
        while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
        if (k >= text.size() || text[k] != '<') continue;
        const std::size_t past = pastAngles(text, k);
        Types params;
        params.holdingTemplates = types.holdingTemplates;
        for (const std::string& piece : topLevelSplit(text.substr(k + 1, past - k - 2))) {
            const std::vector<std::string> ws = words(piece.substr(0, piece.find('=')));
            if (ws.size() >= 2 && (ws.front() == "class" || ws.front() == "typename"))
                params.pointees.insert(ws.back());
        }
        if (params.pointees.empty()) continue;
        const std::size_t stop = text.find_first_of(";{", past);
        if (stop == std::string::npos) continue;
        const std::string head = text.substr(past, stop - past);
        const std::vector<std::string> hw = words(head);
        if (hw.empty()) continue;
        if (hw.front() == "using" && text[stop] == ';' && head.find('=') != std::string::npos) {
            const std::vector<std::string> named = words(head.substr(0, head.find('=')));
            if (holdingOf(head.substr(head.find('=') + 1), params).raw)
                types.holdingTemplates.insert(named.back());
            continue;
        }
        if (text[stop] != '{') continue;
        const ClassHead cls = classHead(head);
        if (cls.name.empty()) continue;
        // The class's own statements, its nested braces skipped.
        bool holds = false;
        int depth = 0;
        std::string statement;
        for (std::size_t b = stop + 1; b < text.size() && depth >= 0; ++b) {
            const char c = text[b];
            if (depth == 0 && (c == ';' || c == '{')) {
                const std::string cut = statement.substr(0, statement.find('='));
                if (cut.find('(') == std::string::npos && !hasWord(cut, "operator") &&
                    holdingOf(cut, params).raw)
                    holds = true;
                statement.clear();
            } else if (depth == 0 && c != '}') {
                statement += c;
            }
            if (c == '{') ++depth;
            if (c == '}') --depth;
        }
        if (holds) types.holdingTemplates.insert(cls.name.substr(cls.name.rfind(':') + 1));
    }
}

// ---- Macros -------------------------------------------------------------------

// A function-like macro: its parameters and its body as the reader reads
// it (stringified arguments become empty text).
struct Macro {
    std::vector<std::string> params;
    std::string body;
};
using Macros = std::map<std::string, Macro>;

// The function-like macros a source defines (`#define NAME(a, b) body`, its
// continued lines joined).
void noteMacros(const std::string& raw, Macros& macros) {
    for (std::size_t i = 0; i < raw.size();) {
        std::string line;
        std::size_t end = i;
        while (end < raw.size() && raw[end] != '\n') {
            if (raw[end] == '\\' && end + 1 < raw.size() && raw[end + 1] == '\n') {
                line += ' ';
                end += 2;
                continue;
            }
            line += raw[end++];
        }
        i = end + 1;
        std::string t = trimmed(line);
        if (t.empty() || t[0] != '#') continue;
        t = trimmed(t.substr(1));
        if (t.compare(0, 6, "define") != 0 || t.size() < 7 ||
            !std::isspace(static_cast<unsigned char>(t[6])))
            continue;
        t = trimmed(t.substr(6));
        std::size_t n = 0;
        while (n < t.size() && isWord(t[n])) ++n;
        if (n == 0 || n >= t.size() || t[n] != '(') continue;
        const std::size_t close = t.find(')', n);
        if (close == std::string::npos) continue;
        Macro macro;
        for (const std::string& piece : topLevelSplit(t.substr(n + 1, close - n - 1), false)) {
            const std::string name = trimmed(piece);
            if (!name.empty()) macro.params.push_back(name == "..." ? "__VA_ARGS__" : name);
        }
        const std::string body = t.substr(close + 1);
        std::string plain;
        for (std::size_t k = 0; k < body.size(); ++k) {
            if (body.compare(k, 2, "##") == 0) {
                plain += "##";
                ++k;
            } else if (body[k] == '#') {
                plain += "\"\"";
                while (
                    k + 1 < body.size() &&
                    (isWord(body[k + 1]) || std::isspace(static_cast<unsigned char>(body[k + 1]))))
                    ++k;
            } else {
                plain += body[k];
            }
        }
        macro.body = stripped(plain);
        macros[t.substr(0, n)] = macro;
    }
}

// The text with every use of a function-like macro replaced by its body,
// the arguments put in (and `##` joining), again until nothing changes.
std::string expandMacros(const std::string& text, const Macros& macros, int depth = 0) {
    if (macros.empty() || depth > 8) return text;
    std::string out;
    out.reserve(text.size());
    bool changed = false;
    for (std::size_t i = 0; i < text.size();) {
        if (!isWord(text[i]) || (i > 0 && isWord(text[i - 1]))) {
            out += text[i++];
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && isWord(text[j])) ++j;
        const std::string word = text.substr(i, j - i);
        const auto found = macros.find(word);
        std::size_t k = j;
        while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
        if (found == macros.end() || k >= text.size() || text[k] != '(') {
            out += word;
            i = j;
            continue;
        }
        std::size_t close = k;
        for (int d = 0; close < text.size(); ++close) {
            d += text[close] == '(' ? 1 : text[close] == ')' ? -1 : 0;
            if (d == 0) break;
        }
        if (close >= text.size()) {
            out += word;
            i = j;
            continue;
        }
        std::vector<std::string> args = topLevelSplit(text.substr(k + 1, close - k - 1), false);
        for (std::string& a : args) a = trimmed(a);
        const Macro& macro = found->second;
        std::string body;
        for (std::size_t b = 0; b < macro.body.size();) {
            if (!isWord(macro.body[b]) || (b > 0 && isWord(macro.body[b - 1]))) {
                body += macro.body[b++];
                continue;
            }
            std::size_t e = b;
            while (e < macro.body.size() && isWord(macro.body[e])) ++e;
            std::string piece = macro.body.substr(b, e - b);
            for (std::size_t p = 0; p < macro.params.size(); ++p) {
                if (piece != macro.params[p]) continue;
                if (piece == "__VA_ARGS__") {
                    piece.clear();
                    for (std::size_t a = p; a < args.size(); ++a)
                        piece += (a > p ? ", " : "") + args[a];
                } else {
                    piece = p < args.size() ? args[p] : "";
                }
                break;
            }
            body += piece;
            b = e;
        }
        std::string pasted;
        for (std::size_t b = 0; b < body.size(); ++b) {
            if (body.compare(b, 2, "##") == 0) {
                while (!pasted.empty() && std::isspace(static_cast<unsigned char>(pasted.back())))
                    pasted.pop_back();
                b += 2;
                while (b < body.size() && std::isspace(static_cast<unsigned char>(body[b]))) ++b;
                --b;
                continue;
            }
            pasted += body[b];
        }
        out += " " + pasted + " ";
        i = close + 1;
        changed = true;
    }
    return changed ? expandMacros(out, macros, depth + 1) : out;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The C++ sources under the folders of `root` that exist.
std::vector<std::filesystem::path> sourcesUnder(const std::filesystem::path& root,
                                                std::initializer_list<const char*> folders) {
    std::vector<std::filesystem::path> out;
    for (const char* folder : folders) {
        if (!std::filesystem::is_directory(root / folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() &&
                (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".inl"))
                out.push_back(entry.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The classes deriving, directly or not, from ScriptObject or ScriptRecord,
// and what a pointer to one of them may be typed as: they, their bases
// (Core, whatever they derive from) and void.
Types typesOf(const std::vector<std::string>& sources) {
    std::map<std::string, std::set<std::string>> parents;
    std::size_t start = 0;
    for (const std::string& text : sources) {
        start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '{' && text[i] != '}' && text[i] != ';') continue;
            const std::string statement = text.substr(start, i - start);
            start = i + 1;
            if (text[i] != '{') continue;
            const ClassHead head = classHead(statement);
            const std::string name = head.name.substr(head.name.rfind(':') + 1);
            for (const std::string& base : head.bases) parents[name].insert(base);
        }
    }
    Types types;
    types.reach = {"ScriptObject", "ScriptRecord"};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, bases] : parents) {
            if (types.reach.count(name)) continue;
            for (const std::string& base : bases) {
                if (types.reach.count(base)) {
                    types.reach.insert(name);
                    grew = true;
                    break;
                }
            }
        }
    }
    types.pointees = types.reach;
    types.pointees.insert("void");
    std::vector<std::string> open(types.reach.begin(), types.reach.end());
    while (!open.empty()) {
        const std::string name = open.back();
        open.pop_back();
        const auto it = parents.find(name);
        if (it == parents.end()) continue;
        for (const std::string& base : it->second) {
            if (types.pointees.insert(base).second) open.push_back(base);
        }
    }
    for (const std::string& text : sources) noteAliases(text, types);
    // A template holding another's instance holds too: until none is added.
    for (std::size_t known = std::string::npos; known != types.holdingTemplates.size();) {
        known = types.holdingTemplates.size();
        for (const std::string& text : sources) noteHoldingTemplates(text, types);
    }
    return types;
}

// The census of a tree: "file|holder" -> weak, for every source of
// engine/, game/ and bindings/ under `root`.
std::map<std::string, bool> census(const std::filesystem::path& root, Types* typesOut = nullptr) {
    const std::vector<std::filesystem::path> paths =
        sourcesUnder(root, {"engine", "game", "bindings"});
    std::vector<std::string> raws;
    Macros macros;
    for (const auto& path : paths) {
        raws.push_back(readFile(path));
        noteMacros(raws.back(), macros);
    }
    // Read as the compiler reads it: macro members are members.
    std::vector<std::string> texts;
    for (const std::string& raw : raws) texts.push_back(expandMacros(stripped(raw), macros));
    const Types types = typesOf(texts);
    if (typesOut) *typesOut = types;
    std::map<std::string, bool> found;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string file = std::filesystem::relative(paths[i], root).generic_string();
        for (const auto& [holder, weak] : holdersOf(texts[i], types))
            found[file + "|" + holder] = weak;
    }
    return found;
}

TEST(WeakHolders, TheScannerFindsMembersAndSkipsLocals) {
    // A planted source: raw and weak members, nested and braced ones, a
    // namespace-scope variable, and what is not a holder (a local, a
    // parameter, a function, a pointer to an unrelated class, text in a
    // comment and a string, a lambda that goes with its call).
    const std::string source = stripped(R"src(
#include "x.h"
class Thing : public qel::ScriptObject {};
template <class T>
struct Box final : private Thing, public Other<int, char> {
public:
    Thing* raw_ = nullptr;
    const Thing *const constRaw_;
    std::vector<Thing*> many_{};
    qel::WeakRef<Thing> weak_;
    Plain* plain_ = nullptr;
    Thing* made() const;
    void f(Thing* parameter) { Thing* local = parameter; (void)local; }
    void g(Thing* t) { std::for_each(a, b, [t](int) { use(t); }); auto l = [t] {}; l(); }
    struct Inner { Box* back; };
    // Thing* inComment_;
    const char* text_ = "Thing* inString_;";
};
namespace {
std::vector<const Box<int>*> g_boxes;
}
void g() { Thing* alsoLocal = nullptr; }
)src");
    std::vector<std::string> sources{source};
    const Types types = typesOf(sources);
    EXPECT_TRUE(types.reach.count("Thing"));
    EXPECT_TRUE(types.reach.count("Box"));
    EXPECT_FALSE(types.reach.count("Plain"));
    const std::map<std::string, bool> expected{
        {"Box::raw_", false}, {"Box::constRaw_", false},   {"Box::many_", false},
        {"Box::weak_", true}, {"Box::Inner::back", false}, {"g_boxes", false},
    };
    EXPECT_EQ(holdersOf(source, types), expected);
}

// One planted holder of each form, in a tree of its own: the census names
// each (a form it cannot see is a holder nobody is told about).
TEST(WeakHolders, ThePlantedHolderOfEveryFormIsFoundByName) {
    struct Case {
        const char* form;
        const char* file;
        const char* text;
        const char* found;  // "" when the planted code holds nothing
    };
    // Every tree has the reachable classes: Thing (a script object), Core
    // (its base) and Plain (no script reaches it).
    const char* base =
        "namespace qel { class Core {}; class ScriptObject : public Core {}; }\n"
        "class Thing : public qel::ScriptObject {};\n"
        "class Plain {};\n";
    const Case cases[] = {
        {"a raw pointer member", "game/a.h", "struct A { Thing* t_; };", "game/a.h|A::t_"},
        {"a reference member", "game/b.h", "struct B { Thing& t_; };", "game/b.h|B::t_"},
        {"a const reference member", "bindings/c.h", "struct C { const Thing& t_; };",
         "bindings/c.h|C::t_"},
        {"a reference_wrapper", "game/d.h", "struct D { std::reference_wrapper<Thing> t_; };",
         "game/d.h|D::t_"},
        {"a pointer alias (using)", "game/e.h",
         "using ThingPtr = Thing*; struct E { ThingPtr t_; };", "game/e.h|E::t_"},
        {"a pointer alias (typedef)", "game/f.h",
         "typedef Thing* ThingRef; struct F { ThingRef t_; };", "game/f.h|F::t_"},
        {"another name for the class", "game/g.h", "using Alias = Thing; struct G { Alias* t_; };",
         "game/g.h|G::t_"},
        {"a Core pointer", "engine/h.h", "struct H { qel::Core* any_; };", "engine/h.h|H::any_"},
        {"a void pointer", "engine/i.h", "struct I { void* any_ = nullptr; };",
         "engine/i.h|I::any_"},
        {"a non-owning unique_ptr", "game/j.h",
         "struct NoDelete { void operator()(Thing*) const {} };\n"
         "struct J { std::unique_ptr<Thing, NoDelete> t_; };",
         "game/j.h|J::t_"},
        {"a function-local static", "game/k.cpp",
         "Thing* remembered(Thing* t) { static Thing* last = nullptr; last = t; return last; }",
         "game/k.cpp|remembered::last"},
        {"a member function's static", "game/l.cpp",
         "void L::note(Thing* t) { if (t) { static thread_local Thing* seen; seen = t; } }",
         "game/l.cpp|L::note::seen"},
        {"an .inl file", "game/m.inl", "struct M { Thing* t_; };", "game/m.inl|M::t_"},
        {"the task tree (engine/)", "engine/task/n.h", "struct N { Thing* t_; };",
         "engine/task/n.h|N::t_"},
        {"a lambda capture kept in a member", "game/o.cpp",
         "void O::watch(Thing* t) { callback_ = [t] { use(t); }; }", "game/o.cpp|O::watch::[t]"},
        {"a lambda capture handed to a keeper", "game/p.cpp",
         "void P::watch(Thing* t) { later_.push_back([t]() { use(t); }); }",
         "game/p.cpp|P::watch::[t]"},
        {"a script object's this kept by a lambda", "game/q.cpp",
         "class Q : public Thing { void arm(); };\n"
         "void Q::arm() { setCallback([this] { fire(); }); }",
         "game/q.cpp|Q::arm::[this]"},
        {"a member lambda capturing this", "game/r.h",
         "class R : public Thing { std::function<void()> f_ = [this] { go(); }; };",
         "game/r.h|R::f_::[this]"},
        {"an optional-reference wrapper", "game/oa.h",
         "template <class T> using OptionalRef = std::optional<std::reference_wrapper<T>>;\n"
         "struct OA { OptionalRef<Thing> held_; };",
         "game/oa.h|OA::held_"},
        {"a span", "game/sp.h", "struct SP { std::span<const Thing> things_; };",
         "game/sp.h|SP::things_"},
        {"a handle template", "game/ht.h",
         "template <class T> class Handle { public: T* get() const; private: T* p_ = nullptr; };\n"
         "struct HT { Handle<Thing> handle_; };",
         "game/ht.h|HT::handle_"},
        {"the first of two declarators", "game/td.h", "struct TD { Thing *first_, value_; };",
         "game/td.h|TD::first_"},
        {"the second of two declarators", "game/te.h", "struct TE { Thing value_, *second_; };",
         "game/te.h|TE::second_"},
        {"an array with a braced initialiser", "game/ar.h", "struct AR { Thing* slots_[2] = {}; };",
         "game/ar.h|AR::slots_"},
        {"std::bind kept in a member", "game/bi.cpp",
         "void BI::arm(Thing* t) { callback_ = std::bind(&use, t); }",
         "game/bi.cpp|BI::arm::bind[t]"},
        {"std::bind of this as a member's initialiser", "game/bj.h",
         "class BJ : public Thing { std::function<void()> f_ = std::bind(&BJ::go, this); };",
         "game/bj.h|BJ::f_::bind[this]"},
        {"a lambda kept through a local", "game/lk.cpp",
         "void LK::watch(Thing* t) { auto f = [t] { use(t); }; later_.push_back(f); }",
         "game/lk.cpp|LK::watch::[t]"},
        {"a lambda kept through a local, moved", "game/lm.cpp",
         "void LM::watch(Thing* t) { std::function<void()> f = [t]() { use(t); };\n"
         "  if (t) { setCallback(std::move(f)); } }",
         "game/lm.cpp|LM::watch::[t]"},
        {"an auto static", "game/as.cpp",
         "Thing* AS::last(Thing* t) { static auto* kept = t; return kept; }",
         "game/as.cpp|AS::last::kept"},
        {"an auto static made with new", "game/an.cpp",
         "std::vector<Thing*>& queue() { static auto* q = new std::vector<Thing*>(); return *q; }",
         "game/an.cpp|queue::q"},
        {"a macro member", "game/mm.h",
         "#define HOLD(type, name) type* name##_\nstruct MM { HOLD(Thing, held); };",
         "game/mm.h|MM::held_"},
        {"a uintptr_t", "game/up.h",
         "struct UP { std::uintptr_t address_ = 0; void keep(Thing* t) {\n"
         "  address_ = reinterpret_cast<std::uintptr_t>(t); } };",
         "game/up.h|UP::address_"},
        {"an unrelated class's pointer", "game/s.h", "struct S { Plain* p_; Plain& q_; };", ""},
        {"locals: an auto, a bind and a lambda that go with their call", "game/v.cpp",
         "void V::each(Thing* t) { auto a = t; auto b = std::bind(&use, t); b();\n"
         "  auto f = [t] {}; f(); std::function<void()> g = [t] {}; run(g);\n"
         "  std::uintptr_t n = 0; (void)n; }",
         ""},
        {"a lambda that goes with its call", "game/t.cpp",
         "void T::each(Thing* t) { std::for_each(a, b, [t](int) {}); auto f = [t] {}; f(); }", ""},
        {"outside the three trees", "tools/u.h", "struct U { Thing* t_; };", ""},
    };
    qel::test::ScratchFolder tree;
    std::filesystem::create_directories(tree.path() / "engine/core");
    tree.put("engine/core/base.h", base);
    std::map<std::string, bool> expected;
    for (const Case& c : cases) {
        std::filesystem::create_directories((tree.path() / c.file).parent_path());
        tree.put(c.file, c.text);
        if (*c.found) expected.emplace(c.found, false);
    }
    const std::map<std::string, bool> found = census(tree.path());
    for (const Case& c : cases) {
        if (!*c.found) continue;
        EXPECT_TRUE(found.count(c.found)) << c.form << ": " << c.found << " not found";
    }
    for (const auto& [key, weak] : found)
        EXPECT_TRUE(expected.count(key)) << "found where nothing is planted: " << key;
}

TEST(WeakHolders, EveryHolderOfAScriptReachableObjectIsListedWithItsKind) {
    Types types;
    const std::map<std::string, bool> found = census(::qel::test::sourceDir(), &types);
    for (const char* cls : {"ObjectChara", "CharaDecorator", "Anima", "Damage", "TaskBase"})
        EXPECT_TRUE(types.reach.count(cls)) << cls << " is script-reachable";

    std::map<std::string, Kind> listed;
    for (const Holder& h : kHolders) {
        const std::string key = std::string(h.file) + "|" + h.member;
        EXPECT_TRUE(listed.emplace(key, h.kind).second) << "listed twice: " << key;
    }
    for (const auto& [key, weak] : found) {
        const auto it = listed.find(key);
        if (it == listed.end()) {
            ADD_FAILURE() << (weak ? "a weak holder nobody listed: "
                                   : "a raw pointer to a script-reachable object: ")
                          << key
                          << (weak ? ""
                                   : " (hold it as a qel::WeakRef, or list it with its reason)");
        } else {
            EXPECT_EQ(it->second == Kind::Weak, weak)
                << key
                << (weak ? " is a WeakRef now" : " is listed as weak but holds a raw pointer");
        }
    }
    for (const auto& [key, kind] : listed)
        EXPECT_TRUE(found.count(key)) << "listed but no longer found: " << key;
}

}  // namespace
