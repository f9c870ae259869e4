/*
 * Cuts incoming UTF-8 into lines and hands each, with its ending apart, to Line, which writes it
 * repaired, holds it or writes it unchanged. Write keeps an unfinished line in line_ between
 * calls, so a piece may break anywhere, even inside a character. Lines held before the first
 * repair leave through Release ahead of the line that ended the wait, which keeps the text in
 * order. EndOfText must follow the last Write, or an unfinished line and the held ones are never
 * written.
 */
#include "cli/repair_sink.h"

#include <optional>

#include "engine/text_codec.h"

namespace perekod::cli {
namespace {

// True for 0x80 to 0xBF: in C3 A9 it holds for A9 but not for C3, where the character starts.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void WriteText(ByteSink& out, std::string_view text) {
    if (!text.empty()) out.Write(AsBytes(text).data(), text.size());
}

}  // namespace

void RepairSink::Write(const byte* data, std::size_t n) {
    std::string_view in(reinterpret_cast<const char*>(data), n);
    while (!in.empty()) {
        // A CR that ended the last piece ends its line with the LF that may follow it.
        if (cr_pending_) {
            cr_pending_ = false;
            const bool lf = in.front() == '\n';
            Line(line_, lf ? "\r\n" : "\r");
            line_.clear();
            if (lf) in.remove_prefix(1);
            continue;
        }
        // Lines end at LF, CR LF or a CR alone (a classic Mac's text).
        const std::size_t end = in.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            line_.append(in);
            while (line_.size() > kMaxRepairLine) {
                // Too long to hold: repair it up to its last blank (garbling leaves ASCII as it
                // is, so no garbled character spans one), else up to a character's start.
                std::size_t cut = line_.find_last_of(" \t", kMaxRepairLine - 1);
                if (cut != std::string::npos) {
                    ++cut;
                } else {
                    // line_ is longer than the limit, so line_[cut] exists. With a two-byte
                    // character at 65535 and 65536, the cut moves back from 65536 to 65535.
                    cut = kMaxRepairLine;
                    while (cut > 0 && IsContinuation(line_[cut])) --cut;
                    if (cut == 0) cut = kMaxRepairLine;  // not UTF-8: the transcoder checked it
                }
                Line(std::string_view(line_).substr(0, cut), {});
                line_.erase(0, cut);
            }
            return;
        }
        // Only the next piece can tell whether an LF follows: "ab\r" then "\ncd" must end "ab"
        // with one CR LF. Past this test, in[end + 1] exists after a CR.
        if (in[end] == '\r' && end + 1 == in.size()) {
            line_.append(in.substr(0, end));
            cr_pending_ = true;
            return;
        }
        std::string_view line = in.substr(0, end);
        if (!line_.empty()) {
            line_.append(line);
            // A view into line_, which must stay unchanged until Line returns.
            line = line_;
        }
        const std::string_view ending = in[end] == '\n'       ? std::string_view("\n")
                                        : in[end + 1] == '\n' ? std::string_view("\r\n")
                                                              : std::string_view("\r");
        Line(line, ending);
        line_.clear();
        in.remove_prefix(end + ending.size());
    }
}

void RepairSink::EndOfText() {
    // With line_ empty, a pending CR is still a blank line to write.
    if (!line_.empty() || cr_pending_) Line(line_, cr_pending_ ? "\r" : "");
    cr_pending_ = false;
    line_.clear();
    holding_ = false;  // no chain came: the held lines stay as they are
    Release();
    holding_ = true;
    text_start_ = true;
}

void RepairSink::Line(std::string_view line, std::string_view end) {
    if (text_start_) {
        text_start_ = false;
        constexpr std::string_view kMark = "\xEF\xBB\xBF";
        if (line.starts_with(kMark)) {
            // Written at once, even if the line itself is then held; nothing of this text is held
            // yet, so the mark stays first.
            WriteText(out_, kMark);
            line.remove_prefix(kMark.size());
        }
    }
    std::optional<std::u32string> text = DecodeUtf8(line);
    if (text.has_value() && repairer_.Repair(*text, repaired_)) {
        // Release comes after Repair, so that the held lines are tried with the chain just found,
        // and before this line is written.
        holding_ = false;
        Release();
        written_ = ToUtf8(repaired_);
        WriteText(out_, written_);
        WriteText(out_, end);
        return;
    }
    // With 262140 bytes held, a line of 4 and its LF make 262145, one over kMaxHeld: holding ends
    // and the line follows the held ones out.
    if (holding_ && held_.size() + line.size() + end.size() <= kMaxHeld) {
        held_.append(line).append(end);
        held_lines_.emplace_back(line.size(), end.size());
        return;
    }
    holding_ = false;
    Release();
    WriteText(out_, line);
    WriteText(out_, end);
}

void RepairSink::Release() {
    // Views held_, so that is cleared only after the loop. "ab\r\n" was stored as lengths 2 and 2,
    // and rest moves on by 4.
    std::string_view rest = held_;
    const bool known = !repairer_.Undone().empty();
    for (const auto& [length, end_length] : held_lines_) {
        const std::string_view line = rest.substr(0, length);
        std::optional<std::u32string> text = known ? DecodeUtf8(line) : std::nullopt;
        if (text.has_value() && repairer_.RepairAgain(*text, again_)) {
            WriteText(out_, ToUtf8(again_));
        } else {
            WriteText(out_, line);
        }
        WriteText(out_, rest.substr(length, end_length));
        rest.remove_prefix(length + end_length);
    }
    held_.clear();
    held_lines_.clear();
}

std::string RepairReport(const LineRepairer& repairer) {
    const std::vector<RepairResult::Undone> undone = repairer.Undone();
    if (undone.empty()) return "nothing to repair";
    std::string text = "repaired: ";
    for (std::size_t i = 0; i < undone.size(); ++i) {
        if (i > 0) text += "; ";
        text += Describe(undone[i].chain);
    }
    return text;
}

}  // namespace perekod::cli
