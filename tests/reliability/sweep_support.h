// What the failure sweeps share: their text, a count of open descriptors, step names.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <ostream>
#include <string>

#include "fileio/fault_seam.h"

namespace perekod {

// Windows-1251 text, exactly `size` bytes, `words_per_line` words to a CR LF line.
inline std::string SweepText(std::size_t size, std::size_t words_per_line) {
    static const char* const kWords[] = {
        "\xCF\xF0\xE8\xE2\xE5\xF2,",  // Привет,
        "\xEC\xE8\xF0!",              // мир!
        "\xD1\xFA\xE5\xF8\xFC",       // Съешь
        "\xE5\xF9\xB8",               // ещё
        "\xFD\xF2\xE8\xF5",           // этих
        "\xEC\xFF\xE3\xEA\xE8\xF5",   // мягких
        "\xE1\xF3\xEB\xEE\xEA,",      // булок,
        "\xF7\xE0\xFE.",              // чаю.
    };
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += kWords[i % 8];
        text += (i % words_per_line == words_per_line - 1) ? "\r\n" : " ";
    }
    text.resize(size);
    return text;
}

// How many file descriptors the process holds: a failed run must not keep any.
inline std::size_t OpenDescriptors() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

inline const char* OpName(FileOp op) {
    switch (op) {
        case FileOp::Open:
            return "open";
        case FileOp::Read:
            return "read";
        case FileOp::Write:
            return "write";
        case FileOp::Close:
            return "close";
    }
    return "?";
}

// Names the step in test listings.
inline void PrintTo(FileOp op, std::ostream* os) {
    *os << OpName(op);
}

}  // namespace perekod
