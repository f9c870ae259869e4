// Accuracy of code-page detection and of repair on text kept apart from the model's training
// data (see eval_corpus.h).  Prints one table per task; EVAL_VERBOSE=1 lists some misses of each
// row and page, EVAL_VERBOSE=all every one (the text, the answer, and what the answer reads the
// bytes as).
//
//   build/bench/bench/detect/detect_eval
//   EVAL_PROSE=prose.txt build/bench/bench/detect/detect_eval   (see prose-sentences)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/detect/eval_corpus.h"
#include "engine/code_page.h"
#include "engine/detect.h"
#include "engine/repair.h"
#include "engine/text_codec.h"

namespace perekod::bench {
namespace {

struct PageCase {
    CodePage page;
    const char* iconv;
    const char* prefix;  // a byte-order mark
};
constexpr std::array<PageCase, 9> kPages = {{
    {CodePage::Utf8, "UTF-8", ""},
    {CodePage::Win1251, "CP1251", ""},
    {CodePage::Koi8r, "KOI8-R", ""},
    {CodePage::Cp866, "CP866", ""},
    {CodePage::Koi8u, "KOI8-U", ""},
    {CodePage::Iso8859_5, "ISO-8859-5", ""},
    {CodePage::MacCyrillic, "MAC-CYRILLIC", ""},
    {CodePage::Utf16le, "UTF-16LE", ""},
    {CodePage::Utf16, "UTF-16LE", "\xFF\xFE"},
}};
// Other languages are also read in the pages of their own that detection knows.
constexpr std::array<PageCase, 10> kPagesOfOtherLanguages = {{
    kPages[0],
    kPages[1],
    kPages[2],
    kPages[3],
    kPages[4],
    kPages[5],
    kPages[6],
    kPages[7],
    kPages[8],
    {CodePage::Cp1125, "CP1125", ""},
}};
using Pages = std::span<const PageCase>;

// How many misses to list on standard error for each row and page: EVAL_VERBOSE=1 a few,
// EVAL_VERBOSE=all every one.
std::size_t Verbose() {
    static const std::size_t limit = [] {
        const char* v = std::getenv("EVAL_VERBOSE");
        if (v == nullptr) return std::size_t{0};
        if (std::string_view(v) == "all") return SIZE_MAX;
        return *v == '1' ? std::size_t{40} : std::size_t{0};
    }();
    return limit;
}

std::string Join(const std::vector<std::string>& words, std::size_t from, std::size_t n) {
    std::string out;
    for (std::size_t i = from; i < from + n; ++i) {
        if (i != from) out += ' ';
        out += words[i];
    }
    return out;
}

struct Row {
    std::string name;
    std::vector<std::string> texts;  // UTF-8
    bool long_ascii_start = false;
};

// Confidence against accuracy: answers by their confidence in tens of percent.
struct Calibration {
    std::array<std::size_t, 11> right{}, all{}, stated{};
    void Add(int confidence, bool ok) {
        const auto bucket = static_cast<std::size_t>(confidence / 10);
        ++all[bucket];
        right[bucket] += ok;
        stated[bucket] += static_cast<std::size_t>(confidence);
    }
    // The mean distance between stated confidence and share right, over all answers, in
    // percentage points (a bucket at a time).
    double Error() const {
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t b = 0; b < all.size(); ++b) {
            // Both as percentage points summed over the bucket's answers.
            const double right_points = 100.0 * static_cast<double>(right[b]);
            sum += std::abs(right_points - static_cast<double>(stated[b]));
            n += all[b];
        }
        return n == 0 ? 0 : sum / static_cast<double>(n);
    }
    void Print() const {
        std::printf("\nConfidence calibration: answers by stated confidence, share right\n");
        for (std::size_t b = 0; b < all.size(); ++b)
            if (all[b] != 0)
                std::printf("  %3zu-%3zu%%  %6.2f%% right, %6.2f%% stated (%zu answers)\n", b * 10,
                            std::min<std::size_t>(b * 10 + 9, 100),
                            100.0 * static_cast<double>(right[b]) / static_cast<double>(all[b]),
                            static_cast<double>(stated[b]) / static_cast<double>(all[b]), all[b]);
        std::printf("  mean calibration error: %.3f points\n", Error());
    }
};
Calibration g_calibration;

// Detects `bytes` as perekod-cli does: a long input by its samples.
Detection Detect(const std::string& bytes) {
    if (bytes.size() <= kDetectHead) return DetectCodePage(bytes);
    std::array<SampleRange, 1 + kDetectSamples> ranges{};
    std::vector<std::string_view> samples;
    for (const SampleRange& r : DetectSampleRanges(bytes.size(), ranges))
        samples.push_back(std::string_view(bytes).substr(r.offset, r.size));
    return DetectCodePage(samples);
}

// Whether detection `d` of `bytes` (made from `page`) decodes them to the right text.
bool Right(const Detection& d, const std::string& bytes, const PageCase& page) {
    if (d.kind != DetectKind::Page) return false;
    const bool ok =
        d.page == page.page || DecodeLossy(bytes, d.page) == DecodeLossy(bytes, page.page);
    g_calibration.Add(d.confidence, ok);
    return ok;
}

// A text on one line, cut to 120 characters: line ends, tabs and no-break spaces spelled out.
std::string Visible(const std::string& utf8) {
    std::string out;
    for (char32_t c : DecodeUtf8(utf8).value_or(std::u32string())) {
        if (out.size() > 240) return out + "...";
        if (c == U'\n')
            out += "\\n";
        else if (c == U'\t')
            out += "\\t";
        else if (c == 0xA0)
            out += "<nbsp>";
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string Describe(const Detection& d) {
    if (d.kind == DetectKind::Ascii) return "ascii";
    if (d.kind == DetectKind::Unknown) return "unknown";
    return std::string(CanonicalName(d.page)) + " " + std::to_string(d.confidence) + "%";
}

// The most a detector that reads only the bytes can get right over all the pages of a row: one
// that knows every sample of the row and answers each byte string with the text most of its
// samples have.  Where two texts are the same bytes ("ядро" in mac-cyrillic, "Ядро" in
// windows-1251) the rarer one is lost to any detector.  Its share on one page is no bound for
// that page (another answer would win it there at another page's cost); its share over all is.
void BoundTable(const std::vector<Row>& rows, Pages pages) {
    std::string table;
    for (const Row& row : rows) {
        std::map<std::string, std::map<std::string, std::size_t>> texts_of;  // bytes -> text -> n
        for (const PageCase& page : pages)
            for (const std::string& text : row.texts)
                if (const auto encoded = Iconv(text, "UTF-8", page.iconv))
                    ++texts_of[page.prefix + *encoded][text];
        std::map<std::string, const std::string*> best;  // bytes -> the commonest text
        for (const auto& [bytes, counts] : texts_of)
            best[bytes] = &std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                               return a.second < b.second;
                           })->first;
        char line[256];
        int used = std::snprintf(line, sizeof line, "%-22s", row.name.c_str());
        std::size_t all_right = 0, all_n = 0;
        const auto cell = [&](std::size_t right, std::size_t n) {
            const double share =
                n ? 100.0 * static_cast<double>(right) / static_cast<double>(n) : 100.0;
            used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used),
                                  " %13.2f", share);
        };
        for (const PageCase& page : pages) {
            std::size_t right = 0, n = 0;
            for (const std::string& text : row.texts)
                if (const auto encoded = Iconv(text, "UTF-8", page.iconv)) {
                    ++n;
                    right += *best[page.prefix + *encoded] == text;
                }
            cell(right, n);
            all_right += right;
            all_n += n;
        }
        cell(all_right, all_n);
        if (all_right != all_n) table += std::string(line) + "\n";
    }
    if (!table.empty())
        std::printf(
            "Answering each byte string with its commonest text in the row (each page as "
            "likely), %%, where not all right: the column all bounds any detector\n%s",
            table.c_str());
}

