/*
 * Tests ObjectAnim's queue of animation steps and the manager's per-frame walk over animating
 * objects, then the effect, gimmick and trap kinds built on them. A cell is 16 pixels, so cell 3
 * sits at pixel 48. The add calls push steps with frame counts and pixel targets, updateAnim
 * advances the head step, and updateAnimations returns true once no object has steps left. Drawing
 * goes through describeSprite and a render queue that fills only after setDrawTarget names a
 * viewport.
 */
#include "game/world/objects/object_anim.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/render/render_key.h"
#include "engine/render/sys_render.h"
#include "engine/render/sys_render_sprite.h"
#include "game/world/objects/object_effect.h"
#include "game/world/objects/object_gimmick.h"
#include "game/world/objects/object_trap.h"
#include "tests/game/world/object_fixture.h"

namespace {

using OB = ObjectBase;

ObjectAnim* makeAnim(Point pos) {
    return new ObjectAnim("anim", Point(2, 3), Color(0xFF808080u), OB::TYPE_ENEMY, OB::INFO_NPC,
                          pos, true, false);
}

class ObjectAnimTest : public ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        dungeon_ = GameData::instance().getDungeon();
        // Every cell starts as TILE_VIEW, so steps are seen and played frame by frame; TearDown
        // makes the cells dark again.
        setLight(TILE_VIEW);
    }
    void TearDown() override {
        setLight(TILE_DARK);
        ObjectFixture::TearDown();
    }
    void setLight(std::int32_t state) {
        for (std::int32_t i = 0; i < Dungeon::kCellCount; ++i) dungeon_->cellAt(i).setState(state);
    }
    // Frames until the manager has no animation left (capped).
    int framesToFinish() {
        // Returns the update on which the manager reports done, or -1 if 1000 updates are not
        // enough.
        for (int frame = 1; frame <= 1000; ++frame) {
            if (manager_->updateAnimations()) return frame;
        }
        return -1;
    }
    Dungeon* dungeon_ = nullptr;
};

TEST_F(ObjectAnimTest, StepsEndWhenTheirCountReachesTheirFrames) {
    struct Case {
        std::int32_t frames;
        int updates;
    };
    // Zero and negative frame counts still take exactly one update, while 7 frames take 7.
    for (const Case c : {Case{-1, 1}, Case{0, 1}, Case{1, 1}, Case{7, 7}}) {
        SCOPED_TRACE(c.frames);
        ObjectAnim* a = makeAnim(Point(3, 3));
        a->addAnim(Vector2(80, 48), c.frames);
        EXPECT_FALSE(a->isDrawField());
        EXPECT_EQ(manager_->animatingCount(), 1u);
        const Vector2 p = a->getAnimPos();
        EXPECT_EQ(p.x, 48.0f) << "no division by a step's frames";
        EXPECT_EQ(framesToFinish(), c.updates);
        EXPECT_TRUE(a->isDrawField());
        EXPECT_EQ(a->getAnimPos().x, 48.0f) << "back to the cell once done";
        delete a;
    }
    EXPECT_TRUE(manager_->updateAnimations()) << "an empty list is done at once";
}

TEST_F(ObjectAnimTest, QueuedStepsFollowTheirRules) {
    ObjectAnim* a = makeAnim(Point(3, 3));
    // A wait of 0 frames queues nothing, so the object never joins the animating list.
    a->addAnimWait(0);
    EXPECT_FALSE(a->haveAnim());
    EXPECT_EQ(manager_->animatingCount(), 0u);

    // A 7-frame hit splits into 3 frames out and 4 back. It reaches half a cell (8 pixels) toward
    // the offset, and the cell itself does not change.
    a->addAnimHit(Point(1, 0), 7);
    ASSERT_EQ(a->steps().size(), 2u);
    EXPECT_EQ(a->steps()[0].frames, 3);
    EXPECT_EQ(a->steps()[1].frames, 4);
    EXPECT_EQ(a->steps()[0].target.x, 48.0f + 8.0f);
    EXPECT_EQ(a->steps()[1].target.x, 48.0f);
    EXPECT_EQ(a->getPos(), Point(3, 3));
    a->clearAnim();

    // A throw of (3,-1) at 4 takes 12 frames and faces atan2(-1, 3) ≈ -0.32175. It aims at (3 + 3)
    // × 16 = 96, and with true it moves the cell to (6,2).
    a->addAnimThrow(Point(3, -1), 4, true);
    EXPECT_EQ(a->getAnimLen(), 12);
    EXPECT_EQ(a->getPos(), Point(6, 2));
    EXPECT_NEAR(a->steps()[0].angle, -0.32175f, 1e-4f);
    EXPECT_EQ(a->steps()[0].target.x, 96.0f);
    a->clearAnim();

    a->addAnimThrow(Point(0, 0), 4);
    EXPECT_EQ(a->getAnimLen(), 0);
    EXPECT_EQ(a->getPos(), Point(6, 2));
    a->clearAnim();

    a->addAnimMove(Point(0, 1), 8, false);
    EXPECT_EQ(a->getPos(), Point(6, 2)) << "moveCell false leaves the cell";
    // The end position adds both moves: y is 2 × 16 + 16 = 48 from the first and x is 96 + 16 =
    // 112 from the second, though only the second moved the cell.
    a->addAnimMove(Point(1, 0), 8);
    EXPECT_EQ(a->getPos(), Point(7, 2));
    EXPECT_EQ(a->getEndPos().x, 112.0f);
    EXPECT_EQ(a->getEndPos().y, 48.0f);
    a->addAnimWait(10);
    // The two moves and the wait total 8 + 8 + 10 = 26 frames, and one update takes a frame off.
    EXPECT_EQ(a->getAnimLen(), 26);
    a->updateAnim();
    EXPECT_EQ(a->getAnimLen(), 25);
    EXPECT_EQ(a->getMovePos().x, 112.0f) << "a step without move leaves the move position";
    EXPECT_FALSE(makeAnim(Point(0, 0))->updateAnim());
}

