/*
 * Checks how cartridge and BIOS images are placed in the 64 KB address space, and what the loader
 * reports about them. A cartridge fills the window $4000-$BFFF; for 16 KB images the tests follow
 * the choice between two layouts, made by request, by header or by where the code lies. The cases
 * share one machine and one log within a test, so loops clear the log, and mostly the machine too,
 * before the next load. Memory is then compared with the image block by block, along with the
 * status, the log and the recorded m.cart.
 */
#include "memory/memory.h"

#include "machine/machine.h"
#include "support/support.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace wex_test;

namespace {
// A 16 KB image whose every byte tells its offset apart from the other half's, with a header. No
// byte is an instruction (the two low bits set are undocumented opcodes), so its code says nothing
// about the layout.
std::vector<uint8_t> image16(uint16_t start, const std::string &title, uint8_t pal = 0) {
    std::vector<uint8_t> image(16384);
    // The shift leaves six bits of the sum, so i * 7 alone would repeat every 64 bytes and make
    // the two 8 KB halves equal. The second term sets them apart: offset 0 gives $03 and offset
    // $2000 gives $57.
    for (size_t i = 0; i < image.size(); i++)
        image[i] = static_cast<uint8_t>((i * 7 + (i >> 13) * 0x55) << 2 | 3);
    // The title is 20 bytes at $3FE8-$3FFB; a shorter one keeps '@' behind it and a longer one is
    // cut.
    std::memset(&image[0x3FE8], '@', 20);
    std::memcpy(&image[0x3FE8], title.data(), std::min<size_t>(title.size(), 20));
    image[0x3FE7] = pal;
    // The start address is stored low byte first, so $9F00 becomes $00, $9F. Both layouts put the
    // upper 8 KB at $A000, so it is seen at $BFFE in either.
    image[0x3FFE] = static_cast<uint8_t>(start & 0xFF);
    image[0x3FFF] = static_cast<uint8_t>(start >> 8);
    return image;
}

class Loader : public MachineTest {
  protected:
    // Returns everything logged since the last clear, not just this load's lines, and leaves the
    // result code in `status`.
    std::string load(const std::vector<uint8_t> &image) {
        status = loadCART(m, image.data(), image.size());
        return log.text();
    }
    // True when 8 KB block `dest` of the window holds the image's bytes from `offset`.
    bool holds(const std::vector<uint8_t> &image, unsigned dest, unsigned offset) const {
        // Compares a full $2000 bytes unchecked, so `offset` may be at most the image size less
        // $2000.
        return std::memcmp(m.mem.memory5200 + dest, image.data() + offset, 0x2000) == 0;
    }
    // Starts at a value no test expects, so a test that forgets to load cannot pass by chance.
    int status = -1;
};

struct Case16 {
    const char *name;
    uint16_t start;
    std::string title; // padded with '@' to 20 bytes
    // True for the linear layout, where the whole 16 KB appears twice; false for halves, where
    // each 8 KB appears twice in a row.
    bool sixteen_plus_sixteen;
    const char *mapping; // the "Mapping" line
    const char *signature;
};

constexpr const char *halves = "Mapping as mirrored halves\n";

// Near misses stand beside the matches: a changed 20th byte, or start $9256 next to $9255, must
// fall back to halves. The titles with a zero byte are built with an explicit length, since a
// plain literal would lose what follows it. Their signature is logged only up to the zero, and
// they match no title rule.
const Case16 cases16[] = {
    {"moon patrol title", 0x9F00, "@@@@@moon@patrol@@@@", true, "Mapping for Moon Patrol  (16+16)\n",
     "@@@@@moon@patrol@@@@"},
    {"moon patrol but its 20th byte", 0x9F00, "@@@@@moon@patrol@@@x", false, halves, "@@@@@moon@patrol@@@x"},
    {"asfilmLt prefix", 0x9F00, "asfilmLtXYZ", true, "Mapping for SW-Arcade  (16+16)\n",
     "asfilmLtXYZ@@@@@@@@@"},
    {"start 9255", 0x9255, "nothing known", true, "Mapping for Super Pacman  (16+16)\n",
     "nothing known@@@@@@@"},
    {"start 9256", 0x9256, "nothing known", false, halves, "nothing known@@@@@@@"},
    {"start 8000", 0x8000, "x", true, "Mapping for reset vec = 8000h  (16+16)\n", "x@@@@@@@@@@@@@@@@@@@"},
    {"start 80FF", 0x80FF, "x", true, "Mapping for reset vec = 8000h  (16+16)\n", "x@@@@@@@@@@@@@@@@@@@"},
    {"start 8123", 0x8123, "x", true, "Mapping for reset vec = 81xxh eg: Tempest (16+16)\n",
     "x@@@@@@@@@@@@@@@@@@@"},
    {"start 9F00", 0x9F00, "x", false, halves, "x@@@@@@@@@@@@@@@@@@@"},
    {"title cut at a zero byte", 0x9F00, std::string("asfilm\0Lt", 9), false, halves, "asfilm"},
    {"moon patrol cut short", 0x9F00, std::string("@@@@@moon@patrol\0@@@", 20), false, halves,
     "@@@@@moon@patrol"},
};
} // namespace

