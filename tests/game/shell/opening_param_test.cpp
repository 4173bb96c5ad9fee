// The race and class tables, the making of a player from them, a race's
// and a class's upgrade, and the end of the game when a table is missing.
#include "game/shell/opening_param.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/system/sys_main.h"
#include "game/shell/boot_loader.h"
#include "game/shell/settings.h"
#include "game/world/class_base.h"
#include "game/world/game_data.h"
#include "game/world/object_npc.h"
#include "game/world/object_player.h"
#include "game/world/race_base.h"
#include "game/world/world.h"
#include "tests/engine/script/pool_hog.h"
#include "tests/game/world/item_fixture.h"
#include "tests/support/message_box_recorder.h"

namespace {

// Each row carries this many status cells, indexed 0 to 37, and the reader maps them onto the
// status figures; cell 37 is the last one and fills RES_STONE in the first test.
constexpr int kStatusCells = 38;

// A race row (class rows leave out `alter`, take a base id for the race
// word and have no equipment cells). Status cells are "0" unless set.
struct Row {
    std::string id = "1";
    std::string name = "human";
    std::string chip = "0x40";
    std::string color = "0x102030";
    std::string word = "5";  // race word (race) or base id (class)
    std::vector<std::string> status = std::vector<std::string>(kStatusCells, "0");
    // A race row lists one cell per equipment kind, and the race's equipment flag gets bit i set
    // when cell i is nonzero; "1" everywhere allows every kind.
    std::vector<std::string> equip = std::vector<std::string>(RaceBase::kEquipCells, "1");
    // An empty entry is still written as an empty cell; the reader drops it, so {"Swim", "",
    // "Fly"} loads as two skills.
    std::vector<std::string> skills;  // written as given, then "-"
    std::string expression = "about";

    // Returns the row itself so that calls chain, as in human.cell(0, "5").cell(19, "-3"); at()
    // throws on an index past kStatusCells.
    Row& cell(int index, std::string text) {
        status.at(static_cast<std::size_t>(index)) = std::move(text);
        return *this;
    }
    // The two layouts differ. A race row reads: id, name, an unused cell, the first two letters of
    // the name, a start flag, an alter flag, chip, color, race word, status, equipment, skills. A
    // class row drops the alter flag, puts the base id before chip and color, and has no equipment
    // cells. Both rows end with "-", the expression and a trailing comma.
    std::string text(bool race) const {
        std::string out = id + "," + name + ",unused," + name.substr(0, 2) + ",1,";
        out += race ? "1," + chip + "," + color + "," + word + ","
                    : word + "," + chip + "," + color + ",";
        for (const std::string& s : status) out += s + ",";
        if (race)
            for (const std::string& e : equip) out += e + ",";
        for (const std::string& s : skills) out += s + ",";
        return out + "-," + expression + ",\n";
    }
};

std::string table(const std::vector<Row>& rows, bool race) {
    std::string text = "header\n";
    for (const Row& r : rows) text += r.text(race);
    return text;
}

// Fills one of OpeningParam's message patterns, which take a line number and then a name, so the
// expected text is built exactly the way the reader builds it; anything beyond 255 characters is
// cut.
std::string format(const char* pattern, int line, const char* name) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, line, name);
    return text;
}

class OpeningParamTest : public ItemFixture {
protected:
    bool races(const std::vector<Row>& rows) {
        return param_.readRaceFile(put("races.dat", table(rows, true)));
    }
    bool classes(const std::vector<Row>& rows) {
        return param_.readClassFile(put("classes.dat", table(rows, false)));
    }
    // Writes the table under the fixture's scratch directory through writeScrambledTable, in the
    // form the read functions expect, and returns the path to pass to them.
    std::string put(const char* name, const std::string& text) {
        const std::string path = scratch_.file(name);
        writeScrambledTable(path, text);
        return path;
    }
    // Counts the players among all objects linked from the manager's root; createPlayer is
    // expected to leave exactly one.
    int players() const {
        int count = 0;
        for (ObjectBase* o : *manager_->getLinkAllRoot())
            if (o->isKindOf(ObjectPlayer::staticClassInfo())) ++count;
        return count;
    }

    OpeningParam param_;
};

