/*
 * Checks ObjectChara and its chain of decorators. Each question to a character passes down the
 * CharaDecorator links, outermost first, to the end of the chain, which calls Lua functions. The
 * fixture starts Lua and loads kRecorder for every test, so each script call is logged as
 * name/argument count/type of last argument and can be answered from the global answers table.
 * Further tests cover queued chain changes while a question runs, status combining and clamping,
 * DecoLua's script hooks, money and experience limits, walking on water, blinking sub-icons, turn
 * order, damage effects, skills, and how saves follow the file version.
 */
#include "game/world/object_chara.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/script/sys_lua.h"
#include "game/data/effect_name_list.h"
#include "game/data/sub_icon_list.h"
#include "game/world/common/script_call.h"
#include "game/world/common/world_settings.h"
#include "game/world/damage.h"
#include "game/world/deco_lua.h"
#include "game/world/full_time_effect.h"
#include "tests/game/world/object_fixture.h"
#include "tests/support/scoped_value.h"

namespace {

using S = Status;

// Records the script functions the chain's end calls, with the number of
// arguments and the type of the last, and answers them from `answers`.
constexpr const char* kRecorder = R"lua(
calls = {}
answers = answers or {}
local function record(name)
    return function(...)
        local n = select('#', ...)
        calls[#calls + 1] = name .. '/' .. n .. '/' .. type((select(n, ...)))
        return answers[name]
    end
end
for _, name in ipairs({'BeginTurn', 'BeginAction', 'EndAction', 'EndTurn', 'GetDamageDice',
                       'ReceiveDamage', 'ProcHealLife', 'ProcDeath', 'AfterDead',
                       'RemoveAllDecorator', 'IsFrozenWalk', 'CallDecoratorFunc'}) do
    _G[name] = record(name)
end
function Calls() return table.concat(calls, ' ') end
)lua";

class ObjectCharaTest : public ObjectFixture {
protected:
    // Lua must be up before kRecorder runs. The recorder looks answers up at call time, so a test
    // can replace the table after SetUp.
    void SetUp() override {
        ObjectFixture::SetUp();
        ASSERT_TRUE(lua().init());
        run("answers = nil");
        run(kRecorder);
    }
    // Tests change the global weight conditions, so resetAll restores them. The Lua state is
    // closed last, after the fixture's teardown.
    void TearDown() override {
        FullTimeEffect::resetAll();
        ObjectFixture::TearDown();
        lua().close();
    }
    static qel::SysLua& lua() { return qel::SysLua::instance(); }
    // ASSERT_TRUE inside a helper ends only this helper, not the test. The Lua error is shown with
    // the failure.
    static void run(const std::string& text) {
        ASSERT_TRUE(lua().runBuffer(text.c_str(), 0, "test")) << lua().lastError();
    }
    // Returns the log since the previous call, joined by spaces, and then empties it. A null
    // result reads as an empty string.
    static std::string calls() {
        qel::LuaParam results;
        lua().call("Calls", 1, nullptr, &results);
        const std::string shown = results.toString() ? results.toString() : "";
        run("calls = {}");
        return shown;
    }
};

// A decorator that runs a C++ action inside one of its hooks, then passes on.
class ActingDecorator : public CharaDecorator {
public:
    // When set, the action runs before the hook is passed inward, so it runs while the character
    // is still busy with the question.
    std::function<void()> onBeginTurn;
    void beginTurn() override {
        if (onBeginTurn) onBeginTurn();
        CharaDecorator::beginTurn();
    }
};

// Returns the decorator so it can be configured inside an addDecorator call.
CharaDecorator* withPriority(CharaDecorator* d, float priority, std::int32_t id = 0) {
    d->setPriority(priority);
    d->setId(id);
    return d;
}

// Walks inward from the outermost link. The walk stops at the first link that is not a
// CharaDecorator, which is the end of the chain, so ids are listed outermost first.
std::vector<std::int32_t> chainIds(const ObjectChara& c) {
    std::vector<std::int32_t> ids;
    for (VirtualChara* link = c.getChain(); link;) {
        auto* d = qel::classCast<CharaDecorator>(link);
        if (!d) break;
        ids.push_back(d->getId());
        link = d->getInner();
    }
    return ids;
}

// Every hook's answer and the script calls it made, in one line.
std::string askEverything(ObjectChara& c, Damage& damage) {
    std::string out;
    auto add = [&out](auto v) { out += std::to_string(v) + ' '; };
    add(c.getStatus(S::STR));
    add(c.preInput());
    c.beginTurn();
    add(c.beginAction(nullptr));
    c.endAction();
    c.endTurn();
    add(c.getDamageDice("tag").count());
    add(c.preSendDamage(&c, &damage));
    add(c.receiveDamage(nullptr, &damage));
    c.receiveHarm(&c, "x");
    add(c.postSendDamage(&c, &damage, 3));
    add(c.preCastSpell(nullptr));
    add(c.postCastSpell(nullptr));
    add(c.calManaCost(nullptr));
    add(c.checkMana(0));
    add(c.useMana(0));
    add(c.healLife(5));
    add(c.death());
    add(c.afterDead());
    EffectNameList names;
    c.getEffectName(&names);
    add(names.size());
    c.getSubIconList();
    add(c.subIcons()->size());
    return out;
}

TEST_F(ObjectCharaTest, APassThroughDecoratorChangesNoHook) {
    // ReceiveDamage's 4.9 comes back as 4. The other script answers appear unchanged among the
    // seventeen values. preSendDamage, postSendDamage and the mana questions make no script call.
    run("answers = {BeginAction = true, ReceiveDamage = 4.9, ProcHealLife = 7, "
        "ProcDeath = 2, AfterDead = 1}");
    ObjectChara c;
    c.setBaseStatus(S::STR, 10);
    Damage damage(3);
    const std::string plain = askEverything(c, damage);
    const std::string plainCalls = calls();
    // One effect name: a character out of water without LAND strands.
    EXPECT_EQ(plain, "10 1 1 2 0 4 0 1 1 0 1 1 7 2 1 1 0 ");
    EXPECT_EQ(plainCalls,
              "BeginTurn/1/nil BeginAction/2/nil EndAction/1/nil EndTurn/1/nil "
              "GetDamageDice/3/string ReceiveDamage/3/nil ProcHealLife/2/number "
              "ProcDeath/2/string AfterDead/1/nil");
    // Plain CharaDecorators pass every hook on untouched, so both the answers and the script log
    // match those of the bare character.
    ASSERT_TRUE(c.addDecorator(withPriority(new CharaDecorator, 1.0f)));
    ASSERT_TRUE(c.addDecorator(withPriority(new CharaDecorator, 0.0f)));
    EXPECT_EQ(askEverything(c, damage), plain);
    EXPECT_EQ(calls(), plainCalls);
}

// Higher priority goes further out. Among equal priorities a newer link goes in front, so 3 lands
// before 1.
TEST_F(ObjectCharaTest, DecoratorsTakeTheirPlaceByPriority) {
    ObjectChara c;
    ASSERT_TRUE(c.addDecorator(withPriority(new CharaDecorator, 1.0f, 1)));
    ASSERT_TRUE(c.addDecorator(withPriority(new CharaDecorator, 0.0f, 2)));
    ASSERT_TRUE(c.addDecorator(withPriority(new CharaDecorator, 1.0f, 3)));
    ASSERT_TRUE(c.addDecorator(withPriority(new CharaDecorator, 5.0f, 4)));
    EXPECT_EQ(chainIds(c), (std::vector<std::int32_t>{4, 3, 1, 2}));
    EXPECT_EQ(c.searchDecoId(1)->getPriority(), 1.0f);
    EXPECT_EQ(c.searchDecoId(9), nullptr);

    // A refused decorator gets no owner, so the caller still owns it and must delete it. NaN and
    // null are refused the same way.
    CharaDecorator* negative = withPriority(new CharaDecorator, -1.0f, 5);
    EXPECT_FALSE(c.addDecorator(negative));
    EXPECT_EQ(negative->getOwner(), nullptr);
    delete negative;  // still its maker's
    CharaDecorator* nan = withPriority(new CharaDecorator, std::nanf(""), 6);
    EXPECT_FALSE(c.addDecorator(nan));
    delete nan;
    EXPECT_FALSE(c.addDecorator(nullptr));

    // Linked already: refused on this character and on another.
    ObjectChara other;
    // A decorator linked to one character is refused by every character. It can be removed only by
    // the character it is linked to.
    CharaDecorator* linked = c.searchDecoId(3);
    EXPECT_FALSE(c.addDecorator(linked));
    EXPECT_FALSE(other.addDecorator(linked));
    EXPECT_FALSE(other.removeDecorator(linked));
    EXPECT_EQ(chainIds(c), (std::vector<std::int32_t>{4, 3, 1, 2}));
    EXPECT_TRUE(c.removeDecorator(linked));
    EXPECT_EQ(chainIds(c), (std::vector<std::int32_t>{4, 1, 2}));
}

// Inside beginTurn the character is busy. The add and the removal report true but are only queued,
// and they are applied when the outermost question ends. That is why the chain seen inside is
// still {1, 2} and the chain afterwards is {3, 1}.
TEST_F(ObjectCharaTest, ChangesWhileBusyWaitRemovalsFirst) {
    ObjectChara c;
    ObjectChara other;
    auto* actor = static_cast<ActingDecorator*>(withPriority(new ActingDecorator, 2.0f, 1));
    CharaDecorator* old = withPriority(new CharaDecorator, 1.0f, 2);
    ASSERT_TRUE(c.addDecorator(actor));
    ASSERT_TRUE(c.addDecorator(old));
    CharaDecorator* added = withPriority(new CharaDecorator, 3.0f, 3);
    std::vector<std::int32_t> seenInside;
    actor->onBeginTurn = [&] {
        EXPECT_TRUE(c.isBusy());
        EXPECT_TRUE(c.addDecorator(added));
        EXPECT_FALSE(other.addDecorator(added)) << "queued on c";
        EXPECT_FALSE(c.addDecorator(added));
        EXPECT_TRUE(c.removeDecorator(old));
        EXPECT_TRUE(c.removeDecorator(old)) << "a second removal is queued and applied once";
        EXPECT_FALSE(c.removeDecorator(added)) << "not a link of the chain yet";
        c.getStatus(S::STR);  // a nested question does not apply the queue
        seenInside = chainIds(c);
    };
    c.beginTurn();
    EXPECT_EQ(seenInside, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(chainIds(c), (std::vector<std::int32_t>{3, 1}));
    EXPECT_FALSE(c.isBusy());
    // The action captures this test's locals by reference, so it is cleared before they go away.
    actor->onBeginTurn = nullptr;
}

// Even when a hook throws, the busy flag is dropped and the queued add is applied.
TEST_F(ObjectCharaTest, AnExceptionInAQuestionStillAppliesTheQueue) {
    ObjectChara c;
    auto* actor = static_cast<ActingDecorator*>(withPriority(new ActingDecorator, 1.0f, 1));
    ASSERT_TRUE(c.addDecorator(actor));
    actor->onBeginTurn = [&] {
        c.addDecorator(withPriority(new CharaDecorator, 0.0f, 2));
        throw std::runtime_error("hook failed");
    };
    EXPECT_THROW(c.beginTurn(), std::runtime_error);
    EXPECT_FALSE(c.isBusy());
    EXPECT_EQ(chainIds(c), (std::vector<std::int32_t>{1, 2}));
    actor->onBeginTurn = nullptr;
    // Indexes outside the status table throw std::out_of_range rather than reading past it.
    EXPECT_THROW(c.getStatus(58), std::out_of_range);
    EXPECT_THROW(c.getBaseStatus(-1), std::out_of_range);
}

TEST_F(ObjectCharaTest, StatusCombinesAndClamps) {
    struct Case {
        const char* name;
        std::int32_t index;
        std::int32_t base;
        std::int32_t up;  // the decorator's bonus
        std::int32_t actionRatio;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"bonus adds", S::STR, 10, 3, 0, 13},
        {"main figures stop at 0", S::STR, -3, 0, 0, 0},
        {"float keeps the larger magnitude, then clamps", S::FLOAT, 1, -2, 0, 0},
        {"float of the bonus wins a tie", S::FLOAT, -2, 2, 0, 2},
        {"ratio at 100 is neutral", S::AUTO_HEAL_RATIO, 100, 100, 0, 100},
        {"ratio 150 over 100", S::AUTO_HEAL_RATIO, 100, 150, 0, 150},
        {"ratio 50 over 3", S::AUTO_HEAL_RATIO, 3, 50, 0, 1},
        // ACTION is 12 over its base.
        {"action doubles", S::ACTION, -2, 0, 1, 20},
        {"action halves", S::ACTION, -2, 0, -1, 5},
        {"action over 4", S::ACTION, -2, 0, -3, 2},
        {"action at least 1", S::ACTION, -12, 0, 0, 1},
        {"action saturates", S::ACTION, 2000000000, 0, 5, 2147483647},
        {"luck low", S::LUCK, -15, 0, 0, -10},
        {"fire resistance stays low", S::RES_FIRE, -50, 0, 0, -50},
        {"fire resistance caps", S::RES_FIRE, 150, 0, 0, 100},
        {"death resistance caps", S::RES_DEATH, 150, 0, 0, 100},
        {"torch keeps its sign", S::TORCH, -3, 0, 0, -3},
        {"water caps at 2", S::WATER, 5, 0, 0, 2},
        {"land caps at 1", S::LAND, 5, 0, 0, 1},
    };
    // Each case gets a fresh character with its own DecoLua carrying the bonus. ACTION_RATIO is
    // set every time, even to 0. For example, in "ratio 50 over 3", 3 × 50 / 100 = 1.5, which
    // truncates to 1. In "action over 4", a base of -2 gives 10, and 10 / 4 truncates to 2.
    for (const Case& k : cases) {
        ObjectChara c;
        c.setBaseStatus(k.index, k.base);
        c.setBaseStatus(S::ACTION_RATIO, k.actionRatio);
        auto* deco = new DecoLua;
        deco->getUpStatus().set(k.index, k.up);
        ASSERT_TRUE(c.addDecorator(deco));
        EXPECT_EQ(c.getStatus(k.index), k.expected) << k.name;
    }
}

// A new DecoLua answers with zero priority, zero id and an empty up-status. Its class info chains
// up through CharaDecorator to VirtualChara.
TEST_F(ObjectCharaTest, ANewDecoLuaIsNeutral) {
    DecoLua d;
    EXPECT_EQ(d.getPriority(), 0.0f);
    EXPECT_EQ(d.getId(), 0);
    EXPECT_EQ(d.getUpStatus(), Status());
    EXPECT_EQ(d.getStatus(S::AUTO_MANA_RATIO), 0) << "an unlinked link answers as an empty end";
    EXPECT_TRUE(d.preInput() == false);
    EXPECT_STREQ(DecoLua::staticClassInfo().parent->name, "CharaDecorator");
    EXPECT_STREQ(DecoLua::staticClassInfo().parent->parent->name, "VirtualChara");
}

TEST_F(ObjectCharaTest, DecoLuaHooksCallTheScriptWithTheirArguments) {
    run("answers = {CallDecoratorFunc = 4.9}");
    ObjectChara c;
    auto* deco = new DecoLua;
    ASSERT_TRUE(c.addDecorator(deco));
    Damage damage(1);
    // Drops whatever linking logged, so the check below holds only the hooks' calls.
    calls();
    EXPECT_EQ(c.receiveDamage(&c, &damage), 4);
    // The same 4.9 answer becomes a different result depending on the hook. It gives 4 as a
    // number, true for preCastSpell where any non-zero number counts, and false for preInput,
    // which accepts only boolean true.
    EXPECT_EQ(c.healLife(3), 4);
    EXPECT_FALSE(c.preInput()) << "only the boolean true is yes";
    EXPECT_TRUE(c.preCastSpell(nullptr)) << "a non-zero number is true";
    c.receiveHarm(nullptr, "why");
    EXPECT_EQ(calls(),
              "CallDecoratorFunc/4/nil CallDecoratorFunc/4/string CallDecoratorFunc/3/number "
              "CallDecoratorFunc/2/string "
              "CallDecoratorFunc/3/nil CallDecoratorFunc/4/string");

    struct Answer {
        const char* lua;
        std::int32_t number;
        bool boolean;
    };
    // Number answers go through ScriptCall::toInt32, so NaN and non-numbers give 0, -1.5 gives -1,
    // and 4294967297 wraps to 1. checkMana is true only for the boolean true.
    for (const Answer& a : {Answer{"'x'", 0, false}, Answer{"0/0", 0, false}, Answer{"1", 1, false},
                            Answer{"true", 0, true}, Answer{"-1.5", -1, false},
                            Answer{"4294967297", 1, false}, Answer{"nil", 0, false}}) {
        run(std::string("answers.CallDecoratorFunc = ") + a.lua);
        EXPECT_EQ(c.afterDead(), a.number) << a.lua;
        EXPECT_EQ(c.checkMana(1), a.boolean) << a.lua;
    }
    // When a script error occurs, hooks answer 0 or false and the error text is kept in lastError.
    // A missing function gives the same answers.
    run("function CallDecoratorFunc() error('hook broke') end");
    EXPECT_EQ(c.afterDead(), 0);
    EXPECT_FALSE(c.useMana(0));
    ASSERT_NE(lua().lastError(), nullptr);
    EXPECT_NE(std::string(lua().lastError()).find("hook broke"), std::string::npos);
    run("CallDecoratorFunc = nil");
    EXPECT_EQ(c.calManaCost(nullptr), 0);
    EXPECT_FALSE(c.beginAction(nullptr));
}

// Removing a DecoLua makes one RemoveAllDecorator call. destroy makes one call for each DecoLua
// linked, while a plain destructor makes none.
TEST_F(ObjectCharaTest, RemovingADecoLuaTellsTheScripts) {
    ObjectChara c;
    auto* deco = new DecoLua;
    ASSERT_TRUE(c.addDecorator(deco));
    calls();
    EXPECT_TRUE(c.removeDecorator(deco));
    EXPECT_EQ(calls(), "RemoveAllDecorator/1/nil");
    EXPECT_EQ(chainIds(c).size(), 0u);
    auto* dying = new ObjectChara();
    ASSERT_TRUE(dying->addDecorator(new DecoLua));
    ASSERT_TRUE(dying->addDecorator(new DecoLua));
    ObjectBase::destroy(dying);  // its teardown tells the scripts, once each
    EXPECT_EQ(calls(), "RemoveAllDecorator/1/nil RemoveAllDecorator/1/nil");
    {
        ObjectChara deleted;  // deleted outright: no script runs
        ASSERT_TRUE(deleted.addDecorator(new DecoLua));
    }
    EXPECT_EQ(calls(), "");
}

TEST_F(ObjectCharaTest, MoneyAndExperience) {
    ObjectChara c;
    // MONEY_MAX is 1000 only while cap lives.
    const qel::test::ScopedValue<std::int32_t> cap(MONEY_MAX, 1000);
    struct Step {
        const char* name;
        std::function<void()> act;
        std::int32_t money;
    };
    const Step steps[] = {
        {"negative stores 0", [&] { c.setMoney(-5); }, 0},
        {"above the cap", [&] { c.setMoney(5000); }, 1000},
        {"a loss larger than the money", [&] { c.addMoney(-2000); }, 0},
        {"no 32-bit wrap",
         [&] { c.setMoney(10), c.addMoney(std::numeric_limits<std::int32_t>::max()); }, 1000},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(c.getMoney(), s.money) << s.name;
    }

    // Experience caps at 9999999, and setExp(-1) also reads back as the cap.
    c.setExp(20000000);
    EXPECT_EQ(c.getExp(), 9999999u);
    c.setExp(-1);
    EXPECT_EQ(c.getExp(), 9999999u);
    c.setExp(100);
    c.setNextExp(150);
    // addExp returns true only when the total reaches next: 100 + 49 = 149 gives false, and one
    // more point makes 150.
    EXPECT_FALSE(c.addExp(49));
    EXPECT_TRUE(c.addExp(1));
    EXPECT_FALSE(c.addExp(-1000)) << "a loss stops at 0";
    EXPECT_EQ(c.getExp(), 0u);
    c.setExp(9999990);
    c.addExp(100);
    EXPECT_EQ(c.getExp(), 9999999u);
}

TEST_F(ObjectCharaTest, LifeManaAndTheirRepair) {
    ObjectChara c;
    c.setBaseStatus(S::LIFE, 10);
    c.setBaseStatus(S::MANA, 8);
    c.setMana(8);
    // Asking for more mana than is left fails and takes nothing.
    EXPECT_FALSE(c.useMana(9));
    EXPECT_EQ(c.getMana(), 8);
    EXPECT_TRUE(c.useMana(5));
    EXPECT_EQ(c.getMana(), 3);
    c.setLife(7);
    // The base life drops below the current 7. After isLifeMax, life reads 5 and the update flag
    // is set again.
    c.setBaseStatus(S::LIFE, 5);
    c.setUpdate(false);
    EXPECT_TRUE(c.isLifeMax());
    EXPECT_EQ(c.getLife(), 5);
    EXPECT_TRUE(c.getUpdate());
    // A zero maximum gives a ratio of 0.
    c.setBaseStatus(S::LIFE, 0);
    EXPECT_EQ(c.getLifeRatio(), 0.0f);
}

TEST_F(ObjectCharaTest, PetrifiedCharactersTakeNoInput) {
    ObjectChara c;
    EXPECT_TRUE(c.preInput());
    c.setPetrify(true);
    EXPECT_FALSE(c.preInput());
}

TEST_F(ObjectCharaTest, WalkingOnWater) {
    // Here the script answers boolean true to IsFrozenWalk for every case.
    run("answers = {IsFrozenWalk = true}");
    struct Case {
        const char* name;
        std::int32_t floatValue, water, weight;
        std::uint32_t load;
        bool expected;
    };
    const Case cases[] = {
        {"floating", 1, 0, 10, 0, true},
        {"frozen walk by script", 0, 0, 10, 0, true},
        {"water 1 with a normal load", 0, 1, 10, 0, true},
        {"water 2", 0, 2, 10, 0, true},
        {"water clamps to 2", 0, 3, 10, 0, true},
    };
    // The three weight conditions are set for the walking check, and TearDown's resetAll restores
    // them.
    FullTimeEffect::WEIGHT_OVER._condition = 1.0f;
    FullTimeEffect::WEIGHT_PRESS._condition = 2.0f;
    FullTimeEffect::WEIGHT_DEAD._condition = 3.0f;
    for (const Case& k : cases) {
        ObjectChara c;
        c.setBaseStatus(S::FLOAT, k.floatValue);
        c.setBaseStatus(S::WATER, k.water);
        c.setBaseStatus(S::WEIGHT, k.weight);
        EXPECT_EQ(c.canWalkOnWater(), k.expected) << k.name;
    }
    // A number answer, even 1, does not count as frozen walking.
    run("answers.IsFrozenWalk = 1");
    ObjectChara frozen;
    EXPECT_FALSE(frozen.canWalkOnWater()) << "only the boolean true";
}

TEST_F(ObjectCharaTest, WeightStateWithNoCapacity) {
    FullTimeEffect::WEIGHT_OVER._condition = 1.0f;
    FullTimeEffect::WEIGHT_PRESS._condition = 2.0f;
    FullTimeEffect::WEIGHT_DEAD._condition = 3.0f;
    ObjectChara c;
    // A character without weight capacity, or no character at all, is in weight state 0.
    EXPECT_EQ(FullTimeEffect::GetWeightState(&c), 0) << "W = 0 and no load";
    EXPECT_EQ(FullTimeEffect::GetWeightState(nullptr), 0);
    EXPECT_EQ(FullTimeEffect::GetSatietyState(&c), 0) << "a plain character does not eat";
}

TEST_F(ObjectCharaTest, SubIconsBlinkInTurn) {
    ObjectChara c;
    run("function CallDecoratorFunc(o, hook, list) end");
    // The optionals let the scoped blink lengths end in the middle of the test.
    std::optional<qel::test::ScopedValue<std::uint32_t>> on(std::in_place, SUB_ICON_BLINK_ON, 2u);
    std::optional<qel::test::ScopedValue<std::uint32_t>> off(std::in_place, SUB_ICON_BLINK_OFF, 1u);
    Point chip;
    Color color;
    EXPECT_FALSE(c.getSubIcon(0, &chip, &color)) << "no icons";
    // A decorator that adds two icons.
    class Icons : public CharaDecorator {
        void getSubIconList(SubIconList* list) override {
            list->add(0, Point(1, 0), Color::RED);
            list->add(0, Point(2, 0), Color::BLUE);
        }
    };
    ASSERT_TRUE(c.addDecorator(new Icons));
    // With 2 frames on and 1 off, each icon shows for two frames and is hidden for one, and the
    // icons take turns: frames 0–1 show icon 1, frame 2 none, frames 3–4 icon 2, frame 5 none.
    const int expected[] = {1, 1, 0, 2, 2, 0};
    for (int frame = 0; frame < 6; ++frame) {
        const bool shown = c.getSubIcon(static_cast<std::uint64_t>(frame), &chip, &color);
        EXPECT_EQ(shown ? chip.x : 0, expected[frame]) << frame;
    }
    // Ending the scoped values puts the blink lengths back to their values from before.
    on.reset();
    off.reset();
    ASSERT_TRUE(c.getSubIcon(5, &chip, &color)) << "a zero cycle shows the first icon";
    EXPECT_EQ(chip.x, 1);
}

TEST_F(ObjectCharaTest, TurnOrderAndSides) {
    ObjectChara a, b;
    a.setActPoint(5);
    b.setActPoint(7);
    // The higher act point goes first. On a tie, the lower id goes first.
    EXPECT_TRUE(ObjectChara::turnsBefore(b, a));
    b.setActPoint(5);
    EXPECT_EQ(ObjectChara::turnsBefore(a, b), a.getId() < b.getId());
    a.setType(ObjectBase::TYPE_PLAYER);
    b.setType(ObjectBase::TYPE_ENEMY);
    EXPECT_TRUE(a.isEnemy(&b));
    EXPECT_FALSE(a.isFriend(&b));
    // A TYPE_NPC character is an enemy of neither side.
    b.setType(ObjectBase::TYPE_NPC);
    EXPECT_FALSE(a.isEnemy(&b));
    EXPECT_FALSE(b.isEnemy(&a));
    b.setType(ObjectBase::TYPE_FRIEND);
    EXPECT_TRUE(a.isFriend(&b));
}

TEST_F(ObjectCharaTest, DamageEffectsGoToTheChainOrAreDeleted) {
    ObjectChara c;
    Damage kept(1);
    kept.effect = new DecoLua;
    run("function ReceiveDamage(a, o, d) return 4 end");
    // A hook that takes the effect onto the chain.
    class Taker : public CharaDecorator {
    public:
        // The hook runs inside receiveDamage, so the character is busy and the effect's link is
        // queued. It becomes visible only after the question ends.
        std::int32_t receiveDamage(ObjectChara* attacker, Damage* damage) override {
            getOwner()->addDecorator(static_cast<CharaDecorator*>(damage->effect.get()));
            return CharaDecorator::receiveDamage(attacker, damage);
        }
    };
    auto* taker = new Taker;
    taker->setPriority(1.0f);
    ASSERT_TRUE(c.addDecorator(taker));
    EXPECT_EQ(c.receiveDamage(nullptr, &kept), 4);
    // Once the chain has taken the effect, the damage no longer holds it.
    EXPECT_EQ(kept.effect.get(), nullptr);
    EXPECT_EQ(chainIds(c).size(), 2u) << "the taken effect is linked";
    EXPECT_TRUE(c.removeDecorator(taker));
    Damage dropped(1);
    // No hook takes this effect, so receiveDamage deletes it and the damage's pointer reads null.
    dropped.effect = new DecoLua;
    c.receiveDamage(nullptr, &dropped);
    EXPECT_EQ(dropped.effect.get(), nullptr);  // deleted (the pool counter checks it)
}

TEST_F(ObjectCharaTest, SkillTables) {
    ObjectChara c;
    c.setSkillLevel("A", 3);
    // A level of 0 is not stored. addSkillLevel on a missing skill starts from 0 and stores the
    // result, here -2.
    c.setSkillLevel("B", 0);
    EXPECT_EQ(c.skillLevels().count("B"), 0u);
    EXPECT_EQ(c.addSkillLevel("B", -2), -2);
    EXPECT_EQ(c.skillLevels().count("B"), 1u);
    // A skill answers -1 until it is enabled. removeEnableSkill succeeds only once.
    EXPECT_EQ(c.getSkillLevelActive("A"), -1);
    c.addEnableSkill("A");
    EXPECT_EQ(c.getSkillLevelActive("A"), 3);
    EXPECT_TRUE(c.removeEnableSkill("A"));
    EXPECT_FALSE(c.removeEnableSkill("A"));
}

// ---- Saving -----------------------------------------------------------------

class CharaSaveTest : public ObjectCharaTest {
protected:
    // The write is complete only after close succeeds, so both results count. load reads with
    // whatever version it is given.
    bool save(ObjectChara& c, std::uint32_t version) {
        VersionFile out(path_, qel::File::MODE_WRITE);
        out.setVersion(version);
        return c.serialize(out) && out.close();
    }
    bool load(ObjectChara& c, std::uint32_t version) {
        VersionFile in(path_, qel::File::MODE_READ);
        in.setVersion(version);
        return c.serialize(in);
    }
};

TEST_F(CharaSaveTest, StatusBlocksFollowTheVersion) {
    // Each status value takes 4 bytes, and the number of values written depends on the version: 48
    // at 100, 53 at 103, 58 at 104. On reading, values beyond the stored count keep Status
    // defaults.
    for (const auto& [version, count] :
         {std::pair<std::uint32_t, std::int32_t>{100, 48}, {103, 53}, {104, 58}}) {
        Status written;
        for (std::int32_t i = 0; i < S::TYPE_MAX; ++i) written.set(i, i + 1000);
        {
            VersionFile out(path_, qel::File::MODE_WRITE);
            out.setVersion(version);
            ASSERT_TRUE(written.serialize(out));
            ASSERT_TRUE(out.close());
        }
        EXPECT_EQ(readRaw().size(), static_cast<std::size_t>(count) * 4) << version;
        VersionFile in(path_, qel::File::MODE_READ);
        in.setVersion(version);
        Status read;
        ASSERT_TRUE(read.serialize(in));
        for (std::int32_t i = 0; i < S::TYPE_MAX; ++i) {
            EXPECT_EQ(read.get(i), i < count ? i + 1000 : Status().get(i)) << version << " " << i;
        }
    }
    // Ten bytes are too short for a whole block. The read fails and leaves the status unchanged.
    writeRaw(std::string(10, '\0'));
    VersionFile in(path_, qel::File::MODE_READ);
    in.setVersion(100);
    Status untouched;
    EXPECT_FALSE(untouched.serialize(in));
    EXPECT_EQ(untouched, Status());
}

TEST_F(CharaSaveTest, ACharacterRoundTrips) {
    for (std::uint32_t version : {100u, 103u, 104u}) {
        ObjectChara a;
        a.setRace(Race(131073));
        a.setSex(2);
        a.setLevel(4);
        a.setBaseStatus(S::LIFE, 30);
        a.setBaseStatus(S::LUCK, 3);
        a.setLife(20);
        a.setActPoint(12);
        a.setExp(50);
        a.setNextExp(80);
        a.setMoney(300);
        a.setPetrify(true);
        a.setSkillLevel("Sword", 2);
        a.setSkillLevel("Bow", 1);
        a.addEnableSkill("Bow");
        ASSERT_TRUE(save(a, version)) << version;
        ObjectChara b;
        ASSERT_TRUE(load(b, version)) << version;
        EXPECT_EQ(b.getRace().word(), 131073u);
        EXPECT_TRUE(b.getRace()._human && b.getRace()._unique);
        EXPECT_EQ(b.getSex(), 2);
        EXPECT_EQ(b.getLevel(), 4);
        EXPECT_EQ(b.getLife(), 20);
        // LUCK comes back only from version 103 on. At version 100 it reads as 0.
        EXPECT_EQ(b.getBaseStatus(S::LUCK), version >= 103 ? 3 : 0) << version;
        EXPECT_EQ(b.getActPoint(), 12);
        EXPECT_EQ(b.getExp(), 50u);
        EXPECT_EQ(b.getNextExp(), 80u);
        EXPECT_EQ(b.getMoney(), 300);
        EXPECT_TRUE(b.isPetrify());
        EXPECT_EQ(b.skillLevels(), a.skillLevels());
        EXPECT_EQ(b.enabledSkills(), a.enabledSkills());
    }
}

// A script may give a skill an empty name (addEnableSkill(nil),
// setSkillLevel("")); each saved list ends at an empty name, so it is left
// out and the character reads back whole, with the skills that have names.
TEST_F(CharaSaveTest, AnEmptySkillNameIsLeftOutOfTheSave) {
    ObjectChara a;
    a.setSkillLevel("", 3);
    a.setSkillLevel("Sword", 2);
    a.addEnableSkill("");
    a.addEnableSkill("Bow");
    a.setMoney(300);
    // Only the named skill in each list comes back, and the money is read back intact.
    ASSERT_TRUE(save(a, 104));
    ObjectChara b;
    ASSERT_TRUE(load(b, 104));
    EXPECT_EQ(b.skillLevels().size(), 1u);
    EXPECT_EQ(b.getSkillLevel("Sword"), 2);
    EXPECT_EQ(b.enabledSkills().size(), 1u);
    EXPECT_EQ(b.enabledSkills().count("Bow"), 1u);
    EXPECT_EQ(b.getMoney(), 300);
}

// A DecoLua saves and loads through the script's SerializeDecorator. The function must exist and
// return the boolean true, on both writing and reading. Any other answer fails the whole
// character.
TEST_F(CharaSaveTest, ADecoratorThatCannotSerializeFailsTheCharacter) {
    ObjectChara a;
    ASSERT_TRUE(a.addDecorator(new DecoLua));
    EXPECT_FALSE(save(a, 104)) << "SerializeDecorator missing";
    run("function SerializeDecorator(c, d, s) return false end");
    EXPECT_FALSE(save(a, 104));
    run("function SerializeDecorator(c, d, s) return true end");
    ASSERT_TRUE(save(a, 104));
    run("function SerializeDecorator(c, d, s) return 1 end");
    ObjectChara b;
    EXPECT_FALSE(load(b, 104)) << "anything but true fails reading too";
    run("function SerializeDecorator(c, d, s) return true end");
    ObjectChara d;
    ASSERT_TRUE(load(d, 104));
    EXPECT_EQ(chainIds(d).size(), 1u);
}

TEST_F(CharaSaveTest, AnUnknownDecoratorClassFailsTheLoad) {
    ObjectChara a;
    ASSERT_TRUE(save(a, 104));
    std::string bytes = readRaw();
    // The decorator section is the empty name before the two skill lists.
    const std::size_t at = bytes.size() - 3;
    ASSERT_EQ(bytes.substr(at), std::string(3, '\0'));
    // Inserting a name into the empty decorator section makes the reader meet a decorator class it
    // cannot create.
    bytes.insert(at, "NoSuchDeco");
    writeRaw(bytes);
    ObjectChara b;
    EXPECT_FALSE(load(b, 104));
}

TEST_F(ObjectCharaTest, TheNumberConversionOfScriptAnswers) {
    // Answers are truncated toward zero and wrapped modulo 2^32, so 4294967295 becomes -1. NaN,
    // infinities and values too large to convert give 0.
    EXPECT_EQ(ScriptCall::toInt32(4.9), 4);
    EXPECT_EQ(ScriptCall::toInt32(-4.9), -4);
    EXPECT_EQ(ScriptCall::toInt32(4294967295.0), -1);
    EXPECT_EQ(ScriptCall::toInt32(std::nan("")), 0);
    EXPECT_EQ(ScriptCall::toInt32(1e300), 0);
    EXPECT_EQ(ScriptCall::toInt32(-std::numeric_limits<double>::infinity()), 0);
}

}  // namespace

