// The item list driven by key scripts through the real input layer (pages,
// letters, multiple choice, select-all, cancel, Enter on an empty list),
// its order at opening, the entries of deleted items, and what it draws.
#include "game/shell/ui/task_item_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/sys_render_text.h"
#include "engine/resource/render_target.h"
#include "game/shell/ui/shell_keys.h"
#include "game/world/command.h"
#include "tests/game/shell/ui/golden.h"
#include "tests/game/shell/ui/shell_fixture.h"
#include "tests/game/world/item_fixture.h"

namespace {

using qel::KEY_DOWN;
using qel::KEY_ESCAPE;
using qel::KEY_RETURN;
using qel::KEY_RIGHT;
using qel::KEY_SHIFT;

// Kinds: 1 scroll, 2..4 potions, 5 stackable potion.
const std::string kKinds = itemRow(1, {{C_TYPE, "14"}}) + itemRow(2) + itemRow(3) + itemRow(4) +
                           itemRow(5, {{C_STOCK, "1"}, {C_WEIGHT, "3"}});

// Each test starts with an empty object manager, a five-kind item table loaded from a scrambled
// file, and a fresh list made with no parent.
class TaskItemListTest : public shell_test::ShellFixture {
protected:
    void SetUp() override {
        shell_test::ShellFixture::SetUp();
        // The manager must start empty because the last check of EntriesOfADeletedItemDropOut
        // counts every item the manager holds.
        GameData::instance().getObjectManager()->clearAll();
        std::array<char, kLoadMessageSize> message{};
        const std::string path = scratch_.file("items.dat");
        writeScrambledTable(path, kItemHeader + kKinds);
        // On a failed load the assertion ends the setup and prints the loader's message buffer.
        ASSERT_TRUE(ItemFactory::instance().loadFile(message, path)) << message.data();
        list_ = TaskItemList::create(nullptr);
        ASSERT_NE(list_, nullptr);
    }
    // The manager is cleared before the fixture tears down and the factory after it. The closing
    // check requires that no item list remains in GameData once both are gone.
    void TearDown() override {
        GameData::instance().getObjectManager()->clearAll();
        shell_test::ShellFixture::TearDown();
        ItemFactory::instance().clear();
        EXPECT_EQ(GameData::instance().getItemList(), nullptr);
    }
    // Makes a new item of one of the loaded kinds, 1 to 5 as listed in kKinds.
    ObjectItem* item(int kind) { return ItemFactory::instance().createId(kind); }
    // Adds `count` plain kind-2 potions, so the rows differ only in which object they hold.
    void fill(int count) {
        for (int i = 0; i < count; ++i) list_->addItem(item(2));
    }
    // The second argument false opens without the ok sound, as the cancel test shows with true.
    // The two empty frames pass before any key script runs.
    void openAndSettle(bool multiple) {
        list_->open(multiple, false);
        frame();
        frame();
    }
    // Lists the marked indices in ascending order, for comparison with literals such as {1, 2}.
    std::vector<std::uint32_t> selected() const {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < list_->size(); ++i)
            if (list_->isSelected(i)) out.push_back(i);
        return out;
    }

    // Made anew in each SetUp, whose assertion guarantees it is non-null in every test.
    TaskItemList* list_ = nullptr;
};

