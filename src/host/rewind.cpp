// The rewind history. The machine's whole state is kept for the last frame only; for each frame before
// it, a record of the bytes that differ from the next frame's state: their XOR, as runs of unchanged
// bytes skipped and runs of changed ones written out. Going back a frame XORs the newest record into
// the kept state and loads it. Consecutive states differ in a few kilobytes (the demo's in about 9), so
// the budget holds minutes; the oldest records are forgotten when the next does not fit.
#include "host/host.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {
constexpr size_t record_limit = 1 << 16; // frames, over 18 minutes
constexpr size_t record_header = 4;      // the payload's length
constexpr size_t shortest_skip = 4;      // unchanged bytes worth ending a run of changed ones

// LEB128, 7 bits a byte.
uint8_t *put_count(uint8_t *out, size_t n) {
    for (; n >= 0x80; n >>= 7) *out++ = static_cast<uint8_t>(n | 0x80);
    *out++ = static_cast<uint8_t>(n);
    return out;
}

const uint8_t *take_count(const uint8_t *in, size_t &n) {
    n = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = *in++;
        n |= static_cast<size_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return in;
    }
}

// The bytes from `i` on where a and b agree: most of a frame's are as they were, so whole blocks are
// compared first.
size_t same_run(const uint8_t *a, const uint8_t *b, size_t i, size_t n) {
    constexpr size_t block = 256;
    const size_t from = i;
    while (i + block <= n && std::memcmp(a + i, b + i, block) == 0) i += block;
    while (i < n && a[i] == b[i]) ++i;
    return i - from;
}

// The longest record of n bytes: every byte changed, in runs cut by the shortest skips, each run's two
// counts of at most 3 bytes (a state is well under 2^21 bytes).
size_t longest_record(size_t n) { return n + 2 * 3 * (n / (shortest_skip + 1) + 1); }

// The XOR of a and b as (skip, length, bytes) triples; returns the record's end.
uint8_t *encode(const uint8_t *a, const uint8_t *b, size_t n, uint8_t *out) {
    size_t done = 0; // the end of the last run written
    size_t skip = same_run(a, b, 0, n);
    while (done + skip < n) {
        const size_t start = done + skip;
        size_t end = start;
        for (;;) {
            while (end < n && a[end] != b[end]) ++end;
            skip = same_run(a, b, end, n);
            if (skip >= shortest_skip || end + skip == n) break;
            end += skip;
        }
        out = put_count(out, start - done);
        out = put_count(out, end - start);
        for (size_t k = start; k < end; ++k) *out++ = a[k] ^ b[k];
        done = end;
    }
    return out;
}

void apply(const uint8_t *record, size_t length, uint8_t *state) {
    const uint8_t *end = record + length;
    size_t at = 0;
    while (record < end) {
        size_t skip, count;
        record = take_count(take_count(record, skip), count);
        at += skip;
        for (size_t k = 0; k < count; ++k) state[at + k] ^= record[k];
        at += count;
        record += count;
    }
}

class History {
  public:
    void start(bool on) {
        count_ = 0;
        first_ = head_ = used_ = 0;
        have_state_ = false;
        on_ = on;
        if (!on || ring_) return;
        // Left uninitialised, the ring's pages are taken from the system only as records reach them.
        ring_size_ = rewind_budget - 2 * state_size() - record_limit * sizeof(uint32_t);
        ring_ = std::make_unique_for_overwrite<uint8_t[]>(ring_size_);
        starts_.resize(record_limit);
        state_.resize(state_size());
        next_.resize(state_size());
    }

    void record(const Machine &m) {
        if (!on_) return;
        if (!have_state_) {
            save_state(m, state_.data(), state_.size());
            have_state_ = true;
            return;
        }
        save_state(m, next_.data(), next_.size());
        const size_t room = record_header + longest_record(next_.size());
        make_room(room);
        uint8_t *at = ring_.get() + head_;
        const uint8_t *end = encode(state_.data(), next_.data(), next_.size(), at + record_header);
        const auto length = static_cast<uint32_t>(end - at - record_header);
        std::memcpy(at, &length, sizeof length);
        starts_[(first_ + count_) % record_limit] = static_cast<uint32_t>(head_);
        ++count_;
        head_ += record_header + length;
        used_ += record_header + length;
        std::swap(state_, next_);
    }

    bool step(Machine &m) {
        if (count_ == 0) return false;
        --count_;
        const size_t at = starts_[(first_ + count_) % record_limit];
        uint32_t length;
        std::memcpy(&length, ring_.get() + at, sizeof length);
        apply(ring_.get() + at + record_header, length, state_.data());
        head_ = at;
        used_ -= record_header + length;
        // The history ends at a state the machine refuses rather than go on from one it is not in.
        if (load_state(m, state_.data(), state_.size())) {
            start(on_);
            return false;
        }
        return true;
    }

    RewindFigures figures() const { return {static_cast<long>(count_), used_, ring_size_}; }

  private:
    void drop_oldest() {
        uint32_t length;
        std::memcpy(&length, ring_.get() + starts_[first_], sizeof length);
        used_ -= record_header + length;
        first_ = (first_ + 1) % record_limit;
        --count_;
    }

    // Moves head_ to `room` free bytes in a row, forgetting the oldest records until there are.
    void make_room(size_t room) {
        for (;;) {
            if (count_ == 0) {
                head_ = 0;
                return;
            }
            if (count_ == record_limit) {
                drop_oldest();
                continue;
            }
            const size_t oldest = starts_[first_];
            if (head_ > oldest) { // the records lie in [oldest, head_)
                if (head_ + room <= ring_size_) return;
                if (room <= oldest) {
                    head_ = 0;
                    return;
                }
            } else if (head_ + room <= oldest) { // they wrap: free from head_ to the oldest
                return;
            }
            drop_oldest();
        }
    }

    std::unique_ptr<uint8_t[]> ring_;
    size_t ring_size_ = 0;
    std::vector<uint8_t> state_, next_;
    std::vector<uint32_t> starts_; // where each record starts, oldest first from first_
    size_t first_ = 0, count_ = 0, head_ = 0, used_ = 0;
    bool have_state_ = false, on_ = false;
};

History history;
} // namespace

void rewind_start(bool on) { history.start(on); }
void rewind_record(const Machine &m) { history.record(m); }
bool rewind_step(Machine &m) { return history.step(m); }
RewindFigures rewind_figures() { return history.figures(); }

void next_frame(Machine &m) {
    if (host.rewinding) {
        rewind_step(m); // past the oldest frame kept the game stands still
        return;
    }
    run_frame(m);
    rewind_record(m);
}
