// Repair of garbled text: every kind of misreading at depth 1 and 2, made with iconv(3); clean
// text untouched; a file garbled only in places.
#include "engine/repair.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/text_codec.h"
#include "tests/support/garble.h"

namespace perekod {
namespace {

using testing::MisreadChain;
using testing::U32;

const char* const kSentences[] = {
    "Привет",
    "Завтра обещают сильный ветер и мокрый снег.",
    "Ошибка: не удалось открыть файл настроек.",
    "ЩЁЛКНИТЕ ПО ЗНАЧКУ, ЧТОБЫ ПРОДОЛЖИТЬ",
    // A terminal's colours and bell: ASCII's controls, alike in every reading.
    "\x1b[31mОшибка чтения файла\x1b[0m\a",
};

struct Kind {
    std::vector<std::pair<const char*, const char*>> steps;  // glibc names, in order
    std::string expected;                                    // Describe() of what was undone
};

std::string Undone(const RepairResult& r) {
    return r.undone.empty() ? "nothing" : Describe(r.undone.front().chain);
}

void ExpectRepaired(const Kind& kind) {
    for (const char* sentence : kSentences) {
        const std::string garbled = MisreadChain(sentence, kind.steps);
        ASSERT_NE(garbled, sentence);
        const RepairResult r = RepairText(U32(garbled));
        EXPECT_EQ(ToUtf8(r.text), sentence) << kind.expected << ": " << garbled;
        EXPECT_EQ(Undone(r), kind.expected) << garbled;
    }
}

TEST(Repair, EveryMisreadingAtDepthOne) {
    const Kind kinds[] = {
        {{{"UTF-8", "CP1251"}}, "utf-8 read as windows-1251"},
        {{{"KOI8-R", "CP1251"}}, "koi8-r read as windows-1251"},
        {{{"CP1251", "KOI8-R"}}, "windows-1251 read as koi8-r"},
        {{{"UTF-8", "CP866"}}, "utf-8 read as cp866"},
        {{{"CP1251", "CP1252"}}, "windows-1251 read as windows-1252"},
        {{{"UTF-8", "KOI8-R"}}, "utf-8 read as koi8-r"},
        {{{"UTF-8", "CP1252"}}, "utf-8 read as windows-1252"},
        {{{"CP866", "CP1251"}}, "cp866 read as windows-1251"},
        {{{"CP1251", "CP866"}}, "windows-1251 read as cp866"},
        {{{"KOI8-R", "CP866"}}, "koi8-r read as cp866"},
        {{{"UTF-8", "ISO-8859-5"}}, "utf-8 read as iso-8859-5"},
        // ISO-8859-1 (a database's or a script's "latin1") has the C1 controls where
        // windows-1252 has its signs: "р" is D1 80, "Ñ" and U+0080 there, "Ñ€" here.
        {{{"UTF-8", "ISO-8859-1"}}, "utf-8 read as windows-1252"},
        {{{"CP1251", "ISO-8859-1"}}, "windows-1251 read as windows-1252"},
    };
    for (const Kind& kind : kinds) ExpectRepaired(kind);
}

TEST(Repair, ChainsOfTwo) {
    const Kind kinds[] = {
        {{{"UTF-8", "CP1251"}, {"UTF-8", "CP1251"}},
         "utf-8 read as windows-1251, then utf-8 read as windows-1251"},
        {{{"KOI8-R", "CP1251"}, {"UTF-8", "CP1251"}},
         "koi8-r read as windows-1251, then utf-8 read as windows-1251"},
        {{{"CP1251", "KOI8-R"}, {"UTF-8", "CP1251"}},
         "windows-1251 read as koi8-r, then utf-8 read as windows-1251"},
        {{{"UTF-8", "CP1251"}, {"UTF-8", "KOI8-R"}},
         "utf-8 read as windows-1251, then utf-8 read as koi8-r"},
        {{{"CP1251", "CP1252"}, {"UTF-8", "CP1251"}},
         "windows-1251 read as windows-1252, then utf-8 read as windows-1251"},
        {{{"UTF-8", "ISO-8859-1"}, {"UTF-8", "ISO-8859-1"}},
         "utf-8 read as windows-1252, then utf-8 read as windows-1252"},
        {{{"UTF-8", "CP866"}, {"UTF-8", "CP1251"}},
         "utf-8 read as cp866, then utf-8 read as windows-1251"},
    };
    for (const Kind& kind : kinds) ExpectRepaired(kind);
}

// What Russian text has besides its letters comes back with them, through each misreading the
// text can go through, and the clean text is left alone: quotes and dashes however few letters
// stand between them; a European name's letters; the frames and tables DOS text draws with box
// drawing (not letters that another chain makes of them, "ЩЭЭЭЭЭЛ").
TEST(Repair, WhatTheTextHasBesidesLetters) {
    using Steps = std::vector<std::pair<const char*, const char*>>;
    const struct {
        std::string text;
        std::vector<Steps> kinds;
    } cases[] = {
        {"«binary», «text» или «without-match» — «text».",
         {{{"UTF-8", "CP1251"}},
          {{"UTF-8", "CP866"}},
          {{"CP1251", "KOI8-R"}},
          {{"CP1251", "CP1252"}},
          {{"CP1251", "CP1252"}, {"UTF-8", "CP1251"}}}},
        {"Словари для норвежского (Bokmål) собраны в Zürich, см. ș и ț.",
         {{{"UTF-8", "CP1251"}},
          {{"UTF-8", "CP866"}},
          {{"UTF-8", "KOI8-R"}},
          {{"UTF-8", "CP1251"}, {"UTF-8", "CP1251"}}}},
        {"╔══════════════╗\n║ Отчёт за март ║\n╟──────┬───────╢\n║ Итого │ 1 234 ║\n"
         "╚══════╧═══════╝\n",
         {{{"UTF-8", "CP1251"}}, {{"UTF-8", "KOI8-R"}}, {{"CP866", "CP1251"}}}},
        // Characters no Russian page has come back with UTF-8 undone: arrows, mathematics,
        // emoji, stress marks.
        {"Стрелка → показывает направление.\nПривет 😀 как дела\nx ≤ 5 и y ≥ 3, значит всё ✓\n"
         "Москва́ — столи́ца России.\n",
         {{{"UTF-8", "CP1251"}}, {{"UTF-8", "CP866"}}, {{"UTF-8", "CP1252"}}}},
    };
    for (const auto& c : cases) {
        for (const Steps& steps : c.kinds) {
            const std::string garbled = MisreadChain(c.text, steps);
            EXPECT_EQ(ToUtf8(RepairText(U32(garbled)).text), c.text) << garbled;
        }
        EXPECT_EQ(ToUtf8(RepairText(U32(c.text)).text), c.text);
    }
}

// Box drawing comes back in frames, tables and trees, where its pieces join; a piece or two
// that join nothing are no DOS text but letters of a short word ("мГн" is no "▄│▌", "юы" no "└┘").
TEST(Repair, BoxDrawingComesBackWhereItsPiecesJoin) {
    for (const char* text : {"мГн", "мБ", "10 ЭіБ", "юы"}) {
        const RepairResult r = RepairText(U32(text));
        EXPECT_EQ(ToUtf8(r.text), text) << Undone(r);
    }
    for (const char* text : {"└─ Итог: 5 штук", "├── Документы и письма",
                             "Знак\t╦\tставят в середине верхней рамки, знак\t╩\tв нижней."}) {
        const std::string garbled = MisreadChain(text, {{"CP866", "CP1251"}});
        EXPECT_EQ(ToUtf8(RepairText(U32(garbled)).text), text) << garbled;
    }
}

// Ukrainian and Serbian write with Russian's letters and a few of their own (і ї є ґ, ј љ њ ћ
// ђ џ): their words are no garbling of Russian ones ("відео" is koi8-r "БЁДЕН" read as
// windows-1251, "уклањање" mac-cyrillic "укла№а№е" read so).  Garbled Ukrainian comes back as it
// was (Serbian's own letters are none that repair gives back).
TEST(Repair, UkrainianAndSerbianAreLeftAsTheyAre) {
    const char* const lines[] = {"відео",
                                 "збій",
                                 "мій дім",
                                 "Помилка: не вдалося відкрити файл.",
                                 "Їжак їсть яблуко, Ґанок і двір, Євген",
                                 "Морате навести име за уклањање",
                                 "Коришћење мреже",
                                 "Ђорђе је нашао кључ, Џеп је пун."};
    for (const char* line : lines) {
        EXPECT_EQ(ToUtf8(RepairText(U32(line)).text), line);
        EXPECT_FALSE(FindGarbling(U32(line)).has_value()) << line;
    }
    const std::string text = "Помилка: не вдалося відкрити файл.\nЇжак їсть яблуко біля дому.\n";
    for (const auto& steps :
         std::vector<std::vector<std::pair<const char*, const char*>>>{{{"UTF-8", "CP1251"}},
                                                                       {{"UTF-8", "CP866"}},
                                                                       {{"UTF-8", "KOI8-R"}},
                                                                       {{"KOI8-U", "CP1251"}}})
        EXPECT_EQ(ToUtf8(RepairText(U32(MisreadChain(text, steps))).text), text)
            << steps[0].first << " read as " << steps[0].second;
}

TEST(Repair, UndefinedBytesCameBackAsC1Controls) {
    // "И" is D0 98 in UTF-8; windows-1251 has no 0x98, so a browser shows U+0098.
    const std::string garbled = MisreadChain("Иван", {{"UTF-8", "CP1251"}});
    ASSERT_NE(garbled.find("\xC2\x98"), std::string::npos);
    EXPECT_EQ(ToUtf8(RepairText(U32(garbled)).text), "Иван");
    // windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined: "Н" is D0 9D and "с" D1 81.
    const std::string latin = MisreadChain("Насос сломался", {{"UTF-8", "CP1252"}});
    ASSERT_NE(latin.find("\xC2\x9D"), std::string::npos);
    ASSERT_NE(latin.find("\xC2\x81"), std::string::npos);
    EXPECT_EQ(ToUtf8(RepairText(U32(latin)).text), "Насос сломался");
}

TEST(Repair, BytesLostOnTheWayAreFoundAgain) {
    // Garbled text saved in its page again loses the C1 controls ("?"), and a strict decoder
    // makes U+FFFD of them; in UTF-8, the lead byte before tells which letter it was.
    const struct {
        const char* text;
        std::pair<const char*, const char*> step;
        const char* lost;  // what the undefined byte became
    } cases[] = {
        {"Иван Иванович ищет Инну.", {"UTF-8", "CP1251"}, "?"},
        {"Иван Иванович ищет Инну.", {"UTF-8", "CP1251"}, "\xEF\xBF\xBD"},
        // windows-1252's lost bytes are "Ё", "А", "Н" and "с": the one that reads best.
        {"Насос сломался, Анна ещё спит.", {"UTF-8", "CP1252"}, "?"},
        {"Насос сломался, Анна ещё спит.", {"UTF-8", "CP1252"}, "\xEF\xBF\xBD"},
        // A guessed "Ё" is rare: "СТРОКА", not "СТРОКЁ" (read as "строке").
        {"Аргумент СТРОКА задан дважды.", {"UTF-8", "CP1252"}, "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost);
        std::string garbled = MisreadChain(c.text, {c.step});
        for (const char* c1 :
             {"\xC2\x81", "\xC2\x8D", "\xC2\x8F", "\xC2\x90", "\xC2\x98", "\xC2\x9D"})
            for (std::size_t at; (at = garbled.find(c1)) != std::string::npos;)
                garbled.replace(at, 2, c.lost);
        const RepairResult r = RepairText(U32(garbled));
        EXPECT_EQ(ToUtf8(r.text), c.text) << garbled;
    }
    // A "?" of its own stays: "Кто там?" garbled with nothing lost.
    const std::string question = MisreadChain("Кто там? Это я.", {{"UTF-8", "CP1251"}});
    EXPECT_EQ(ToUtf8(RepairText(U32(question)).text), "Кто там? Это я.");
}

TEST(Repair, MisreadAndUndoAgreeWithIconv) {
    const std::pair<Charset, const char*> pages[] = {
        {Charset::Utf8, "UTF-8"},           {Charset::Win1251, "CP1251"},
        {Charset::Koi8r, "KOI8-R"},         {Charset::Cp866, "CP866"},
        {Charset::Iso8859_5, "ISO-8859-5"}, {Charset::MacCyrillic, "MAC-CYRILLIC"},
        {Charset::Koi8u, "KOI8-U"},         {Charset::Win1252, "CP1252"},
    };
    const std::string text = "Съешь же ещё мягких булок";
    for (const auto& [written, written_name] : pages) {
        if (written == Charset::Win1252) continue;
        for (const auto& [read_as, read_name] : pages) {
            if (read_as == written || read_as == Charset::Utf8) continue;
            bool ok = false;
            const std::u32string garbled = Misread(U32(text), {written, read_as}, ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(ToUtf8(garbled), testing::Misread(text, written_name, read_name))
                << written_name << " read as " << read_name;
            EXPECT_EQ(ToUtf8(Undo(garbled, {written, read_as}, ok)), text);
            EXPECT_TRUE(ok);
        }
    }
}

TEST(Repair, CleanTextIsLeftAlone) {
    const char* const texts[] = {
        "",
        "Plain English, nothing to do.",
        "Привет",
        "ПРИВЕТ",
        "я",
        "Ёлки-палки, опять «Спартак» проиграл — 0:3.",
        "Сегодня в №5 вышла статья о café и naïve-подходах.",
        "Україна, Білорусь і Росія",  // Ukrainian letters are not a misreading
        "╔══════╗\n║ Меню ║\n╚══════╝",
        "grep -r \"ошибка\" /var/log | wc -l",
        "Съешь же ещё этих мягких французских булок, да выпей чаю.\r\nВторая строка.\r\n",
        "Температура: −5 °C, ветер 3 м/с.",
        "ГОСТ Р 34.11-2012, ФЗ-152, ООО «Ромашка»",
        // Other languages, in their own letters.
        "Љубав и пријатељство су најважнији у животу.",
        "Това е обикновен български текст за проба.",
        "Grüße aus München: schöne Straßen, gemütliche Cafés.",
        "L'élève a reçu le prix à Noël, déjà très fière.",
        // Letters that windows-1251 read as windows-1252 would make no word of two of: "è" is
        // 1251's "и", "¿" iso-8859-5's "П".
        "Lo stato di uscita è 0 se ESPRESSIONE non è null o 0, 1 se ESPRESSIONE è null",
        "¿¿¿",
        // Accented capitals inside Latin words ("Ó" is windows-1251's "У", read as windows-1252).
        "EXPRESIÓN1 -a EXPRESIÓN2     la EXPRESIÓN1 y la EXPRESIÓN2 son verdaderas",
        "KIFEJEZÉS1 -o KIFEJEZÉS2   vagy a KIFEJEZÉS1, vagy a KIFEJEZÉS2 igaz",
        // A Cyrillic letter or two among Latin ones (koi8-r's Б is cp866's │): too little to
        // tell garbling by.
        "A\u0411c",
        "x\u0411y\u0411",
        // Cyrillic look-alikes typed into Latin words, which mac-cyrillic read as koi8-r would
        // make quotes.
        "Virus check com\u0440lete. All viruses are working \u0440ro\u0440erly.",
        // Short words and abbreviations that another page reads as words.
        "янв\nфев\nмар\nапр\nмай\nиюн\nиюл\nавг\nсен\nокт\nноя\nдек",
        "Отчёт за месяц\nАвг\nИтого: 15 руб.",
        // Signs that a misreading would make letters of ("•••" is cp866 "еее" read as
        // mac-cyrillic).
        "••• ПРЕДУПРЕЖДЕНИЕ •••",
        // Belarusian's ў at a word's start, after a vowel.
        "нельга ўкладаць умовы адна ў адну",
        // Units' symbols are of mixed case as they are ("кПа" is no garbled "ЛЁБ").
        "Параметр    Значение\nP           250 кПа\nL           42 дБА",
        "ATmega328P  32 кБ  2 кБ\nC1 = 100 нФ, 5 мА, 3 МГц, 16 ГиБ",
        // The alphabet in a row, and words two single-byte misreadings would make others of.
        "абвгде АБВГДЕ abcde ABCDE",
        "яо\nЙи (ицзу)\nДјВу документ",
        // A frame's rule alone on its line (koi8-r's).
        "╔══════╦═══════╗\n║ Товар║ Цена  ║\n╠══════╬═══════╣\n║ Хлеб ║ 42    ║\n╚══════╩═══════╝",
        // A line wrongly repaired would lend its chain to the next ("Авг" as "Рту").
        "[find_call] 0x%lx: јалр\nАвг",
    };
    for (const char* text : texts) {
        const RepairResult r = RepairText(U32(text));
        EXPECT_EQ(ToUtf8(r.text), text);
        EXPECT_TRUE(r.undone.empty()) << text << ": " << Undone(r);
        EXPECT_EQ(r.lines_repaired, 0u);
    }
}

// A Russian word may run on from an ASCII one ("IPадрес"): garbled, its Latin letters stand
// beside ASCII ones, as a Latin word's accented letters do; the other words tell it apart.
TEST(Repair, WordsThatRunOnFromAsciiOnesComeBackWithTheRest) {
    const std::string text = "IPадрес и маска сети в POфайлы";
    const RepairResult r = RepairText(U32(MisreadChain(text, {{"CP1251", "CP1252"}})));
    EXPECT_EQ(ToUtf8(r.text), text) << Undone(r);
}

// Pages that hold the letters alike but a few misread only those: windows-1251's "я" is
// mac-cyrillic's "¤", a sign flush against the word's letters.
TEST(Repair, ASignInsideAWordThatAPageReadsForALetter) {
    const std::string text = "неправильные аргументы для инструкции, ячейка пуста";
    const RepairResult r = RepairText(U32(MisreadChain(text, {{"CP1251", "MAC-CYRILLIC"}})));
    EXPECT_EQ(ToUtf8(r.text), text) << Undone(r);
}

TEST(Repair, OnlyTheGarbledLinesOfAFile) {
    const std::string clean1 = "Первая строка, как надо.";
    const std::string clean2 = "English line in the middle";
    const std::string russian = "Эта строка пришла через браузер.";
    const std::string koi = "Эту строку прочли не в той кодировке.";
    const std::string file = clean1 + "\r\n" + MisreadChain(russian, {{"UTF-8", "CP1251"}}) +
                             "\r\n" + clean2 + "\n" + MisreadChain(koi, {{"KOI8-R", "CP1251"}}) +
                             "\r\n" + clean1;
    const RepairResult r = RepairText(U32(file));
    EXPECT_EQ(ToUtf8(r.text),
              clean1 + "\r\n" + russian + "\r\n" + clean2 + "\n" + koi + "\r\n" + clean1);
    EXPECT_EQ(r.lines, 5u);
    EXPECT_EQ(r.lines_non_ascii, 4u);
    EXPECT_EQ(r.lines_repaired, 2u);
    ASSERT_EQ(r.undone.size(), 2u);
    EXPECT_EQ(r.undone[0].lines + r.undone[1].lines, 2u);
}

// A letter or two that another single-byte page reads as other letters is too little to tell
// garbling by ("мВ" is no garbled "Эр"), unless the file's other lines show the chain; UTF-8 read
// as a page leaves enough even in a short word.
TEST(Repair, AShortWordIsRepairedByTheChainOfItsFile) {
    for (const char* text : {"мВ", "5 мВ", "пФ"}) {
        const RepairResult r = RepairText(U32(text));
        EXPECT_EQ(ToUtf8(r.text), text) << Undone(r);
    }
    EXPECT_EQ(ToUtf8(RepairText(U32(MisreadChain("Да", {{"UTF-8", "CP1251"}}))).text), "Да");
    const std::string text = "Эту строку прочли не в той кодировке.\nДа\n";
    const std::string garbled = MisreadChain(text, {{"KOI8-R", "CP1251"}});
    EXPECT_EQ(ToUtf8(RepairText(U32(garbled)).text), text) << garbled;
    // In a text garbled in places (most of its long lines clean) a short line is judged alone:
    // "дБ" is a decibel there.
    const std::string clean = "Первая строка, как надо.\nВторая строка, тоже как надо.\n";
    const std::string places =
        clean + MisreadChain("Эту строку прочли не в той кодировке.\n", {{"KOI8-R", "CP1251"}}) +
        "Уровень шума:\nдБ\nЦП\n";
    EXPECT_EQ(ToUtf8(RepairText(U32(places)).text),
              clean + "Эту строку прочли не в той кодировке.\nУровень шума:\nдБ\nЦП\n");
}

// Short lines before and after the line that shows the file's chain come back by it, whatever
// the chain: the lines before it are held until it is known.  (Not a short word that reads
// better as it is: "янв" of koi8-r read as windows-1251 is "СОЧ", an abbreviation.)
TEST(Repair, TheShortLinesOfAGarbledFileComeBackByItsChain) {
    const std::string text =
        "Ок\nВкл.\n00:01:02,500 --> 00:01:04,000\nСегодня мы поедем в город за покупками.\n"
        "и %s.\n- Да!\n";
    const std::vector<std::pair<const char*, const char*>> chains[] = {{{"UTF-8", "CP1251"}},
                                                                       {{"UTF-8", "CP866"}},
                                                                       {{"UTF-8", "CP1252"}},
                                                                       {{"KOI8-R", "CP1251"}},
                                                                       {{"CP1251", "CP1252"}}};
    for (const auto& chain : chains) {
        const std::string garbled = MisreadChain(text, chain);
        const RepairResult r = RepairText(U32(garbled));
        EXPECT_EQ(ToUtf8(r.text), text) << chain.front().first << " as " << chain.front().second;
        EXPECT_EQ(r.undone.size(), 1u) << Undone(r);
    }
}

// A short line that one misreading undone makes Russian enough lends that chain to the next
// line; where it leaves that line garbled still (the last of two misreadings undone), the
// whole search takes it.
TEST(Repair, AChainOfTheFileThatLeavesALineGarbledIsNotTheLastWord) {
    const std::string line = "оператору требуется приведение типов во время выполнения: %s\n";
    const std::string garbled =
        MisreadChain("- Да.\n" + line, {{"KOI8-R", "CP1251"}, {"UTF-8", "CP1251"}});
    const RepairResult r = RepairText(U32(garbled));
    EXPECT_TRUE(ToUtf8(r.text).ends_with("\n" + line)) << ToUtf8(r.text);
}

// A short line of a file garbled twice comes back whole by the file's chain, not half undone
// by the last misreading alone ("и" garbled twice was "Рё"): neither reading of so short a
// line is clean enough to tell by itself.
TEST(Repair, AShortLineOfAFileGarbledTwiceIsUndoneByTheFilesChain) {
    const std::string text =
        "Привет, как дела у тебя сегодня?\nи\nЭто проверка длинной строки текста.\nи\n";
    for (const auto& chain : {std::vector<std::pair<const char*, const char*>>{{"UTF-8", "CP1251"},
                                                                               {"UTF-8", "CP1251"}},
                              {{"KOI8-R", "CP1251"}, {"UTF-8", "CP1251"}}}) {
        const RepairResult r = RepairText(U32(MisreadChain(text, chain)));
        EXPECT_EQ(ToUtf8(r.text), text) << chain.front().first;
    }
}

// The chain of a long line is looked for on its start, which may end anywhere in a letter's
// garbled characters ("С‚" of "т"): phrases of several lengths put that end everywhere.
TEST(Repair, ALongLineIsRepairedWhole) {
    const char* const phrases[] = {
        "Очень длинная строка без конца, ",
        "Привет, как дела у тебя? ",
        "Абзац в одну строку, ",
        "Да, ",
    };
    for (const char* phrase : phrases) {
        std::string line;
        while (line.size() < 20000) line += phrase;
        for (const auto& chain :
             {std::vector<std::pair<const char*, const char*>>{{"UTF-8", "CP1251"}},
              {{"CP1251", "KOI8-R"}}}) {
            const std::string garbled = MisreadChain(line, chain);
            const RepairResult r = RepairText(U32(garbled));
            EXPECT_TRUE(ToUtf8(r.text) == line) << phrase << " " << chain.front().first;
            EXPECT_EQ(r.lines_repaired, 1u) << phrase;
        }
    }
}

TEST(Repair, FindGarblingNamesTheChainAndItsShare) {
    const std::string garbled =
        MisreadChain("Первая строка.\nВторая строка.\n", {{"UTF-8", "CP1251"}});
    const auto g = FindGarbling(U32(garbled + "Третья, чистая строка.\nplain ASCII\n"));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(Describe(g->chain), "utf-8 read as windows-1251");
    EXPECT_EQ(g->percent, 66);  // two of the three lines with Russian
    EXPECT_FALSE(FindGarbling(U32("Совсем чистый текст.\n")).has_value());
}

// Clean lines are passed over without a search; one garbled line after many clean ones is still
// found, and clean text of every kind is not.
TEST(Repair, FindGarblingPassesOverCleanLinesOnly) {
    std::string clean;
    for (int i = 0; i < 50; ++i)
        clean += "Строка номер " + std::to_string(i) + ", всё в порядке.\r\n";
    const std::string garbled =
        testing::Misread("Последняя строка пришла из почты.", "UTF-8", "CP1251");
    const auto g = FindGarbling(U32(clean + "plain ASCII\n" + garbled));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(Describe(g->chain), "utf-8 read as windows-1251");
    EXPECT_EQ(g->percent, 1);  // one line of the 51 with Russian
    for (const char* text : {"", "only ASCII\n", "Объём 64 КиБ, «кавычки» — и тире…\n",
                             "ЗАГОЛОВОК\nКороткий\nтекст\n"})
        EXPECT_FALSE(FindGarbling(U32(clean + text)).has_value()) << text;
}

// A short line that reads better in another page ("Авг", windows-1251 read as koi8-r "Рту")
// among a few hundred clean ones is no garbled text.
TEST(Repair, FindGarblingWantsOneLineInAHundred) {
    std::string clean;
    for (int i = 0; i < 150; ++i)
        clean += "Строка номер " + std::to_string(i) + ", всё в порядке.\n";
    const std::string odd = "Авг\n";
    EXPECT_FALSE(FindGarbling(U32(clean + odd)).has_value());
    const std::string garbled = MisreadChain("Две строки\nиз почты.\n", {{"UTF-8", "CP1251"}});
    const auto g = FindGarbling(U32(clean + garbled));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->percent, 1);  // two lines of the 152 with Russian
}

}  // namespace
}  // namespace perekod