void DetectionTable(const std::vector<Row>& rows, Pages pages = kPages) {
    // A miss whose answer reads the bytes as another sample of the table: the same bytes are
    // two texts, and no detector gets both right.
    std::set<std::string> samples;
    for (const Row& row : rows)
        if (!row.long_ascii_start) samples.insert(row.texts.begin(), row.texts.end());
    std::vector<std::pair<std::size_t, std::size_t>> collisions;  // per row: misses, collisions
    std::printf("\nDetection: right answers, %% (samples)\n%-22s", "length");
    for (const PageCase& p : pages)
        std::printf(" %13s",
                    p.prefix[0] != 0 ? "utf-16+BOM" : std::string(CanonicalName(p.page)).c_str());
    std::printf(" %13s\n", "all");
    for (const Row& row : rows) {
        std::printf("%-22s", row.name.c_str());
        std::size_t all_right = 0, all_n = 0, row_misses = 0, row_collisions = 0;
        for (const PageCase& page : pages) {
            std::size_t right = 0, n = 0, shown = 0;
            for (const std::string& text : row.texts) {
                const auto encoded = Iconv(text, "UTF-8", page.iconv);
                if (!encoded) continue;
                const std::string bytes = page.prefix + *encoded;
                ++n;
                const Detection d = Detect(bytes);
                if (Right(d, bytes, page)) {
                    ++right;
                    continue;
                }
                ++row_misses;
                const bool coll = d.kind == DetectKind::Page &&
                                  samples.contains(ToUtf8(DecodeLossy(bytes, d.page)));
                row_collisions += coll;
                if (shown++ < Verbose()) {
                    std::fprintf(stderr, "%s %s %s: \"%s\" -> %s, reads \"%s\"\n",
                                 coll ? "coll" : "miss", row.name.c_str(), page.iconv,
                                 Visible(text).c_str(), Describe(d).c_str(),
                                 d.kind == DetectKind::Page
                                     ? Visible(ToUtf8(DecodeLossy(bytes, d.page))).c_str()
                                     : "");
                }
            }
            all_right += right;
            all_n += n;
            std::printf(" %6.2f (%5zu)",
                        n ? 100.0 * static_cast<double>(right) / static_cast<double>(n) : 0.0, n);
        }
        std::printf(
            " %6.2f (%5zu)\n",
            all_n ? 100.0 * static_cast<double>(all_right) / static_cast<double>(all_n) : 0.0,
            all_n);
        collisions.emplace_back(row_misses, row_collisions);
    }
    std::printf("Misses that read the bytes as another sample of the table (of all misses)\n");
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (collisions[r].first != 0)
            std::printf("  %-22s %5zu of %5zu\n", rows[r].name.c_str(), collisions[r].second,
                        collisions[r].first);
    BoundTable(rows, pages);
}

