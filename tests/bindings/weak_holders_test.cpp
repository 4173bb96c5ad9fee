// The census of what the program keeps of the objects scripts may reach.
//
// A script may delete, or let Lua collect, anything it owns, and a hook may
// delete anything; so a pointer the program keeps beyond one call to an
// object a script can reach is either a weak reference (qel::WeakRef,
// emptied the moment the object is asked to go) or one of the kinds below,
// each of which says who sees to it that the pointer never outlives its
// object. The sources of game/ and bindings/ are read for every member and
// namespace-scope variable that holds a raw pointer to a class deriving
// from qel::ScriptObject or qel::ScriptRecord, or a WeakRef; each must be
// listed here with its kind, and every listed one must still exist. A new
// raw holder fails by name: hold it weakly, or list it with its reason.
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
    {"game/world/field_view.h", "FieldView::dungeon_", Kind::Owner},
    {"game/world/field_view.h", "FieldView::manager_", Kind::Owner},
    // A generator's dungeon: the dungeon's destructor empties it.
    {"game/world/create_dungeon.h", "CreateDungeon::dungeon_", Kind::Registry},
    {"game/world/create_dungeon.cpp", "CreateDungeon::Registry::live", Kind::Registry},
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
    {"game/world/chara_end.h", "CharaEnd::owner_", Kind::Owner},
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
    {"game/world/object_base.h", "ObjectBase::manager_", Kind::Owner},
    // An object's own nodes in its manager's lists, deleted with it.
    {"game/world/object_base.h", "ObjectBase::linkAll_", Kind::Owned},
    {"game/world/object_base.h", "ObjectBase::linkPos_", Kind::Owned},
    {"game/world/object_base.h", "ObjectBase::linkType_", Kind::Owned},
    {"game/world/object_item.h", "ObjectItem::linkSelf_", Kind::Owned},
    {"game/world/object_anim.h", "ObjectAnim::animManager_", Kind::Owner},
    {"game/world/object_manager.h", "ObjectManager::owned_", Kind::Owned},
    {"game/world/object_manager.h", "ObjectManager::outsideCells_", Kind::Registry},
    {"game/world/object_manager.h", "ObjectManager::queue_", Kind::Registry},
    {"game/world/object_manager.h", "ObjectManager::removing_", Kind::Registry},
    {"game/world/object_manager.h", "ObjectManager::animating_", Kind::Registry},
    {"game/world/object_linker.h", "ObjectLinker::Place::owner", Kind::Registry},
    {"game/world/object_linker.h", "ObjectLinker::Place::place", Kind::Registry},
    {"game/world/object_linker.h", "ObjectLinker::Holder::holder", Kind::Registry},
    {"game/world/object_base.cpp", "ScriptNodeEntry::object", Kind::Registry},
    // List links: a node belongs to one list; the program's nodes are its
    // objects' own, a script's nodes are emptied when their object goes.
    {"game/world/link_list.h", "LinkList::next", Kind::Owner},
    {"game/world/link_list.h", "LinkList::prev", Kind::Owner},
    {"game/world/link_list.h", "LinkList::ObjectIterator::node_", Kind::Call},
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

// The class a block head opens, with its direct bases; empty when the head
// opens no class.
struct ClassHead {
    std::string name;
    std::vector<std::string> bases;
};

ClassHead classHead(const std::string& head) {
    ClassHead out;
    if (head.find('(') != std::string::npos || head.find('=') != std::string::npos ||
        hasWord(head, "enum"))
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

struct Found {
    std::string member;
    bool weak = false;
};

struct Scope {
    enum Type { Namespace, Class, Other } type;
    std::string name;  // the qualified class name, for a class
};

// Walks one stripped source: reports each block head to `onHead` and each
// declaration at class or namespace scope to `onDeclaration`, with the
// qualified name of the class it is in (empty at namespace scope).
template <class OnHead, class OnDeclaration>
void walk(const std::string& text, OnHead onHead, OnDeclaration onDeclaration) {
    std::vector<Scope> stack;
    std::size_t start = 0;
    auto top = [&]() -> const Scope& {
        static const Scope file{Scope::Namespace, ""};
        return stack.empty() ? file : stack.back();
    };
    auto declaration = [&](std::string statement) {
        if (top().type == Scope::Other) return;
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
        for (const char* skip : {"using", "friend", "typedef", "template", "static_assert",
                                 "return", "namespace", "enum", "class", "struct", "union"}) {
            if (ws.front() == skip) return;
        }
        const std::string cut = statement.substr(0, statement.find_first_of("={"));
        if (cut.find('(') != std::string::npos) return;
        onDeclaration(cut, top().name);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '{' && c != '}' && c != ';') continue;
        const std::string statement = text.substr(start, i - start);
        start = i + 1;
        if (c == ';') {
            declaration(statement);
        } else if (c == '}') {
            if (!stack.empty()) stack.pop_back();
        } else {
            const ClassHead head = classHead(statement);
            onHead(head);
            if (!head.name.empty()) {
                const std::string outer = top().type == Scope::Class ? top().name + "::" : "";
                stack.push_back({Scope::Class, outer + head.name});
            } else if (hasWord(statement, "namespace") || hasWord(statement, "extern")) {
                stack.push_back({Scope::Namespace, ""});
            } else {
                // A member with a braced initialiser is a declaration too.
                if (statement.find_first_of("()=") == std::string::npos) declaration(statement);
                stack.push_back({Scope::Other, ""});
            }
        }
    }
}