TEST_F(OpeningParamTest, RowsFillEveryFieldAsTheCellsSay) {
    Row human;
    human.chip = "A";
    // Cell 1 is empty, so STR comes out as -1. Cell 10 fills both OFFENSE and FIRE, and cell 12
    // fills HIT, HIT_SUB and HIT_FIRE, so one cell can set several figures.
    human.cell(0, "5").cell(1, "").cell(10, "7").cell(12, "9").cell(19, "-3");
    // Cells 0 and 2 are "1" and cell 10 is "2", all nonzero, so bits 0, 2 and 10 are set:
    // 0b100'0000'0101.
    human.equip = {"1", "0", "1", "0", "0", "0", "0", "0", "0", "0", "2"};
    human.skills = {"Swim", "", "Fly"};
    Row rabby;
    rabby.id = "x";
    rabby.name = "rabby";
    // The low hex digit of the chip is x and the high digit is y, so 0x2F gives (15, 2), checked
    // below.
    rabby.chip = "0x2F";
    ASSERT_TRUE(races({human, rabby})) << param_.message();
    ASSERT_EQ(param_.getRaceNum(), 2);
    const RaceBase& r = *param_.getRace(0);
    EXPECT_EQ(r.id(), 1);
    EXPECT_EQ(r.name(), "human");
    EXPECT_EQ(r.nameMini(), "hu");
    EXPECT_TRUE(r.isStart());
    EXPECT_TRUE(r.isAlter());
    EXPECT_EQ(r.chip(), (Point{1, 4}));
    EXPECT_EQ(r.color().argb(), 0xFF102030u);
    EXPECT_EQ(r.raceValue(), 5);
    EXPECT_EQ(r.status()[Status::LIFE], 5);
    EXPECT_EQ(r.status()[Status::STR], -1) << "an empty cell is -1";
    for (int figure : {Status::OFFENSE, Status::FIRE}) EXPECT_EQ(r.status()[figure], 7);
    for (int figure : {Status::HIT, Status::HIT_SUB, Status::HIT_FIRE})
        EXPECT_EQ(r.status()[figure], 9);
    EXPECT_EQ(r.status()[Status::FLOAT], -3);
    EXPECT_EQ(r.status()[Status::MANA], 0) << "no cell names it";
    // Both auto ratios are 100 even though no cell sets them, so the reader must fill them after
    // the cells.
    EXPECT_EQ(r.status()[Status::AUTO_HEAL_RATIO], 100);
    EXPECT_EQ(r.status()[Status::AUTO_MANA_RATIO], 100);
    EXPECT_EQ(r.equipFlag().word(), 0b100'0000'0101u);
    EXPECT_EQ(r.skills(), (std::vector<std::string>{"Swim", "Fly"}));
    EXPECT_EQ(r.expression(), "about");
    EXPECT_EQ(param_.getRace(1)->id(), -1) << "a key cell that is not a number";
    EXPECT_EQ(param_.getRace(1)->chip(), (Point{15, 2}));
    // An index past the end, or a negative one, gives null rather than failing.
    EXPECT_EQ(param_.getRace(2), nullptr);
    EXPECT_EQ(param_.getRace(-1), nullptr);

    Row mage;
    mage.name = "mage";
    // An empty base-id cell gives -1, the same as an empty status cell.
    mage.word = "";
    mage.cell(37, "11");
    ASSERT_TRUE(classes({mage})) << param_.message();
    const ClassBase& k = *param_.getClass(0);
    EXPECT_EQ(k.baseId(), -1);
    EXPECT_EQ(k.status()[Status::RES_STONE], 11);
    EXPECT_EQ(k.chip(), (Point{0, 4}));
    EXPECT_EQ(k.skill(0), nullptr);

    // release() empties both tables at once.
    param_.release();
    EXPECT_EQ(param_.getRaceNum(), 0);
    EXPECT_EQ(param_.getClassNum(), 0);
}

TEST_F(OpeningParamTest, TheChosenLanguageRenamesTheRacesAndClassesItsTablesName) {
    const std::filesystem::path old = std::filesystem::current_path();
    // The locale tables are looked up under data/locale/<language>/, relative to the working
    // directory, so the test moves into scratch; it moves back at the end.
    std::filesystem::current_path(scratch_.path());
    std::filesystem::create_directories("data/locale/en");
    // Rows are matched to loaded rows by id. Id 9 matches nothing and is ignored, and the
    // unfinished "2,Cut" row must not rename rabby, whose id is 2.
    writeScrambledTable("data/locale/en/race.csv",
                        "id,name,nameMini,expression\n1,Human,Hu,Plains folk,\n9,Nobody,N,-,\n"
                        "2,Cut");
    writeScrambledTable("data/locale/en/class.csv",
                        "id,name,nameMini,expression\n1,Mage,Ma,Casts spells,\n");
    Row human, rabby;
    rabby.id = "2";
    rabby.name = "rabby";
    Row mage;
    mage.name = "mage";
    const std::string previous = LOCALE;
    // Only "en" has tables here. With "" and "fr" the names and expressions from the data rows
    // stay as they are, and each pass reloads both tables under the new LOCALE.
    for (const char* language : {"en", "", "fr"}) {
        SCOPED_TRACE(language);
        LOCALE = language;
        ASSERT_TRUE(races({human, rabby})) << param_.message();
        ASSERT_TRUE(classes({mage})) << param_.message();
        const bool english = LOCALE == "en";
        EXPECT_EQ(param_.getRace(0)->name(), english ? "Human" : "human");
        EXPECT_EQ(param_.getRace(0)->nameMini(), english ? "Hu" : "hu");
        EXPECT_EQ(param_.getRace(0)->expression(), english ? "Plains folk" : "about");
        EXPECT_EQ(param_.getRace(1)->name(), "rabby") << "a row cut short changes nothing";
        EXPECT_EQ(param_.getClass(0)->name(), english ? "Mage" : "mage");
        EXPECT_EQ(param_.getClass(0)->expression(), english ? "Casts spells" : "about");
    }
    LOCALE = previous;
    std::filesystem::current_path(old);
}