namespace {

TEST_F(ObjectCharaTest, FieldStatesByCellAndStatus) {
    // The tile's water flag is changed for each case and restored at the end, because the dungeon
    // is shared.
    Tile* tile = GameData::instance().getDungeon()->getTile(Point(4, 5));
    ASSERT_NE(tile, nullptr);
    const bool wasWater = tile->isWater();
    struct Case {
        const char* name;
        bool water;
        std::int32_t floatValue, land, waterValue;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"floating is never in a field state", true, 1, 0, 0, 0},
        {"stranded on land", false, 0, 0, 0, 1},
        {"at home on land", false, 0, 1, 0, 0},
        {"drowning", true, 0, 0, 0, 4},
        {"wading with a normal load", true, 0, 0, 1, 2},
        {"swimming", true, 0, 0, 2, 3},
    };
    for (const Case& k : cases) {
        tile->setWater(k.water);
        ObjectChara c;
        c.setPos(4, 5);
        c.setBaseStatus(S::FLOAT, k.floatValue);
        c.setBaseStatus(S::LAND, k.land);
        c.setBaseStatus(S::WATER, k.waterValue);
        EXPECT_EQ(FullTimeEffect::GetFieldState(&c), k.expected) << k.name;
        // Only states above 1 (wading, swimming, drowning) count as being in water.
        EXPECT_EQ(c.isInWater(), k.expected > 1) << k.name;
    }
    tile->setWater(wasWater);
}

}  // namespace
