/*
 * Maps bytes to the characters the panes show, through a 256-entry table built at compile time.
 * DisplayChar and AppendDisplay read every byte from it. Win1251Char uses it only from 0x80 up,
 * since below that the table holds pictures in place of control codes.
 */
#include "widgets/display_chart.h"

#include <array>

namespace perekod {
namespace {

// clang-format off
constexpr std::array<char16_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};
// clang-format on

constexpr char16_t kCyrillicCapitalA = 0x0410;  // 0xC0..0xFF are А..я in order
constexpr char16_t kControlPictures = 0x2400;
constexpr char16_t kDeletePicture = 0x2421;

constexpr std::array<char16_t, 256> MakeDisplayChart() {
    std::array<char16_t, 256> chart{};
    for (unsigned b = 0; b < 0x20; ++b) chart[b] = static_cast<char16_t>(kControlPictures + b);
    // Has to follow the loop above, which has just put U+2409 here.
    chart[0x09] = 0x09;
    for (unsigned b = 0x20; b < 0x7F; ++b) chart[b] = static_cast<char16_t>(b);
    chart[0x7F] = kDeletePicture;
    for (unsigned b = 0x80; b < 0xC0; ++b) chart[b] = kUpperHalf[b - 0x80];
    // For example, 0xE0 gives 0x0410 + 0x20 = U+0430, the small а.
    for (unsigned b = 0xC0; b < 0x100; ++b)
        chart[b] = static_cast<char16_t>(kCyrillicCapitalA + (b - 0xC0));
    return chart;
}

constexpr std::array<char16_t, 256> kDisplayChart = MakeDisplayChart();

}  // namespace

char16_t Win1251Char(byte b) {
    // Control bytes stay themselves here: 0x0A gives U+000A, not the chart's U+240A.
    return b < 0x80 ? static_cast<char16_t>(b) : kDisplayChart[b];
}

QChar DisplayChar(byte b) {
    return QChar(kDisplayChart[b]);
}

void AppendDisplay(QString& out, Bytes bytes) {
    // Each byte becomes exactly one UTF-16 unit, so one resize makes all the room. The write
    // pointer is taken after it, as resizing may move the buffer.
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(bytes.size()));
    QChar* dst = out.data() + start;
    for (const byte b : bytes) *dst++ = QChar(kDisplayChart[b]);
}

}  // namespace perekod
