#include "cli/message_text.h"

#include <cerrno>
#include <cstring>

#include "engine/utf8.h"

namespace perekod::cli {
namespace {

// Characters that a shell would take for something else anywhere in a word.
bool IsShellSpecial(unsigned char c) {
    return std::strchr(" !\"$&()*;<=>?[\\^`|:", c) != nullptr && c != '\0';
}

// Where the name needs quotes: characters special at its start, or when alone.
bool IsSpecialAt(std::string_view name, std::size_t i) {
    const char c = name[i];
    if ((c == '#' || c == '~') && i == 0) return true;
    return (c == '{' || c == '}') && name.size() == 1;
}

// The length of the valid, printable UTF-8 character at `i` (a byte of 0x20..0x7E is one),
// or 0 for a control character or a byte that starts no valid character.
std::size_t PrintableAt(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return b >= 0x20 && b != 0x7F ? 1 : 0;
    const Sequence c = DecodeUtf8(reinterpret_cast<const byte*>(s.data()) + i, s.size() - i);
    const bool c1_control = c.code_point >= 0x80 && c.code_point <= 0x9F;
    return c.status == SequenceStatus::Ok && !c1_control ? c.length : 0;
}

// The escape of one byte inside $'...'.
std::string Escape(unsigned char b) {
    switch (b) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\v':
            return "\\v";
        default: {
            const char octal[] = {'\\', static_cast<char>('0' + (b >> 6)),
                                  static_cast<char>('0' + ((b >> 3) & 7)),
                                  static_cast<char>('0' + (b & 7))};
            return std::string(octal, sizeof octal);
        }
    }
}

}  // namespace

std::string QuotedName(std::string_view name) {
    bool needs_quotes = name.empty();
    bool has_single_quote = false;
    bool double_quotes_do = true;  // "..." shows it as it is: no escape, no $ ` \ " !
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = PrintableAt(name, i);
        if (length == 0) {
            needs_quotes = true;
            double_quotes_do = false;
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '\'') {
            needs_quotes = has_single_quote = true;
        } else if (length == 1 && (IsShellSpecial(c) || IsSpecialAt(name, i))) {
            needs_quotes = true;
            if (std::strchr("$`\\\"!", c) != nullptr) double_quotes_do = false;
        }
        i += length;
    }
    if (!needs_quotes) return std::string(name);
    if (has_single_quote && double_quotes_do) {
        std::string quoted(1,
                           '"');  // appended, not "\"" + name: GCC 12 misreads that as overlapping
        quoted.append(name).push_back('"');
        return quoted;
    }

    std::string out = "'";
    bool in_escape = false;  // inside a $'...' piece
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = PrintableAt(name, i);
        if (length == 0) {
            if (!in_escape) out += "'$'";
            in_escape = true;
            out += Escape(static_cast<unsigned char>(name[i]));
            ++i;
            continue;
        }
        if (in_escape) out += "''";
        in_escape = false;
        if (name[i] == '\'') {
            out += "'\\''";
        } else {
            out.append(name.substr(i, length));
        }
        i += length;
    }
    out += "'";
    return out;
}

std::string MessageOf(const IoError& error) {
    std::string text = error.what();
    if (const auto* detailed = dynamic_cast<const DetailedIoError*>(&error))
        return text + " (" + detailed->detail() + ")";
    const int sys_errno = error.sys_errno();
    if (sys_errno != 0 && (error.code() > kOtherErrorBase || sys_errno == EISDIR)) {
        // The words of the C locale, whatever the caller's: messages stay the same everywhere.
        if (const char* words = ::strerrordesc_np(sys_errno))
            text += " (" + std::string(words) + ")";
    }
    return text;
}

}  // namespace perekod::cli
