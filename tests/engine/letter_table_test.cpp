/*
 * Checks the letter maps between Windows-1251, KOI8-R and CP866, first byte by byte against iconv
 * and then through the code built on them. The single-byte converters, the line converters and the
 * bulk kernels are each held to the same tables. The bulk kernels MapBytes and MapBytesUntil are
 * compared with a plain lookup loop over pseudo-random bytes, at lengths and stops chosen around
 * multiples of 32.
 */
#include <iconv.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/byte_converters.h"
#include "engine/letter_table.h"

namespace perekod {
namespace {

// glibc's iconv is an independent reference for where each letter lies.
byte IconvByte(const char* from, const char* to, byte b) {
    // iconv_open takes the target first, the reverse of this helper's parameters. A result of 0
    // means that the conversion could not be opened or that the byte has no counterpart in the
    // target.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in = static_cast<char>(b);
    char out = 0;
    char* inp = &in;
    char* outp = &out;
    std::size_t inleft = 1;
    std::size_t outleft = 1;
    const std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    return r == static_cast<std::size_t>(-1) ? 0 : static_cast<byte>(out);
}

// Covers the 64 bytes 0xC0 to 0xFF. Ё (0xA8) and ё (0xB8) lie below and are left out on purpose,
// since the maps keep them in place.
bool IsRussianLetterInWin(unsigned b) {
    return b >= 0xC0;
}

TEST(LetterTable, EveryByteThroughEveryConverterAgreesWithIconv) {
    for (unsigned v = 0; v < 256; ++v) {
        const byte b = static_cast<byte>(v);
        SCOPED_TRACE(v);
        if (IsRussianLetterInWin(v)) {
            EXPECT_EQ(WinToKoiChar(b), IconvByte("CP1251", "KOI8-R", b));
            // WinToDosChar and DosToWinChar change their argument in place, so they get a copy and
            // b stays the input for the checks that follow.
            byte dos = b;
            WinToDosChar(dos);
            EXPECT_EQ(dos, IconvByte("CP1251", "CP866", b));
        } else {
            EXPECT_EQ(WinToKoiChar(b), b);
            byte dos = b;
            WinToDosChar(dos);
            EXPECT_EQ(dos, b);
        }
        // Worked out for all bytes but used from 0xC0 up. Below that KOI8-R has box-drawing bytes
        // for which iconv finds nothing in CP1251 and the helper gives 0, while the converter must
        // return the byte itself.
        const byte koi_letter = IconvByte("KOI8-R", "CP1251", b);
        if (v >= 0xC0) {
            EXPECT_EQ(KoiToWinChar(b), koi_letter);
        } else {
            EXPECT_EQ(KoiToWinChar(b), b);
        }
        // CP866 keeps its letters in two runs, 48 bytes and then 16, with box drawing between
        // them; together they are the 64 bytes that move.
        const bool dos_letter = (v >= 0x80 && v <= 0xAF) || (v >= 0xE0 && v <= 0xEF);
        byte win = b;
        DosToWinChar(win);
        EXPECT_EQ(win, dos_letter ? IconvByte("CP866", "CP1251", b) : b);
    }
}

// 64 is 32 letters in two cases, without Ё and ё. A letter mapped to itself or a stray non-letter
// entry would change the count.
TEST(LetterTable, ExactlySixtyFourBytesMoveInEachDirection) {
    for (const ByteMap* map : {&kKoiToWinMap, &kWinToKoiMap, &kWinToDosMap, &kDosToWinMap}) {
        int moved = 0;
        for (unsigned v = 0; v < 256; ++v) moved += (*map)[v] != v;
        EXPECT_EQ(moved, 64);
    }
}

// Both code pages keep these letters in 0xC0 to 0xFF, so the maps only permute that range and no
// two bytes meet. Both orders are tried because one alone would not name the faulty map.
TEST(LetterTable, KoiAndWindowsAreExactInversesOnAllBytes) {
    for (unsigned v = 0; v < 256; ++v) {
        const byte b = static_cast<byte>(v);
        EXPECT_EQ(KoiToWinChar(WinToKoiChar(b)), b);
        EXPECT_EQ(WinToKoiChar(KoiToWinChar(b)), b);
    }
}

TEST(LetterTable, WindowsDosRoundTripsChangeExactlyTheBytesThatCollide) {
    for (unsigned v = 0; v < 256; ++v) {
        const byte b = static_cast<byte>(v);
        byte there_and_back = b;
        WinToDosChar(there_and_back);
        DosToWinChar(there_and_back);
        // Windows 0x80 is no letter and stays on the way to CP866, but there it reads as a letter
        // and comes back as 0xC0. Letters themselves survive: 0xC0 goes to 0x80 and back.
        EXPECT_EQ(there_and_back != b, v >= 0x80 && v <= 0xAF) << v;

        byte back_and_there = b;
        DosToWinChar(back_and_there);
        WinToDosChar(back_and_there);
        // The other way round it is the CP866 non-letters in the Windows letter range that are
        // lost: 0xC4, a box line, stays 0xC4 and then becomes 0x84.
        EXPECT_EQ(back_and_there != b, (v >= 0xC0 && v <= 0xDF) || v >= 0xF0) << v;
    }
}

// One input byte and its result under four separate maps, not a chain. Each map reads the byte in
// its own source code page, so 0xE0 is а for win_to_koi but р for dos_to_win.
struct ByteCase {
    const char* what;
    byte in;
    byte koi_to_win, win_to_koi, win_to_dos, dos_to_win;
};

TEST(LetterTable, NamedBytes) {
    const ByteCase cases[] = {
        {"н", 0xED, 0xCC, 0xCE, 0xAD, 0xFD},
        {"KOI н", 0xCE, 0xED, 0xEF, 0x8E, 0xCE},
        {"р / 866 Ё", 0xF0, 0xCF, 0xD2, 0xE0, 0xF0},
        {"866 р", 0xE0, 0xDE, 0xC1, 0xA0, 0xF0},
        {"Windows ё", 0xB8, 0xB8, 0xB8, 0xB8, 0xB8},
        {"Windows Ё / 866 и", 0xA8, 0xA8, 0xA8, 0xA8, 0xE8},
        {"KOI ё", 0xA3, 0xA3, 0xA3, 0xA3, 0xE3},
        {"866 box line / Windows Д", 0xC4, 0xE4, 0xE4, 0x84, 0xC4},
        {"guillemet / 866 л", 0xAB, 0xAB, 0xAB, 0xAB, 0xEB},
        {"ASCII", 'A', 'A', 'A', 'A', 'A'},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KoiToWinChar(c.in), c.koi_to_win);
        EXPECT_EQ(WinToKoiChar(c.in), c.win_to_koi);
        byte d = c.in;
        WinToDosChar(d);
        EXPECT_EQ(d, c.win_to_dos);
        byte w = c.in;
        DosToWinChar(w);
        EXPECT_EQ(w, c.dos_to_win);
    }
}

TEST(LineConverters, KeepLengthAndConvertEveryPositionOnce) {
    LineString s;
    EXPECT_TRUE(s.empty());
    WinToKoiLine(s, 255);
    EXPECT_TRUE(s.empty());

    // "Готово" in Windows-1251 comes out as the same word in KOI8-R.
    LineString ready("\xC3\xEE\xF2\xEE\xE2\xEE");
    WinToKoiLine(ready, 255);
    EXPECT_EQ(ready.text(), "\xE7\xCF\xD4\xCF\xD7\xCF");

    // Byte 0 is left out, which leaves 255 different bytes, one for each position of the line.
    std::string all;
    for (unsigned v = 1; v < 256; ++v) all.push_back(static_cast<char>(v));
    LineString full(all);
    ASSERT_EQ(full.size(), 255u);
    const LineString original = full;
    WinToKoiLine(full, 255);
    EXPECT_EQ(full.size(), 255u);
    KoiToWinLine(full, 255);
    EXPECT_EQ(full, original);
    // The line equals the original again here, so this pass starts from known bytes. Converting a
    // position twice would show: 0xA0 gives 0xE0, and a second pass would make that 0xF0.
    DosToWinLine(full, 255);
    for (std::size_t i = 0; i < full.size(); ++i) {
        byte expected = original[i];
        DosToWinChar(expected);
        EXPECT_EQ(full[i], expected) << i;
    }
}

// The vector kernel must agree with a plain lookup at every length and alignment.
TEST(MapBytes, AgreesWithPlainLookup) {
    std::mt19937 rng(1);
    // The extra 64 bytes leave room for the largest offset, 31, in front of 4096 bytes.
    std::string data(4096 + 64, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    for (const ByteMap* map : {&kKoiToWinMap, &kWinToKoiMap, &kWinToDosMap, &kDosToWinMap}) {
        for (std::size_t offset : {0u, 1u, 7u, 31u}) {
            for (std::size_t n : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 65u, 1000u, 4096u}) {
                const auto* src = reinterpret_cast<const byte*>(data.data()) + offset;
                std::string out(n, '\0');
                MapBytes(*map, src, reinterpret_cast<byte*>(out.data()), n);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(static_cast<byte>(out[i]), (*map)[src[i]])
                        << offset << " " << n << " " << i;
            }
        }
    }
}

// The one-pass map, stop and count must agree with the plain loop wherever the stop falls
// against the 32-byte blocks, counting only the bytes before it.
TEST(MapBytesUntil, AgreesWithPlainLookupWhereverTheStopFalls) {
    // Builds the set as 16 bytes indexed by the low half of a byte, with one bit for each high
    // half from 8 to 15. 0x97 sets bit 1 of entry 7. Members must be 0x80 or above, or the shift
    // count wraps below zero.
    const auto set_of = [](std::initializer_list<unsigned> bytes) {
        HighByteSet set{};
        for (unsigned b : bytes) set[b & 15] |= static_cast<byte>(1u << ((b >> 4) - 8));
        return set;
    };
    const HighByteSet stops = set_of({0x98, 0x97, 0xFF});
    const HighByteSet none{};
    const struct {
        const ByteMap* map;
        HighByteSet count, count_too;
    } cases[] = {
        {&kWinToKoiMap, set_of({0x96, 0xAB, 0xBB}), set_of({0x85, 0xB9})},  // the counting loop
        {&kWinToKoiMap, none, none},
        {&kKoiToWinMap, set_of({0x80}), none},
    };
    std::mt19937 rng(2);
    std::string data(2048 + 64, '\0');
    for (const auto& c : cases) {
        for (std::size_t stop_at : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 95u, 1000u, 2047u, 9999u}) {
            for (char& ch : data) {
                // Redraws stop bytes, so that the one planted below is the only stop in the data.
                do {
                    ch = static_cast<char>(rng());
                } while (InSet(stops, static_cast<byte>(ch)));
            }
            // 9999 lies past the data and plants nothing: that round must run to the full length.
            if (stop_at < data.size()) data[stop_at] = '\x97';
            // The stop moves with the offset: planted at 33 and read from 17, it is met at 16.
            // Planted at 0 and read from 1, it lies before the input and is never met.
            for (std::size_t offset : {0u, 1u, 17u}) {
                const std::size_t n = 2048;
                SCOPED_TRACE(::testing::Message() << stop_at << " " << offset);
                const auto* src = reinterpret_cast<const byte*>(data.data()) + offset;
                std::string out(n, '\0');
                const MapRun run =
                    MapBytesUntil(*c.map, ShapeOf(*c.map), stops, c.count, c.count_too, src,
                                  reinterpret_cast<byte*>(out.data()), n);
                // The reference loop checks for a stop before counting, so the stop byte is
                // neither mapped nor counted.
                MapRun want;
                for (; want.mapped < n && !InSet(stops, src[want.mapped]); ++want.mapped) {
                    want.counted += InSet(c.count, src[want.mapped]);
                    want.counted_too += InSet(c.count_too, src[want.mapped]);
                }
                ASSERT_EQ(run.mapped, want.mapped);
                EXPECT_EQ(run.counted, want.counted);
                EXPECT_EQ(run.counted_too, want.counted_too);
                // Output past the stop is left unchecked; a caller may rely on the first
                // run.mapped bytes and no more.
                for (std::size_t i = 0; i < run.mapped; ++i)
                    ASSERT_EQ(static_cast<byte>(out[i]), (*c.map)[src[i]]) << i;
            }
        }
    }
}

}  // namespace
}  // namespace perekod
