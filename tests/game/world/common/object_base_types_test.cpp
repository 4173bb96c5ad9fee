/*
 * Tests ObjectBaseTypes, the mixin that gives game objects their INFO word, type enum and list
 * kind. INFO packs a priority and four flags into one 32-bit word; the tests check the preset
 * words against their readers, that each setter changes only its own bits, and that getTypeOfLink
 * maps every type, an out-of-range one included, to a list kind. A last test reaches the names
 * through a derived struct, as game objects do.
 */
#include "game/world/common/object_base_types.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using T = ObjectBaseTypes;

TEST(ObjectBaseTypes, PresetWords) {
    struct Case {
        const char* name;
        // Bound by reference, so the test reads the library's own preset objects.
        const T::INFO& info;
        std::uint32_t word;
        int priority;
        bool walk, put, sight, openView;
    };
    const Case cases[] = {
        {"INFO_PLAYER", T::INFO_PLAYER, 0x632, 50, false, true, true, false},
        {"INFO_NPC", T::INFO_NPC, 0x628, 40, false, true, true, false},
        {"INFO_ITEM", T::INFO_ITEM, 0xF1E, 30, true, true, true, true},
        {"INFO_TRAP", T::INFO_TRAP, 0xF0A, 10, true, true, true, true},
        {"INFO_EFFECT", T::INFO_EFFECT, 0x73C, 60, true, true, true, false},
        {"INFO_GIMMICK_FLOOR", T::INFO_GIMMICK_FLOOR, 0xF14, 20, true, true, true, true},
        {"INFO_GIMMICK_TABLE", T::INFO_GIMMICK_TABLE, 0xC15, 21, false, false, true, true},
        {"INFO_GIMMICK_WALL", T::INFO_GIMMICK_WALL, 0x823, 35, false, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.info.data, c.word) << c.name;
        EXPECT_EQ(c.info.priority(), c.priority) << c.name;
        EXPECT_EQ(c.info.walk(), c.walk) << c.name;
        EXPECT_EQ(c.info.put(), c.put) << c.name;
        EXPECT_EQ(c.info.sight(), c.sight) << c.name;
        EXPECT_EQ(c.info.openView(), c.openView) << c.name;
    }
}

TEST(ObjectBaseTypes, InfoSettersTouchOnlyTheirOwnBits) {
    // The high bits are set so that any setter that clears or rewrites the whole word shows up in
    // the result.
    T::INFO info(0xABCDE000u);   // bits above 11 carry nothing but must survive
    // The 0x7F priority lands in the low bits, and the second and fourth arguments, 1 and 7, each
    // set one flag bit, so 7 counts no more than 1.
    info.set(0x7F, 1, 0, 7, 0);  // any non-zero argument is a set flag
    EXPECT_EQ(info.data, 0xABCDE000u | 0x57F);

    // 0xFF fills the whole priority field, replacing 0x7F without spilling into the flag bits.
    info.setPriority(0xFF);
    info.setWalk(false);
    info.setPut(true);
    info.setOpenView(true);
    info.setSight(false);
    EXPECT_EQ(info.data, 0xABCDE000u | 0xAFF);
    // Built from arguments, the word carries no leftover bits, so it equals the preset exactly.
    EXPECT_EQ(T::INFO(50, 0, 1, 1, 0), T::INFO_PLAYER) << "a new word starts from zero";
    EXPECT_EQ(T::INFO().data, 0u);
}

TEST(ObjectBaseTypes, KindListOfEveryType) {
    struct Case {
        T::TYPE type;
        T::LINK link;
    };
    // Enemy and friend share the NPC list with NPC; none, gimmick, event and an unknown value such
    // as 99 all fall to LINK_OTHER.
    const Case cases[] = {
        {T::TYPE_NONE, T::LINK_OTHER},  {T::TYPE_PLAYER, T::LINK_PLAYER},
        {T::TYPE_NPC, T::LINK_NPC},     {T::TYPE_ENEMY, T::LINK_NPC},
        {T::TYPE_FRIEND, T::LINK_NPC},  {T::TYPE_ITEM, T::LINK_ITEM},
        {T::TYPE_TRAP, T::LINK_TRAP},   {T::TYPE_GIMMICK, T::LINK_OTHER},
        {T::TYPE_EVENT, T::LINK_OTHER}, {static_cast<T::TYPE>(99), T::LINK_OTHER},
    };
    for (const Case& c : cases) EXPECT_EQ(T::getTypeOfLink(c.type), c.link) << c.type;
    // LINK_MAX equals the count of the five kinds seen in the table above.
    EXPECT_EQ(T::LINK_MAX, 5);
}

// The object class inherits these, which is how the game names them.
struct FakeObject : ObjectBaseTypes {
    INFO info = INFO_ITEM;
    TYPE type = TYPE_ITEM;
};

TEST(ObjectBaseTypes, InheritedNamesResolveThroughTheObjectClass) {
    FakeObject o;
    EXPECT_EQ(FakeObject::getTypeOfLink(o.type), FakeObject::LINK_ITEM);
    EXPECT_TRUE(o.info.openView());
    // The base is empty, so inheriting it must add no bytes to an object.
    static_assert(sizeof(FakeObject) == sizeof(FakeObject::INFO) + sizeof(FakeObject::TYPE),
                  "the mixin adds no storage");
}

}  // namespace
