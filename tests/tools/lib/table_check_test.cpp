/*
 * Tests checkTable, which checks each CSV row against its header and its list columns, the
 * trailing comma on every line, blank lines, and chip codes against a drawn chip sheet. It also
 * tests checkUnidentifiedNames, which checks that each name type has at least as many names as
 * there are item kinds unidentified at the start. Both are then run through the packer's
 * scramble-table command, with a chip sheet or a --names table, to show that a refused table
 * returns 1 and leaves the earlier output at its earlier size.
 */
#include "tools/lib/table_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tools/lib/packer.h"

namespace qel::tools {
namespace {

// A sheet of 2 x 2 chips of 4 pixels: only chip (1, 0) is drawn.
ChipPicture sheet() {
    // The EXPECT reports a failed drawing but still returns the picture, so the tests go on and
    // fail where they use it.
    ChipPicture picture;
    std::string error;
    EXPECT_TRUE(drawChipArt("size 8 8 4\npalette W FFFFFF\nchip 1 0\nWWWW\nW..W\nW..W\nWWWW\n",
                            picture, error))
        << error;
    return picture;
}

// A header cell ending in "..." is a list that runs until an empty cell or a cell beginning with
// '-'. "1,a,x,y,-,n," gives id 1, name a, tags x and y, and note n. Chip codes take their column
// from the low hex digit and their row from the high one: 0x11 is column 1, row 1, and 0x05 is
// column 5, which is past the sheet's 2 columns.
TEST(TableCheck, RowsMustMatchTheirHeaderAndNameDrawnChips) {
    struct Case {
        const char* name;
        const char* table;
        const char* error;  // "" when the table passes
    };
    const Case cases[] = {
        {"cells and lists as named", "id,name,tags...,note,\n1,a,x,y,-,n,\n2,b,-,n,\n", ""},
        {"a list may end at an empty cell", "id,actions...,\n1,fire,ice,,\n", ""},
        {"blank lines may end the table", "id,\n1,\n\n\n", ""},
        {"too many cells", "id,name,\n1,a,\n2,b,c,\n",
         "t.csv:3: the row has 1 more cells than its header names"},
        {"too few cells", "id,name,note,\n1,a,\n",
         "t.csv:2: the row has fewer cells than its header names: note and what follows are "
         "missing"},
        {"a list without its end", "id,tags...,\n1,x,y,\n",
         "t.csv:2: the list tags... has no end (an empty cell or one beginning with '-')"},
        {"a line without its last comma", "id,name,\n1,a\n2,b,\n",
         "t.csv:2: the line does not end with ',' (the game would read its last cell on into "
         "the next line)"},
        {"a blank line between rows", "id,\n1,\n\n2,\n",
         "t.csv:3: a blank line between the rows (the game would read on into it)"},
        {"the distribution's counts before its names",
         "1,1,floor,kind,weight,kind,weight,\n"
         "1,3,5,4,1,\n",
         ""},
        {"a drawn chip", "id,chip,\n1,0x01,\n", ""},
        {"a chip the sheet leaves empty", "id,chip,\n1,0x11,\n",
         "t.csv:2: chip 0x11 (column 1, row 1) is not drawn on the chip sheet"},
        {"a chip outside the sheet", "id,chip,\n1,0x05,\n",
         "t.csv:2: chip 0x05 (column 5, row 0) is not drawn on the chip sheet"},
        {"no chip code", "id,chip,\n1,,\n", "t.csv:2: chip '' is no chip code"},
        {"no header", "\n", "t.csv:1: the table has no header"},
    };
    const ChipPicture chips = sheet();
    for (const Case& c : cases) {
        std::string error;
        // An empty expected error means the table must pass, and on a pass the error text stays
        // empty.
        EXPECT_EQ(checkTable(c.table, "t.csv", &chips, error), c.error[0] == '\0') << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    std::string error;
    // With no sheet given, chip cells are not looked up, so 0x11 passes.
    EXPECT_TRUE(checkTable("id,chip,\n1,0x11,\n", "t.csv", nullptr, error))
        << "without a sheet chips are not checked";
}

TEST(TableCheck, ThePackerRefusesABadTableAndKeepsTheOldOutput) {
    qel::test::ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path();
    std::ofstream(dir / "chips.txt") << "size 8 8 4\npalette W FFFFFF\nchip 1 0\n"
                                        "WWWW\nW..W\nW..W\nWWWW\n";
    std::ofstream(dir / "good.csv") << "id,chip,\n1,0x01,\n";
    std::ofstream(dir / "bad.csv") << "id,chip,\n1,0x00,\n";
    const std::string out = (dir / "out.dat").string();
    std::ostringstream said, errors;
    // The chip sheet is the fifth argument. good.csv names the drawn chip 0x01 and passes, which
    // writes out.dat.
    EXPECT_EQ(runPacker({"scramble-table", "file", (dir / "good.csv").string(), out,
                         (dir / "chips.txt").string()},
                        said, errors),
              0)
        << errors.str();
    const auto before = std::filesystem::file_size(out);
    // 0x00 is column 0, row 0, which the sheet leaves empty, so the packer returns 1.
    EXPECT_EQ(runPacker({"scramble-table", "file", (dir / "bad.csv").string(), out,
                         (dir / "chips.txt").string()},
                        said, errors),
              1);
    EXPECT_NE(errors.str().find("bad.csv:2: chip 0x00 (column 0, row 0) is not drawn"),
              std::string::npos)
        << errors.str();
    // The size is unchanged from the good write, so the refused table did not replace the output.
    EXPECT_EQ(std::filesystem::file_size(out), before);
}

// Each kind of the item table unknown at the start draws one name of its
// type when a game starts; a type with fewer names than kinds would leave a
// kind showing "???", so the check names the type and both counts.
TEST(TableCheck, EveryUnidentifiedKindHasANameOfItsType) {
    // In the items table, identify 0 is the only value treated as unidentified at the start. A
    // colour code or an empty cell in nameType is not a type. Name numbers of 0 or below, and
    // repeated numbers, are skipped, and so are repeated item ids and id 0. So "0,potion 1,potion
    // 1,potion -3,potion" gives a single potion name. When several types fall short, there is one
    // line for each, joined by newlines.
    struct Case {
        const char* name;
        const char* items;  // id,nameType,identify
        const char* names;  // number,type
        const char* error;  // "" when the tables pass
    };
    const char* const twoPotionNames = "1,potion,\n2,potion,\n";
    const Case cases[] = {
        {"as many names as kinds", "1,potion,0,\n2,potion,0,\n", twoPotionNames, ""},
        {"more names than kinds", "1,potion,0,\n", twoPotionNames, ""},
        {"one name short", "1,potion,0,\n2,potion,0,\n3,potion,0,\n", twoPotionNames,
         "items.csv: name type potion: 3 item kinds are unidentified at the start but "
         "names.csv has 2 names of that type (a kind without one shows as ??? in the game)"},
        {"a type without names", "1,scroll,0,\n", twoPotionNames,
         "items.csv: name type scroll: 1 item kinds are unidentified at the start but "
         "names.csv has 0 names of that type (a kind without one shows as ??? in the game)"},
        {"every short type named",
         "1,potion,0,\n2,potion,0,\n3,potion,0,\n4,scroll,0,\n5,wand,0,\n", twoPotionNames,
         "items.csv: name type potion: 3 item kinds are unidentified at the start but "
         "names.csv has 2 names of that type (a kind without one shows as ??? in the game)\n"
         "items.csv: name type scroll: 1 item kinds are unidentified at the start but "
         "names.csv has 0 names of that type (a kind without one shows as ??? in the game)\n"
         "items.csv: name type wand: 1 item kinds are unidentified at the start but "
         "names.csv has 0 names of that type (a kind without one shows as ??? in the game)"},
        {"kinds known from the start draw none", "1,potion,0,\n2,potion,1,\n3,potion,2,\n",
         "1,potion,\n", ""},
        {"a colour or nothing instead of a type draws none", "1,0xFF0000,0,\n2,,0,\n",
         "1,potion,\n", ""},
        {"names the game skips count for nothing", "1,potion,0,\n2,potion,0,\n",
         "0,potion,\n1,potion,\n1,potion,\n-3,potion,\n",
         "items.csv: name type potion: 2 item kinds are unidentified at the start but "
         "names.csv has 1 names of that type (a kind without one shows as ??? in the game)"},
        {"names of another type count for nothing", "1,potion,0,\n2,potion,0,\n",
         "1,potion,\n2,scroll,\n",
         "items.csv: name type potion: 2 item kinds are unidentified at the start but "
         "names.csv has 1 names of that type (a kind without one shows as ??? in the game)"},
        {"kinds the game skips draw none", "1,potion,0,\n1,potion,0,\n0,potion,0,\n", "1,potion,\n",
         ""},
    };
    for (const Case& c : cases) {
        const std::string items = std::string("id,nameType,identify,\n") + c.items;
        const std::string names = std::string("number,type,\n") + c.names;
        std::string error;
        // Both tables must pass checkTable first, so any failure below comes from the name count
        // alone.
        ASSERT_TRUE(checkTable(items, "items.csv", nullptr, error)) << c.name << ": " << error;
        ASSERT_TRUE(checkTable(names, "names.csv", nullptr, error)) << c.name << ": " << error;
        // The result must be true exactly when no error text is expected.
        EXPECT_EQ(checkUnidentifiedNames(items, "items.csv", names, "names.csv", error),
                  c.error[0] == '\0')
            << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// The content build packs the item table with the name table beside it: a
// type short of names stops it and the last good output stays.
TEST(TableCheck, ThePackerRefusesAnItemTableShortOfNames) {
    qel::test::ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path();
    // Two potion kinds are unidentified at the start. The third kind has a colour in place of a
    // type and identify 1, so it needs no name.
    std::ofstream(dir / "item.csv") << "id,name,nameType,identify,\n"
                                       "1,a,potion,0,\n2,b,potion,0,\n3,c,0xFFFFFF,1,\n";
    std::ofstream(dir / "enough.csv") << "number,type,color,name,second,\n"
                                         "1,potion,0xFF5050,red,-,\n2,potion,0x5080FF,blue,-,\n";
    std::ofstream(dir / "short.csv") << "number,type,color,name,second,\n"
                                        "1,potion,0xFF5050,red,-,\n";
    // The last line has no trailing comma, so the names table itself is refused, with its own path
    // and line number.
    std::ofstream(dir / "ragged.csv") << "number,type,\n1,potion,\n2,potion\n";
    const std::string items = (dir / "item.csv").string();
    const std::string out = (dir / "out.dat").string();
    std::ostringstream said, errors;
    ASSERT_EQ(
        runPacker({"scramble-table", "file", items, out, "--names", (dir / "enough.csv").string()},
                  said, errors),
        0)
        << errors.str();
    // This first good run sets the size that every refused run below must leave unchanged.
    const auto before = std::filesystem::file_size(out);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The messages carry the full path of the names table. --names with no table after it is a
    // usage error and returns 2, where the other failures return 1.
    const Case cases[] = {
        {"one potion name for two kinds",
         {"scramble-table", "file", items, out, "--names", (dir / "short.csv").string()},
         1,
         "item.csv: name type potion: 2 item kinds are unidentified at the start but " +
             (dir / "short.csv").string() + " has 1 names of that type"},
        {"a name table the game would misread",
         {"scramble-table", "file", items, out, "--names", (dir / "ragged.csv").string()},
         1,
         "ragged.csv:3: the line does not end with ','"},
        {"a missing name table",
         {"scramble-table", "file", items, out, "--names", (dir / "none.csv").string()},
         1,
         "cannot read " + (dir / "none.csv").string()},
        {"--names without its table",
         {"scramble-table", "file", items, out, "--names"},
         2,
         "usage:"},
    };
    for (const Case& c : cases) {
        // Only the error stream is cleared between cases, since only its text is checked.
        errors.str("");
        EXPECT_EQ(runPacker(c.args, said, errors), c.status) << c.name;
        EXPECT_NE(errors.str().find(c.message), std::string::npos)
            << c.name << ": " << errors.str();
        EXPECT_EQ(std::filesystem::file_size(out), before) << c.name;
    }
}

}  // namespace
}  // namespace qel::tools
