// Repair of garbled text ("РџСЂРёРІРµС‚", "рТЙЧЕФ", "Ïðèâåò"): finds the chain of wrong
// decodings that, undone, gives the most plausible Russian, and undoes it line by line.  Text
// that is not garbled, or where no chain wins clearly, is left as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace perekod {

// A page a text was written in or read as.  windows-1252 is only ever the page a Russian text
// was wrongly read as.
enum class Charset : std::uint8_t {
    Utf8,
    Win1251,
    Koi8r,
    Cp866,
    Iso8859_5,
    MacCyrillic,
    Koi8u,
    Win1252,
};
std::string_view CharsetName(Charset charset);

// Text written in `written` and read back as `read_as`: "utf-8 read as windows-1251".  A byte
// that `read_as` leaves undefined came back as the C1 control of the same number, as browsers
// read it.
struct Misreading {
    Charset written = Charset::Utf8;
    Charset read_as = Charset::Win1251;
    bool operator==(const Misreading&) const = default;
};

// "utf-8 read as windows-1251", "koi8-r read as windows-1251, then utf-8 read as cp866".
std::string Describe(std::span<const Misreading> chain);

// Applies one misreading to `text` (what the garbling did); nullopt-like empty result with
// `ok` false where `written` cannot hold the text or the bytes are not valid in `read_as`.
std::u32string Misread(std::u32string_view text, Misreading misreading, bool& ok);
// Undoes one misreading; `ok` false where the text cannot have come from it.
std::u32string Undo(std::u32string_view text, Misreading misreading, bool& ok);

struct RepairResult {
    std::u32string text;
    // A chain (in the order the misreadings happened) and the lines it repaired; the chain that
    // repaired the most lines first.  Empty: nothing to repair.
    struct Undone {
        std::vector<Misreading> chain;
        std::size_t lines = 0;
    };
    std::vector<Undone> undone;
    std::size_t lines = 0;
    std::size_t lines_repaired = 0;
    std::size_t lines_non_ascii = 0;
};

// Repairs each line (lines end at LF; CR LF stays whole) on its own.
RepairResult RepairText(std::u32string_view text);

// The same a line at a time, for a text that streams by: it remembers the chains that repaired
// earlier lines and tries them first.
class LineRepairer {
  public:
    LineRepairer();
    ~LineRepairer();
    LineRepairer(const LineRepairer&) = delete;
    LineRepairer& operator=(const LineRepairer&) = delete;

    // One line without its line end; false (and `out` untouched) when it stays as it is.
    bool Repair(std::u32string_view line, std::u32string& out);
    // A line that Repair() left as it was, before any chain was known, tried again with the
    // chains known now: a text's short lines ("РћРє") tell its garbling only once longer ones
    // have.  Counts as Repair() would, but for the line itself.
    bool RepairAgain(std::u32string_view line, std::u32string& out);
    // The chains undone so far, the one that repaired the most lines first.
    std::vector<RepairResult::Undone> Undone() const;
    std::size_t lines() const { return lines_; }
    std::size_t lines_repaired() const { return lines_repaired_; }
    // Lines with a character outside ASCII: the ones that can be garbled at all.
    std::size_t lines_non_ascii() const { return lines_non_ascii_; }

  private:
    struct Workspace;  // the pages' encoders, and what the searches found
    void Count(const std::vector<Misreading>& chain);
    // Whether most long lines so far were repaired: the text is garbled throughout.
    bool Trusted() const;

    std::unique_ptr<Workspace> workspace_;
    std::vector<RepairResult::Undone> undone_;
    std::size_t lines_ = 0;
    std::size_t lines_repaired_ = 0;
    std::size_t lines_non_ascii_ = 0;
    std::size_t long_lines_ = 0;     // with many characters outside ASCII
    std::size_t long_repaired_ = 0;  // ...and repaired
};

// Whether a text (read with the right page) is garbled: the chain that repaired most of its
// lines, and the share of its non-ASCII lines that chain repaired, in percent (at least 1: a
// text with fewer such lines is not called garbled, though repair mends them).
struct Garbling {
    std::vector<Misreading> chain;
    int percent = 0;
};
std::optional<Garbling> FindGarbling(std::u32string_view text);

}  // namespace perekod
