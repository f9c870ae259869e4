// Code-page detection: each page, short and long text, every letter case; mixed lines, byte-order
// marks, binary and empty input, pages that read the input alike, a long ASCII start.  The
// inputs are made with iconv(3).
#include "engine/detect.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "engine/text_codec.h"
#include "tests/support/garble.h"
#include "tests/support/iconv_ref.h"

namespace perekod {
namespace {

using testing::In;

struct Page {
    CodePage page;
    const char* iconv;
};
constexpr std::array<Page, 8> kPages = {{
    {CodePage::Utf8, "UTF-8"},
    {CodePage::Win1251, "CP1251"},
    {CodePage::Koi8r, "KOI8-R"},
    {CodePage::Cp866, "CP866"},
    {CodePage::Koi8u, "KOI8-U"},
    {CodePage::Iso8859_5, "ISO-8859-5"},
    {CodePage::MacCyrillic, "MAC-CYRILLIC"},
    {CodePage::Utf16le, "UTF-16LE"},
}};

// Right when the answer decodes the bytes to the text they were made from.
void ExpectDecodesRight(const std::string& bytes, CodePage page, const std::string& what) {
    const Detection d = DetectCodePage(bytes);
    ASSERT_EQ(d.kind, DetectKind::Page) << what;
    EXPECT_EQ(DecodeLossy(bytes, d.page), DecodeLossy(bytes, page))
        << what << ": detected " << CanonicalName(d.page) << " (" << d.confidence << "%)";
}

// A text, the page it is written in, and the page that must read it so.
struct TextIn {
    const char* text;
    const char* iconv;
    CodePage page;
};
void ExpectEachDecodesRight(std::span<const TextIn> cases) {
    for (const TextIn& c : cases) ExpectDecodesRight(In(c.text, c.iconv), c.page, c.text);
}

const char* const kShort[] = {"привет", "словарь", "дорога", "тёплый", "щука", "объявление"};
const char* const kLong[] = {
    "Вечером мы собрались у костра и до полуночи пели песни под гитару.",
    "Если программа не отвечает, закройте её и запустите снова.\n"
    "Сохранённые файлы лежат в папке документов.\nЯщик почты переполнен.\n",
};

std::string Cased(const std::string& lower, int how) {
    auto text = testing::U32(lower);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (how == 0 || (how == 1 && i != 0)) continue;
        char32_t& c = text[i];
        if (c >= 0x430 && c <= 0x44F) c -= 0x20;
        if (c == 0x451) c = 0x401;
    }
    return ToUtf8(text);
}

TEST(Detect, EveryPageShortAndLongInEveryLetterCase) {
    for (const Page& p : kPages) {
        for (int how = 0; how < 3; ++how) {
            for (const char* word : kShort) {
                const std::string text = Cased(word, how);
                ExpectDecodesRight(In(text, p.iconv), p.page, std::string(p.iconv) + " " + text);
            }
        }
        for (const char* text : kLong)
            ExpectDecodesRight(In(text, p.iconv), p.page, std::string(p.iconv) + " " + text);
    }
}

TEST(Detect, ConfidentOnSentencesLessSoOnOneLetter) {
    const Detection sentence = DetectCodePage(In(kLong[0], "KOI8-R"));
    EXPECT_EQ(sentence.page, CodePage::Koi8r);
    EXPECT_GE(sentence.confidence, 99);
    // A single byte is a letter in nearly every page.
    const Detection letter = DetectCodePage(In("в", "CP1251"));
    EXPECT_EQ(letter.page, CodePage::Win1251);
    EXPECT_LT(letter.confidence, 99);
}

TEST(Detect, RussianInsideEnglishAndCodeLines) {
    const char* const lines[] = {
        "Error 42: файл не найден (see /var/log/syslog)\n",
        "    printf(\"Ошибка: %s\\n\", strerror(errno));\n",
        "<title>Главная</title>\n<meta charset=\"x\">\n",
        "git commit -m \"Исправлена сборка\" && git push origin main\n",
    };
    for (const Page& p : kPages)
        for (const char* line : lines)
            ExpectDecodesRight(In(line, p.iconv), p.page, std::string(p.iconv) + " " + line);
}

// Ukrainian, Serbian and Bulgarian in each page that writes them.  Their own letters are where
// another page has Russian ones: mac-cyrillic's і is windows-1251's ґ, which Ukrainian all but
// never writes; windows-1251's њ ћ are mac-cyrillic's Ь Ю, and its ј is iso-8859-5's ш.
TEST(Detect, KinLanguagesInTheirPages) {
    struct Language {
        std::vector<const char*> texts;
        std::vector<Page> pages;
    };
    const Language languages[] = {
        {{"Ця програма перекодовує тексти між кодовими сторінками.",
          "Якщо вікно не відповідає, закрийте його і спробуйте ще раз.",
          // Its only letter of its own "і", which koi8-r reads as a piece of box drawing.
          "Можна читати і писати.",
          // cp1125's і is cp866's ў, a Belarusian letter that follows no consonant ("цўл");
          // nor does a chain of misreadings make Russian of it ("ВоДСУТНоЙ").
          "Вхідний файл відсутній."},
         {{CodePage::Win1251, "CP1251"},
          {CodePage::Koi8u, "KOI8-U"},
          {CodePage::Iso8859_5, "ISO-8859-5"},
          {CodePage::MacCyrillic, "MAC-CYRILLIC"},
          // cp866 with Ukrainian's letters, whose і is cp866's Belarusian ў ("мўж").
          {CodePage::Cp1125, "CP1125"}}},
        {{"Подешавање везе није успело.", "Изаберите кодну страницу пре претварања.",
          "Читање датотеке није успело, покушајте поново.",
          "Уколико прозор не одговара, затворите га и покушајте поново.",
          // mac-cyrillic's њ is windows-1251's ї: "упозореїе".
          "Упозорење: датотека је празна."},
         {{CodePage::Win1251, "CP1251"},
          {CodePage::Iso8859_5, "ISO-8859-5"},
          {CodePage::MacCyrillic, "MAC-CYRILLIC"}}},
        {{"Ако прозорецът не отговаря, затворете го и опитайте отново."},
         {kPages.begin() + 1, kPages.end() - 1}},
        // Belarusian's ў after a vowel.
        {{"Гэта праўда, што воўк галодны."},
         {{CodePage::Win1251, "CP1251"}, {CodePage::MacCyrillic, "MAC-CYRILLIC"}}},
    };
    for (const Language& language : languages)
        for (const Page& p : language.pages)
            for (const char* text : language.texts)
                ExpectDecodesRight(In(text, p.iconv), p.page, std::string(p.iconv) + " " + text);
}

// Where the pages differ only on a few bytes: capitals that windows-1251 reads as quotes and
// dashes in mac-cyrillic and back, ё, я at a word's end, Ukrainian letters that koi8-r reads as
// box drawing.
TEST(Detect, PagesThatDifferOnPunctuationAndAFewLetters) {
    const TextIn cases[] = {
        // mac-cyrillic У, Ф, Д, Т, Ч are “ ” „ ’ — in windows-1251.
        {"У соседей снова отключили воду.", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"Формат диска не поддерживается", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"Дождитесь окончания загрузки", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"Тип файла", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"Ещё одна попытка подключения", "MAC-CYRILLIC", CodePage::MacCyrillic},
        // windows-1251 я is ¤ in mac-cyrillic, a sign that stands between no two letters; nor
        // does text hold it after a word ("мучительна" is a word, "мучительна¤" none).
        {"имязаписи", "CP1251", CodePage::Win1251},
        {"мучительная", "CP1251", CodePage::Win1251},
        {"удивительная", "CP1251", CodePage::Win1251},
        // windows-1251 » is ї in mac-cyrillic, which Ukrainian writes after no consonant.
        {"архив» и", "CP1251", CodePage::Win1251},
        // A piece cut from a text may start inside a quotation: its first quote closes one ("о
        // выпуске»" is not "о выпускеї", nor mac-cyrillic "Debian?»." windows-1251 "Debian?И.").
        {"о выпуске»", "CP1251", CodePage::Win1251},
        {"в системе Debian?».", "MAC-CYRILLIC", CodePage::MacCyrillic},
        // mac-cyrillic я and ё are Я and Ю in windows-1251: a capital inside a word.
        {"ошибка чтения, повторите попытку позже", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"счётчик сброшен", "MAC-CYRILLIC", CodePage::MacCyrillic},
        // ...and a piece cut from a sentence starts in lower case as often as words do, while
        // a whole sentence starts with a capital.
        {"ячейка таблицы пуста", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"является ли файл каталогом", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"Ячейка таблицы пуста.", "CP1251", CodePage::Win1251},
        {"Является ли файл каталогом?", "CP1251", CodePage::Win1251},
        // So does one that leads in to a list or an example.
        {"Язык настроек устроен просто:", "CP1251", CodePage::Win1251},
        // mac-cyrillic В С У before a word of nine letters, a form of hunspell-ru's words.
        {"Выделение", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"Сравнение", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"Указывает", "MAC-CYRILLIC", CodePage::MacCyrillic},
        // windows-1251 С is — in mac-cyrillic: a dash after a word or a comma does not end the
        // text, one after a colon is a value.
        {"витамин С", "CP1251", CodePage::Win1251},
        {"корпус С", "CP1251", CodePage::Win1251},
        {"Debian, а", "ISO-8859-5", CodePage::Iso8859_5},  // iso-8859-5 а is – in mac-cyrillic
        {"Итого: —", "MAC-CYRILLIC", CodePage::MacCyrillic},
        // ...and before a word "С" is a preposition, and the word ends in the case it governs:
        // "С этим", not "С это"; an abbreviation keeps its form after one ("к ОС" is not
        // mac-cyrillic "™ ОС").
        {"— это", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"— пакет", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"С этим", "CP1251", CodePage::Win1251},
        {"к ОС", "CP866", CodePage::Cp866},
        // ...and after a Latin word the next one is no sentence's start, but after a colon, or
        // after a word in capitals, it may be.
        {"nginx — быстрый веб-сервер", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"make — утилита сборки программ", "MAC-CYRILLIC", CodePage::MacCyrillic},
        // (There a capital alone is no preposition, "ldap С простой" no "с простой".)
        {"ldap — простой протокол", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"error: Сеть недоступна", "CP1251", CodePage::Win1251},
        {"WARN Связь потеряна", "CP1251", CodePage::Win1251},
        // An abbreviation's letters start words, of nouns and adjectives (Ц, Р) more often than
        // of any word (ж, и): mac-cyrillic ЦП is –Џ in windows-1251, windows-1251 ЦП koi8-r
        // "жо", koi8-r РГ cp866 "Єч".
        {"нагрузка на ЦП", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"К ЦП", "CP1251", CodePage::Win1251},
        {"ЦП, см.", "CP1251", CodePage::Win1251},
        {"РГ", "KOI8-R", CodePage::Koi8r},
        // mac-cyrillic capitals are koi8-r's box drawing and mathematical signs, which do not
        // mix: "ЦП и" is not "√▐ Х".
        {"ЦП и", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"к ЦП", "MAC-CYRILLIC", CodePage::MacCyrillic},
        // ...and lower-case words go on after it, as they seldom do after a word in capitals.
        {"на всех ЦП не подходит", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"ставка НДС", "CP1251", CodePage::Win1251},
        // Nor does a dash stand flush before a word: С is the first letter ("—работал").
        {"Сработал", "CP1251", CodePage::Win1251},
        // ...nor an English single quote before a Russian word: mac-cyrillic С is ‘ in
        // windows-1251 ("‘копировать").
        {"Сработает", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"Скопировать", "MAC-CYRILLIC", CodePage::MacCyrillic},
        // ...nor an English double one (mac-cyrillic У is “), though a quotation may be set in
        // English quotes.
        {"Учтите, что", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"Условно безопасные свойства", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"Нажмите “Далее”, чтобы продолжить", "CP1251", CodePage::Win1251},
        // windows-1251 я is ¤ in mac-cyrillic; З И С Т are « » — “.
        {"Проверка завершена, версия актуальная", "CP1251", CodePage::Win1251},
        {"Запуск службы Интернета", "CP1251", CodePage::Win1251},
        {"Сегодня Тимур пришёл рано", "CP1251", CodePage::Win1251},
        // Mixed-case abbreviations; К is a no-break space in mac-cyrillic, Б a Macedonian letter.
        {"свободно 12 МиБ из 3 ГиБ, блок 64 КиБ", "CP1251", CodePage::Win1251},
        {"размер кэша в КиБ", "CP1251", CodePage::Win1251},
        // windows-1251 р is № in ISO-8859-5, which follows no letter.
        {"ср", "CP1251", CodePage::Win1251},
        {"вр", "CP1251", CodePage::Win1251},
        // cp866 а is a no-break space in windows-1251, which ends no text.
        {"кеша", "CP866", CodePage::Cp866},
        // cp866 к п are Є Ї in windows-1251: a Ukrainian capital after a lower-case letter.
        {"уп", "CP866", CodePage::Cp866},
        {"шк", "CP866", CodePage::Cp866},
        {"сп", "CP866", CodePage::Cp866},
        // ...nor does a word start with one and go on in Russian's letters: what follows the
        // capital is no Russian word of its own ("кыш" is "Єли", "кр" "Єа").
        {"кыш", "CP866", CodePage::Cp866},
        {"кр", "CP866", CodePage::Cp866},
        // A sign touches no letter, of Russian or another alphabet: iso-8859-5 К П З are
        // windows-1251 є ї ·.
        {"ПЗ", "ISO-8859-5", CodePage::Iso8859_5},
        {"КЗ", "ISO-8859-5", CodePage::Iso8859_5},
        // Ukrainian: і ї є ґ are koi8-u's, box drawing in koi8-r.
        {"Під час оновлення виникла помилка, її треба виправити.", "KOI8-U", CodePage::Koi8u},
        {"Ґанок є в кожній хаті", "KOI8-U", CodePage::Koi8u},
    };
    ExpectEachDecodesRight(cases);
}

// A capital standing alone in ASCII (a placeholder, a class name) is a lone piece of box drawing
// or a block in another page, and koi8-r's lower case is box drawing in cp866 whose pieces do not
// meet: pieces join others of their kind with arms alike, and tables of them stay cp866.  A letter
// stands flush only against a piece's arm.
TEST(Detect, LettersThatAnotherPageReadsAsBoxDrawing) {
    const TextIn cases[] = {
        {"(А)", "CP1251", CodePage::Win1251},    // └ in cp866
        {"--size=Р", "CP866", CodePage::Cp866},  // ░ in koi8-r
        {"Н", "CP866", CodePage::Cp866},         // █ in koi8-r
        {"млн", "KOI8-R", CodePage::Koi8r},      // ═╠╬ in cp866
        {"млрд", "KOI8-R", CodePage::Koi8r},
        {"шт", "KOI8-R", CodePage::Koi8r},
        {"пк", "KOI8-R", CodePage::Koi8r},
        {"Тл", "KOI8-R", CodePage::Koi8r},  // Ї╠ in cp866
        {"══Итог══", "CP866", CodePage::Cp866},
        {"└─Документы", "CP866", CodePage::Cp866},
        {"┌──────┐\n│ Имя  │\n└──────┘\n", "CP866", CodePage::Cp866},
        {"╔═╤═╗\n║ а│б ║\n╟─┼─╢\n╚═╧═╝\n", "CP866", CodePage::Cp866},
        {"═══ Меню ═══", "CP866", CodePage::Cp866},
        {"├── файл", "CP866", CodePage::Cp866},
        {"Итог: ████░░ 60%", "CP866", CodePage::Cp866},
        {"║ Итог ║", "CP866", CodePage::Cp866},
        // A frame alone: no word has a letter three times in a row (iso-8859-5 "ЩЭЭЭЭЭЭЛ").
        {"╔════════╗\n║        ║\n╚════════╝\n", "CP866", CodePage::Cp866},
    };
    ExpectEachDecodesRight(cases);
}

// A word of one letter that another page reads as a sign alone: a text is made of words.
TEST(Detect, OneLetterThatAnotherPageReadsAsASignAlone) {
    const TextIn cases[] = {
        {"ю", "CP1251", CodePage::Win1251},            // ■ in cp866
        {"Ч", "MAC-CYRILLIC", CodePage::MacCyrillic},  // — in windows-1251
        {"Е", "MAC-CYRILLIC", CodePage::MacCyrillic},  // …
        {"а", "ISO-8859-5", CodePage::Iso8859_5},      // – in mac-cyrillic
        {"м", "ISO-8859-5", CodePage::Iso8859_5},      // №
        {"Ы", "KOI8-R", CodePage::Koi8r},              // ⌡ in cp866
        {"х", "UTF-8", CodePage::Utf8},                // С… in windows-1251
    };
    ExpectEachDecodesRight(cases);
    // Nor is valid UTF-8 of Russian letters ever no text, however odd its word.
    ExpectDecodesRight(In("ECN SYNы,", "UTF-8"), CodePage::Utf8, "ECN SYNы,");
    // Signs in a text with words keep their page.
    ExpectDecodesRight(In("10–20 ©", "CP1251"), CodePage::Win1251, "10–20 ©");
    ExpectDecodesRight(In("Hello — world", "CP1251"), CodePage::Win1251, "Hello — world");
}

// A word of one letter alone is one cut from running text, a preposition or a conjunction in
// lower case, more often than a capital that starts a sentence: "с" is not koi8-r "Я", "у" not
// koi8-r "С".  Inside a line of English or code likewise.
TEST(Detect, OneLetterWordAloneIsCutFromRunningText) {
    const TextIn cases[] = {
        {"с", "CP1251", CodePage::Win1251},            // Я in koi8-r
        {"с", "KOI8-R", CodePage::Koi8r},              // У in windows-1251
        {"с", "MAC-CYRILLIC", CodePage::MacCyrillic},  // Я in koi8-r
        {"с", "ISO-8859-5", CodePage::Iso8859_5},      // А in koi8-r
        {"с", "CP866", CodePage::Cp866},               // А in koi8-r
        {"я", "KOI8-R", CodePage::Koi8r},              // С in windows-1251
        {"у", "CP1251", CodePage::Win1251},            // С in koi8-r
        {"о", "KOI8-R", CodePage::Koi8r},              // Я in cp866
        {"я", "CP866", CodePage::Cp866},               // О in iso-8859-5
        {"Error: с (code 42)", "CP1251", CodePage::Win1251},
        {"<td>у</td>", "MAC-CYRILLIC", CodePage::MacCyrillic},
        // The period of the English sentence around it is no period of its own.
        {"Press \"с\" to save the file.", "KOI8-R", CodePage::Koi8r},    // У in windows-1251
        {"Press \"с\" to save the file.", "CP1251", CodePage::Win1251},  // Я in koi8-r
        // A capital letter keeps a sentence's start: it may be one ("В", "С" alone).
        {"В", "CP1251", CodePage::Win1251},
        {"И", "KOI8-R", CodePage::Koi8r},
        // Two words cut so keep the start's odds for a one-letter first word.
        {"С помощью", "CP1251", CodePage::Win1251},
        {"т е", "CP1251",
         CodePage::Win1251},  // not cp866 "Є х": a Ukrainian letter is no word here
    };
    ExpectEachDecodesRight(cases);
}

// Abbreviations of one lower-case letter ("т. е.", "и т. д."): the period after one ends no
// sentence, they come in pairs (also with their periods left out, as a list of the words has
// them: "т е" is not iso-8859-5 "Б у" in koi8-r, nor cp866 "в •" in mac-cyrillic), and what
// other pages read instead is no text: initials with no name after them ("Р. Е."), a sign alone
// before a period ("в. •."), a word of Ukrainian letters only ("Є ф", "її"; but a text of many
// such capitals may be a table of them).
TEST(Detect, AbbreviationsOfOneLetter) {
    for (const Page& p : kPages)
        for (const char* text : {"т. е.", "т. д.", "т е", "т д", "т. п.", "т. к."})
            ExpectDecodesRight(In(text, p.iconv), p.page, std::string(p.iconv) + " " + text);
    const TextIn cases[] = {
        {"и т. д.", "ISO-8859-5", CodePage::Iso8859_5},  // Ш в. Ф. in windows-1251
        {"и т. д.", "CP866", CodePage::Cp866},           // Ё в. ¤. in windows-1251
        // A letter before a period scores as an abbreviation, not as the word it may be.
        {"и т.", "ISO-8859-5", CodePage::Iso8859_5},  // Ш в. in windows-1251
        {"т. п.", "KOI8-R", CodePage::Koi8r},         // д. а. in iso-8859-5
        {"е., 2", "KOI8-R", CodePage::Koi8r},         // ≈., 2 in mac-cyrillic
        {"т д", "CP1251", CodePage::Win1251},         // Є ф in cp866
        {"т д", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"ф", "CP1251", CodePage::Win1251},  // є in iso-8859-5
        {"дд", "CP866", CodePage::Cp866},    // ЄЄ in iso-8859-5
        {"ВВ", "KOI8-R", CodePage::Koi8r},   // її in cp866
        // Initials keep their capitals, Ukrainian its words; so does a capital alone that ends
        // a sentence before another.
        {"А. С. Пушкин", "KOI8-R", CodePage::Koi8r},
        {"Выберите вариант Б. Затем нажмите кнопку.", "CP1251", CodePage::Win1251},
        {"Выберите вариант Б. Затем нажмите кнопку.", "KOI8-R", CodePage::Koi8r},
        {"Ґанок є в кожній хаті", "CP1251", CodePage::Win1251},
        // A page's table lists its capitals one by one.
        {"B4\tЄ\tбуква Є\nB6\tІ\tбуква І\nB7\tЇ\tбуква Ї\nBD\tҐ\tбуква Ґ\n", "KOI8-U",
         CodePage::Koi8u},
    };
    ExpectEachDecodesRight(cases);
}

// Fields to fill in, one letter repeated ("ДД.ММ.ГГГГ"), are no words of the language, and
// box drawing or Ukrainian letters in other pages.
TEST(Detect, FieldsOfRepeatedLetters) {
    const TextIn cases[] = {
        {"ДД.ММ.ГГГГ", "CP1251", CodePage::Win1251},
        {"ДД.ММ.ГГГГ", "CP866", CodePage::Cp866},
        {"ГГГГ-ММ-ДД", "ISO-8859-5", CodePage::Iso8859_5},
        {"дата: ДД.ММ.ГГ", "CP1251", CodePage::Win1251},
        {"дата: ДД.ММ.ГГ", "MAC-CYRILLIC", CodePage::MacCyrillic},
        // Longer fields: a number's digits, up to a 32-bit one's eight in hexadecimal.
        {"код ННННННН", "KOI8-R", CodePage::Koi8r},
        {"код ННННННН", "CP866", CodePage::Cp866},
        {"код ННННННН", "ISO-8859-5", CodePage::Iso8859_5},
        {"шаблон ГГГГГГ", "CP1251", CodePage::Win1251},
        {"номер НННННН (6 цифр) и код ННННН", "KOI8-R", CodePage::Koi8r},
        // Fields run together, each letter written twice or more: "ччммсс" is not "ВВЛЛЯЯ".
        {"ччммсс", "CP1251", CodePage::Win1251},
        {"ччммсс", "ISO-8859-5", CodePage::Iso8859_5},
        {"ччммсс", "MAC-CYRILLIC", CodePage::MacCyrillic},
        {"дата ГГГГММДД", "CP866", CodePage::Cp866},
    };
    ExpectEachDecodesRight(cases);
}

// Garbled text saved again in a page: the page it was saved in, with the garbling to repair.
// (koi8-r read as windows-1251 and saved in it is plain koi8-r.)
TEST(Detect, GarbledTextSavedAgainIsReadInThePageItWasSavedIn) {
    struct Case {
        const char* written;
        const char* read_as;
        const char* saved_in;
        CodePage page;
    };
    const Case cases[] = {
        {"CP1251", "KOI8-R", "CP1251", CodePage::Win1251},
        {"KOI8-R", "CP1251", "KOI8-R", CodePage::Koi8r},
        {"UTF-8", "CP1251", "UTF-8", CodePage::Utf8},
    };
    const std::string line =
        "Программа установки пакетов завершила работу без ошибок, перезагрузите компьютер.";
    // ...and a text of some KiB, each page's reading repaired on its start first.
    std::string lines;
    for (int i = 0; lines.size() < 6000; ++i)
        lines += "Строка " + std::to_string(i) + ": " + line + "\n";
    for (const std::string& text : {line, lines})
        for (const Case& c : cases) {
            const std::string garbled = testing::Misread(text, c.written, c.read_as);
            const Detection d = DetectCodePage(In(garbled, c.saved_in));
            ASSERT_EQ(d.kind, DetectKind::Page);
            EXPECT_EQ(d.page, c.page)
                << c.written << " read as " << c.read_as << ", saved in " << c.saved_in << ", "
                << text.size() << " bytes: " << CanonicalName(d.page);
        }
}

// UTF-8 read in windows-1251, which has no 98, each "И" (D0 98) lost as "?", and the text saved
// in windows-1251 again: valid UTF-8 but for those, and the page's text, garbled.  One "И" left
// whole says the "?" are damage to a UTF-8 text.
TEST(Detect, GarbledTextWithTheBytesThePageLacksLost) {
    const std::string utf8 = In("Иван Иванович ищет Инну, а Инна уехала в Иваново.", "UTF-8");
    std::string lost = utf8;
    for (std::size_t at = 0; (at = lost.find("\xD0\x98", at)) != std::string::npos;)
        lost[++at] = '?';
    Detection d = DetectCodePage(lost);
    ASSERT_EQ(d.kind, DetectKind::Page) << d.reason;
    EXPECT_EQ(d.page, CodePage::Win1251) << CanonicalName(d.page);
    std::string damaged = utf8;
    damaged[damaged.find("\xD0\x98") + 1] = '?';
    d = DetectCodePage(damaged);
    EXPECT_EQ(d.page, CodePage::Utf8) << CanonicalName(d.page);
}

TEST(Detect, ByteOrderMarks) {
    const std::string text = "Привет, мир";
    struct Case {
        std::string bytes;
        CodePage page;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF" + In(text, "UTF-8"), CodePage::Utf8},
        {"\xFF\xFE" + In(text, "UTF-16LE"), CodePage::Utf16},
        {"\xFE\xFF" + In(text, "UTF-16BE"), CodePage::Utf16},
        {In(text, "UTF-16LE"), CodePage::Utf16le},
        {In(text, "UTF-16BE"), CodePage::Utf16be},
        // A word or a letter: its high bytes 0x04 are no controls of ASCII text.
        {In("ю", "UTF-16LE"), CodePage::Utf16le},
        {In("хм", "UTF-16LE"), CodePage::Utf16le},
        {In("шкаф", "UTF-16BE"), CodePage::Utf16be},
        // English in UTF-16 is half zero bytes, which is no binary.
        {In("plain English text", "UTF-16LE"), CodePage::Utf16le},
        {"\xFF\xFE" + In("x", "UTF-16LE"), CodePage::Utf16},
        // ...and a short text may be more dashes and quotes (high bytes 0x20) than letters.
        {In("— в", "UTF-16LE"), CodePage::Utf16le},
        {In("«Да» — нет", "UTF-16BE"), CodePage::Utf16be},
        // Signs whose low byte is zero: a stressed vowel's accent U+0300, box drawing's U+2500.
        {In("Това е но̀вият файл на потребителя", "UTF-16LE"), CodePage::Utf16le},
        {In("┌──────┐\n│ Итог │\n└──────┘\n", "UTF-16BE"), CodePage::Utf16be},
        {In("──────── Итого за месяц ────────", "UTF-16LE"), CodePage::Utf16le},
        {In("──────── Итого за месяц ────────", "UTF-16BE"), CodePage::Utf16be},
        // The mark alone.
        {"\xEF\xBB\xBF", CodePage::Utf8},
    };
    for (const Case& c : cases) {
        const Detection d = DetectCodePage(c.bytes);
        ASSERT_EQ(d.kind, DetectKind::Page) << CanonicalName(c.page);
        EXPECT_EQ(d.page, c.page) << "got " << CanonicalName(d.page);
        if (c.page == CodePage::Utf16) {
            EXPECT_EQ(DecodeLossy(c.bytes, d.page).find(0xFEFF), std::u32string::npos);
        }
    }
}

TEST(Detect, AsciiBinaryAndEmpty) {
    struct Case {
        std::string bytes;
        DetectKind kind;
        std::string_view reason;
    };
    std::string elf(
        "\x7F"
        "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0",
        20);
    std::string random;
    std::uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245 + 12345;
        random.push_back(static_cast<char>(x >> 24));
    }
    const Case cases[] = {
        {"", DetectKind::Unknown, "empty"},
        {"Hello, world!\r\nSecond line\tand a tab\x1A", DetectKind::Ascii, ""},
        {"\x1B[1mbold\x1B[0m\n", DetectKind::Ascii, ""},
        {elf, DetectKind::Unknown, "binary"},
        {random, DetectKind::Unknown, "binary"},
        {"text\x01\x02\x03\x04 more", DetectKind::Unknown, "binary"},
        {std::string("\xCF\xF0\0\xE8", 4), DetectKind::Unknown, "binary"},
        // A Western page's text: its accented letters stand inside Latin words.
        {In("Grüße aus München! Die Straße ist schön.\n", "ISO-8859-1"), DetectKind::Unknown,
         "not text"},
        {In("El niño comió una manzana en el jardín.\n", "ISO-8859-1"), DetectKind::Unknown,
         "not text"},
        {In("Café, crème brûlée.\n", "CP1252"), DetectKind::Unknown, "not text"},
        // ...but letters after a format are words: "%liд" is days.
        {In("%liд %liч %liм %liс\n", "CP1251"), DetectKind::Page, ""},
    };
    for (const Case& c : cases) {
        const Detection d = DetectCodePage(c.bytes);
        EXPECT_EQ(d.kind, c.kind) << c.bytes.size() << " bytes";
        EXPECT_EQ(d.reason, c.reason);
    }
}

