#include "cli/repair_sink.h"

#include <optional>

#include "engine/text_codec.h"

namespace perekod::cli {
namespace {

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
        const std::size_t lf = in.find('\n');
        if (lf == std::string_view::npos) {
            line_.append(in);
            while (line_.size() > kMaxRepairLine) {
                // Too long to hold: repair it up to its last blank (garbling leaves ASCII as it
                // is, so no garbled character spans one), else up to a character's start.
                std::size_t cut = line_.find_last_of(" \t", kMaxRepairLine - 1);
                if (cut != std::string::npos) {
                    ++cut;
                } else {
                    cut = kMaxRepairLine;
                    while (cut > 0 && IsContinuation(line_[cut])) --cut;
                    if (cut == 0) cut = kMaxRepairLine;  // not UTF-8: the transcoder checked it
                }
                Line(std::string_view(line_).substr(0, cut), {});
                line_.erase(0, cut);
            }
            return;
        }
        std::string_view line = in.substr(0, lf);
        if (!line_.empty()) {
            line_.append(line);
            line = line_;
        }
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) line.remove_suffix(1);
        Line(line, crlf ? "\r\n" : "\n");
        line_.clear();
        in.remove_prefix(lf + 1);
    }
}

void RepairSink::EndOfText() {
    if (!line_.empty()) Line(line_, {});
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
            WriteText(out_, kMark);
            line.remove_prefix(kMark.size());
        }
    }
    std::optional<std::u32string> text = DecodeUtf8(line);
    if (text.has_value() && repairer_.Repair(*text, repaired_)) {
        holding_ = false;
        Release();
        written_ = ToUtf8(repaired_);
        WriteText(out_, written_);
        WriteText(out_, end);
        return;
    }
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