TEST_F(ObjectAnimTest, UnseenStepsAreSkippedWhole) {
    // In the dark each update consumes a whole move step: the first leaves one step and the second
    // leaves none.
    setLight(TILE_DARK);
    ObjectAnim* a = makeAnim(Point(3, 3));
    a->addAnimMove(Point(1, 0), 8);
    a->addAnimMove(Point(1, 0), 8);
    EXPECT_TRUE(a->updateAnim());
    EXPECT_FALSE(a->updateAnim());
    // Turning skip off, or forcing the draw while skip is on, plays the 8 frames one by one even
    // in the dark.
    a->setSkip(false);
    a->addAnimMove(Point(1, 0), 8);
    EXPECT_EQ(framesToFinish(), 8);
    a->setSkip(true);
    a->setForceDraw(true);
    a->addAnimMove(Point(1, 0), 8);
    EXPECT_EQ(framesToFinish(), 8);
}

TEST_F(ObjectAnimTest, SpriteDescriptionOfTheHeadStep) {
    ObjectAnim* a = makeAnim(Point(3, 3));
    EXPECT_FALSE(a->describeSprite(Vector2()).has_value()) << "no step, drawn on the field";
    a->addAnimMove(Point(1, 0), 4);
    a->updateAnim();
    const auto d = a->describeSprite(Vector2(100, 50));
    ASSERT_TRUE(d.has_value());
    // One update of a 4-frame move covers a quarter of the way: 48 + 4, plus the given offset,
    // plus 8. The source is chip (2,3) × 16.
    EXPECT_EQ(d->x, 48 + 4 + 100 + 8);
    EXPECT_EQ(d->y, 48 + 50 + 8);
    EXPECT_EQ(d->source, Point(32, 48));
    EXPECT_EQ(d->color.argb(), 0xFF808080u);
    // The wait without the draw flag is cleared and queued again so that it stands at the head.
    a->addAnimWait(5, false);
    a->clearAnim();
    a->addAnimWait(5, false);
    EXPECT_FALSE(a->describeSprite(Vector2()).has_value()) << "a step without its draw flag";
    setLight(TILE_OPEN);
    a->clearAnim();
    a->addAnimWait(5);
    EXPECT_FALSE(a->describeSprite(Vector2()).has_value()) << "an unseen cell";
}

TEST_F(ObjectAnimTest, DrawQueuesOneSpriteIntoTheDrawingViewport) {
    qel::SysRender& render = qel::SysRender::instance();
    ObjectAnim* a = makeAnim(Point(3, 3));
    a->addAnimWait(5);
    a->draw();
    EXPECT_EQ(render.unsortedQueue().count(), 0u) << "no drawing viewport yet";
    // A null target with the unsorted viewport index turns queuing on, and -1 turns it off again.
    ObjectAnim::setDrawTarget(nullptr, qel::kUnsortedViewport);
    a->draw();
    ASSERT_EQ(render.unsortedQueue().count(), 1u);
    auto* m = static_cast<qel::SysRenderSprite::MethodSprite*>(
        render.unsortedQueue().entries()[0].method);
    // Centred on the cell's middle (56, 56), one 16 x 16 chip.
    EXPECT_FLOAT_EQ(m->corners[0].x, 48.0f - 0.5f);
    EXPECT_FLOAT_EQ(m->corners[3].y, 64.0f - 0.5f);
    EXPECT_EQ(m->corners[0].color, 0xFF808080u);
    ObjectAnim::setDrawTarget(nullptr, -1);
    render.draw();  // no device: the frame is only emptied
    EXPECT_EQ(render.unsortedQueue().count(), 0u);
}

// Runs a hook from inside its own update.
class HookAnim : public ObjectAnim {
public:
    std::function<void()> hook;
    bool updateAnim() override {
        // exchange clears the hook before calling it, so the hook runs on the first update only.
        if (hook) std::exchange(hook, nullptr)();
        return ObjectAnim::updateAnim();
    }
};

