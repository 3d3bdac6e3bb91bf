#include "trellis.h"

#include "greedy.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>

namespace {

constexpr int Buckets = MaxStepIndex + 1;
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

// The codes of one step index in the order of what they add when the wanted
// difference is positive: first code 8 (the least step down), then codes 0 to 7.
// For a negative difference the signs swap.
struct Ladder {
    std::int32_t Diff[9];
    std::int32_t Next[9];
};

constexpr std::array<Ladder, Buckets> BuildLadders() {
    std::array<Ladder, Buckets> ladders{};
    for (std::size_t index = 0; index < Buckets; ++index) {
        ladders[index].Diff[0] = -Rows[index].Diff[0];
        ladders[index].Next[0] = Rows[index].Next[0];
        for (std::size_t m = 0; m < 8; ++m) {
            ladders[index].Diff[m + 1] = Rows[index].Diff[m];
            ladders[index].Next[m + 1] = Rows[index].Next[m];
        }
    }
    return ladders;
}

constexpr std::array<Ladder, Buckets> Ladders = BuildLadders();
constexpr std::uint8_t LadderCode[9] = {8, 0, 1, 2, 3, 4, 5, 6, 7};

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

constexpr std::int32_t NoPredictor = -(1 << 30); // near no real predictor
constexpr std::uint64_t NoCost = ~std::uint64_t{0};

// Room for the candidates of one step index: at most five paths (four and
// greedy coding's) lie at each index, and nine indices lead to any one.
constexpr std::size_t ChildRoom = 192;

// Files a candidate of the next frame under its step index; the choice among
// them waits until all are known, so no candidate waits on another.
inline void Append(ChannelSearch& s, int bucket, std::int32_t predictor, std::uint64_t cost,
                   std::uint16_t trace, std::uint16_t origin) {
    const auto b = static_cast<std::size_t>(bucket);
    s.Touched[b >> 6] |= std::uint64_t{1} << (b & 63);
    const std::size_t at = b * ChildRoom + s.ChildCount[b]++;
    s.ChildPredictor[at] = predictor;
    s.ChildCost[at] = cost;
    s.ChildTrace[at] = trace;
    s.ChildOrigin[at] = origin;
}

// Keeps the cheapest candidates of one step index, cheapest first, each one
// left out whose predictor is near one kept (the two are as good as one).
void Choose(ChannelSearch& s, std::size_t b) {
    Bucket& k = s.Next[b];
    const std::size_t base = b * ChildRoom;
    std::uint64_t* cost = s.ChildCost.get() + base;
    const std::size_t count = s.ChildCount[b];
    s.ChildCount[b] = 0;
    const std::int32_t near = s.Near[b];
    unsigned kept = 0;
    for (std::size_t round = 0; round < count && kept < PerIndex; ++round) {
        std::size_t best = 0;
        std::uint64_t bestCost = cost[0];
        for (std::size_t j = 1; j < count; ++j) {
            const bool cheaper = cost[j] < bestCost;
            best = cheaper ? j : best;
            bestCost = cheaper ? cost[j] : bestCost;
        }
        if (bestCost == NoCost) {
            break;
        }
        cost[best] = NoCost;
        const std::int32_t predictor = s.ChildPredictor[base + best];
        bool twin = false;
        for (unsigned j = 0; j < kept; ++j) {
            const std::int32_t apart = k.Predictor[j] - predictor;
            twin |= apart <= near && apart >= -near;
        }
        if (!twin) {
            k.Predictor[kept] = predictor;
            k.Cost[kept] = bestCost;
            k.Trace[kept] = s.ChildTrace[base + best];
            k.Origin[kept] = s.ChildOrigin[base + best];
            ++kept;
        }
    }
}

void ClearBucket(Bucket& k) {
    for (unsigned j = 0; j < PerIndex; ++j) {
        k.Predictor[j] = NoPredictor;
        k.Cost[j] = NoCost;
    }
}

// Calls f(bucket) for each step index that has candidates, in order.
template <typename F> void ForTouched(const ChannelSearch& s, F f) {
    for (unsigned word = 0; word < 2; ++word) {
        for (std::uint64_t bits = s.Touched[word]; bits != 0; bits &= bits - 1) {
            f(static_cast<std::size_t>(64 * word + static_cast<unsigned>(__builtin_ctzll(bits))));
        }
    }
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
    ForTouched(s, [&s](std::size_t b) { ClearBucket(s.Next[b]); });
    s.Touched[0] = 0;
    s.Touched[1] = 0;

    const int candidates = free ? s.Params.Candidates : 1;
    for (int n = 0; n < s.Count; ++n) {
        const auto at = static_cast<std::size_t>(n);
        const std::int32_t p = s.Predictor[at];
        const auto index = static_cast<std::size_t>(s.Index[at]);
        const Ladder& ladder = Ladders[index];
        const std::uint64_t cost = s.Cost[at];
        const std::uint16_t origin = s.Origin[at];
        const std::int32_t wanted = x - p;
        // A code that reads as zero is code 0, whatever is wanted.
        const bool down = free && wanted < 0;
        const std::int32_t d = down ? -wanted : wanted;
        // The usual quantiser's code, then a run of its neighbours on the
        // ladder around it, leaning the way the wanted difference lies.
        const std::int32_t step = StepTable[index];
        const int q4 = d >= step ? 4 : 0;
        const std::int32_t r4 = d - (q4 ? step : 0);
        const int q2 = r4 >= step >> 1 ? 2 : 0;
        const std::int32_t r2 = r4 - (q2 ? step >> 1 : 0);
        const int q = free ? 1 + (q4 | q2 | (r2 >= step >> 2 ? 1 : 0)) : 1;
        const int beyond = d > ladder.Diff[q] ? 0 : 1;
        int low = q - (candidates - 1 + beyond) / 2;
        low = low < 0 ? 0 : low > 9 - candidates ? 9 - candidates : low;
        if (!free) {
            low = 1;
        }
        const std::uint32_t sign = down ? 8u : 0u;
        for (int k = low; k < low + candidates; ++k) {
            const std::int32_t diff = ladder.Diff[k];
            const std::int32_t next = Clamp16(p + (down ? -diff : diff));
            const std::int64_t e = x - next;
            const unsigned code = LadderCode[k] ^ sign;
            Append(s, ladder.Next[k], next, cost + weight * static_cast<std::uint64_t>(e * e),
                  static_cast<std::uint16_t>(static_cast<unsigned>(n) | code << CodeShift), origin);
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
    ForTouched(s, [&s](std::size_t b) { Choose(s, b); });
    std::size_t total = 0;
    ForTouched(s, [&s, &total](std::size_t b) {
        for (unsigned j = 0; j < PerIndex; ++j) {
            s.Scratch[total] = s.Next[b].Cost[j];
            total += s.Next[b].Cost[j] != NoCost;
        }
    });
    const auto room = static_cast<std::size_t>(s.Params.Width - 1);
    std::uint64_t limit = NoCost - 1;
    std::size_t atLimit = room;
    if (total > room) {
        std::uint64_t* scratch = s.Scratch.get();
        std::nth_element(scratch, scratch + room - 1, scratch + total);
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
    ForTouched(s, [&](std::size_t b) {
        const Bucket& k = s.Next[b];
        for (unsigned j = 0; j < PerIndex; ++j) {
            const std::uint64_t cost = k.Cost[j];
            if (cost > limit) {
                continue;
            }
            if (cost == limit) {
                if (atLimit == 0) {
                    continue;
                }
                --atLimit;
            }
            s.Predictor[out] = k.Predictor[j];
            s.Index[out] = static_cast<std::int32_t>(b);
            s.Cost[out] = cost;
            s.Origin[out] = k.Origin[j];
            trace[out] = k.Trace[j];
            ++out;
        }
    });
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
    const std::size_t ring = 2 * std::size_t{s.Params.Round};
    if (!Allocate(s.Predictor, slots) || !Allocate(s.Index, slots) || !Allocate(s.Cost, slots) ||
        !Allocate(s.Origin, slots) || !Allocate(s.Trace, ring * slots) ||
        !Allocate(s.Next, Buckets) || !Allocate(s.ChildPredictor, Buckets * ChildRoom) ||
        !Allocate(s.ChildCost, Buckets * ChildRoom) ||
        !Allocate(s.ChildTrace, Buckets * ChildRoom) ||
        !Allocate(s.ChildOrigin, Buckets * ChildRoom) || !Allocate(s.Scratch, std::size_t{Buckets} * PerIndex) ||
        !Allocate(s.Codes, ring)) {
        return false;
    }
    for (std::size_t b = 0; b < Buckets; ++b) {
        ClearBucket(s.Next[b]);
        s.Near[b] = StepTable[b] >> s.Params.NearShift;
    }
    s.Touched[0] = 0;
    s.Touched[1] = 0;
    std::fill_n(s.ChildCount, Buckets, std::uint16_t{0});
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
