// Writes reproducible, real-looking Russian prose in Windows-1251 for the speed race: words
// of everyday Russian in sentences and paragraphs, lines wrapped as in a book, with CR LF line
// ends (or LF alone, which the line rules read as one single line).
//
// Usage: perekod_bench_text BYTES [crlf|lf] > FILE      (exactly BYTES bytes)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// clang-format off
constexpr std::string_view kWords[] = {
    "и", "в", "не", "на", "я", "быть", "он", "с", "что", "а", "по", "это", "она", "этот", "к",
    "но", "они", "мы", "как", "из", "у", "который", "то", "за", "свой", "весь", "год", "от",
    "так", "о", "для", "ты", "же", "все", "тот", "мочь", "вы", "человек", "такой", "его",
    "сказать", "только", "или", "ещё", "бы", "себя", "один", "уже", "до", "время", "если",
    "сам", "когда", "другой", "вот", "говорить", "наш", "мой", "знать", "стать", "при",
    "чтобы", "дело", "жизнь", "кто", "первый", "очень", "два", "день", "её", "новый", "рука",
    "даже", "во", "со", "раз", "где", "там", "под", "можно", "ну", "какой", "после", "их",
    "работа", "без", "самый", "потом", "надо", "хотеть", "ли", "слово", "идти", "большой",
    "должен", "место", "иметь", "ничто", "город", "дом", "дорога", "окно", "вечер", "утро",
    "ночь", "солнце", "река", "лес", "поле", "земля", "небо", "вода", "огонь", "ветер", "снег",
    "дождь", "зима", "весна", "лето", "осень", "друг", "брат", "сестра", "мать", "отец",
    "сын", "дочь", "девушка", "старик", "голос", "глаза", "лицо", "голова", "сердце", "душа",
    "мысль", "вопрос", "ответ", "правда", "сила", "власть", "война", "мир", "страна",
    "история", "письмо", "книга", "бумага", "стол", "стул", "дверь", "комната", "улица",
    "площадь", "машина", "поезд", "вокзал", "деревня", "хлеб", "молоко", "чай", "сахар",
    "деньги", "рубль", "копейка", "работать", "читать", "писать", "думать", "смотреть",
    "видеть", "слышать", "понимать", "любить", "ждать", "жить", "сидеть", "стоять", "лежать",
    "пошёл", "пришёл", "нашёл", "сказал", "ответил", "спросил", "улыбнулась", "посмотрел",
    "вдруг", "тихо", "громко", "быстро", "медленно", "хорошо", "плохо", "сегодня", "завтра",
    "вчера", "всегда", "никогда", "иногда", "почему", "зачем", "поэтому", "однако", "хотя",
    "тоже", "также", "здесь", "туда", "сюда", "далеко", "близко", "белый", "чёрный",
    "красный", "зелёный", "синий", "старый", "молодой", "высокий", "низкий", "тёплый",
    "холодный", "длинный", "короткий", "тяжёлый", "лёгкий", "счастье", "щука", "объявление",
    "съезд", "шёпот", "жёлтый", "цветок", "чудо", "юность", "язык", "эхо", "фонарь", "хозяин",
    "шляпа", "щедрый", "подъезд", "Москва", "Петербург", "Россия", "Волга", "Иван", "Пётр",
    "Анна", "Наталья", "Сергей", "Михаил", "Ольга", "Фёдор", "Юрий", "Елена",
};
// clang-format on

// UTF-8 Cyrillic (А to я, Ё, ё, the em dash) and ASCII to Windows-1251.
std::string ToWin1251(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // `len` is the length of the whole sequence, and the lead byte gives the first bits. For
        // "я", bytes D1 8F, the lead leaves 0x11, and the loop shifts that by six bits and adds
        // 0x0F, which makes U+044F.
        unsigned cp = 0;
        std::size_t len = 0;
        if ((b & 0xE0) == 0xC0)
            cp = b & 0x1Fu, len = 2;
        else if ((b & 0xF0) == 0xE0)
            cp = b & 0x0Fu, len = 3;
        else {
            // Four-byte sequences and stray continuation bytes both end here, since only two- and
            // three-byte lead bytes are accepted above.
            std::fprintf(stderr, "bad UTF-8\n");
            std::exit(2);
        }
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += len;
        // А to я is one unbroken run in both encodings, so an offset is enough: U+044F gives 0xC0
        // + 0x3F = 0xFF. Ё and ё lie outside the run and need their own branches.
        if (cp >= 0x410 && cp <= 0x44F)
            out += static_cast<char>(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            out += '\xA8';
        else if (cp == 0x451)
            out += '\xB8';
        else if (cp == 0x2014)
            out += '\x97';
        else {
            // main converts every word and the dash before it writes its first line, so stopping
            // here leaves no partial text on stdout.
            std::fprintf(stderr, "no Windows-1251 byte for U+%04X\n", cp);
            std::exit(2);
        }
    }
    return out;
}