TEST_F(OpeningParamTest, BadTablesAreReportedAndKeepNothing) {
    Row good;
    // The good row parses, but the cut row after it makes the whole read fail, and the checks
    // below expect zero rows kept, not one.
    std::string cutRace = table({good}, true) + "2,short";  // the data ends in the row
    std::string cutClass = table({good}, false) + "2,short";
    EXPECT_FALSE(param_.readRaceFile(put("r.dat", cutRace)));
    EXPECT_EQ(param_.message(), format(OpeningParam::kBadRace, 2, "short"));
    EXPECT_EQ(param_.getRaceNum(), 0);
    EXPECT_FALSE(param_.readClassFile(put("c.dat", cutClass)));
    EXPECT_EQ(param_.message(), format(OpeningParam::kBadClass, 2, "short"));
    EXPECT_EQ(param_.getClassNum(), 0);

    // A file with only a header is a success with an empty table, not an error.
    EXPECT_TRUE(param_.readRaceFile(put("h.dat", "header only\n")));
    EXPECT_EQ(param_.getRaceNum(), 0);

    const std::string missing = scratch_.file("none.dat");
    char expected[256];
    EXPECT_FALSE(param_.readRaceFile(missing));
    // The not-found patterns take only the path.
    std::snprintf(expected, sizeof expected, OpeningParam::kRaceNotFound, missing.c_str());
    EXPECT_STREQ(param_.message(), expected);
    EXPECT_FALSE(param_.readClassFile(missing));
    std::snprintf(expected, sizeof expected, OpeningParam::kClassNotFound, missing.c_str());
    EXPECT_STREQ(param_.message(), expected);
}

TEST_F(OpeningParamTest, AnExhaustedPoolOrATableTooLargeFailsWithItsMessage) {
    const std::string path = put("races.dat", table({Row{}}, true));
    {
        const qel::test::PoolHog hog(qel::Pool::Resources);
        EXPECT_FALSE(param_.readRaceFile(path));
    }
    EXPECT_EQ(param_.message(), format(kRowNoMemory, 1, path.c_str()));
    EXPECT_EQ(param_.getRaceNum(), 0);
    // Once the hog is destroyed the same file loads, so the failure leaves nothing behind that
    // blocks a retry.
    EXPECT_TRUE(param_.readRaceFile(path)) << "the pool back, the table loads";

    // A sparse 4 GiB table is refused before a byte of it is read.
    std::filesystem::resize_file(path, std::uint64_t{4} << 30);
    EXPECT_FALSE(param_.readRaceFile(path));
    EXPECT_EQ(param_.message(),
              path + " is larger than 16777216 bytes, the most such a file may hold");
    EXPECT_EQ(param_.getRaceNum(), 0);
}

// A table there that the system refuses to open is named by that cause,
// never taken for a missing one.
TEST_F(OpeningParamTest, ATableThatCannotBeOpenedIsNamedByItsCause) {
    const std::string path = put("races.dat", table({Row{}}, true));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    // The superuser, whom permissions do not stop, reads as nobody.
    const int was = ::setfsuid(::geteuid() == 0 ? 65534 : ::geteuid());
    const bool read = param_.readRaceFile(path);
    ::setfsuid(was);
    EXPECT_FALSE(read);
    // The message must name the refused open, not use kRaceNotFound, even though the file cannot
    // be read either way.
    EXPECT_EQ(param_.message(), path + " cannot be read: its open refused");
    EXPECT_EQ(param_.getRaceNum(), 0);
}