// With 21 entries there are two pages and the second holds only index 20, so a page here has 20
// rows.
TEST_F(TaskItemListTest, PagesLettersAndTheOpeningKeyInSingleChoice) {
    fill(21);
    list_->open(false, false);
    frame({KEY_RETURN});  // the key that opened it, still down
    // Return is still held from the key that opened the list, so it decides nothing until it is
    // pressed afresh.
    frame({KEY_RETURN});
    EXPECT_FALSE(list_->isSelect());
    EXPECT_EQ(list_->getPageMax(), 2u);
    // The empty frame releases every key, so the next KEY_DOWN counts as a press.
    frame();
    frame({KEY_DOWN});
    // One press and 30 held frames leave the cursor at 2. The press moves it to 1 and one repeat
    // moves it to 2.
    for (int i = 0; i < 30; ++i) frame({KEY_DOWN});
    EXPECT_EQ(list_->cursor(), 2u) << "a held arrow moves at the press, then repeats";
    frame();
    frame({KEY_RIGHT});
    EXPECT_EQ(list_->getPage(), 1u);
    frame();
    EXPECT_EQ(list_->cursor(), 0u) << "one row on the second page";
    // 'C' names the third row of the page. Page 1 holds only row 'A', so no choice is made.
    frame({'C'});
    EXPECT_FALSE(list_->isSelect()) << "no third row here";
    // In single choice a letter decides at once: 'A' on page 1 gives index 1 × 20 + 0 = 20.
    frame({'A'});
    EXPECT_TRUE(list_->isSelect());
    EXPECT_EQ(selected(), std::vector<std::uint32_t>{20});
    EXPECT_EQ(list_->getCurIndex(), 20u);

    // Removing the last page's only entry brings the page back; Enter then
    // chooses on the first page.
    list_->start();
    list_->setAllSelect(false);
    EXPECT_TRUE(list_->removeItem(20));
    // A second removal of index 20, or removal of a negative index, returns false and changes
    // nothing.
    EXPECT_FALSE(list_->removeItem(20));
    EXPECT_FALSE(list_->removeItem(-1));
    // Twenty entries fill one page, so page 1 no longer exists and the page falls back to 0.
    EXPECT_EQ(list_->getPage(), 0u);
    frame();
    // Enter with no marks chooses the cursor row, which is row 0 of page 0.
    frame({KEY_RETURN});
    EXPECT_TRUE(list_->isSelect());
    EXPECT_EQ(selected(), std::vector<std::uint32_t>{0});
}

TEST_F(TaskItemListTest, MultipleChoiceMarksSelectsAllAndDecidesOnEnter) {
    fill(3);
    openAndSettle(true);
    frame({KEY_DOWN});
    // In multiple choice, Enter with nothing marked decides on the cursor row alone.
    frame({KEY_RETURN});
    EXPECT_TRUE(list_->isSelect());
    EXPECT_EQ(selected(), std::vector<std::uint32_t>{1}) << "nothing chosen: the cursor row";

    list_->start();
    // Shift with KEY_OEM_1 marks every row. Pressed again when all are marked, it clears them.
    // Without Shift it does nothing.
    frame({KEY_SHIFT, qel::KEY_OEM_1});
    EXPECT_EQ(selected().size(), 3u);
    frame();
    frame({KEY_SHIFT, qel::KEY_OEM_1});
    EXPECT_TRUE(selected().empty()) << "all selected: cleared";
    frame({qel::KEY_OEM_1});
    EXPECT_TRUE(selected().empty()) << "needs Shift";
    frame({' '});
    frame();
    frame({qel::KEY_INSERT});
    frame();
    frame({' '});
    // After space, Insert and space, with a release between each press, only cursor row 1 is
    // marked.
    EXPECT_EQ(selected(), std::vector<std::uint32_t>{1});
    // In multiple choice a letter toggles its row, here index 2, and does not decide.
    frame({'C'});
    EXPECT_FALSE(list_->isSelect()) << "a letter toggles without deciding";
    EXPECT_EQ(selected(), (std::vector<std::uint32_t>{1, 2}));
    frame({KEY_RETURN});
    Command command;
    // The command receives the marked items in index order, two in all, so its first item is row
    // 1.
    EXPECT_TRUE(list_->getSelectedItem(&command));
    ASSERT_EQ(command.getItemNum(), 2);
    EXPECT_EQ(command.getItem(0), list_->getItem(1));
    // A null command yields false.
    EXPECT_FALSE(list_->getSelectedItem(nullptr));

    // Clears the marks but leaves the list open.
    list_->stopAndClear();
    EXPECT_TRUE(selected().empty());
    EXPECT_TRUE(list_->isOpen());
    // An index past the end is ignored.
    list_->toggleSelect(7);  // off the list: nothing
    EXPECT_TRUE(selected().empty());
}

TEST_F(TaskItemListTest, CancelAndEnterOnAnEmptyListCancelOnce) {
    // Giving the sound effects names lets takeSounds report which ones played.
    SE_CANCEL = "cancel.ogg";
    SE_OK = "ok.ogg";
    fill(2);
    // With true as the second argument, opening plays the ok sound.
    list_->open(false, true);
    EXPECT_EQ(takeSounds(), "ok.ogg");
    frame();
    frame({KEY_ESCAPE});
    EXPECT_TRUE(list_->isCancel());
    EXPECT_EQ(takeSounds(), "cancel.ogg");

    // Closing also empties the list, so the reopened list has no entries.
    list_->close();
    EXPECT_FALSE(list_->isOpen());
    EXPECT_EQ(list_->size(), 0u);
    list_->open(false, false);
    frame();
    // Enter on an empty list cancels and plays the cancel sound, once only.
    frame({KEY_RETURN});
    EXPECT_TRUE(list_->isCancel());
    EXPECT_EQ(takeSounds(), "cancel.ogg");
    frame();
    frame({KEY_RETURN});
    EXPECT_EQ(takeSounds(), "") << "a cancelled list reads no more keys";
}