TEST_F(Loader, SixteenKilobyteLayouts) {
    for (const Case16 &c : cases16) {
        SCOPED_TRACE(c.name);
        // Bytes left by the previous case could otherwise make a block look correctly placed.
        clear_machine(m);
        log.clear();
        std::vector<uint8_t> image = image16(c.start, c.title);
        std::string text = load(image);
        ASSERT_EQ(status, 0);
        std::string expected = std::string("File length: 16384\n16k cart.\n") + "Cart signature is " +
                               c.signature + "\n" + c.mapping + "PAL compatibility byte:  0\n";
        EXPECT_EQ(text, expected);
        // Only the two middle blocks differ. Linear gives lower, upper, lower, upper from $4000
        // on; halves gives lower, lower, upper, upper.
        unsigned second = c.sixteen_plus_sixteen ? 0x8000 : 0x6000;
        unsigned third = c.sixteen_plus_sixteen ? 0x6000 : 0x8000;
        EXPECT_TRUE(holds(image, 0x4000, 0x0000));
        EXPECT_TRUE(holds(image, second, 0x0000));
        EXPECT_TRUE(holds(image, third, 0x2000));
        EXPECT_TRUE(holds(image, 0xA000, 0x2000));
        EXPECT_EQ(m.cart.layout, c.sixteen_plus_sixteen ? CartLayout::linear : CartLayout::halves);
    }
}

// 16 KB images that no header rule knows, laid out by where their code is. `linear` is built as one
// chip at $8000-$BFFF, as cc65 links it, and starts in the lower 8 KB, which the halves layout would
// fill with the upper 8 KB. `halves` is two 8 KB chips; it starts at $BF00 and calls $8000, which
// only the halves layout fills with code: seen linear, $8000 holds the lower chip's $FF filler. `vectors`
// starts in the upper 8 KB, where both layouts agree, and reaches the lower code only through the
// vertical-blank vector it sets.
const char *const linear_source = R"(
        .org $8000
table:  .res $1000, $FF
start:  sei
        cld
        ldx #$FF
        txs
        jsr init
loop:   lda $02
        beq loop
        jmp loop
init:   lda #$00
        sta $0201
        rts
        .res $BFFE - *, $FF
        .word start
)";
// The $100 filler bytes put `first` at $4100, the address that the other chip's source names
// first_chip. The two are assembled separately, so moving one means changing both.
const char *const halves_lower = R"(
        .org $4000
        .res $100, $FF
first:  lda #$01
        sta $80
        rts
)";
// `second` is the first byte of this chip, so the halves layout shows it at $8000 as well as at
// $A000. It uses no address within itself and runs the same at both.
const char *const halves_upper = R"(
        .org $A000
second: ldx #$02        ; seen at $8000 too
        stx $81
        rts
        .res $BF00 - *, $FF