// The raw-pointer or weak holder a declaration makes, if any.
bool holderOf(const std::string& cut, const std::set<std::string>& reachable, Found& found) {
    const std::vector<std::string> ws = words(cut);
    if (ws.empty()) return false;
    bool raw = false;
    bool weak = false;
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
        if (word == "WeakRef" && k < cut.size() && cut[k] == '<') weak = true;
        if (reachable.count(word)) {
            if (k < cut.size() && cut[k] == '<') {  // template arguments
                int depth = 0;
                do {
                    depth += cut[k] == '<' ? 1 : cut[k] == '>' ? -1 : 0;
                    ++k;
                } while (k < cut.size() && depth > 0);
                skipSpace();
            }
            if (cut.compare(k, 5, "const") == 0 && (k + 5 >= cut.size() || !isWord(cut[k + 5]))) {
                k += 5;
                skipSpace();
            }
            if (k < cut.size() && cut[k] == '*') raw = true;
        }
        i = j;
    }
    if (!raw && !weak) return false;
    found.member = ws.back();
    found.weak = weak && !raw;
    return true;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::filesystem::path> sourcesUnder(const std::filesystem::path& root,
                                                std::initializer_list<const char*> folders) {
    std::vector<std::filesystem::path> out;
    for (const char* folder : folders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
                out.push_back(entry.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The classes deriving, directly or not, from ScriptObject or ScriptRecord.
std::set<std::string> reachableClasses(const std::vector<std::string>& sources) {
    std::map<std::string, std::set<std::string>> parents;
    for (const std::string& text : sources) {
        walk(
            text,
            [&](const ClassHead& head) {
                const std::string name = head.name.substr(head.name.rfind(':') + 1);
                for (const std::string& base : head.bases) parents[name].insert(base);
            },
            [](const std::string&, const std::string&) {});
    }
    std::set<std::string> reach{"ScriptObject", "ScriptRecord"};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, bases] : parents) {
            if (reach.count(name)) continue;
            for (const std::string& base : bases) {
                if (reach.count(base)) {
                    reach.insert(name);
                    grew = true;
                    break;
                }
            }
        }
    }
    return reach;
}

// "file|Class::member" of every holder in one source, weak or raw.
void holdersIn(const std::string& file, const std::string& text,
               const std::set<std::string>& reachable, std::map<std::string, bool>& out) {
    walk(
        text, [](const ClassHead&) {},
        [&](const std::string& cut, const std::string& scope) {
            Found found;
            if (!holderOf(cut, reachable, found)) return;
            out[file + "|" + (scope.empty() ? "" : scope + "::") + found.member] = found.weak;
        });
}

TEST(WeakHolders, TheScannerFindsMembersAndSkipsLocals) {
    // A planted source: raw and weak members, nested and braced ones, a
    // namespace-scope variable, and what is not a holder (a local, a
    // parameter, a function, a pointer to an unrelated class, text in a
    // comment and a string).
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
    struct Inner { Box* back; };
    // Thing* inComment_;
    const char* text_ = "Thing* inString_;";
};
namespace {
std::vector<const Box<int>*> g_boxes;
}
void g() { Thing* alsoLocal = nullptr; }
)src");
    const std::set<std::string> reach = reachableClasses({source});
    EXPECT_TRUE(reach.count("Thing"));
    EXPECT_TRUE(reach.count("Box"));
    EXPECT_FALSE(reach.count("Plain"));
    std::map<std::string, bool> found;
    holdersIn("planted.h", source, reach, found);
    const std::map<std::string, bool> expected{
        {"planted.h|Box::raw_", false},        {"planted.h|Box::constRaw_", false},
        {"planted.h|Box::many_", false},       {"planted.h|Box::weak_", true},
        {"planted.h|Box::Inner::back", false}, {"planted.h|g_boxes", false},
    };
    EXPECT_EQ(found, expected);
}

TEST(WeakHolders, EveryHolderOfAScriptReachableObjectIsListedWithItsKind) {
    const std::filesystem::path root = QEL_SOURCE_DIR;
    std::vector<std::string> everything;
    for (const auto& path : sourcesUnder(root, {"engine", "game", "bindings"}))
        everything.push_back(stripped(readFile(path)));
    const std::set<std::string> reach = reachableClasses(everything);
    for (const char* cls : {"ObjectChara", "CharaDecorator", "Anima", "Damage", "TaskBase"})
        EXPECT_TRUE(reach.count(cls)) << cls << " is script-reachable";

    std::map<std::string, bool> found;
    for (const auto& path : sourcesUnder(root, {"game", "bindings"})) {
        const std::string file = std::filesystem::relative(path, root).generic_string();
        holdersIn(file, stripped(readFile(path)), reach, found);
    }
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