TEST(Detect, PagesThatReadTheInputAlikeGiveTheCommonerOne) {
    // Lower case without я is the same bytes in mac-cyrillic and windows-1251; Russian in
    // koi8-u is the same bytes as in koi8-r.
    const std::string lower = "тихо шумит лес";
    ASSERT_EQ(In(lower, "MAC-CYRILLIC"), In(lower, "CP1251"));
    EXPECT_EQ(DetectCodePage(In(lower, "MAC-CYRILLIC")).page, CodePage::Win1251);
    const std::string koi = In(kLong[0], "KOI8-U");
    ASSERT_EQ(koi, In(kLong[0], "KOI8-R"));
    EXPECT_EQ(DetectCodePage(koi).page, CodePage::Koi8r);
    // ...and in cp1125 as in cp866, but for a degree sign, which cp1125 lacks.
    const std::string dos = In(kLong[1], "CP1125");
    ASSERT_EQ(dos, In(kLong[1], "CP866"));
    EXPECT_EQ(DetectCodePage(dos).page, CodePage::Cp866);
    for (const char* text : {"Угол 90°", "Температура 25°C, влажность 80%"})
        EXPECT_EQ(DetectCodePage(In(text, "CP866")).page, CodePage::Cp866) << text;
    // Where they differ, the text decides: я is 0xDF in mac-cyrillic, Я in windows-1251.
    EXPECT_EQ(DetectCodePage(In("моя земля", "MAC-CYRILLIC")).page, CodePage::MacCyrillic);
}

