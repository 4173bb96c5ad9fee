// Item tests: a clean object manager (ObjectFixture), a factory loaded from
// small item tables written by the test, and a row builder that starts from
// a plain potion and changes the cells a test names.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/sys_rand.h"
#include "game/data/csv_reader.h"
#include "game/world/common/world_settings.h"
#include "game/world/item_factory.h"
#include "game/world/object_item.h"
#include "tests/game/data/csv_fixture.h"
#include "tests/game/world/object_fixture.h"
#include "tests/support/kind_rows.h"
#include "tests/support/scoped_value.h"

class ItemFixture : public ObjectFixture {
protected:
    void TearDown() override {
        ObjectFixture::TearDown();
        ItemFactory::instance().clear();
        ItemFactory::instance().getNameList().clear();
    }

    // Loads the factory from `rows` (after a header line).
    bool loadItems(const std::string& rows) {
        const std::string path = scratch_.file("items.dat");
        writeScrambledTable(path, kItemHeader + rows);
        return ItemFactory::instance().loadFile(message_, path);
    }
    bool loadNames(const std::string& rows) {
        const std::string path = scratch_.file("names.dat");
        writeScrambledTable(path, "number,type,color,name,second\n" + rows);
        return ItemFactory::instance().loadNames(path);
    }
    ItemBase& kind(int id) {
        ItemBase* base = ItemFactory::instance().getBaseId(id);
        EXPECT_NE(base, nullptr) << "no kind " << id;
        return *base;
    }
    // A new item of kind `id` with its drawn values.
    ObjectItem* make(int id) { return ItemFactory::instance().createId(id); }

    std::array<char, kLoadMessageSize> message_{};
};