TEST_F(OpeningParamTest, AMissingTableEndsTheGameInOrder) {
    qel::test::MessageBoxRecorder boxes;
    qel::SysMain& app = qel::SysMain::instance();
    // loadClassFile wraps readClassFile. On failure it shows exactly one box with the boot
    // loader's data-failure text and caption, and it asks the application to quit with exit code
    // -1.
    EXPECT_FALSE(param_.loadClassFile(scratch_.file("none.dat")));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, BootLoader::kDataFailureText);
    EXPECT_EQ(boxes.boxes()[0].caption, BootLoader::kDataFailureCaption);
    EXPECT_EQ(app.exitCode(), -1);
    EXPECT_TRUE(app.isQuit());
    // SysMain is a process-wide singleton, so its quit flag and exit code are reset here;
    // otherwise later tests would start out quitting.
    app.quitFlag() = false;
    app.setExitCode(0);
}

TEST_F(OpeningParamTest, APlayerIsMadeFromTheStartFiguresTheRaceAndTheClass) {
    Row zero;
    // Chip 0x00 means "no picture", and race word 0 is allowed.
    zero.chip = "0x00";
    zero.word = "0";
    Row race;
    race.word = "9";
    race.chip = "0x23";
    race.equip = {"1", "1", "0", "1", "0", "1", "1", "1", "1", "1", "1"};  // no two-hand, no bow
    race.skills = {"Swim"};
    race.cell(0, "3").cell(19, "3");  // LIFE, FLOAT
    Row cls;
    cls.id = "4";
    cls.name = "mage";
    cls.color = "0xABCDEF";
    cls.chip = "0x31";
    cls.skills = {"Fire"};
    cls.cell(0, "4").cell(19, "-5");
    Row zeroClass = zero;
    // Index 0 is the class's chip, which the plain player must take in place of the race's empty
    // one: 0x40 gives (0, 4).
    zeroClass.chip = "0x40";
    ASSERT_TRUE(races({zero, race}));
    ASSERT_TRUE(classes({zeroClass, cls}));

    // The arguments are name, sex, race index and class index. With both rows all zero, the player
    // has only the start figures: 12 up to CHA, 1 for LAND and WATER, 100 for the two auto ratios,
    // and 0 for everything else.
    ObjectPlayer* plain = param_.createPlayer("a", 0, 0, 0);
    ASSERT_NE(plain, nullptr);
    for (int figure = 0; figure < Status::TYPE_MAX; ++figure) {
        int expected = 0;
        if (figure <= Status::CHA) expected = 12;
        if (figure == Status::LAND || figure == Status::WATER) expected = 1;
        if (figure == Status::AUTO_HEAL_RATIO || figure == Status::AUTO_MANA_RATIO) expected = 100;
        EXPECT_EQ(plain->getBaseStatus(figure), expected) << Status::NAMES[figure];
    }
    EXPECT_EQ(plain->getChip(), (Point{0, 4})) << "a race without a picture takes the class's";

    ObjectPlayer* hero = param_.createPlayer("hero", 2, 1, 1);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(players(), 1) << "making a player removes the one before";
    EXPECT_EQ(GameData::instance().getPlayer(), hero);
    // The start figure plus the race cell plus the class cell: 12 + 3 + 4 = 19.
    EXPECT_EQ(hero->getBaseStatus(Status::LIFE), 12 + 3 + 4);
    // Race FLOAT is 3 and class FLOAT is -5. Adding them would give -2; the player keeps -5, the
    // value of larger magnitude.
    EXPECT_EQ(hero->getBaseStatus(Status::FLOAT), -5) << "the larger magnitude stays";
    EXPECT_EQ(hero->getBaseStatus(Status::AUTO_HEAL_RATIO), 100);
    EXPECT_EQ(hero->getChip(), (Point{3, 2}));
    EXPECT_EQ(hero->getRace().word(), 9u);
    EXPECT_EQ(hero->getSex(), 2);
    EXPECT_STREQ(hero->getName(), "hero");
    EXPECT_EQ(hero->getCharaRace(), "human");
    EXPECT_EQ(hero->getCharaClass(), "mage");
    EXPECT_EQ(hero->getCharaClassId(), 4);
    EXPECT_EQ(hero->ObjectBase::getColor().argb(), 0xFFABCDEFu);
    // Class rows have no equipment cells, so the flag is the race's alone. Cells 2 and 4 are "0",
    // which clears those two bits and gives 0b111'1110'1011.
    EXPECT_EQ(hero->getEquipFlag().word(), 0b111'1110'1011u);
    EXPECT_TRUE(hero->checkEnableSkill("Swim") > 0);
    EXPECT_TRUE(hero->checkEnableSkill("Fire") > 0);

    ASSERT_TRUE(loadItems(itemRow(1, {{C_TYPE, "1"}}) + itemRow(2, {{C_TYPE, "2"}}) +
                          itemRow(3, {{C_TYPE, "5"}}) + itemRow(4, {{C_TYPE, "6"}})));
    // Only the item of type 1 may be equipped; the items of types 2, 5 and 6 may not.
    const std::pair<int, bool> kinds[] = {{1, true}, {2, false}, {3, false}, {4, false}};
    for (const auto& [id, allowed] : kinds) {
        ObjectItem* item = make(id);
        EXPECT_EQ(hero->checkCanEquip(item), allowed) << "kind " << id;
    }

    const std::uint32_t nextId = ObjectBase::GetNextId();
    // A race index of -1, a class index of 2 and a race index of 2 are all out of range. Each call
    // returns null before any object id is taken, and the current player stays.
    EXPECT_EQ(param_.createPlayer("x", 0, -1, 0), nullptr);
    EXPECT_EQ(param_.createPlayer("x", 0, 0, 2), nullptr);
    EXPECT_EQ(param_.createPlayer("x", 0, 2, 0), nullptr);
    EXPECT_EQ(ObjectBase::GetNextId(), nextId) << "nothing was made";
    EXPECT_EQ(GameData::instance().getPlayer(), hero);
    // A null name is accepted and stored as an empty string.
    ObjectPlayer* unnamed = param_.createPlayer(nullptr, 0, 0, 0);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->getName(), "");
}