TEST(Detect, LongAsciiStartDoesNotHideTheText) {
    std::string bytes;
    while (bytes.size() < (5u << 20)) bytes += "int main(void) { return 0; } /* plain ASCII */\n";
    bytes += In(kLong[1], "CP866");
    std::array<SampleRange, 1 + kDetectSamples> storage{};
    std::vector<std::string_view> samples;
    for (const SampleRange& r : DetectSampleRanges(bytes.size(), storage))
        samples.push_back(std::string_view(bytes).substr(r.offset, r.size));
    const Detection d = DetectCodePage(samples);
    ASSERT_EQ(d.kind, DetectKind::Page);
    EXPECT_EQ(d.page, CodePage::Cp866);
}

TEST(Detect, SampleRangesCoverTheInputInOrder) {
    const std::uint64_t sizes[] = {0,
                                   1,
                                   kDetectHead - 1,
                                   kDetectHead,
                                   kDetectHead + 1,
                                   kDetectHead + kDetectSamples * kDetectSampleSize,
                                   kDetectHead + kDetectSamples * kDetectSampleSize + 1,
                                   100ull << 20,
                                   (100ull << 30) + 7};
    for (std::uint64_t size : sizes) {
        std::array<SampleRange, 1 + kDetectSamples> storage{};
        const auto ranges = DetectSampleRanges(size, storage);
        ASSERT_FALSE(ranges.empty());
        EXPECT_EQ(ranges.front().offset, 0u);
        std::uint64_t end = 0, total = 0;
        for (const SampleRange& r : ranges) {
            EXPECT_GE(r.offset, end) << size;
            EXPECT_EQ(r.offset % 2, 0u) << size;
            end = r.offset + r.size;
            total += r.size;
        }
        EXPECT_EQ(end, size) << "the last range ends the input";
        EXPECT_LE(total, kDetectHead + kDetectSamples * kDetectSampleSize + 1);
    }
}

