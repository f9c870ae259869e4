#include "engine/line_end_sink.h"

namespace perekod {

LineEndSink::LineEndSink(ByteSink& inner, LineEnds mode, int unit, bool big_endian)
    : buffer_(64 * 1024),
      out_(inner, {buffer_.data(), buffer_.size()}),
      mode_(mode),
      unit_(unit),
      big_endian_(big_endian) {}

void LineEndSink::PutEnd() {
    const auto put = [&](byte c) {
        if (unit_ == 1) {
            out_.Put(Bytes(&c, 1));
        } else {
            const byte pair[2] = {big_endian_ ? byte{0} : c, big_endian_ ? c : byte{0}};
            out_.Put(Bytes(pair, 2));
        }
    };
    if (mode_ == LineEnds::Cr || mode_ == LineEnds::Crlf) put('\r');
    if (mode_ == LineEnds::Lf || mode_ == LineEnds::Crlf) put('\n');
}

void LineEndSink::Write(const byte* data, std::size_t n) {
    if (unit_ == 2) return WriteUnits(data, n);
    std::size_t run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const byte b = data[i];
        if (b != '\r' && b != '\n') continue;
        if (i > run) {
            out_.Put(Bytes(data + run, i - run));
            after_cr_ = false;
        }
        run = i + 1;
        if (b == '\n' && after_cr_) {
            after_cr_ = false;  // the LF of a CR LF: the CR has ended the line already
            continue;
        }
        PutEnd();
        after_cr_ = b == '\r';
    }
    if (run < n) {
        out_.Put(Bytes(data + run, n - run));
        after_cr_ = false;
    }
}

void LineEndSink::WriteUnits(const byte* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (half_unit_ < 0) {
            half_unit_ = data[i];
            continue;
        }
        const byte pair[2] = {static_cast<byte>(half_unit_), data[i]};
        half_unit_ = -1;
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
}

}  // namespace perekod
