// The census of what the program keeps of the objects scripts may reach.
//
// A script may delete, or let Lua collect, anything it owns, and a hook may
// delete anything; so a pointer the program keeps beyond one call to an
// object a script can reach is either a weak reference (qel::WeakRef,
// emptied the moment the object is asked to go) or one of the kinds below,
// each of which says who sees to it that the pointer never outlives its
// object. The sources of engine/, game/ and bindings/ (.h, .cpp, .inl) are
// read for every member, namespace-scope variable and function-local static
// that holds an object of a class deriving from qel::ScriptObject or
// qel::ScriptRecord without a WeakRef: a raw pointer or a reference to it
// or to one of its bases (qel::Core, void), a std::reference_wrapper or a
// smart pointer of one (a unique_ptr with a deleter of its own holds
// without owning), a pointer alias (using, typedef) or another name for
// such a class; and for every lambda kept beyond its call (a member's
// initialiser, assigned to a member or a global, handed to a function
// whose name says it keeps it: push_back, set..., add..., post..., defer...)
// that captures such a pointer or the `this` of such a class. Each must be
// listed here with its kind, and every listed one must still exist. A new
// holder fails by name: hold it weakly, or list it with its reason.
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
    {"engine/core/script_object.h", "ScriptTemporary::address_", Kind::Call},
    {"engine/core/thread.cpp", "Thread::Control::userData", Kind::Foreign},
    {"engine/system/start_params.h", "StartParams::instance", Kind::Foreign},
    {"engine/system/start_params.h", "StartParams::previousInstance", Kind::Foreign},
    // An argument or a result of one script call; what one run of the host
    // runs on.
    {"engine/script/lua_param_item.h", "LuaParamItem::object_", Kind::Call},
    {"engine/script/sys_lua.cpp", "SysLua::ProtectedRun::context", Kind::Call},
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
        if (opens && (word == "reference_wrapper" || word == "unique_ptr" || word == "shared_ptr" ||
                      word == "observer_ptr")) {
            // The first argument names what it holds.
            const std::string args = cut.substr(k + 1, pastAngles(cut, k) - k - 2);
            int depth = 0;
            std::size_t comma = args.size();
            for (std::size_t a = 0; a < args.size(); ++a) {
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
        const bool declared = ws.size() > 1 && target.find_first_of(".>:") == std::string::npos;
        if (declared) return false;  // a new local: it goes with the call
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
};

// Every holder of one stripped source, as "Scope::member" (or
// "function::member" for a function's static, "function::[captures]" for a
// kept lambda) -> whether it is weak.
std::map<std::string, bool> holdersOf(const std::string& text, const Types& types) {
    std::map<std::string, bool> out;
    std::vector<Scope> stack;
    std::size_t start = 0;
    static const Scope file{Scope::Namespace, "", "", {}, false};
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
        const Holding holding = holdingOf(cut, types);
        if (!holding.raw && !holding.weak) return;
        const std::vector<std::string> names = words(cut);
        out[qualified(names.back())] = holding.weak && !holding.raw;
    };
    auto lambda = [&](const std::string& head, const LambdaHead& found) {
        const std::string before = head.substr(0, found.at);
        const Scope& s = top();
        bool kept = s.type != Scope::Other;  // a member's or a variable's initialiser
        if (!kept) kept = keptLambda(before);
        if (!kept) return;
        bool holds = false;
        const std::string cls = s.type == Scope::Class ? s.name.substr(s.name.rfind(':') + 1) : "";
        const bool reachableThis = s.reachableThis || types.reach.count(cls) > 0;
        std::set<std::string> pointers = s.pointers;
        notePointerNames(before, types, pointers);
        std::string capture;
        std::istringstream list(found.captures);
        while (std::getline(list, capture, ',')) {
            if (capture == "this" || capture == "*this") holds = holds || reachableThis;
            if (capture == "&" || capture == "=")
                holds = holds || reachableThis || !pointers.empty();
            const std::vector<std::string> named = words(capture.substr(0, capture.find('=')));
            if (!named.empty() && pointers.count(named.front())) holds = true;
            if (capture.find('=') != std::string::npos && capture != "=") {
                for (const std::string& w : words(capture.substr(capture.find('=') + 1)))
                    holds = holds || pointers.count(w) > 0;
            }
        }
        if (!holds) return;
        std::string where = s.type == Scope::Other ? s.function : s.name;
        if (s.type != Scope::Other) {
            const std::vector<std::string> ws = words(before.substr(0, before.rfind('=')));
            if (!ws.empty()) where = qualified(ws.back());
        }
        out[where + "::[" + found.captures + "]"] = false;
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
        } else if (c == '}') {
            if (!stack.empty()) stack.pop_back();
        } else {
            const LambdaHead found = lambdaHead(statement);
            const ClassHead head =
                found.at == std::string::npos ? classHead(statement) : ClassHead{};
            if (found.at != std::string::npos) lambda(statement, found);
            if (!head.name.empty()) {
                const std::string outer = top().type == Scope::Class ? top().name + "::" : "";
                stack.push_back({Scope::Class, outer + head.name, "", {}, false});
            } else if (found.at == std::string::npos &&
                       (hasWord(statement, "namespace") || hasWord(statement, "extern"))) {
                stack.push_back({Scope::Namespace, "", "", {}, false});
            } else {
                // A member with a braced initialiser is a declaration too.
                if (found.at == std::string::npos &&
                    statement.find_first_of("()=") == std::string::npos)
                    declaration(statement);
                Scope body{Scope::Other, "", "", {}, false};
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
    return types;
}

// The census of a tree: "file|holder" -> weak, for every source of
// engine/, game/ and bindings/ under `root`.
std::map<std::string, bool> census(const std::filesystem::path& root, Types* typesOut = nullptr) {
    const std::vector<std::filesystem::path> paths =
        sourcesUnder(root, {"engine", "game", "bindings"});
    std::vector<std::string> texts;
    for (const auto& path : paths) texts.push_back(stripped(readFile(path)));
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
        {"an unrelated class's pointer", "game/s.h", "struct S { Plain* p_; Plain& q_; };", ""},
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
    const std::map<std::string, bool> found = census(QEL_SOURCE_DIR, &types);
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