TEST(Detect, BrokenUtf8) {
    // A text cut inside its last character is still UTF-8.
    std::string cut = In("Привет, мир", "UTF-8");
    cut.pop_back();
    EXPECT_EQ(DetectCodePage(cut).page, CodePage::Utf8);
    // A lead byte without its continuation, and continuation bytes without a lead, are not.
    EXPECT_EQ(DetectCodePage(In("Ёжик", "CP866")).page, CodePage::Cp866);
    EXPECT_EQ(DetectCodePage(In("ЁЖИК В ТУМАНЕ", "CP866")).page, CodePage::Cp866);
    // UTF-8 all but never has a broken sequence, so a page's lone letter is no UTF-8 error and
    // the next two letters no odd character ("к ЦП" is not "� ƿ")...
    EXPECT_EQ(DetectCodePage(In("к ЦП", "ISO-8859-5")).page, CodePage::Iso8859_5);
    // ...but a line of UTF-8 with one stray byte of another page is UTF-8 still.
    EXPECT_EQ(DetectCodePage(In("Файл сохранён", "UTF-8") + "\xB9" + In(" в папке", "UTF-8")).page,
              CodePage::Utf8);
}

// Two capitals of iso-8859-5 may be valid UTF-8: "ЦП" is C6 BF, "ƿ", a letter of Latin
// Extended-B that text all but never has.  The Latin letters that living languages write with
// are UTF-8's still, and so is phonetics beside Russian.
TEST(Detect, PageTextThatIsValidUtf8OfRareLetters) {
    const TextIn cases[] = {
        {"ЦП", "ISO-8859-5", CodePage::Iso8859_5},
        {"ТОЧН", "ISO-8859-5", CodePage::Iso8859_5},
        {"Ș", "UTF-8", CodePage::Utf8},
        {"ơ", "UTF-8", CodePage::Utf8},
        {"Москва [mɐˈskva]", "UTF-8", CodePage::Utf8},
    };
    ExpectEachDecodesRight(cases);
}

