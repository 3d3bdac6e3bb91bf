#include "trellis.h"

#include "greedy.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>

namespace {

constexpr int Buckets = MaxStepIndex + 1;
constexpr int MaxPerIndex = 8;
constexpr int MaxWidth = 4095; // a path's position fits in 12 bits
constexpr unsigned CodeShift = 12;
constexpr std::uint16_t PositionMask = (1u << CodeShift) - 1;

// What each magnitude (code 0 to 7) adds at a step index, and the index it leads to.
struct StepRow {
    std::int32_t Diff[8];
    std::int32_t Next[8];
};

constexpr std::array<StepRow, Buckets> BuildRows() {
    std::array<StepRow, Buckets> rows{};
    for (int index = 0; index < Buckets; ++index) {
        for (unsigned m = 0; m < 8; ++m) {
            const int next = index + IndexTable[m];
            rows[static_cast<std::size_t>(index)].Diff[m] =
                CodeDifference(StepTable[static_cast<std::size_t>(index)], m);
            rows[static_cast<std::size_t>(index)].Next[m] =
                next < 0 ? 0 : next > MaxStepIndex ? MaxStepIndex : next;
        }
    }
    return rows;
}

constexpr std::array<StepRow, Buckets> Rows = BuildRows();

template <typename T> bool Allocate(std::unique_ptr<T[]>& array, std::size_t count) {
    array.reset(new (std::nothrow) T[count]());
    return array != nullptr;
}

std::int32_t Clamp16(std::int32_t value) {
    return value < -32768 ? -32768 : value > 32767 ? 32767 : value;
}

int Slots(const SearchParams& params) {
    return std::max(params.Width + 1, Buckets);
}

std::int32_t SampleAt(const ChannelSearch& s, std::uint32_t frame) {
    return s.Samples[std::size_t{frame} * s.Stride];
}

std::uint16_t* TraceRow(ChannelSearch& s, std::uint32_t frame) {
    const std::size_t row = frame % (2 * s.Params.Round);
    return s.Trace.get() + row * static_cast<std::size_t>(Slots(s.Params));
}

// Offers one candidate of the next frame to its step index's bucket: merged
// with a path of the same predictor there, else kept while the bucket has
// room or when it beats the bucket's worst.
inline void Offer(ChannelSearch& s, int bucket, std::int32_t predictor, std::uint64_t cost,
                  std::uint16_t trace, std::uint16_t origin) {
    const int base = bucket * MaxPerIndex;
    const int count = s.NextCount[static_cast<std::size_t>(bucket)];
    const std::int32_t near = StepTable[static_cast<std::size_t>(bucket)] >> s.Params.NearShift;
    int worst = base;
    for (int k = base; k < base + count; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const std::int32_t apart = s.NextPredictor[at] - predictor;
        if (apart <= near && apart >= -near) {
            if (cost < s.NextCost[at]) {
                s.NextPredictor[at] = predictor;
                s.NextCost[at] = cost;
                s.NextTrace[at] = trace;
                s.NextOrigin[at] = origin;
            }
            return;
        }
        if (s.NextCost[at] > s.NextCost[static_cast<std::size_t>(worst)]) {
            worst = k;
        }
    }
    std::size_t at = 0;
    if (count < s.Params.PerIndex) {
        if (count == 0) {
            s.Touched[s.TouchedCount++] = static_cast<std::uint8_t>(bucket);
        }
        s.NextCount[static_cast<std::size_t>(bucket)] = static_cast<std::uint8_t>(count + 1);
        at = static_cast<std::size_t>(base + count);
    } else if (cost < s.NextCost[static_cast<std::size_t>(worst)]) {
        at = static_cast<std::size_t>(worst);
    } else {
        return;
    }
    s.NextPredictor[at] = predictor;
    s.NextCost[at] = cost;
    s.NextTrace[at] = trace;
    s.NextOrigin[at] = origin;
}

// The error the mono file's right channel adds from frame on, where it reads
// zeros from the state the copied codes left it in.
std::uint64_t CopyTailError(const ChannelSearch& s, std::int32_t predictor, std::int32_t index,
                            std::uint32_t frame) {
    std::uint64_t sum = 0;
    for (; frame < s.FrameCount; ++frame) {
        const StepRow& row = Rows[static_cast<std::size_t>(index)];
        predictor = Clamp16(predictor + row.Diff[0]);
        index = row.Next[0];
        const std::int64_t e = SampleAt(s, frame) - predictor;
        sum += static_cast<std::uint64_t>(e * e);
    }
    return sum;
}

void CodeFrame(ChannelSearch& s) {
    const std::uint32_t frame = s.Frame;
    const std::int32_t x = SampleAt(s, frame);
    const bool free = frame < s.ZeroFrom;
    const std::uint64_t weight = s.Mono && frame < s.CopyZeroFrom ? 2 : 1;
    if (s.Mono && frame == s.CopyZeroFrom) {
        for (int n = 0; n < s.Count; ++n) {
            const auto at = static_cast<std::size_t>(n);
            s.Cost[at] += CopyTailError(s, s.Predictor[at], s.Index[at], frame);
        }
    }
    for (int t = 0; t < s.TouchedCount; ++t) {
        s.NextCount[s.Touched[t]] = 0;
    }
    s.TouchedCount = 0;

    const int candidates = free ? s.Params.Candidates : 1;
    for (int n = 0; n < s.Count; ++n) {
        const auto at = static_cast<std::size_t>(n);
        const std::int32_t p = s.Predictor[at];
        const StepRow& row = Rows[static_cast<std::size_t>(s.Index[at])];
        const std::uint64_t cost = s.Cost[at];
        const std::uint16_t origin = s.Origin[at];
        std::int32_t d = x - p;
        unsigned sign = 0;
        if (d < 0) {
            sign = 8;
            d = -d;
        }
        // The usual quantiser's magnitude, then its neighbours nearest first;
        // one below magnitude 0 is magnitude 0 of the other sign.
        const std::int32_t step = StepTable[static_cast<std::size_t>(s.Index[at])];
        int q = 0;
        std::int32_t rest = d;
        if (rest >= step) {
            q = 4;
            rest -= step;
        }
        if (rest >= step >> 1) {
            q |= 2;
            rest -= step >> 1;
        }
        if (rest >= step >> 2) {
            q |= 1;
        }
        if (!free) {
            q = 0;
            sign = 0;
        }
        const int dir = d > row.Diff[q] ? 1 : -1;
        int tried = 0;
        for (int t = 0; tried < candidates && t < 5; ++t) {
            static constexpr int Offsets[5] = {0, 1, -1, 2, -2};
            const int k = q + Offsets[t] * dir;
            if (k < -1 || k > 7) {
                continue;
            }
            ++tried;
            const unsigned magnitude = k < 0 ? 0u : static_cast<unsigned>(k);
            const unsigned codeSign = k < 0 ? sign ^ 8u : sign;
            const std::int32_t diff = row.Diff[magnitude];
            const std::int32_t next = Clamp16(p + (codeSign ? -diff : diff));
            const std::int64_t e = x - next;
            Offer(s, row.Next[magnitude], next, cost + weight * static_cast<std::uint64_t>(e * e),
                  static_cast<std::uint16_t>(static_cast<unsigned>(n) | (codeSign | magnitude) << CodeShift), origin);
        }
    }

    // Greedy coding's own path, kept first whatever the buckets make of it.
    const ChannelState greedyFrom{static_cast<std::int16_t>(s.Predictor[0]),
                                  static_cast<std::uint8_t>(s.Index[0])};
    const unsigned greedyCode = free ? GreedyCode(greedyFrom, x) : 0;
    ChannelState greedy = greedyFrom;
    DecodeNibble(greedy, greedyCode);
    const std::int64_t greedyError = x - greedy.Predictor;
    const std::uint64_t greedyCost = s.Cost[0] + weight * static_cast<std::uint64_t>(greedyError * greedyError);
    const std::uint16_t greedyOrigin = s.Origin[0];

    // The best Width - 1 of the buckets' paths follow it.
    std::size_t total = 0;
    for (const std::uint8_t bucket : std::span(s.Touched, static_cast<std::size_t>(s.TouchedCount))) {
        total += s.NextCount[bucket];
    }
    const auto room = static_cast<std::size_t>(s.Params.Width - 1);
    std::uint64_t limit = ~std::uint64_t{0};
    std::size_t atLimit = room;
    if (total > room) {
        std::uint64_t* scratch = s.Scratch.get();
        std::size_t used = 0;
        for (const std::uint8_t bucket : std::span(s.Touched, static_cast<std::size_t>(s.TouchedCount))) {
            const std::size_t base = std::size_t{bucket} * MaxPerIndex;
            for (std::size_t k = base; k < base + s.NextCount[bucket]; ++k) {
                scratch[used++] = s.NextCost[k];
            }
        }
        std::nth_element(scratch, scratch + room - 1, scratch + used);
        limit = scratch[room - 1];
        // Paths that cost exactly the limit are kept while there is room.
        atLimit = room - static_cast<std::size_t>(std::count_if(
                             scratch, scratch + room, [limit](std::uint64_t c) { return c < limit; }));
    }
    std::uint16_t* trace = TraceRow(s, frame);
    s.Predictor[0] = greedy.Predictor;
    s.Index[0] = greedy.StepIndex;
    s.Cost[0] = greedyCost;
    s.Origin[0] = greedyOrigin;
    trace[0] = static_cast<std::uint16_t>(0u | greedyCode << CodeShift);
    std::size_t out = 1;
    for (const std::uint8_t bucket : std::span(s.Touched, static_cast<std::size_t>(s.TouchedCount))) {
        const std::size_t base = std::size_t{bucket} * MaxPerIndex;
        for (std::size_t k = base; k < base + s.NextCount[bucket]; ++k) {
            const std::uint64_t cost = s.NextCost[k];
            if (cost > limit) {
                continue;
            }
            if (cost == limit) {
                if (atLimit == 0) {
                    continue;
                }
                --atLimit;
            }
            s.Predictor[out] = s.NextPredictor[k];
            s.Index[out] = bucket;
            s.Cost[out] = cost;
            s.Origin[out] = s.NextOrigin[k];
            trace[out] = s.NextTrace[k];
            ++out;
        }
    }
    s.Count = static_cast<int>(out);
    ++s.Frame;
}

int BestPath(const ChannelSearch& s) {
    int best = 0;
    for (int n = 1; n < s.Count; ++n) {
        if (s.Cost[static_cast<std::size_t>(n)] < s.Cost[static_cast<std::size_t>(best)]) {
            best = n;
        }
    }
    return best;
}

// Follows a path back from its position at frame last to frame first,
// writing its codes; returns where it was before frame first.
int TraceBack(ChannelSearch& s, std::uint32_t last, int position, std::uint32_t first) {
    for (std::uint32_t frame = last + 1; frame-- > first;) {
        const std::uint16_t entry = TraceRow(s, frame)[position];
        s.Codes[frame - first] = static_cast<std::uint8_t>(entry >> CodeShift);
        position = entry & PositionMask;
    }
    return position;
}

// At a round's end: the codes of the round before are those of the best
// path now, and paths that came another way are dropped.
std::uint32_t Decide(ChannelSearch& s) {
    const int best = BestPath(s);
    const int keep = s.Origin[static_cast<std::size_t>(best)];
    std::uint32_t decided = 0;
    if (!s.StartKnown) {
        s.Start = s.Seed[keep];
        s.StartKnown = true;
    } else {
        const std::uint32_t end = s.Frame - s.Params.Round;
        TraceBack(s, end - 1, keep, s.Committed);
        decided = end - s.Committed;
        s.Committed = end;
    }
    std::uint16_t* trace = TraceRow(s, s.Frame - 1);
    int out = 0;
    int bestAt = 0;
    for (int n = 0; n < s.Count; ++n) {
        const auto at = static_cast<std::size_t>(n);
        const bool kept = s.Origin[at] == keep;
        if (!kept && n > 0) {
            continue;
        }
        if (n == best) {
            bestAt = out;
        }
        const auto to = static_cast<std::size_t>(out);
        s.Predictor[to] = s.Predictor[at];
        s.Index[to] = s.Index[at];
        s.Cost[to] = s.Cost[at];
        s.Origin[to] = s.Origin[at];
        trace[to] = trace[at];
        ++out;
    }
    // Greedy coding's path went another way: it starts again from the best.
    if (s.Origin[0] != keep) {
        const auto from = static_cast<std::size_t>(bestAt);
        s.Predictor[0] = s.Predictor[from];
        s.Index[0] = s.Index[from];
        s.Cost[0] = s.Cost[from];
        trace[0] = trace[from];
    }
    s.Count = out;
    for (int n = 0; n < s.Count; ++n) {
        s.Origin[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(n);
    }
    return decided;
}

std::uint32_t Finish(ChannelSearch& s) {
    const std::uint32_t first = s.Committed;
    if (s.FrameCount == 0) {
        s.Start = {0, 0};
        s.StartKnown = true;
        return 0;
    }
    const int before = TraceBack(s, s.FrameCount - 1, BestPath(s), first);
    if (!s.StartKnown) {
        s.Start = s.Seed[before];
        s.StartKnown = true;
    }
    s.Committed = s.FrameCount;
    return s.FrameCount - first;
}

// The paths after the first frame: that frame's sample exactly at every step
// index some header state reaches with an allowed code, greedy coding's
// (the sample at index 0, reached with code 0) first.
void Seed(ChannelSearch& s) {
    s.Count = 0;
    if (s.FrameCount == 0) {
        return;
    }
    const std::int32_t x = SampleAt(s, 0);
    const bool free = s.ZeroFrom > 0;
    std::uint16_t* trace = TraceRow(s, 0);
    for (int j = 0; j < Buckets; ++j) {
        int bestFrom = -1;
        unsigned bestCode = 0;
        std::int32_t bestDiff = 0;
        for (unsigned code = 0; code < (free ? 16u : 1u); ++code) {
            for (int from = 0; from < Buckets; ++from) {
                const StepRow& row = Rows[static_cast<std::size_t>(from)];
                if (row.Next[code & 7] != j) {
                    continue;
                }
                const std::int32_t diff = (code & 8) ? -row.Diff[code & 7] : row.Diff[code & 7];
                const std::int32_t start = x - diff;
                if (start < -32768 || start > 32767) {
                    continue;
                }
                const std::int32_t size = diff < 0 ? -diff : diff;
                if (bestFrom < 0 || size < bestDiff) {
                    bestFrom = from;
                    bestCode = code;
                    bestDiff = size;
                }
            }
        }
        if (bestFrom < 0) {
            continue;
        }
        const std::int32_t diff = (bestCode & 8) ? -Rows[static_cast<std::size_t>(bestFrom)].Diff[bestCode & 7]
                                                 : Rows[static_cast<std::size_t>(bestFrom)].Diff[bestCode & 7];
        s.Seed[j] = {static_cast<std::int16_t>(x - diff), static_cast<std::uint8_t>(bestFrom)};
        const auto at = static_cast<std::size_t>(s.Count);
        s.Predictor[at] = x;
        s.Index[at] = j;
        s.Cost[at] = 0;
        s.Origin[at] = static_cast<std::uint16_t>(j);
        trace[at] = static_cast<std::uint16_t>(static_cast<unsigned>(j) | bestCode << CodeShift);
        ++s.Count;
    }
    s.Frame = 1;
}

} // namespace

bool StartSearch(ChannelSearch& search, const SearchParams& params, const std::int16_t* samples,
                 std::size_t stride, std::uint32_t frameCount, std::uint32_t zeroFrom,
                 bool mono, std::uint32_t copyZeroFrom) {
    ChannelSearch& s = search;
    s.Params = params;
    s.Params.Width = std::clamp(params.Width, 1, MaxWidth);
    s.Params.PerIndex = std::clamp(params.PerIndex, 1, MaxPerIndex);
    s.Params.Candidates = std::clamp(params.Candidates, 1, 5);
    s.Params.Round = std::max<std::uint32_t>(8, params.Round / 8 * 8);
    s.Samples = samples;
    s.Stride = stride;
    s.FrameCount = frameCount;
    s.ZeroFrom = zeroFrom;
    s.Mono = mono;
    s.CopyZeroFrom = copyZeroFrom;
    s.Frame = 0;
    s.Committed = 0;
    s.StartKnown = false;
    s.Start = {0, 0};
    const auto slots = static_cast<std::size_t>(Slots(s.Params));
    const std::size_t cells = std::size_t{Buckets} * MaxPerIndex;
    const std::size_t ring = 2 * std::size_t{s.Params.Round};
    if (!Allocate(s.Predictor, slots) || !Allocate(s.Index, slots) || !Allocate(s.Cost, slots) ||
        !Allocate(s.Origin, slots) || !Allocate(s.Trace, ring * slots) ||
        !Allocate(s.NextPredictor, cells) || !Allocate(s.NextCost, cells) ||
        !Allocate(s.NextTrace, cells) || !Allocate(s.NextOrigin, cells) ||
        !Allocate(s.NextCount, Buckets) || !Allocate(s.Scratch, cells) ||
        !Allocate(s.Codes, ring)) {
        return false;
    }
    s.TouchedCount = 0;
    Seed(s);
    return true;
}

std::uint32_t AdvanceSearch(ChannelSearch& search, std::uint32_t until) {
    ChannelSearch& s = search;
    while (s.Frame < until) {
        CodeFrame(s);
    }
    if (s.Frame == s.FrameCount) {
        return Finish(s);
    }
    return s.Frame % s.Params.Round == 0 ? Decide(s) : 0;
}
