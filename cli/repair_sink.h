// Repair of a text that streams by: UTF-8 in, each line repaired on its own (the engine's
// LineRepairer), UTF-8 out.  Lines end at LF, CR LF or a CR alone.  Holds one line at a time; a
// line longer than kMaxRepairLine is repaired in pieces of at most that size, each ending after a
// blank where it has one.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/repair.h"
#include "engine/streams.h"

namespace perekod::cli {

inline constexpr std::size_t kMaxRepairLine = 64 << 10;

class RepairSink final : public ByteSink {
  public:
    // `out` receives the repaired text, in UTF-8.
    explicit RepairSink(ByteSink& out) : out_(out) {}

    // Valid UTF-8 (what the transcoder into UTF-8 writes).  A byte-order mark at the start of
    // a text passes as it is, ahead of the lines.
    void Write(const byte* data, std::size_t n) override;
    // The text ends: its last line, if it has no line end, is repaired too.  The next Write
    // starts a new text, which keeps what the repairer learnt.
    void EndOfText();

    const LineRepairer& repairer() const { return repairer_; }

    // How much of a text's start is held back until a line shows its garbling, so that the
    // short lines before are tried with that chain too.
    static constexpr std::size_t kMaxHeld = 256 << 10;

  private:
    void Line(std::string_view line, std::string_view end);
    // Writes the held lines, each tried again with the chains known now.
    void Release();

    ByteSink& out_;
    LineRepairer repairer_;
    std::string line_;
    bool cr_pending_ = false;  // line_ ended with a CR that an LF may follow in the next piece
    std::u32string repaired_;
    std::string written_;
    std::u32string again_;  // a held line repaired
    // The start of the text held back (its lines, each with its end), while no line was
    // repaired and it is under kMaxHeld.
    std::string held_;
    std::vector<std::pair<std::size_t, std::size_t>> held_lines_;  // line, end: their lengths
    bool holding_ = true;
    bool text_start_ = true;  // the next line is the text's first
};

// What standard error says after a repair: "repaired: utf-8 read as windows-1251" (each chain
// undone, the one that repaired the most lines first) or "nothing to repair".
std::string RepairReport(const LineRepairer& repairer);

}  // namespace perekod::cli