// Text of another script's page is no Russian in any Cyrillic one, nor UTF-8 for the U+FFFD a
// decoder would put for its bytes.
TEST(Detect, OtherScriptsPagesAreUnknown) {
    const struct {
        const char* text;
        const char* iconv;
    } cases[] = {
        {"日本語のテキスト\n", "EUC-JP"},
        {"日本語のテキスト、もう少し長い文章です。\n", "SHIFT_JIS"},
        {"中文文本，这是一个测试。\n", "GBK"},
    };
    for (const auto& c : cases) {
        const Detection d = DetectCodePage(In(c.text, c.iconv));
        EXPECT_EQ(d.kind, DetectKind::Unknown)
            << c.iconv << ": " << CanonicalName(d.page) << " (" << d.confidence << "%)";
    }
}

// koi8-r's double rule "═" is windows-1251's no-break space: a frame is koi8-r's still.
TEST(Detect, AFrameOfDoubleLinesInKoi8r) {
    ExpectDecodesRight(In("╔══════════╗\n║ Товар    ║\n╚══════════╝\n", "KOI8-R"), CodePage::Koi8r,
                       "frame");
}

// Valid UTF-8 that is little or no Russian is UTF-8 still: no page whose reading has no Russian
// letter ("H–µllo" in mac-cyrillic, "┬░" in cp866) nor one that meets a byte it leaves undefined
// ("★" is windows-1251 "в", 98, "…") wins over it, and characters far from Russian are text.
TEST(Detect, Utf8ThatIsLittleOrNoRussian) {
    const char* const texts[] = {
        "H\u0435llo world, this is a test of the text.",  // a Cyrillic е among Latin letters
        "The C\u0430t sat on the mat",
        "°C",
        "★",
        "✓ done",
        "你好，世界",
        "😀 ok",
        "\xEF\xBB\xBFHello\n\xEF\xBB\xBFWorld\n",  // two files with byte-order marks, joined
        // Units' symbols: mixed case as they are ("кБ" is cp866 "╨║╨С" otherwise).
        "Flash: 512 кБ, RAM: 64 кБ",
        "C1 = 100 нФ",
        // Letters a decoder lost (a windows-1251 file opened as UTF-8 and saved): U+FFFD.
        "/* \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD\uFFFD "
        "*/\nint x;\n",
        // Garbled, valid UTF-8 all the same: iso-8859-5 reads its continuation bytes as C1
        // controls.
        "\u0420\u0405\u0420\u00B5 tty",  // "РЅРµ": "не", UTF-8 read as windows-1251
        // A Latin letter inside a Latin word, emoji alone: windows-1251 would read
        // "Г–sterreich", mac-cyrillic "рЯШАрЯША".  (A sign of two bytes alone is as likely two
        // letters of a page: "°" is iso-8859-5's "ТА".)
        "Österreich, Macintosh",
        "Århus",
        "Bozo kɛlɛngaxo",
        "😀😀",
        "❤️",
        "✓",
    };
    for (const char* text : texts) {
        const Detection d = DetectCodePage(text);
        EXPECT_EQ(d.kind, DetectKind::Page) << text << ": " << d.reason;
        EXPECT_EQ(d.page, CodePage::Utf8) << text << ": " << CanonicalName(d.page);
    }
}