TEST_F(TaskItemListTest, OpeningSortsByShopTypeUnknownNameKindAndIdAndMergesStacks) {
    ItemFactory::instance().getBaseId(2)->getItemName().setFalseName("あ");
    ItemFactory::instance().getBaseId(3)->getItemName().setFalseName("b");
    ItemFactory::instance().getBaseId(4)->getItemName().setFalseName("b");
    ObjectItem* scroll = item(1);
    ObjectItem* fourth = item(4);
    ObjectItem* thirdA = item(3);
    ObjectItem* thirdB = item(3);
    ObjectItem* second = item(2);
    ObjectItem* shop = item(1);
    shop->setShop(true);
    ObjectItem* stackA = item(5);
    ObjectItem* stackB = item(5);
    // Kind 5 is stackable (C_STOCK 1), and its stocks of 1 and 2 are merged when the list opens.
    stackA->setRawStock(1);
    stackB->setRawStock(2);
    for (ObjectItem* i : {scroll, fourth, thirdB, thirdA, stackA, second, stackB, shop})
        list_->addItem(i);
    // Nine additions give seven rows: the null is dropped, and stackB merges into stackA, leaving
    // stock 1 + 2 = 3.
    list_->addItem(nullptr);
    list_->open(false, false);
    // The shop item comes first and the scroll last. thirdA, made first, precedes thirdB even
    // though it was added after it.
    const std::vector<ObjectItem*> expected = {shop,   second, thirdA, thirdB,
                                               fourth, stackA, scroll};
    ASSERT_EQ(list_->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(list_->getItem(static_cast<std::int64_t>(i)), expected[i]) << i;
    EXPECT_EQ(stackA->getStock(), 3) << "the later stack merged into the earlier";
}

TEST_F(TaskItemListTest, EntriesOfADeletedItemDropOut) {
    fill(3);
    ObjectItem* bag = item(2);
    // A new item's inventory head holds nothing, so the list keeps its 3 rows. bag still counts in
    // the manager.
    list_->setList(bag->getInventoryRoot());  // the empty head: nothing
    EXPECT_EQ(list_->size(), 3u);
    ObjectItem* gone = list_->getItem(1);
    // gone now fills two rows, 4 in all. Deleting it below drops both rows and leaves 2.
    list_->addItem(gone);
    ObjectItem* kept = list_->getItem(2);
    GameData::instance().getObjectManager()->remove(gone);
    // The removal takes effect only at exeRemove, and that is when the list's rows drop out.
    GameData::instance().getObjectManager()->exeRemove();
    ASSERT_EQ(list_->size(), 2u);
    EXPECT_EQ(list_->getItem(1), kept);
    ObjectItem loose;  // in no manager: its deletion would go unheard
    list_->addItem(&loose);
    // The list refuses the loose item and stays at 2 rows.
    EXPECT_EQ(list_->size(), 2u);
    // A null list adds nothing and returns false.
    EXPECT_FALSE(list_->setList(static_cast<LinkList<ObjectItem>*>(nullptr)));
    EXPECT_TRUE(list_->setList(GameData::instance().getObjectManager()->getLinkAll()));
    // After the deletion the manager holds the two remaining potions and bag, so 3 rows are added.
    EXPECT_EQ(list_->size(), 2u + 3u) << "every item of the manager's list, once more";
}

TEST_F(TaskItemListTest, RowsShowMarkChipAndWeightWhenTheFormatFits) {
    useChipSheet();
    FONT_HEIGHT = 12;
    ASSERT_TRUE(qel::SysRenderText::instance().createFont(FONT_NAME, 1, 12, 6, 0, false));
    ITEMLIST_ITEM_MAX = 2;
    ITEMLIST_WIDTH = 60;
    ITEMLIST_TEXT_Y = 0;
    ITEMLIST_TEXT_SPACE = 0;
    ITEMLIST_END_SPACE = 0;
    ITEMLIST_BACKCOLOR = Color(0xFF000000u);
    ITEMLIST_CODE_X = 1;
    ITEMLIST_SELECT_X = 9;
    ITEMLIST_ICON_X = 20;
    ITEMLIST_NAME_X = 60;  // names fall outside the picture
    ITEMLIST_WEIGHT_X = 30;
    ITEMLIST_PAGE_X = 100;
    ITEM_WEIGHT_RATIO = 1.0f;
    frame();
    ASSERT_TRUE(list_->reload()) << "the sizes are read again";
    // 36 is three lines of 12 with no spacing, and the rows start at y 12 as weightInk assumes.
    EXPECT_EQ(list_->textureHeight(), 36);
    ObjectItem* red = item(2);
    red->setChip(Point(0, 0));
    red->setColor(Color::WHITE);
    list_->addItem(red);
    list_->addItem(item(2));
    const qel::Surface& s = *list_->target()->getTarget()->getSurface();
    // Counts non-background pixels in x 30 to 57 of a row's 12-pixel line, leaving out its last
    // pixel line. Names start at x 60, outside the 60-wide picture, so any ink found there comes
    // from the weight.
    auto weightInk = [&](int row) {
        int ink = 0;
        for (int y = 12 * (row + 1); y < 12 * (row + 2) - 1; ++y)
            for (int x = 30; x < 58; ++x) ink += s.argb(x, y) != 0xFF000000u;
        return ink;
    };

    struct Case {
        const char* format;
        bool shown;
    } cases[] = {{"%.1f", true}, {"%d", false}, {"%f %f", false}, {"100%% %5.2e", true},
                 {"%s", false},  {"", false},   {"%*f", false}};
    for (const Case& c : cases) {
        ITEM_WEIGHT_FORMAT = c.format;
        // The list is reopened for each format so that both rows are drawn again.
        openAndSettle(false);
        EXPECT_EQ(weightInk(0) > 0, c.shown) << c.format;
        EXPECT_EQ(weightInk(1) > 0, c.shown) << c.format;
    }
    // The chip sits centred on its row's text line.
    const int row0 = 12 + 6;
    EXPECT_EQ(s.argb(20, row0 - 1), 0xFFFF0000u);
    EXPECT_EQ(s.argb(21, row0), 0xFFFF0000u);
    EXPECT_EQ(s.argb(22, row0), 0xFF000000u);
    // The white frame runs along the picture's corners (0, 0) and (width − 1, height − 1) = (59,
    // 35).
    EXPECT_EQ(s.argb(0, 0), 0xFFFFFFFFu) << "frame";
    EXPECT_EQ(s.argb(59, 35), 0xFFFFFFFFu) << "frame";
}

TEST_F(TaskItemListTest, ThePictureOfAPageWithMarksAMiniFontNameAndWeights) {
    useChipSheet();
    FONT_HEIGHT = 12;
    MINI_FONT_OFFSET_Y = 1;
    ASSERT_TRUE(qel::SysRenderText::instance().createFont(FONT_NAME, 1, 12, 6, 0, false));
    ASSERT_TRUE(qel::SysRenderText::instance().createFont(FONT_NAME, MINI_FONT, 10, 5, 0, false));
    ITEMLIST_ITEM_MAX = 2;
    ITEMLIST_WIDTH = 128;
    ITEMLIST_TEXT_Y = 1;
    ITEMLIST_TEXT_SPACE = 1;
    ITEMLIST_END_SPACE = 14;
    ITEMLIST_BACKCOLOR = Color(0xFF202040u);
    ITEMLIST_TAG = "Bag";
    ITEMLIST_CURSOR_X = 2;
    ITEMLIST_CODE_X = 2;
    ITEMLIST_SELECT_X = 10;
    ITEMLIST_ICON_X = 17;
    ITEMLIST_NAME_X = 22;
    ITEMLIST_NAME_LENGTH = 8;
    ITEMLIST_MINI_NAME_LENGTH = 12;
    ITEMLIST_WEIGHT_X = 96;
    ITEMLIST_PAGE_X = 80;
    ITEMLIST_PAGE_Y = 40;
    ITEM_WEIGHT_FORMAT = "%.1f";
    ITEM_WEIGHT_RATIO = 0.5f;
    // Names of plain items in light green, of unknown ones in grey.
    COLOR_ITEM = Color(0xFFC0FFC0u);
    COLOR_UNKNOWN = Color(0xFF909090u);
    frame();
    ASSERT_TRUE(list_->reload());
    ASSERT_EQ(list_->textureHeight(), 53);
    const struct {
        int kind;
        const char* name;
        Point chip;
    } rows[] = {{2, "Potion", Point(0, 0)},
                {3, "A much longer name", Point(1, 0)},
                {4, "Scroll", Point(2, 0)}};
    for (const auto& row : rows) {
        ItemName& name = ItemFactory::instance().getBaseId(row.kind)->getItemName();
        name.setMainName(row.name);
        name.setState(ItemName::ANALYZE);
        ObjectItem* made = item(row.kind);
        made->setChip(row.chip);
        made->setColor(Color::WHITE);
        list_->addItem(made);
    }
    list_->open(true, false);
    // Marks the long-name row so that the picture shows a mark.
    list_->toggleSelect(1);
    frame();
    frame();
    const qel::Surface& s = *list_->target()->getTarget()->getSurface();
    EXPECT_TRUE(golden::matches(s, 0, 0, 128, 53, "item_list"));
    // The page text asked for below the frame's top row stands a pixel
    // inside it: nothing white along the frame's inner edge.
    for (int x = 1; x < 127; ++x) EXPECT_NE(s.argb(x, 51), 0xFFFFFFFFu) << "at " << x;
    for (int y = 1; y < 52; ++y) EXPECT_NE(s.argb(126, y), 0xFFFFFFFFu) << "at " << y;
}

}  // namespace

