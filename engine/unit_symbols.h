// The Russian symbols of units written in mixed case: a prefix and a unit, each in its own
// case ("кБ", "дБм", "кПа", "МГц", "КиБ").  A word that starts in lower case and goes on in
// capitals is otherwise another page's misreading ("задаЮт"), but for these.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace perekod::unit_symbols {

// The word's hash as TextScorer keeps it: FNV-1a over the letters' symbols with their case
// (а..я 1..32, ё 33, + 0x40 for a capital).
inline constexpr std::uint32_t kHashStart = 2166136261u;
constexpr std::uint32_t HashStep(std::uint32_t hash, std::uint8_t symbol) {
    return (hash ^ symbol) * 16777619u;
}

namespace detail {

// The SI prefixes in lower case (деци, санти, милли, микро, нано, пико, фемто, кило, гекто,
// дека), those in capitals (мега, гига, тера, пета, экса) and the binary ones (киби...).
inline constexpr std::u16string_view kLowerPrefixes[] = {u"",  u"д", u"с", u"м", u"мк", u"н",
                                                         u"п", u"ф", u"к", u"г", u"да"};
inline constexpr std::u16string_view kUpperPrefixes[] = {u"М",  u"Г",  u"Т",  u"П",  u"Э",
                                                         u"Ки", u"Ми", u"Ги", u"Ти", u"Пи"};
// Units whose symbol has a capital: the SI's named after people, the bel and the byte, and the
// electronvolt.
inline constexpr std::u16string_view kUnits[] = {
    u"А",  u"В",  u"Вт", u"Гц", u"Ф",  u"Ом", u"Па", u"Дж", u"Н",   u"Кл",  u"Вб",  u"Тл",
    u"Гн", u"См", u"Бк", u"Гр", u"Зв", u"К",  u"Б",  u"эВ", u"дБА", u"дБм", u"дБи", u"Бод"};

constexpr std::uint8_t SymbolOf(char16_t c) {
    if (c == u'ё') return 33;
    if (c == u'Ё') return 33 | 0x40;
    if (c >= u'а') return static_cast<std::uint8_t>(c - u'а' + 1);
    return static_cast<std::uint8_t>((c - u'А' + 1) | 0x40);
}

// Whether prefix + unit has both a lower-case letter and a capital.
constexpr bool IsMixed(std::u16string_view prefix, std::u16string_view unit) {
    bool lower = false, upper = false;
    for (std::u16string_view part : {prefix, unit})
        for (char16_t c : part) (SymbolOf(c) & 0x40 ? upper : lower) = true;
    return lower && upper;
}

constexpr std::uint32_t Hash(std::u16string_view prefix, std::u16string_view unit) {
    std::uint32_t hash = kHashStart;
    for (std::u16string_view part : {prefix, unit})
        for (char16_t c : part) hash = HashStep(hash, SymbolOf(c));
    return hash;
}

// A unit of one letter with a prefix of one ("нА", "фФ") is what a capitalised word of two
// letters becomes when a page that swaps the cases reads it ("Об" of windows-1251 is koi8-r's
// "нА"): only the common ones count.
inline constexpr std::u16string_view kTwoLetters[] = {u"кБ", u"дБ", u"мА", u"мВ",
                                                      u"кВ", u"нФ", u"пФ"};

inline constexpr std::size_t kCount =
    (std::size(kLowerPrefixes) + std::size(kUpperPrefixes)) * std::size(kUnits) +
    std::size(kTwoLetters);

constexpr bool Counts(std::u16string_view prefix, std::u16string_view unit) {
    return IsMixed(prefix, unit) && prefix.size() + unit.size() > 2;
}

// Every prefix with every unit, and the words of two letters, sorted; a pair that does not
// count ("Вт" alone, "МБ", "нА") takes the place of 0, which no word's hash is in practice.
constexpr std::array<std::uint32_t, kCount> MakeHashes() {
    std::array<std::uint32_t, kCount> hashes{};
    std::size_t n = 0;
    for (std::u16string_view unit : kUnits) {
        for (std::u16string_view prefix : kLowerPrefixes)
            hashes[n++] = Counts(prefix, unit) ? Hash(prefix, unit) : 0;
        for (std::u16string_view prefix : kUpperPrefixes)
            hashes[n++] = Counts(prefix, unit) ? Hash(prefix, unit) : 0;
    }
    for (std::u16string_view word : kTwoLetters) hashes[n++] = Hash(word, u"");
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

inline constexpr std::array<std::uint32_t, kCount> kHashes = MakeHashes();

}  // namespace detail

// Whether a word of mixed case with this hash is a unit's symbol.
constexpr bool IsUnit(std::uint32_t cased_hash) {
    return cased_hash != 0 &&
           std::binary_search(detail::kHashes.begin(), detail::kHashes.end(), cased_hash);
}

}  // namespace perekod::unit_symbols
