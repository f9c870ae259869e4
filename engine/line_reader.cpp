#include "engine/line_reader.h"
#include "engine/cpu.h"

#include <cstring>

#ifdef PEREKOD_X86_KERNELS
#include <immintrin.h>
#endif

namespace perekod {
namespace {

const byte kLineEnd[2] = {kCR, kLF};
const Bytes kLineEndBytes(kLineEnd, 2);

std::size_t FindLoneCRScalar(const byte* p, std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < n; ++i) {
        if (p[i] == kCR && (i + 1 == n || p[i + 1] != kLF)) return i;
    }
    return n;
}

#ifdef PEREKOD_X86_KERNELS
// The lone CRs among the 32 bytes at `p` (the byte after them must be readable).
__attribute__((target("avx2"), always_inline)) inline unsigned LoneCRs(const byte* p) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const auto crs = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(here, _mm256_set1_epi8(static_cast<char>(kCR)))));
    const auto lfs = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(next, _mm256_set1_epi8(static_cast<char>(kLF)))));
    return crs & ~lfs;
}

__attribute__((target("avx2"))) std::size_t FindLoneCRAvx2(const byte* p, std::size_t n) {
    // Each step looks at 64 bytes and at the bytes one place further on; CR LF pairs are
    // common, lone CRs rare, so the only branch is on the rare case.
    std::size_t i = 0;
    for (; i + 65 <= n; i += 64) {
        const std::uint64_t lone = LoneCRs(p + i) | std::uint64_t{LoneCRs(p + i + 32)} << 32;
        if (lone != 0) return i + static_cast<std::size_t>(__builtin_ctzll(lone));
    }
    return FindLoneCRScalar(p, i, n);
}
#endif

}  // namespace

std::size_t FindLoneCR(const byte* p, std::size_t n) {
#ifdef PEREKOD_X86_KERNELS
    if (HasAvx2()) return FindLoneCRAvx2(p, n);
#endif
    return FindLoneCRScalar(p, 0, n);
}

LineReader::LineReader(ByteSource& source, std::size_t buffer_size)
    : source_(source),
      owned_(std::in_place, buffer_size),
      buffer_(owned_->data(), owned_->size()) {}

LineReader::LineReader(ByteSource& source, std::span<byte> buffer)
    : source_(source), buffer_(buffer) {}

void LineReader::ReadCanonical(CanonicalSink& sink) {
    bool pending_cr = false;  // the last chunk ended with a CR whose LF may follow
    bool line_open = false;   // bytes of a line have gone out without its line end
    bool ended = false;       // a Ctrl-Z was met
    while (!ended) {
        std::size_t n = source_.Read(buffer_.data(), buffer_.size());
        if (n == 0) break;
        const byte* data = buffer_.data();
        if (const void* z = std::memchr(data, kCtrlZ, n)) {
            n = static_cast<std::size_t>(static_cast<const byte*>(z) - data);
            ended = true;
        }
        std::size_t i = 0;
        if (pending_cr) {
            sink.Text(kLineEndBytes);
            pending_cr = line_open = false;
            if (n > 0 && data[0] == kLF) i = 1;
        }
        while (i < n) {
            const std::size_t cr = i + FindLoneCR(data + i, n - i);
            if (cr > i) {
                sink.Text(Bytes(data + i, cr - i));
                line_open = !(cr - i >= 2 && data[cr - 1] == kLF && data[cr - 2] == kCR);
            }
            if (cr == n) break;
            if (cr + 1 == n && !ended) {
                pending_cr = true;  // the next chunk tells whether an LF follows
            } else {
                sink.Text(kLineEndBytes);
                line_open = false;
            }
            i = cr + 1;
        }
    }
    if (pending_cr || line_open) sink.Text(kLineEndBytes);
}

void LineReader::ReadLines(LineSink& sink) {
    LineSplitter splitter(sink);
    ReadCanonical(splitter);
}

void LineSplitter::Text(Bytes block) {
    const byte* p = block.data();
    const byte* end = p + block.size();
    while (p < end) {
        const auto* cr =
            static_cast<const byte*>(std::memchr(p, kCR, static_cast<std::size_t>(end - p)));
        if (cr == nullptr) {
            lines_.Piece(Bytes(p, static_cast<std::size_t>(end - p)));
            return;
        }
        if (cr > p) lines_.Piece(Bytes(p, static_cast<std::size_t>(cr - p)));
        lines_.LineEnd();
        p = cr + 2;  // canonical text: the LF follows in the same block
    }
}

}  // namespace perekod
