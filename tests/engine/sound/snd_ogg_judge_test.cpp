// What is taken for a sound: one table of files built page by page, each
// judged a sound or refused with its reason, and the first look at a file
// before it is read.
#include "engine/sound/snd_ogg_judge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/file/file.h"
#include "engine/resource/res_file_memory.h"
#include "engine/sound/snd_ogg_decoder.h"
#include "engine/sound/snd_ogg_res_memory.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/scratch_folder.h"

namespace qel {
namespace {

using Bytes = std::vector<unsigned char>;

// Appends the parts in order into one buffer, so a file can be assembled page by page, e.g. the
// two header pages, a page of another stream, then the audio page.
Bytes join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Copies the string's characters as raw bytes with no terminating zero, so text("OggS") is exactly
// four bytes.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(SndOggJudge, EachFileIsJudgedASoundOrRefusedWithItsReason) {
    const Bytes sine = test::encodeSine(0.4, 44100, 2);
    const std::vector<Bytes> pages = test::oggPages(sine);
    ASSERT_EQ(pages.size(), 3u) << "identification, setup, audio";
    // Byte offset where the audio page begins: the summed lengths of the identification and setup
    // pages. The cut-short and bad-checksum cases both report this offset.
    std::size_t third = pages[0].size() + pages[1].size();
    Bytes checksum = sine;
    // Flipping one bit 40 bytes into the audio page keeps every length intact, so the file is not
    // cut short. The judge reports no whole page at that page's start instead.
    checksum[third + 40] ^= 1;
    // Puts a page of stream 99 between the setup page and the audio page, its body being "OggS"
    // repeated count times. With kStrayPatterns repeats the file is still a sound; with one more
    // it is refused.
    const auto falsePatterns = [&](int count) {
        std::string body;
        for (int i = 0; i < count; ++i) body += "OggS";
        return join({pages[0], pages[1], test::oggPage(99, text(body)), pages[2]});
    };
    // Another stream's pages between the headers and the first audio page:
    // the opening reads past them to find where the sound starts.
    std::vector<Bytes> wide = {pages[0], pages[1]};
    // Twenty pages of 60000 zero bytes put 1,200,000 bytes of another stream before the first
    // audio page. The case expects this to exceed SndOggResMemory::kCallBudget when opening.
    for (int i = 0; i < 20; ++i) wide.push_back(test::oggPage(99, Bytes(60000)));
    wide.push_back(pages[2]);

    struct Case {
        const char* name;
        Bytes bytes;
        std::string fault;  // empty: a sound
    };
    const Case cases[] = {
        {"a sound", sine, ""},
        {"a sound with a large picture in its tags",
         test::encodeSine(0.4, 44100, 2, 440.0, 0.3, 300 * 1024), ""},
        {"a sound holding \"OggS\" sixteen times by chance", falsePatterns(kStrayPatterns), ""},
        {"empty", {}, "not an Ogg file (it does not begin with \"OggS\")"},
        {"not Ogg", text("RIFF....WAVEfmt "), "not an Ogg file"},
        {"cut short", Bytes(sine.begin(), sine.end() - 10),
         "cut short (it ends at byte " + std::to_string(sine.size() - 10) +
             ", inside the page that begins at byte " + std::to_string(third) + ")"},
        {"bytes after its last page", join({sine, Bytes(100, 'x')}),
         "damaged (no whole Ogg page at byte " + std::to_string(sine.size()) + ")"},
        {"a few bytes after its last page", join({sine, text("TAG")}),
         "damaged (no whole Ogg page at byte " + std::to_string(sine.size()) + ")"},
        {"a page whose checksum is wrong", checksum,
         "damaged (no whole Ogg page at byte " + std::to_string(third) + ")"},
        {"\"OggS\" seventeen times inside its pages", falsePatterns(kStrayPatterns + 1),
         "damaged (\"OggS\" stands 17 times inside its pages"},
        {"Ogg pages of no Vorbis stream",
         join({test::oggPage(7, text("\x80theora"), true), test::oggPage(7, text("more"))}),
         "no Vorbis stream in its first pages"},
        {"an opening that needs more than its budget", join(wide),
         "its stream needs more than " + std::to_string(SndOggResMemory::kCallBudget) +
             " bytes read to open"},
        {"three channels", test::encodeSine(0.4, 44100, 3),
         "3 channels at 44100 Hz (only one or two channels of 1000 to 192000 Hz play)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResFileMemory file;
        // Bytes(c.bytes) hands the file its own copy, so the const case table is never touched.
        ASSERT_TRUE(file.adopt(Bytes(c.bytes)));
        std::string fault;
        // The verdict must be true exactly when the case expects no fault; the reason is checked
        // separately below.
        EXPECT_EQ(judgeOggSound(file, &fault), c.fault.empty());
        if (c.fault.empty()) {
            EXPECT_EQ(fault, "");
            // What is judged a sound is what the decoder opens.
            SndOggResMemory source;
            // An accepted file must also open in SndOggResMemory and SndOggDecoder, so the judge
            // never passes a file the decoder then fails on.
            ASSERT_TRUE(source.open(file, "judged.ogg"));
            SndOggDecoder decoder(1);
            EXPECT_TRUE(decoder.open(source));
        } else {
            // Only a prefix is compared, so the judge may add detail after the expected text, such
            // as the closing parenthesis of the 17-repeats reason.
            EXPECT_EQ(fault.substr(0, c.fault.size()), c.fault) << fault;
        }
    }
}

TEST(SndOggJudge, TheFirstLookReadsTheSizeAndTheFirstBytesOnly) {
    test::ScratchFolder scratch;
    // The largest size a sound file may have. A file of exactly this size passes the first look;
    // one byte more is refused as too large.
    const std::uint64_t bound = largestRead(ReadKind::Sound);
    const auto sized = [&](const char* name, const std::string& head, std::uint64_t size) {
        const std::string p = scratch.put(name, head);
        // resize_file extends the file with zero bytes after head, giving a file of any size
        // without writing it.
        std::filesystem::resize_file(p, size);
        return p;
    };
    struct Case {
        const char* name;
        std::string path;
        std::string fault;  // empty: looked at, of `size` bytes
        std::uint64_t size;
    };
    const Case cases[] = {
        {"Ogg at the bound", sized("at.ogg", "OggS", bound), "", bound},
        {"Ogg one byte over the bound", sized("over.ogg", "OggS", bound + 1),
         "larger than " + std::to_string(bound) + " bytes, the most such a file may hold", 0},
        {"zeros", sized("zeros.ogg", "", 4096), "not an Ogg file", 0},
        {"three bytes of Ogg", scratch.put("short.ogg", "Ogg"), "not an Ogg file", 0},
        {"missing", scratch.file("missing.ogg"), "no such file", 0},
        {"a folder", scratch.path().string(), "not a plain file", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t size = 0;
        std::string fault;
        // On success size receives the file's length. On refusal it must stay at the 0 set above,
        // which is why the failing cases expect 0.
        EXPECT_EQ(lookAtSoundFile(c.path, &size, &fault), c.fault.empty());
        EXPECT_EQ(fault.substr(0, c.fault.size()), c.fault) << fault;
        EXPECT_EQ(size, c.size);
    }
}

}  // namespace
}  // namespace qel