TEST_F(OpeningParamTest, UpgradesAddARaceOrAClassToAPlayer) {
    Row race;
    race.name = "angel";
    race.chip = "0x12";
    race.equip = {"1", "0", "1", "1", "1", "1", "1", "1", "1", "1", "1"};
    race.skills = {"Fly"};
    race.cell(1, "2");
    Row cls;
    cls.name = "priest";
    cls.color = "0x00FF00";
    cls.cell(1, "3");
    ASSERT_TRUE(races({race}));
    ASSERT_TRUE(classes({cls}));
    auto* player = new ObjectPlayer("p", Point(0, 0), Color::WHITE, Race(), Status());
    // The player starts with bits 0 and 1 set. The race's cell 1 is "0", so after the upgrade only
    // bit 0 is left: the race's flag masks the player's, it does not add to it.
    player->setEquipFlag(EquipFlag(0b11));
    // Cleared first, so that getUpdate() being true afterwards shows that upgrade() set it.
    player->setUpdate(false);
    const int str = player->getBaseStatus(Status::STR);
    EXPECT_TRUE(param_.getRace(0)->upgrade(player));
    EXPECT_EQ(player->getEquipFlag().word(), 0b01u);
    EXPECT_EQ(player->getBaseStatus(Status::STR), str + 2);
    // The race's ratio is also 100, so adding would give 200; upgrade adds the status cells but
    // leaves the ratios as they were.
    EXPECT_EQ(player->getBaseStatus(Status::AUTO_HEAL_RATIO), 100) << "not added";
    EXPECT_EQ(player->getChip(), (Point{2, 1}));
    EXPECT_EQ(player->getCharaRace(), "angel");
    EXPECT_TRUE(player->getUpdate());
    EXPECT_TRUE(player->checkEnableSkill("Fly") > 0);
    EXPECT_TRUE(param_.getClass(0)->upgrade(player));
    // The race added 2 to STR and the class adds 3, so STR is now str + 5; each upgrade adds to
    // the figures rather than replacing them.
    EXPECT_EQ(player->getBaseStatus(Status::STR), str + 5);
    EXPECT_EQ(player->ObjectBase::getColor().argb(), 0xFF00FF00u);
    EXPECT_EQ(player->getCharaClass(), "priest");
    // Both upgrades refuse a null player and return false.
    EXPECT_FALSE(param_.getRace(0)->upgrade(nullptr));
    EXPECT_FALSE(param_.getClass(0)->upgrade(nullptr));
}

}  // namespace

TEST_F(OpeningParamTest, ANewAdventureKeepsNoAllyOrExtinctKindOfTheLastOne) {
    World& world = *GameData::instance().getWorld();
    ObjectNpc ally;
    // The ally lives on the stack; beginNewGame must drop it from the friend list along with the
    // extinct kind added next.
    ASSERT_TRUE(world.getFriendData().addFriend(&ally));
    world.addGenocide(7);
    param_.beginNewGame();
    // Ids start again at 1, so an old ally's id would name a stranger.
    EXPECT_EQ(world.getFriendData().getFriendNum(), 0);
    EXPECT_TRUE(world.genocideSet().empty());
}