TEST_F(TaskItemListTest, TheMapShowsThroughTheHalfTransparentBackgroundAndAroundTheChips) {
    // A blue screen as the map; the list at (4, 4) with the start colour,
    // half-transparent black, a row whose chip's black is transparent.
    useChipSheet();
    FONT_HEIGHT = 8;
    ASSERT_TRUE(qel::SysRenderText::instance().createFont(FONT_NAME, 1, 8, 4, 0, false));
    // The viewport's clear colour stands for the map behind the list.
    camera().getViewport(0)->clearColors[0] = 0xFF3070B0u;
    ITEMLIST_BACKCOLOR = Color(0x80000000u);
    ITEMLIST_X = 4;
    ITEMLIST_Y = 4;
    ITEMLIST_WIDTH = 56;
    ITEMLIST_ITEM_MAX = 2;
    ITEMLIST_TEXT_Y = 1;
    ITEMLIST_TEXT_SPACE = 2;
    ITEMLIST_END_SPACE = 2;
    ITEMLIST_TAG = "Bag";
    ITEMLIST_CURSOR = Point(3, 0);  // the sheet's white chip
    ITEMLIST_CURSOR_X = 1;
    ITEMLIST_CODE_X = 6;
    ITEMLIST_SELECT_X = 11;
    ITEMLIST_ICON_X = 16;
    ITEMLIST_NAME_X = 22;
    ITEMLIST_PAGE_X = 24;
    ITEMLIST_PAGE_Y = 22;
    ITEMLIST_BLINK_ON = 0;
    ITEMLIST_BLINK_OFF = 0;
    frame();
    ASSERT_TRUE(list_->reload());
    COLOR_ITEM = Color(0xFFC0FFC0u);
    COLOR_UNKNOWN = Color(0xFF909090u);
    ItemName& name = ItemFactory::instance().getBaseId(2)->getItemName();
    name.setMainName("Tea");
    name.setState(ItemName::ANALYZE);
    ObjectItem* potion = item(2);
    potion->setChip(Point(0, 1));  // a black, so wholly transparent, chip
    list_->addItem(potion);
    list_->open(false, false);
    frame();
    frame();
    // This reads the back buffer, not the list's own target, so the list is seen composited over
    // the map.
    const qel::Surface& screen = device_->backBuffer();
    EXPECT_EQ(screen.argb(1, 1), 0xFF3070B0u) << "beside the list";
    // Inside, away from the text: the map at half strength.
    EXPECT_EQ(screen.argb(40, 16), 0xFF183858u);
    // Where the row's chip lies, the list's background still shows.
    EXPECT_EQ(screen.argb(4 + 16, 4 + 11), 0xFF183858u);
    EXPECT_TRUE(golden::matches(screen, 0, 0, 64, 48, "item_list_over_map"));
}