start:  jsr first_chip
        jsr $8000
        jmp start
        .res $BFFE - *, $FF
        .word start
first_chip = $4100
)";
// `vbi` lies at $8000 + $1800 = $9800, in the lower 8 KB. The halves layout would show image
// offset $3800 there, which is $FF filler. `start` stores the address in $0204 and $0205, low byte
// first, and then only loops, so following jumps from the start never reaches `vbi`.
const char *const vectors_source = R"(
        .org $8000
        .res $1800, $FF
vbi:    inc $80
        lda $81
        sta $C01A
        ldx #$04
wait:   dex
        bne wait
        jmp $FCB2
        .res $BE00 - *, $FF
start:  lda #<vbi
        sta $0204
        lda #>vbi
        sta $0205
idle:   jmp idle
        .res $BFFE - *, $FF
        .word start
)";

TEST_F(Loader, SixteenKilobyteLayoutsByTheirCode) {
    struct Case {
        const char *name;
        std::vector<uint8_t> image;
        CartLayout layout;
        const char *line;
    };
    // The halves image is its two 8 KB chips one after the other.
    std::vector<uint8_t> halves_image = assemble(halves_lower, 0x4000, 0x2000);
    // Assembled for $A000, where its start vector at $BFFE and the code it points to are seen.
    const std::vector<uint8_t> upper = assemble(halves_upper, 0xA000, 0x2000);
    halves_image.insert(halves_image.end(), upper.begin(), upper.end());
    const Case cases[] = {
        {"one chip at $8000", assemble(linear_source, 0x8000, 0x4000), CartLayout::linear,
         "Mapping by the code at the start and interrupt vectors: linear (16+16)\n"},
        {"two chips", halves_image, CartLayout::halves, "Mapping as mirrored halves\n"},
        {"code reached through a vector", assemble(vectors_source, 0x8000, 0x4000), CartLayout::linear,
         "Mapping by the code at the start and interrupt vectors: linear (16+16)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Another length would not be handled as a 16 KB cartridge, and the layout checks would
        // then mean nothing.
        ASSERT_EQ(c.image.size(), 16384u);
        clear_machine(m);
        log.clear();
        const std::string text = load(c.image);
        ASSERT_EQ(status, 0);
        // Only the mapping line is looked for, because the signature line depends on what the
        // source leaves in the title bytes.
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(m.cart.layout, c.layout);
        const bool linear = c.layout == CartLayout::linear;
        EXPECT_TRUE(holds(c.image, 0x4000, 0x0000));
        EXPECT_TRUE(holds(c.image, 0x6000, linear ? 0x2000 : 0x0000));
        EXPECT_TRUE(holds(c.image, 0x8000, linear ? 0x0000 : 0x2000));
        EXPECT_TRUE(holds(c.image, 0xA000, 0x2000));
    }
}

TEST_F(Loader, AForcedLayoutOverridesTheHeaderAndTheCode) {
    // Both the title and the start address $8000 would select linear, so a halves result can only
    // come from the request.
    const std::vector<uint8_t> moon = image16(0x8000, "@@@@@moon@patrol@@@@");
    EXPECT_NE(loadCART(m, moon.data(), moon.size(), CartLayout::halves), 4);
    EXPECT_NE(log.text().find("Mapping as asked: mirrored halves\n"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("Moon Patrol"), std::string::npos) << "no rule is tried";
    EXPECT_TRUE(holds(moon, 0x6000, 0x0000));
    EXPECT_TRUE(holds(moon, 0x8000, 0x2000));
    EXPECT_EQ(m.cart.layout, CartLayout::halves);

    log.clear();
    // The opposite case: left to the rules, start $9F00 with this title gives halves.
    const std::vector<uint8_t> plain = image16(0x9F00, "x");
    EXPECT_EQ(loadCART(m, plain.data(), plain.size(), CartLayout::linear), 0);
    EXPECT_NE(log.text().find("Mapping as asked: linear (16+16)\n"), std::string::npos) << log.text();
    EXPECT_TRUE(holds(plain, 0x6000, 0x2000));
    EXPECT_TRUE(holds(plain, 0x8000, 0x0000));
    EXPECT_EQ(m.cart.layout, CartLayout::linear);
}

// 4 and 8 KB chips are seen again and again up to $BFFF, their header at the top.
TEST_F(Loader, SmallCartridgesRepeatThroughTheWindow) {
    for (size_t size : {size_t{4096}, size_t{8192}}) {
        SCOPED_TRACE(size);
        clear_machine(m);
        log.clear();
        std::vector<uint8_t> image(size);
        // i * 13 alone repeats every 256 bytes; adding the page number makes neighbouring pages
        // differ, so a shifted copy is noticed.
        for (size_t i = 0; i < size; i++) image[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
        // Counted from the end, because the last copy ends at $BFFF: offset $FE7 of a 4 KB image
        // and $1FE7 of an 8 KB one both land on $BFE7.
        image[size - 0x19] = 0x42; // the PAL byte at $BFE7
        // Asking for halves is no error at these sizes: the load still returns 0, adds one line to
        // the log and records linear.
        for (CartLayout asked : {CartLayout::automatic, CartLayout::halves}) {
            log.clear();
            EXPECT_EQ(loadCART(m, image.data(), image.size(), asked), 0);
            std::string expected =
                "File length: " + std::to_string(size) + "\n" + std::to_string(size / 1024) + "k cart.\n" +
                (asked == CartLayout::halves ? "Only a 16k cart can be mapped as halves: mapping it linear\n"
                                             : "") +
                "PAL compatibility byte: 42\n";
            EXPECT_EQ(log.text(), expected);
            // A 4 KB image must appear eight times and an 8 KB one four times.
            for (unsigned at = 0x4000; at < 0xC000; at += static_cast<unsigned>(size))
                EXPECT_EQ(std::memcmp(m.mem.memory5200 + at, image.data(), size), 0) << std::hex << at;
            EXPECT_EQ(m.cart.layout, CartLayout::linear);
            EXPECT_EQ(m.cart.size, size);
        }
    }
}

TEST_F(Loader, ThirtyTwoKilobytesFillTheWindowWithoutASignature) {
    std::vector<uint8_t> image(32768);
    // The exclusive-or with the page number gives all 128 pages different contents, so a misplaced
    // page cannot match.
    for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i ^ (i >> 8));
    image[0x7FE7] = 0xFF;
    EXPECT_EQ(load(image), "File length: 32768\n32k cart.\nPAL compatibility byte: FF\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::memcmp(m.mem.memory5200 + 0x4000, image.data(), image.size()), 0);
    // The bytes just outside the window on either side must stay untouched.
    EXPECT_EQ(m.mem[0x3FFF], 0);
    EXPECT_EQ(m.mem[0xC000], 0);
    EXPECT_EQ(m.cart.layout, CartLayout::linear);
}

// A save state is only restored over the cartridge it was taken from.
TEST_F(Loader, TheLoadedCartridgeIsKnownByItsLengthAndBytes) {
    std::vector<uint8_t> image = image16(0x9F00, "x");
    load(image);
    // A copy, since the next load overwrites m.cart.
    const Cartridge first = m.cart;
    EXPECT_EQ(first.size, 16384u);
    // Flips a single bit outside the header, so size, title and start stay equal and only the hash
    // can tell the two images apart.
    image[0x1234] ^= 1;
    load(image);
    EXPECT_NE(m.cart.hash, first.hash) << "one byte apart";
    const Cartridge second = m.cart;
    load(std::vector<uint8_t>(100));
    EXPECT_EQ(status, 4);
    EXPECT_EQ(m.cart.size, second.size) << "a rejected image leaves the loaded one";
    EXPECT_EQ(m.cart.hash, second.hash);
}

TEST_F(Loader, PalByteIsLoggedInUpperCaseHexadecimal) {
    // The byte is padded to two places with a space, not a zero: $0A is shown as " A".
    const std::pair<uint8_t, const char *> cases[] = {{0x00, " 0"}, {0x0A, " A"}, {0xB3, "B3"}};
    for (auto [pal, shown] : cases) {
        SCOPED_TRACE(shown);
        log.clear();
        std::string text = load(image16(0x9F00, "x", pal));
        EXPECT_NE(text.find(std::string("PAL compatibility byte: ") + shown + "\n"), std::string::npos)
            << text;
    }
}

TEST_F(Loader, WrongSizesAreRejectedWithStatusFour) {
    // Takes the neighbours of accepted sizes as well as whole multiples of 4 KB that are not
    // accepted, such as 12288 and 24576.
    for (size_t size : {0, 2048, 4095, 4097, 12288, 16383, 16385, 24576, 32767, 40960, 65536}) {
        SCOPED_TRACE(size);
        log.clear();
        clear_machine(m);
        // The filler is nonzero so that a byte placed by mistake shows up at $4000.
        std::string text = load(std::vector<uint8_t>(size, 0xAA));
        EXPECT_EQ(status, 4);
        EXPECT_EQ(text,
                  "File length: " + std::to_string(size) + "\nCartridge size not 4k, 8k, 16k or 32k !!!\n");
        EXPECT_EQ(m.mem[0x4000], 0) << "a rejected image must not be placed";
    }
    // A host passes only the length of an image too long to read.
    log.clear();
    // With a null pointer the size has to be refused before any byte is read. 2^31 also shows that
    // the length is not logged as a negative number.
    EXPECT_EQ(loadCART(m, nullptr, size_t{1} << 31), 4);
    EXPECT_EQ(log.text(), "File length: 2147483648\nCartridge size not 4k, 8k, 16k or 32k !!!\n");
}

TEST_F(Loader, BiosOfExactlyTwoKilobytesFillsTheTopOfMemory) {
    std::vector<uint8_t> bios(2048);
    for (size_t i = 0; i < bios.size(); i++) bios[i] = static_cast<uint8_t>(i * 3 + 1);
    EXPECT_EQ(loadROM(m, bios.data(), bios.size()), 0);
    EXPECT_EQ(log.text(), "5200 ROM loaded.\n");
    // $F800 plus 2048 bytes ends exactly at $FFFF; the check below it makes sure that nothing
    // spills downwards.
    EXPECT_EQ(std::memcmp(m.mem.memory5200 + 0xF800, bios.data(), bios.size()), 0);
    EXPECT_EQ(m.mem[0xF7FF], 0);
}

TEST_F(Loader, BiosOfAnotherSizeGivesStatusOne) {
    // One byte too few and one too many are both refused: a BIOS is neither padded nor cut. The
    // status is 1, where a refused cartridge gives 4.
    for (size_t size : {0, 1000, 2047, 2049, 16384}) {
        SCOPED_TRACE(size);
        log.clear();
        clear_machine(m);
        const std::vector<uint8_t> bios(size, 0x12);
        EXPECT_EQ(loadROM(m, bios.data(), bios.size()), 1);
        std::string text = log.text();
        EXPECT_EQ(text, "ERROR: the BIOS image is " + std::to_string(size) +
                            " bytes long, a BIOS image is 2048 bytes!\n");
        EXPECT_EQ(text.find("5200 ROM loaded."), std::string::npos)
            << "a rejected BIOS is not reported as loaded";
        EXPECT_EQ(m.mem[0xF800], 0);
    }
    // A host passes only the length of an image too long to read.
    EXPECT_EQ(loadROM(m, nullptr, size_t{1} << 31), 1);
}

TEST_F(Loader, ClearMachineClearsTheWholeAddressSpace) {
    std::memset(m.mem.memory5200, 0x5A, sizeof m.mem.memory5200);
    clear_machine(m);
    // Samples 17 addresses, $0000, $0FFF, $1FFE and so on up to $FFF0, which touches all sixteen 4
    // KB blocks.
    for (unsigned a = 0; a < 65536; a += 0x0FFF) EXPECT_EQ(m.mem[a], 0) << a;
}
