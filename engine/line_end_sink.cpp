#include "engine/line_end_sink.h"

#include <algorithm>
#include <cstring>

namespace perekod {

LineEndSink::LineEndSink(ByteSink& inner, LineEnds mode, int unit, bool big_endian)
    : buffer_(64 * 1024),
      out_(inner, {buffer_.data(), buffer_.size()}),
      mode_(mode),
      unit_(unit),
      big_endian_(big_endian) {
    // The line end's bytes, worked out once: CR, LF or both, in units of the output.
    const auto add = [&](byte c) {
        if (unit_ == 2) {
            end_[end_size_++] = big_endian_ ? byte{0} : c;
            end_[end_size_++] = big_endian_ ? c : byte{0};
        } else {
            end_[end_size_++] = c;
        }
    };
    if (mode_ == LineEnds::Cr || mode_ == LineEnds::Crlf) add('\r');
    if (mode_ == LineEnds::Lf || mode_ == LineEnds::Crlf) add('\n');
}

void LineEndSink::PutEnd() {
    out_.Put(Bytes(end_.data(), end_size_));
}

void LineEndSink::Write(const byte* data, std::size_t n) {
    if (unit_ == 2) return WriteUnits(data, n);
    // The next CR and the next LF, each found by the library's search; text between goes
    // out whole.
    const byte* const end = data + n;
    const auto find = [&](const byte* from, int c) {
        const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return at == nullptr ? end : static_cast<const byte*>(at);
    };
    const byte* next_cr = find(data, '\r');
    const byte* next_lf = find(data, '\n');
    const byte* run = data;
    for (;;) {
        const byte* at = std::min(next_cr, next_lf);
        if (at == end) break;
        if (at > run) {
            out_.Put(Bytes(run, static_cast<std::size_t>(at - run)));
            after_cr_ = false;
        }
        run = at + 1;
        const byte b = *at;
        if (b == '\r') {
            next_cr = find(at + 1, '\r');
        } else {
            next_lf = find(at + 1, '\n');
        }
        if (b == '\n' && after_cr_) {
            after_cr_ = false;  // the LF of a CR LF: the CR has ended the line already
            continue;
        }
        PutEnd();
        after_cr_ = b == '\r';
    }
    if (run < end) {
        out_.Put(Bytes(run, static_cast<std::size_t>(end - run)));
        after_cr_ = false;
    }
}

void LineEndSink::WriteUnits(const byte* data, std::size_t n) {
    std::size_t i = 0;
    // A unit cut by the last write: its second byte comes first.
    if (half_unit_ >= 0 && n > 0) {
        const byte pair[2] = {static_cast<byte>(half_unit_), data[0]};
        half_unit_ = -1;
        PutUnit(pair);
        i = 1;
    }
    // Runs of units that end no line go out whole.
    std::size_t run = i;
    for (; i + 1 < n; i += 2) {
        const byte high = big_endian_ ? data[i] : data[i + 1];
        const byte low = big_endian_ ? data[i + 1] : data[i];
        if (high != 0 || (low != '\r' && low != '\n')) continue;
        if (i > run) {
            out_.Put(Bytes(data + run, i - run));
            after_cr_ = false;
        }
        PutUnit(data + i);
        run = i + 2;
    }
    if (i > run) {
        out_.Put(Bytes(data + run, i - run));
        after_cr_ = false;
    }
    if (i < n) half_unit_ = data[i];
}

// One unit of two bytes, in the output's order.
void LineEndSink::PutUnit(const byte* pair) {
    const unsigned unit =
        big_endian_ ? (unsigned{pair[0]} << 8) | pair[1] : (unsigned{pair[1]} << 8) | pair[0];
    if (unit == '\n' && after_cr_) {
        after_cr_ = false;
    } else if (unit == '\r' || unit == '\n') {
        PutEnd();
        after_cr_ = unit == '\r';
    } else {
        out_.Put(Bytes(pair, 2));
        after_cr_ = false;
    }
}

}  // namespace perekod