TEST(Detect, Utf8ThatGoesOnInAnotherPageIsThatPage) {
    // UTF-8 leads at once and is soon the only reading left, but the input must be UTF-8 to its
    // end: a file appended to in another page is that page's text, with garbled lines.
    std::string utf8;
    while (utf8.size() < 8192) utf8 += std::string(kLong[1]);
    for (const Page& p : kPages) {
        if (p.page == CodePage::Utf8 || p.page == CodePage::Utf16le) continue;
        SCOPED_TRACE(p.iconv);
        const std::string in_page = In(kLong[1], p.iconv) + In(kLong[0], p.iconv) + "\n";
        const Detection d = DetectCodePage(utf8 + in_page);
        ASSERT_EQ(d.kind, DetectKind::Page);
        EXPECT_EQ(DecodeLossy(in_page, d.page), DecodeLossy(in_page, p.page))
            << CanonicalName(d.page);
    }
    // Also where the page's part lies beyond the first sample, at the end of a large file.
    std::string large;
    while (large.size() < kDetectHead + 4 * kDetectSampleSize) large += utf8;
    large += In(kLong[1], "KOI8-R");
    std::array<SampleRange, 1 + kDetectSamples> storage{};
    std::vector<std::string_view> samples;
    for (const SampleRange& r : DetectSampleRanges(large.size(), storage))
        samples.push_back(std::string_view(large).substr(r.offset, r.size));
    EXPECT_EQ(DetectCodePage(samples).page, CodePage::Koi8r);
    // The page's part may start in the middle of a line.
    const std::string cut = utf8.substr(0, utf8.find(' ', 4000)) + In(kLong[1], "CP866");
    EXPECT_EQ(DetectCodePage(cut).page, CodePage::Cp866);
    // A stray byte of another page far into UTF-8 text leaves it UTF-8, and so do lines that
    // are no Russian in any page: Latin-1, binary.
    EXPECT_EQ(DetectCodePage(utf8 + "\xB9" + utf8).page, CodePage::Utf8);
    const std::string latin1 = In("Café crème, déjà vu, à la façon de la région.\n", "LATIN1");
    EXPECT_EQ(DetectCodePage(utf8 + latin1 + latin1 + latin1).page, CodePage::Utf8);
    std::string binary;
    for (int b = 0x80; b < 0x100; ++b) binary += static_cast<char>(b);
    EXPECT_EQ(DetectCodePage(utf8 + binary).page, CodePage::Utf8);
    samples.back() = std::string_view(utf8);
    EXPECT_EQ(DetectCodePage(samples).page, CodePage::Utf8) << "samples cut inside characters";
}

}  // namespace
}  // namespace perekod