std::vector<Row> DetectionRows(const std::vector<std::string>& sentences) {
    std::vector<std::vector<std::string>> words;
    for (const std::string& s : sentences) words.push_back(RussianWords(s));
    std::map<std::string, int> seen;
    // Every word as the text has it, repeats and all: the common short words weigh as much as
    // they do in real text.  The rows after it take each word once, in each case.
    Row written{"1 word, as written", {}};
    Row lower{"1 word, lower", {}}, cap{"1 word, Capitalised", {}}, upper{"1 word, UPPER", {}};
    for (const auto& ws : words)
        for (const std::string& w : ws) {
            written.texts.push_back(w);
            const std::string l = Lower(w);
            if (seen[l]++ != 0) continue;
            lower.texts.push_back(l);
            cap.texts.push_back(Capitalised(l));
            upper.texts.push_back(Upper(l));
        }
    Row two{"2 words", {}}, few{"3-5 words", {}}, sentence{"sentence", sentences},
        para{"paragraph", {}};
    // Two words as the text has them, punctuation and all ("т. е.", "файл, каталог").
    Row two_written{"2 words, as written", {}};
    for (const std::string& s : sentences) {
        std::vector<std::string> tokens;
        std::istringstream in(s);
        for (std::string token; in >> token;) tokens.push_back(token);
        for (std::size_t i = 0; i + 2 <= tokens.size(); i += 2) {
            const std::string pair = tokens[i] + " " + tokens[i + 1];
            if (!RussianWords(pair).empty()) two_written.texts.push_back(pair);
        }
    }
    Row english{"inside English lines", {}}, ascii_start{"after 2 MiB of ASCII", {}, true};
    static const char* const kTemplates[] = {
        "Error: %s (code 42)\n",
        "    printf(\"%s\\n\", name);  /* TODO */\n",
        "<td class=\"msg\">%s</td>\n",
        "The file report.txt says \"%s\" on line 12.\n",
        "2024-03-01 12:00:01 INFO %s [pid 4242]\n",
    };
    std::size_t t = 0;
    for (const auto& ws : words) {
        for (std::size_t i = 0; i + 2 <= ws.size(); i += 2) two.texts.push_back(Join(ws, i, 2));
        for (std::size_t i = 0, n = 3; i + n <= ws.size(); i += n, n = n == 5 ? 3 : n + 1)
            few.texts.push_back(Join(ws, i, n));
        for (std::size_t i = 0, n = 1; i + n <= ws.size(); i += n + 2, n = n % 3 + 1) {
            const std::string span = Join(ws, i, n);
            char line[512];
            std::snprintf(line, sizeof line, kTemplates[t++ % 5], span.c_str());
            english.texts.push_back(line);
        }
    }
    for (std::size_t i = 0; i + 5 <= sentences.size(); i += 5) {
        std::string p;
        for (std::size_t k = i; k < i + 5; ++k) p += sentences[k] + "\n";
        para.texts.push_back(p);
    }
    std::string ascii;
    while (ascii.size() < (2u << 20))
        ascii += "The quick brown fox jumps over the lazy dog; 0123456789 (see README).\n";
    for (std::size_t i = 0; i + 40 <= sentences.size() && ascii_start.texts.size() < 8; i += 40) {
        std::string tail;
        for (int rep = 0; tail.size() < 200000; ++rep)
            for (std::size_t k = i; k < i + 40; ++k) tail += sentences[k] + "\n";
        ascii_start.texts.push_back(ascii + tail);
    }
    return {written, lower,    cap,  upper,   two,        two_written,
            few,     sentence, para, english, ascii_start};
}