TEST_F(ObjectAnimTest, UpdateSurvivesObjectsAddedAndDeletedMidWalk) {
    auto* first = new HookAnim();
    ObjectAnim* victim = makeAnim(Point(1, 1));
    ObjectAnim* late = makeAnim(Point(2, 2));
    first->addAnimWait(3);
    victim->addAnimWait(3);
    bool lateQueued = false;
    // Deleting victim and queuing late while the manager walks its list must neither touch the
    // freed object nor run late in this same frame.
    first->hook = [&] {
        delete victim;  // animating, deleted mid-step before its turn
        late->addAnimWait(1);
        lateQueued = true;
    };
    EXPECT_FALSE(manager_->updateAnimations());
    EXPECT_TRUE(lateQueued);
    EXPECT_EQ(late->getAnimLen(), 1) << "added mid-walk: starts next frame";
    EXPECT_EQ(manager_->animatingCount(), 2u);
    EXPECT_EQ(recorder_.deleted.size(), 1u);
    EXPECT_FALSE(manager_->updateAnimations());
    EXPECT_EQ(late->getAnimLen(), 0);
    // The third update finishes, when first's 3-frame wait ends; late's single frame ran on the
    // second.
    EXPECT_TRUE(manager_->updateAnimations());
    delete first;
}

TEST_F(ObjectAnimTest, EffectsShowTheirSyncObjectAndLeave) {
    ObjectAnim* hidden = makeAnim(Point(4, 4));
    auto* fx = new ObjectEffect("fx", Point(0, 0), Color(0u), Point(4, 4));
    EXPECT_EQ(fx->getType(), OB::TYPE_NONE);
    EXPECT_EQ(fx->getInfo(), OB::INFO_EFFECT);
    EXPECT_TRUE(fx->isVisible());
    EXPECT_FALSE(fx->isDrawField());
    EXPECT_FALSE(fx->isInWater());
    // setSyncObject hides the object until the effect ends.
    fx->setSyncObject(hidden);
    EXPECT_FALSE(hidden->isVisible());
    fx->addAnimWait(2);
    EXPECT_EQ(framesToFinish(), 2) << "the last frame ends the effect";
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_FALSE(fx->isVisible());
    EXPECT_EQ(manager_->queuedCount(), 1u);
    manager_->exeRemove();

    // The sync object died before the effect ended.
    auto* fx2 = new ObjectEffect("fx", Point(0, 0), Color(0u), Point(4, 4));
    fx2->setSyncObject(hidden);
    fx2->addAnimWait(1);
    // The sync object is deleted while the effect still refers to it. The effect must still end,
    // and afterwards the manager owns nothing.
    delete hidden;
    EXPECT_TRUE(manager_->updateAnimations());
    manager_->exeRemove();
    EXPECT_EQ(manager_->ownedCount(), 0u);

    // A loaded effect has no steps: it ends at its first update.
    ObjectAnim* shown = makeAnim(Point(5, 5));
    // A default-built effect stands for one read from a save: afterRead finds the sync object by
    // its id, and with no steps the effect ends on the first update and shows that object again.
    auto* loaded = new ObjectEffect();
    shown->setVisible(false);
    loaded->setSyncObject(shown);
    shown->setVisible(false);
    ASSERT_TRUE(manager_->add(loaded));
    loaded->afterRead();
    EXPECT_EQ(manager_->search(loaded->getSyncId()), shown);
    EXPECT_TRUE(manager_->updateAnimations());
    EXPECT_TRUE(shown->isVisible());
    manager_->exeRemove();
    EXPECT_EQ(manager_->ownedCount(), 1u);
}

TEST_F(ObjectAnimTest, GimmicksAndTrapsCarryTagAndWork) {
    const std::string longTag(40, 'x');
    auto* g =
        new ObjectGimmick("g", longTag, Point(0, 0), Color(0u), OB::INFO_GIMMICK_WALL, Point(1, 1));
    auto* t =
        new ObjectTrap("t", "\x82\xa0" + std::string(31, 'y'), Point(0, 0), Color(0u), Point(1, 1));
    // Tags are cut to 32 bytes. The trap's tag starts with a two-byte character and keeps 2 + 30
    // bytes.
    EXPECT_EQ(std::string(g->getTag()), std::string(32, 'x'));
    EXPECT_EQ(std::string(t->getTag()), "\x82\xa0" + std::string(30, 'y'))
        << "cut on a whole character";
    EXPECT_EQ(g->getType(), OB::TYPE_GIMMICK);
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(t->getType(), OB::TYPE_TRAP);
    EXPECT_EQ(t->getInfo(), OB::INFO_TRAP);
    EXPECT_FALSE(t->isVisible()) << "a trap starts hidden";
    // Work has slots 0 to 7, all starting at 0; writes outside that range are ignored and reads
    // outside it give 0.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g->getWork(i), 0);
    t->setWork(-1, 5);
    t->setWork(8, 5);
    t->setWork(3, 5);
    EXPECT_EQ(t->getWork(3), 5);
    EXPECT_EQ(t->getWork(8), 0);
    EXPECT_EQ(t->getWork(-1), 0);
    // Each kind joins its own link list: traps go under LINK_TRAP and gimmicks under LINK_OTHER.
    EXPECT_EQ(manager_->getLinkType(OB::LINK_TRAP)->obj, t);
    EXPECT_EQ(manager_->getLinkType(OB::LINK_OTHER)->obj, g);
}

}  // namespace