// Takes a Windows-1251 byte, not UTF-8. Lower-case а to я fill 0xE0 to 0xFF, 0x20 above their
// capitals, so я (0xFF) becomes Я (0xDF); ё is a separate pair. Bytes that are not lower-case
// Russian or Latin letters come back unchanged.
char Capital(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xE0) return static_cast<char>(b - 0x20);
    if (b == 0xB8) return '\xA8';
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    return c;
}

// xorshift64*: the same text on every machine.
class Random {
  public:
    std::uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // Gives 0 to n - 1 from the upper 31 bits of the draw; `n` must not be zero.
    unsigned Below(unsigned n) { return static_cast<unsigned>((Next() >> 33) % n); }
    // Below(100) gives 0 to 99, so Chance(15) is true for the 15 values 0 to 14.
    bool Chance(unsigned percent) { return Below(100) < percent; }

  private:
    // Must not be zero: shifts and XORs would keep a zero state at zero for good. Changing the
    // seed, or the number or order of draws in main, changes the generated text.
    std::uint64_t state_ = 0x20261222u;
};

// Keeps `written_ + buffer_.size()` at or below `limit_`, which Line relies on when it subtracts.
// `eol_` is only a view, so the characters behind it must outlive the writer; main passes string
// literals.
class Writer {
  public:
    Writer(std::uint64_t limit, std::string_view eol) : limit_(limit), eol_(eol) {
        buffer_.reserve(1 << 20);
    }
    // Counts bytes still in the buffer as well as those written, so it turns true as soon as the
    // limit is reached.
    bool full() const { return written_ + buffer_.size() >= limit_; }
    // A line and its end, cut so that the output is exactly `limit` bytes long.
    void Line(const std::string& text) {
        std::string line = text + std::string(eol_);
        const std::uint64_t room = limit_ - written_ - buffer_.size();
        if (line.size() > room) {
            // With 10 bytes of room and CR LF, the line keeps 8 characters and its line end. If
            // even the line end does not fit, spaces fill the gap; with no room left nothing is
            // added, so calls after the limit do no harm.
            line = room >= eol_.size() ? text.substr(0, room - eol_.size()) + std::string(eol_)
                                       : std::string(room, ' ');
        }
        buffer_ += line;
        if (buffer_.size() >= (1 << 20) || full()) Flush();
    }
    void Flush() {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size()) {
            std::perror("write");
            std::exit(1);
        }
        // Moves the count from the buffer to `written_` together with the clear, so their sum, and
        // with it full(), does not change.
        written_ += buffer_.size();
        buffer_.clear();
    }

  private:
    std::uint64_t limit_;
    std::string_view eol_;
    std::uint64_t written_ = 0;
    std::string buffer_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 ||
        (argc == 3 && std::strcmp(argv[2], "crlf") != 0 && std::strcmp(argv[2], "lf") != 0)) {
        std::fprintf(stderr, "usage: %s BYTES [crlf|lf] > FILE\n", argv[0]);
        return 2;
    }
    // An argument that does not start with a number parses as 0; the writer is then full at once
    // and the output is empty.
    const std::uint64_t limit = std::strtoull(argv[1], nullptr, 10);
    Writer out(limit, argc == 3 && std::strcmp(argv[2], "lf") == 0 ? "\n" : "\r\n");
    std::vector<std::string> words;
    // Converted once up front. From here on one byte is one character, so size() can serve as the
    // line width below.
    for (std::string_view w : kWords) words.push_back(ToWin1251(w));
    const std::string dash = ToWin1251("— ");
    // The full stop fills four of the eight places, so about half of the sentences end with it.
    const char* const endings[] = {".", ".", ".", ".", "!", "?", "...", ";"};

    Random random;
    while (!out.full()) {
        // A paragraph: some sentences wrapped at a width of 60 to 78, then an empty line.
        const std::size_t width = 60 + random.Below(19);
        std::string line = random.Chance(15) ? dash : "";
        const unsigned sentences = 2 + random.Below(9);
        for (unsigned s = 0; s < sentences && !out.full(); ++s) {
            const unsigned count = 4 + random.Below(11);
            for (unsigned w = 0; w < count; ++w) {
                // A copy, so the capital letter and punctuation added below do not alter the word
                // list.
                std::string word = words[random.Below(static_cast<unsigned>(words.size()))];
                if (w == 0) word[0] = Capital(word[0]);
                if (w + 1 == count)
                    word += endings[random.Below(8)];
                else if (random.Chance(12))
                    word += ',';
                // The 1 is the joining space: at width 60, a line of 53 and a word of 7 make 61,
                // so the word starts a new line. A line holding only the dash is never broken off,
                // and as the dash brings its own space, none is added after it.
                if (!line.empty() && line != dash && line.size() + 1 + word.size() > width) {
                    out.Line(line);
                    line.clear();
                }
                if (!line.empty() && line != dash) line += ' ';
                line += word;
            }
        }
        if (!line.empty()) out.Line(line);
        // Empty text still gets its line end, which makes the blank line between paragraphs.
        if (!out.full()) out.Line("");
    }
    out.Flush();
    return 0;
}