struct Step {
    const char* written;
    const char* read_as;
};
struct Garbling {
    const char* name;
    std::vector<Step> steps;
    bool c1_lost = false;  // then saved where each C1 control became "?"
};

// What the garbling made of `utf8`, with iconv; nullopt where a page cannot hold the text.
std::optional<std::string> Garble(const std::string& utf8, const Garbling& g) {
    std::string text = utf8;
    for (const Step& step : g.steps) {
        const auto bytes = Iconv(text, "UTF-8", step.written);
        if (!bytes) return std::nullopt;
        text = ReadAs(*bytes, step.read_as);
    }
    if (g.c1_lost) {
        for (std::size_t at = 0; (at = text.find('\xC2', at)) != std::string::npos;) {
            if (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F)
                text.replace(at, 2, "?");
            else
                ++at;
        }
    }
    return text;
}

std::u32string U32(const std::string& utf8) {
    return DecodeUtf8(utf8).value_or(std::u32string());
}

// The share of clean `texts` that repair changes, printed as a row named `name`.
void CleanTextChanged(const char* name, const std::vector<std::string>& texts) {
    std::size_t changed = 0, shown = 0;
    for (const std::string& t : texts) {
        const RepairResult r = RepairText(U32(t));
        if (r.text == U32(t)) continue;
        ++changed;
        if (shown++ < Verbose())
            std::fprintf(stderr, "clean changed %s: \"%.60s\" -> \"%.60s\" (%s)\n", name, t.c_str(),
                         ToUtf8(r.text).c_str(), Describe(r.undone[0].chain).c_str());
    }
    std::printf("  %-36s %6.3f (%zu)\n", name,
                texts.empty()
                    ? 0.0
                    : 100.0 * static_cast<double>(changed) / static_cast<double>(texts.size()),
                texts.size());
}

