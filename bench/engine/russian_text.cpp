/*
 * Generates repeatable benchmark prose by drawing words and punctuation from fixed tables with a
 * fixed seed. The words are converted to CP1251 once, before generation, so the loops only append
 * bytes and can capitalise a word by changing its first byte. Lines are built whole, joined with
 * the given line end, and the result is cut to the exact size asked for.
 */
#include "bench/engine/russian_text.h"

#include <iconv.h>

#include <random>
#include <stdexcept>
#include <vector>

namespace perekod::bench {
namespace {

const char* const kWords[] = {
    "и",        "в",           "не",           "на",          "что",       "он",
    "с",        "как",         "это",          "по",          "но",        "они",
    "к",        "у",           "же",           "вы",          "за",        "бы",
    "так",      "от",          "его",          "только",      "было",      "еще",
    "мы",       "когда",       "даже",         "ничего",      "человек",   "время",
    "жизнь",    "день",        "рука",         "работа",      "слово",     "место",
    "вопрос",   "лицо",        "глаз",         "сторона",     "страна",    "мир",
    "случай",   "голова",      "ребенок",      "сила",        "конец",     "вид",
    "система",  "часть",       "город",        "отношение",   "женщина",   "деньги",
    "земля",    "машина",      "вода",         "отец",        "проблема",  "час",
    "право",    "нога",        "решение",      "дверь",       "образ",     "история",
    "власть",   "закон",       "война",        "бог",         "голос",     "тысяча",
    "книга",    "возможность", "результат",    "ночь",        "стол",      "имя",
    "область",  "статья",      "число",        "компания",    "народ",     "жена",
    "группа",   "развитие",    "процесс",      "суд",         "условие",   "средство",
    "начало",   "свет",        "пора",         "путь",        "душа",      "уровень",
    "форма",    "связь",       "минута",       "улица",       "вечер",     "качество",
    "мысль",    "дорога",      "мать",         "действие",    "месяц",     "государство",
    "язык",     "любовь",      "взгляд",       "мама",        "век",       "школа",
    "цель",     "общество",    "деятельность", "организация", "президент", "комната",
    "порядок",  "момент",      "театр",        "письмо",      "утро",      "помощь",
    "ситуация", "роль",        "рубль",        "смысл",       "состояние", "квартира",
    "щука",     "ёж",          "объявление",   "съезд",       "чай",       "хлеб",
    "шум",      "юг",          "яблоко",       "Москва",      "Россия",    "Пётр",
    "Иван",     "Сергей",      "Наталья",      "Екатерина",   "Жуковский", "Чехов"};
// Repeated entries set the odds: a comma comes up about twice in nine draws, a sentence end three
// times in nine.
const char* const kPunctuation[] = {",", ",", ".", ";", ":", "!", "?", " —", ""};

std::string ToCp1251(const std::string& utf8) {
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no iconv");
    std::vector<char> in(utf8.begin(), utf8.end());
    // Cyrillic letters take two bytes in UTF-8 and one in CP1251, so the input's size is enough
    // for the output.
    std::string out(utf8.size(), '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inleft = in.size(), outleft = out.size();
    iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    out.resize(out.size() - outleft);
    return out;
}

}  // namespace

std::string RussianText(std::size_t bytes, const char* line_end) {
    std::vector<std::string> words;
    for (const char* w : kWords) words.push_back(ToCp1251(w));
    // The standard fixes this generator's sequence for a given seed, and taking plain remainders
    // of it keeps the text the same across standard libraries.
    std::mt19937 rng(20000117);
    std::string text;
    text.reserve(bytes + 128);
    while (text.size() < bytes) {
        // Gives 40 to 100; words are added until the line reaches this length, so it may end a
        // little beyond it.
        const std::size_t target = 40 + rng() % 61;
        std::string line;
        bool capital = true;
        while (line.size() < target) {
            std::string w = words[rng() % words.size()];
            // Small а to я are 0xE0 to 0xFF in CP1251, with their capitals 0x20 lower: 0xEC
            // becomes 0xCC. ё, at 0xB8, stays small.
            if (capital && static_cast<unsigned char>(w[0]) >= 0xE0)
                w[0] = static_cast<char>(w[0] - 0x20);
            capital = false;
            line += w;
            const char* p = kPunctuation[rng() % std::size(kPunctuation)];
            line += p;
            if (*p == '.' || *p == '!' || *p == '?') capital = true;
            line += ' ';
        }
        line.pop_back();
        text += line;
        text += line_end;
    }
    // The last line usually overshoots, and this cut may fall inside a word or between CR and LF.
    text.resize(bytes);
    return text;
}

}  // namespace perekod::bench
