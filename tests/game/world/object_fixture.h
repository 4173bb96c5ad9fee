// A clean game object manager for each test, a recorder of its deletion
// notices, and a scratch file for its object section.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/memory_allocator.h"
#include "game/world/common/version_file.h"
#include "game/world/game_data.h"
#include "game/world/objects/object_base.h"
#include "game/world/objects/object_linker.h"
#include "game/world/objects/object_manager.h"
#include "tests/support/scratch_folder.h"

// Keeps each notice from the manager in the order it arrives: deleted objects, queued objects and
// managers that ended. SetUp registers it after the first clearAll, so notices from clearing
// earlier tests' objects never reach it.
struct DeletionRecorder : ObjectManager::Listener {
    std::vector<ObjectBase*> deleted;
    std::vector<ObjectBase*> queued;
    std::vector<ObjectManager*> ended;
    void objectDeleted(ObjectBase* object) override { deleted.push_back(object); }
    void objectQueued(ObjectBase* object) override { queued.push_back(object); }
    void managerDestroyed(ObjectManager* manager) override { ended.push_back(manager); }
};

class ObjectFixture : public ::testing::Test {
protected:
    // The manager and the linker are shared by every test, so both are emptied before anything
    // else. The World pool count is read after that clearing, so objects left over from earlier
    // tests are not part of the baseline.
    void SetUp() override {
        manager_ = GameData::instance().getObjectManager();
        ASSERT_NE(manager_, nullptr);
        manager_->clearAll();
        ObjectLinker::instance().clear();
        pool7Before_ = qel::poolById(qel::Pool::World)->stats().usedBlocks;
        manager_->addListener(&recorder_);
        path_ = scratch_.file("o.dat");
    }
    // The manager is cleared before the listener is removed, so deleting the test's own objects
    // still reaches the recorder. The linker is cleared next, and only then is the pool compared
    // with the baseline; a higher count means some of the test's objects were not freed.
    void TearDown() override {
        manager_->clearAll();
        manager_->removeListener(&recorder_);
        ObjectLinker::instance().clear();
        EXPECT_EQ(qel::poolById(qel::Pool::World)->stats().usedBlocks, pool7Before_)
            << "world pool not restored";
    }

    // Objects in the all list from the first node on.
    std::vector<ObjectBase*> allList() const {
        std::vector<ObjectBase*> out;
        // Walks the manager's all-objects list from its root node and copies out the pointers, so
        // a test can inspect the list while the manager changes it.
        for (ObjectBase* o : *manager_->getLinkAllRoot()) out.push_back(o);
        return out;
    }
    std::vector<ObjectBase*> cellList(int x, int y) const {
        std::vector<ObjectBase*> out;
        // getLinkPosRoot can return null when a cell has no list; that case gives an empty vector.
        if (LinkList<ObjectBase>* head = manager_->getLinkPosRoot(x, y)) {
            for (ObjectBase* o : *head) out.push_back(o);
        }
        return out;
    }

    // The object section in the scratch file.
    bool write(std::uint32_t version, bool keep) {
        // The version is set before writeObjects so the writer can branch on it. If writeObjects
        // fails, close is never reached because of the short-circuit, and the result is false.
        VersionFile out(path_, qel::File::MODE_WRITE);
        out.setVersion(version);
        return manager_->writeObjects(out, keep) && out.close();
    }
    // The caller passes the version to read with, and it must match the one the section was
    // written with at 65.
    bool read(std::uint32_t version) {
        VersionFile in(path_, qel::File::MODE_READ);
        in.setVersion(version);
        return manager_->readObjects(in);
    }
    // Bypasses VersionFile so a test can plant exact bytes, such as a damaged or hand-made
    // section. The ASSERTs end only this helper, so callers should check HasFatalFailure.
    void writeRaw(const std::string& bytes) {
        qel::File out(path_, qel::File::MODE_WRITE);
        ASSERT_TRUE(out.write(bytes.data(), bytes.size()));
        ASSERT_TRUE(out.close());
    }
    std::string readRaw() {
        std::vector<unsigned char> bytes;
        // A failed read is recorded as a non-fatal failure, and whatever bytes were gathered are
        // still returned.
        EXPECT_TRUE(qel::File::readWhole(path_, bytes));
        return std::string(bytes.begin(), bytes.end());
    }

    ObjectManager* manager_ = nullptr;
    qel::test::ScratchFolder scratch_;
    std::string path_;
    DeletionRecorder recorder_;
    // Used World pool blocks right after SetUp's clearing; TearDown checks that the count has come
    // back to this value.
    std::size_t pool7Before_ = 0;
};