void RepairTable(const std::vector<std::string>& sentences) {
    const std::vector<Garbling> kinds = {
        {"utf-8 as 1251", {{"UTF-8", "CP1251"}}},
        {"koi8-r as 1251", {{"KOI8-R", "CP1251"}}},
        {"1251 as koi8-r", {{"CP1251", "KOI8-R"}}},
        {"utf-8 as 866", {{"UTF-8", "CP866"}}},
        {"1251 as 1252", {{"CP1251", "CP1252"}}},
        {"utf-8 as koi8-r", {{"UTF-8", "KOI8-R"}}},
        {"utf-8 as 1252", {{"UTF-8", "CP1252"}}},
        {"utf-8 as latin1", {{"UTF-8", "ISO-8859-1"}}},
        {"utf-8 as 1251, C1 lost", {{"UTF-8", "CP1251"}}, true},
        {"utf-8 as 1252, C1 lost", {{"UTF-8", "CP1252"}}, true},
        {"866 as 1251", {{"CP866", "CP1251"}}},
        {"1251 as 866", {{"CP1251", "CP866"}}},
        {"2: utf-8 as 1251, twice", {{"UTF-8", "CP1251"}, {"UTF-8", "CP1251"}}},
        {"2: koi8-r as 1251, utf-8 as 1251", {{"KOI8-R", "CP1251"}, {"UTF-8", "CP1251"}}},
        {"2: 1251 as koi8-r, utf-8 as 1251", {{"CP1251", "KOI8-R"}, {"UTF-8", "CP1251"}}},
        {"2: utf-8 as 1251, 1251 as koi8-r", {{"UTF-8", "CP1251"}, {"CP1251", "KOI8-R"}}},
        {"2: 1251 as 1252, utf-8 as 1251", {{"CP1251", "CP1252"}, {"UTF-8", "CP1251"}}},
        {"2: utf-8 as 866, utf-8 as 1251", {{"UTF-8", "CP866"}, {"UTF-8", "CP1251"}}},
    };
    std::printf("\nRepair of garbled sentences: restored exactly, %%\n");
    for (const Garbling& g : kinds) {
        std::size_t right = 0, n = 0, shown = 0;
        for (const std::string& s : sentences) {
            const auto garbled = Garble(s, g);
            if (!garbled || *garbled == s) continue;
            ++n;
            const RepairResult r = RepairText(U32(*garbled));
            if (r.text == U32(s)) {
                ++right;
            } else if (shown++ < Verbose()) {
                std::fprintf(stderr, "repair miss %s: \"%.60s\" -> \"%.60s\" (%s)\n", g.name,
                             s.c_str(), ToUtf8(r.text).c_str(),
                             r.undone.empty() ? "nothing" : Describe(r.undone[0].chain).c_str());
            }
        }
        std::printf("  %-36s %6.2f (%zu)\n", g.name,
                    n ? 100.0 * static_cast<double>(right) / static_cast<double>(n) : 0.0, n);
    }
    std::printf("Clean text changed by repair, %%\n");
    for (const Row& row : DetectionRows(sentences))
        if (!row.long_ascii_start) CleanTextChanged(row.name.c_str(), row.texts);
}

// Other languages written in Cyrillic are no garbled Russian: their messages, each line as it
// is, must come out of repair as they went in; and each line is read in the page it is in.
void OtherLanguagesTable() {
    const char* const languages[] = {"uk", "sr", "bg"};
    std::vector<Row> rows;
    for (const char* language : languages)
        rows.push_back({std::string(language) + " lines", MessageCatalogueLines(language)});
    std::printf("\n== Clean messages of other languages changed by repair, %%\n");
    for (const Row& row : rows) CleanTextChanged(row.name.c_str(), row.texts);
    std::printf("\n== Messages of other languages, each line in every page that has its letters");
    DetectionTable(rows, kPagesOfOtherLanguages);
}

}  // namespace
}  // namespace perekod::bench

int main() {
    using namespace perekod::bench;
    // Whole lines of the tables among the misses listed on standard error.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> own = HoldoutSentences();
    std::vector<std::string> catalogues = MessageCatalogueLines();
    std::printf(
        "Hold-out text: %zu own sentences, %zu lines of installed programs' Russian "
        "messages\n",
        own.size(), catalogues.size());
    std::vector<std::string> all = own;
    all.insert(all.end(), catalogues.begin(), catalogues.end());
    std::printf("\n== Our own sentences (bench/detect/holdout_ru.txt)");
    DetectionTable(DetectionRows(own));
    std::printf("\n== Own sentences and message catalogues");
    g_calibration = {};
    DetectionTable(DetectionRows(all));
    g_calibration.Print();
    std::printf("\n== Repair, own sentences and message catalogues\n");
    RepairTable(all);
    OtherLanguagesTable();
    // Technical prose: the sentences bench/detect/prose-sentences takes from the Russian
    // documentation of Debian packages.
    if (const char* path = std::getenv("EVAL_PROSE")) {
        const std::vector<std::string> prose = SentenceFile(path);
        std::printf("\n== Russian documentation (%s, %zu sentences)", path, prose.size());
        g_calibration = {};
        DetectionTable(DetectionRows(prose));
        g_calibration.Print();
        std::printf("\n== Repair, Russian documentation\n");
        RepairTable(prose);
    }
    return 0;
}
