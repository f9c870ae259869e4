/*
 * Cuts the incoming bytes into UTF-8 sequences, gathers their code points in a block, and passes
 * each full block through the decoder and back into UTF-8 for the next transcoder. A sequence
 * split between two Writes waits in the carry until later bytes decide it. EndOfText has to close
 * a text: it reports what the carry still holds, flushes the decoder and restarts the offset.
 */
#include "engine/translit_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/utf8.h"

namespace perekod {

TranslitReader::TranslitReader(const TranslitScheme& scheme, Transcoder& next)
    : decoder_(scheme), next_(next) {}

void TranslitReader::Drain(bool finish) {
    char32_t* end = decoder_.Feed({block_.data(), size_}, read_.data());
    size_ = 0;
    // Finish goes on writing where Feed stopped in read_, so the loop below encodes both as one
    // run.
    if (finish) end = decoder_.Finish(end);
    byte* o = utf8_.data();
    for (const char32_t* c = read_.data(); c != end; ++c) o += EncodeUtf8(*c, o);
    next_.Write(utf8_.data(), static_cast<std::size_t>(o - utf8_.data()));
}

void TranslitReader::Invalid(const byte* at, std::size_t length, std::uint64_t offset,
                             bool truncated) {
    Drain(true);  // what came before is written; the context starts afresh after the bytes
    Incident incident;
    incident.kind = truncated ? Incident::Kind::Truncated : Incident::Kind::Invalid;
    incident.offset = offset;
    incident.bytes.assign(reinterpret_cast<const char*>(at), length);
    next_.PutInvalid(std::move(incident));
}

std::size_t TranslitReader::One(const byte* p, std::size_t n, std::uint64_t offset) {
    const Sequence s = DecodeUtf8(p, n);
    switch (s.status) {
        case SequenceStatus::Ok:
            Push(s.code_point);
            break;
        case SequenceStatus::Incomplete:
            return 0;
        case SequenceStatus::Invalid:
            Invalid(p, s.length, offset, /*truncated=*/false);
            break;
    }
    return s.length;
}

void TranslitReader::Write(const byte* data, std::size_t n) {
    std::size_t i = 0;
    // First the sequence cut by the end of the last Write.
    while (carry_size_ > 0 && i < n) {
        byte joined[8];
        const std::size_t take = std::min(n - i, carry_.size() - carry_size_);
        std::memcpy(joined, carry_.data(), carry_size_);
        std::memcpy(joined + carry_size_, data + i, take);
        // offset_ already counts the carried bytes, so the sequence began before it: with offset_
        // 10 and 2 bytes carried, at 8.
        const std::uint64_t at = offset_ - carry_size_;
        const std::size_t used = One(joined, carry_size_ + take, at);
        if (used == 0) {  // still cut short
            std::memcpy(carry_.data() + carry_size_, data + i, take);
            carry_size_ += take;
            i += take;
            offset_ += take;
        } else if (used >= carry_size_) {
            // Only bytes beyond the carry are new. With E2 80 carried and 41 next, One uses 2, so
            // i stays put and 41 is decoded afresh.
            i += used - carry_size_;
            offset_ += used - carry_size_;
            carry_size_ = 0;
        } else {
            std::memmove(carry_.data(), carry_.data() + used, carry_size_ - used);
            carry_size_ -= used;
        }
    }
    while (carry_size_ == 0 && i < n) {
        if (data[i] < 0x80) {
            Push(data[i]);
            ++i;
            ++offset_;
            continue;
        }
        const std::size_t used = One(data + i, n - i, offset_);
        if (used == 0) {
            // One returns 0 only when the input ends inside a sequence, so at most 3 bytes are
            // left and they fit the carry.
            std::memcpy(carry_.data(), data + i, n - i);
            carry_size_ = n - i;
            offset_ += n - i;
            break;
        }
        i += used;
        offset_ += used;
    }
}

void TranslitReader::EndOfText() {
    if (carry_size_ > 0) {
        const std::array<byte, 4> rest = carry_;
        const std::size_t size = carry_size_;
        carry_size_ = 0;
        std::size_t at = 0;
        while (at < size) {
            const Sequence s = DecodeUtf8(rest.data() + at, size - at);
            Invalid(rest.data() + at, s.length, offset_ - size + at,
                    s.status == SequenceStatus::Incomplete);
            at += s.length;
        }
    }
    // Needed even with an empty block, as the decoder may hold code points back; it must come
    // before the transcoder's text is ended.
    Drain(true);
    next_.EndOfText();
    offset_ = 0;
}

}  // namespace perekod
