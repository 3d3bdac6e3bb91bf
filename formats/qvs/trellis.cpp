// The search behind EncodeQvs: a beam over each channel's decoder state
// (predictor and step index), coded as a trellis. A path is one way of
// coding the frames so far, and its cost the squared error it made. From
// frame to frame at most Width paths live on: each tries a few codes, the
// candidates are filed by the step index they reach, and at each index
// only PerIndex of the cheapest are kept, near twins (predictors within the
// step >> NearShift) merged into the cheaper, so that many step sizes stay
// in play. Greedy coding's path rides along first, whatever the others do:
// one path always codes greedily from the last decision on. Every Round
// frames a decision: the best path is traced back, the codes of the round
// before the last are handed out, and the paths that came another way are
// dropped; the trace ring holds two rounds.
//
// One frame, CodeFrame:
//   ErrorWeight, AddCopyTail  mono's weighting of this frame's error;
//   FileAll, FileCandidates   for each path the IMA quantiser's code
//                             (ImaMagnitude) and its neighbours on the
//                             Ladder, the run Windows picks, worked out
//                             four at once: the predictor each code leads
//                             to, clamped, and its cost; each candidate
//                             filed under its step index as a CandidateKey
//                             (cost, predictor, place) and a TraceEntry
//                             (parent, code);
//   FarBelow, FileFar         before an attack, the paths whose step is
//                             far too small also try the rest of their
//                             ladder upwards;
//   MarkTouched               the step indices that got candidates;
//   GreedyCode                greedy coding's path, kept first;
//   Choose                    at each index touched, the PerIndex cheapest
//                             of a Shortlist that are no near twins, into
//                             a Bucket, their costs from their parents;
//   std::nth_element          the cost of the Width-1-th cheapest: the limit;
//   then                      the paths within it written for the next
//                             frame, their trace entries into its TraceRow.
// AdvanceSearch codes frame after frame and at a round's end calls Decide
// (BestPath, TraceBack, and the paths pruned to those of the best one's
// Origin); at the stream's end Finish traces the best path back to the last
// decision. Seed makes the first frame's paths, that frame's sample at every
// step index a header state reaches; their trace entries name the Seed
// state they came from, which becomes the header's.

#include "trellis.h"

#include "greedy.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

namespace qvs {

namespace {

// Paths kept at any one step index: fewer keeps room for other step sizes,
// whose variety matters as much as the number of paths.
constexpr int PerIndex = 3;

// The next frame's best paths at one step index; a cost of ~0 marks a free place.
struct Bucket {
    std::int32_t Predictor[PerIndex];
    std::uint64_t Cost[PerIndex];
    std::uint16_t Trace[PerIndex];
    std::uint16_t Origin[PerIndex];
};

} // namespace

// The search over one channel. The codes of a round are decided once the
// next round is done, and paths that disagree with them dropped, so memory
// does not grow with the stream.
struct ChannelSearch {
    SearchParams Params;
    const std::int16_t* Samples; // this channel's first sample
    std::size_t Stride;          // samples from one frame to the next
    std::uint32_t FrameCount;
    std::uint32_t ZeroFrom; // frames from here on take code 0 (they read as zero)
    // Mono: frames before CopyZeroFrom count twice, for the right channel
    // carries the same codes; from there the right channel reads zeros, whose
    // error is added to each path when it gets there.
    std::uint32_t CopyZeroFrom;
    bool Mono;

    std::uint32_t Frame;     // the next frame to code
    std::uint32_t Committed; // frames whose codes are decided
    bool StartKnown;
    ChannelState Start;

    // The paths, flat; the first is always greedy coding's.
    int Count;
    std::unique_ptr<std::int32_t[]> Predictor;
    std::unique_ptr<std::int32_t[]> Index;
    std::unique_ptr<std::uint64_t[]> Cost;
    std::unique_ptr<std::uint16_t[]> Origin; // the path's position at the last decision
    // Per frame of the last two rounds and path: where it came from and its
    // code, as TraceEntry packs them.
    std::unique_ptr<std::uint16_t[]> Trace;

    // Candidates of the next frame, filed by step index; then the best of each.
    std::unique_ptr<std::uint64_t[]> ChildKey;
    std::unique_ptr<std::uint16_t[]> ChildTrace;
    std::unique_ptr<Bucket[]> Next;
    std::int32_t Near[MaxStepIndex + 1];      // predictors this close count as one
    std::unique_ptr<std::uint64_t[]> Scratch; // the costs, to find the Width-th

    // The header states from which the first frame's code reaches the first
    // sample at step index j.
    ChannelState Seed[MaxStepIndex + 1];

    std::unique_ptr<std::uint8_t[]> Codes; // decided codes handed out, up to two rounds
};

namespace {

constexpr int Buckets = MaxStepIndex + 1;

// A trace entry: the path's position in the frame before (low 12 bits) and
// the code it took from there (high 4). The code part comes apart, for the
// ladders keep it ready.
constexpr unsigned CodeShift = 12;
constexpr std::uint16_t PositionMask = (1u << CodeShift) - 1;
constexpr int MaxWidth = PositionMask; // positions 0 to Width

constexpr std::uint32_t TraceCodePart(unsigned code) {
    return code << CodeShift;
}

constexpr std::uint16_t TraceEntry(std::size_t from, std::uint32_t codePart) {
    return static_cast<std::uint16_t>(from | codePart);
}

constexpr std::size_t TraceFrom(std::uint16_t entry) {
    return entry & PositionMask;
}

constexpr unsigned TraceCode(std::uint16_t entry) {
    return entry >> CodeShift;
}

// Codes tried from one path at most: the lanes of one vector.
constexpr int MaxCandidates = 4;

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
            rows[static_cast<std::size_t>(index)].Next[m] = std::clamp(next, 0, MaxStepIndex);
        }
    }
    return rows;
}

constexpr std::array<StepRow, Buckets> Rows = BuildRows();

// Rungs of a ladder: code 8, then codes 0 to 7.
constexpr int LadderRungs = 9;
constexpr unsigned LadderCode[LadderRungs] = {8, 0, 1, 2, 3, 4, 5, 6, 7};

// The most codes of one path's ladder that lead to one step index, summed
// over the step indices a path may lie at: 24, at the top, where the clamp
// gathers the long steps up. Each path tries each rung at most once.
constexpr int MostTries = [] {
    int most = 0;
    for (std::size_t to = 0; to < Buckets; ++to) {
        int tries = 0;
        for (std::size_t from = 0; from < Buckets; ++from) {
            for (unsigned code : LadderCode) {
                tries += Rows[from].Next[code & 7] == static_cast<std::int32_t>(to) ? 1 : 0;
            }
        }
        most = std::max(most, tries);
    }
    return most;
}();

// Room for the candidates of one step index: at most PerIndex paths and
// greedy coding's lie at each index, each tries a rung of its ladder at most
// once; and room past them for the try that is written but not counted.
constexpr std::size_t ChildRoom = MostTries * (PerIndex + 1) + 1;

// Where a step index's candidates start among the next frame's.
constexpr std::uint32_t FirstSlot(std::size_t index) {
    return static_cast<std::uint32_t>(index * ChildRoom);
}

// The codes of one step index in the order of what they add when the wanted
// difference is positive: first code 8 (the least step down), then codes 0 to 7.
// For a negative difference the signs swap: the second set of ladders, signs
// already swapped, so the candidate loop need not.
struct Ladder {
    // Room to read MaxCandidates from any rung.
    std::int32_t Diff[LadderRungs + MaxCandidates - 1];
    std::int32_t Next[LadderRungs];
    std::uint32_t Code[LadderRungs]; // TraceCodePart, with the sign as the candidate loop needs it
    std::uint32_t Slot[LadderRungs]; // FirstSlot of Next
};

constexpr std::array<std::array<Ladder, Buckets>, 2> BuildLadders() {
    std::array<std::array<Ladder, Buckets>, 2> ladders{};
    for (std::size_t down = 0; down < 2; ++down) {
        for (std::size_t index = 0; index < Buckets; ++index) {
            Ladder& ladder = ladders[down][index];
            for (std::size_t k = 0; k < LadderRungs; ++k) {
                const std::uint32_t code = LadderCode[k];
                const std::int32_t diff = Rows[index].Diff[code & 7];
                const bool negative = ((code & 8) != 0) != (down != 0);
                ladder.Diff[k] = negative ? -diff : diff;
                ladder.Next[k] = Rows[index].Next[code & 7];
                ladder.Code[k] = TraceCodePart(down != 0 ? code ^ 8 : code);
                ladder.Slot[k] = FirstSlot(static_cast<std::size_t>(ladder.Next[k]));
            }
        }
    }
    return ladders;
}

constexpr std::array<std::array<Ladder, Buckets>, 2> SignedLadders = BuildLadders();
constexpr const std::array<Ladder, Buckets>& Ladders = SignedLadders[0];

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

constexpr std::uint64_t NoCost = ~std::uint64_t{0};

// The cheapest candidates of a step index looked at for its PerIndex paths:
// room for a few near twins among them.
constexpr std::size_t Shortlist = 4;

// A candidate as one number: its cost above the frame's cheapest path (capped;
// such a path has lost long since), then its predictor, then its place among
// the step index's candidates. Ordering the numbers orders the candidates.
constexpr unsigned KeyPlaceBits = 8;
constexpr unsigned KeyPredictorBits = 16;
constexpr std::uint64_t KeyPlaceMask = (1u << KeyPlaceBits) - 1;
constexpr std::uint32_t KeyPredictorMask = (1u << KeyPredictorBits) - 1;
constexpr std::uint64_t KeyCostCap =
    (std::uint64_t{1} << (64 - KeyPlaceBits - KeyPredictorBits)) - 2;
constexpr std::uint64_t NoKey = ~std::uint64_t{0};
static_assert(ChildRoom <= KeyPlaceMask + 1);

// Predictors plus this are 0 to 65535: they compare and clamp unsigned.
constexpr std::int32_t PredictorBias = 32768;

// A candidate's key; its predictor is biased by PredictorBias.
constexpr std::uint64_t CandidateKey(std::uint64_t cost, std::uint32_t biasedPredictor,
                                     std::uint32_t place) {
    return cost << (KeyPlaceBits + KeyPredictorBits) |
           std::uint64_t{biasedPredictor} << KeyPlaceBits | place;
}

// The predictor plus PredictorBias.
constexpr std::uint32_t KeyPredictor(std::uint64_t key) {
    return static_cast<std::uint32_t>(key >> KeyPlaceBits) & KeyPredictorMask;
}

constexpr std::size_t KeyPlace(std::uint64_t key) {
    return static_cast<std::size_t>(key & KeyPlaceMask);
}

// The next frame's candidates filed by step index.
struct Filing {
    std::uint64_t* Key;
    std::uint16_t* Trace;
    std::uint64_t Base; // the cheapest path's cost
    // Paths at step indices below this also try the far codes, FileFar's.
    std::int32_t FarBelow;
    std::uint64_t Touched[2];
    // Padded to whole words, which MarkTouched reads.
    alignas(8) std::uint8_t Count[(Buckets + 7) / 8 * 8];
};
static_assert(ChildRoom <= 255, "a step index's count fits in a byte");

// Calls each(bucket) for each step index that has candidates, in order.
template <typename F> void ForTouched(const Filing& f, F each) {
    for (unsigned word = 0; word < 2; ++word) {
        for (std::uint64_t bits = f.Touched[word]; bits != 0; bits &= bits - 1) {
            each(std::size_t{64} * word + static_cast<std::size_t>(__builtin_ctzll(bits)));
        }
    }
}

// Mono: while the right channel carries the left's codes its error is the
// left's again, so the error counts twice; as a shift, 1 there and 0
// elsewhere. The frames after are the right channel's zeros, which
// AddCopyTail weighs once, for every path alike.
constexpr unsigned MaxErrorWeight = 1;

unsigned ErrorWeight(const ChannelSearch& s, std::uint32_t frame) {
    return s.Mono && frame < s.CopyZeroFrom ? 1 : 0;
}

constexpr std::uint64_t Weighted(std::uint64_t squaredError, unsigned weight) {
    return squaredError << weight;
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

// Where the mono file's right channel starts reading zeros, each path pays
// for them at once.
void AddCopyTail(ChannelSearch& s, std::uint32_t frame) {
    if (s.Mono && frame == s.CopyZeroFrom) {
        for (std::size_t n = 0; n < static_cast<std::size_t>(s.Count); ++n) {
            s.Cost[n] += CopyTailError(s, s.Predictor[n], s.Index[n], frame);
        }
    }
}

// Keeps up to PerIndex candidates of one step index, cheapest first: of its
// Shortlist cheapest, those that are no near twin of one kept before (two
// with near predictors are as good as one). Those come from a short sorted
// list that each candidate passes down by minimum alone, the other of the
// two going on: which candidates are kept is data, and a branch on it would
// be a guess the processor often misses. Free places are left with NoCost.
void Choose(const ChannelSearch& s, const Filing& f, std::size_t b, std::int32_t x, unsigned weight,
            Bucket& k) {
    const std::size_t base = FirstSlot(b);
    const std::uint64_t* keys = f.Key + base;
    const std::size_t count = f.Count[b];
    std::uint64_t list[Shortlist];
    std::fill_n(list, Shortlist, NoKey);
    for (std::size_t j = 0; j < count; ++j) {
        std::uint64_t key = keys[j];
        for (std::size_t i = 0; i < Shortlist; ++i) {
            const std::uint64_t low = std::min(list[i], key);
            key ^= list[i] ^ low; // the other of the two
            list[i] = low;
        }
    }
    const auto near = static_cast<std::uint32_t>(s.Near[b]);
    std::uint64_t kept[PerIndex];
    std::fill_n(kept, PerIndex, NoKey);
    std::size_t keptCount = 0;
    for (std::size_t i = 0; i < Shortlist && keptCount < PerIndex && list[i] != NoKey; ++i) {
        const std::uint32_t p = KeyPredictor(list[i]) + near;
        bool twin = false;
        for (std::size_t m = 0; m < keptCount; ++m) {
            twin |= p - KeyPredictor(kept[m]) <= 2 * near;
        }
        if (!twin) {
            kept[keptCount++] = list[i];
        }
    }
    for (unsigned t = 0; t < PerIndex; ++t) {
        const std::size_t from = base + KeyPlace(kept[t]);
        const bool used = kept[t] != NoKey;
        const std::int32_t predictor =
            static_cast<std::int32_t>(KeyPredictor(kept[t])) - PredictorBias;
        const std::uint16_t trace = used ? f.Trace[from] : 0;
        const std::size_t parent = TraceFrom(trace);
        const std::int64_t e = x - predictor;
        k.Predictor[t] = predictor;
        k.Cost[t] =
            used ? s.Cost[parent] + Weighted(static_cast<std::uint64_t>(e * e), weight) : NoCost;
        k.Trace[t] = trace;
        k.Origin[t] = used ? s.Origin[parent] : 0;
    }
}

// The magnitude (code 0 to 7) the plain IMA ADPCM encoder gives a wanted
// difference d of 0 or more: the step, its half and its quarter taken off d
// in turn where they fit. Sums of masks rather than choices: which way each
// halving goes is a guess the processor would often miss.
constexpr int ImaMagnitude(std::int32_t d, std::int32_t step) {
    const std::int32_t m4 = -static_cast<std::int32_t>(d >= step);
    const std::int32_t r4 = d - (step & m4);
    const std::int32_t m2 = -static_cast<std::int32_t>(r4 >= step >> 1);
    const std::int32_t r2 = r4 - (step >> 1 & m2);
    return (m4 & 4) | (m2 & 2) | static_cast<int>(r2 >= step >> 2);
}

// Where a magnitude's code lies on a ladder: after code 8.
constexpr int LadderRung(int magnitude) {
    return magnitude + 1;
}

// The run of codes a path tries, by the rung q of the IMA quantiser's code
// and whether the wanted difference lies beyond it: a table, for a choice
// made there would be a guess the processor often misses.
struct CodeWindow {
    std::uint8_t Low;  // the first code's place on the ladder
    std::uint8_t Last; // 1 when the last of the run is tried, else 0
};

using WindowTable = std::array<std::array<CodeWindow, LadderRungs>, 2>;

template <int candidates> constexpr WindowTable BuildWindows() {
    WindowTable windows{};
    for (int beyond = 0; beyond < 2; ++beyond) {
        for (int q = 1; q < LadderRungs; ++q) {
            int low = std::clamp(q - (candidates - 1 + beyond) / 2, 0, LadderRungs - candidates);
            // Four codes that all lead to the same step index compete with
            // each other; the fourth, the farthest, then seldom wins: three
            // will do.
            const bool oneIndex = candidates == 4 && low + 3 <= 4;
            low = oneIndex && low < q - 1 ? low + 1 : low;
            windows[static_cast<std::size_t>(beyond)][static_cast<std::size_t>(q)] = {
                static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(oneIndex ? 0 : 1)};
        }
    }
    return windows;
}

template <int candidates> constexpr WindowTable Windows = BuildWindows<candidates>();

// MaxCandidates lanes, for the tries of a path.
using Lanes = std::int32_t __attribute__((vector_size(16)));
using UnsignedLanes = std::uint32_t __attribute__((vector_size(16)));
static_assert(sizeof(Lanes) == MaxCandidates * sizeof(std::int32_t));

// Before an attack the nearest codes keep the step too small for what comes:
// a code beyond them, dearer now, raises the step index sooner and pays
// later. A path whose step is well below the coming sample-to-sample
// differences (FarBelow) tries the rungs of its ladder above those it tried,
// from rung first on, one at a time: such frames are few.
template <unsigned weight>
void FileFar(Filing& f, const Ladder& way, std::size_t n, std::int32_t biasedP,
             std::int32_t biasedX, std::uint64_t above, std::size_t first) {
    for (std::size_t k = first; k < LadderRungs; ++k) {
        const std::int32_t next = std::clamp(biasedP + way.Diff[k], 0, 65535);
        const std::int64_t error = biasedX - next;
        const std::uint64_t cost =
            above + Weighted(static_cast<std::uint64_t>(error * error), weight);
        const auto b = static_cast<std::size_t>(way.Next[k]);
        const std::uint32_t place = f.Count[b];
        f.Count[b] = static_cast<std::uint8_t>(place + 1);
        const std::size_t at = way.Slot[k] + place;
        f.Key[at] = CandidateKey(cost, static_cast<std::uint32_t>(next), place);
        f.Trace[at] = TraceEntry(n, way.Code[k]);
    }
}

// Files the candidates of every path for the next frame under their step
// indices: the IMA quantiser's code and its nearest neighbours, candidates
// codes in all. The choice among them waits until all are known, so no
// candidate waits on another. A candidate's cost and origin are not stored:
// the few chosen get them again from their parent. The error weighs weight,
// ErrorWeight's.
template <int candidates, unsigned weight>
void FileCandidates(const ChannelSearch& s, Filing& f, std::int32_t x, bool free) {
    const auto count = static_cast<std::size_t>(s.Count);
    const std::int32_t* const predictors = s.Predictor.get();
    const std::int32_t* const indices = s.Index.get();
    const std::uint64_t* const costs = s.Cost.get();
    std::uint64_t* const keys = f.Key;
    std::uint16_t* const traces = f.Trace;
    std::uint8_t* const filed = f.Count;
    const std::uint64_t base = f.Base;
    const std::int32_t biasedX = x + PredictorBias;
    // A path this far behind the cheapest has lost long since; capped here,
    // its candidates' costs stay below the key's cap.
    constexpr std::uint64_t maxSquaredError = std::uint64_t{65535} * 65535;
    constexpr std::uint64_t behindCap = KeyCostCap - Weighted(maxSquaredError, MaxErrorWeight);
    for (std::size_t n = 0; n < count; ++n) {
        const std::int32_t p = predictors[n];
        const std::int32_t biasedP = p + PredictorBias;
        const auto index = static_cast<std::size_t>(indices[n]);
        const Ladder& ladder = Ladders[index];
        const std::uint64_t behind = costs[n] - base;
        const std::uint64_t above = behind < behindCap ? behind : behindCap;
        const std::int32_t wanted = x - p;
        // A code that reads as zero is code 0, whatever is wanted.
        const bool down = free && wanted < 0;
        const std::int32_t d = down ? -wanted : wanted;
        // The IMA quantiser's code, then a run of its neighbours on the
        // ladder around it, leaning the way the wanted difference lies.
        const int q = LadderRung(ImaMagnitude(d, StepTable[index]));
        const int beyond = d > ladder.Diff[q] ? 0 : 1;
        const CodeWindow window =
            Windows<candidates>[static_cast<std::size_t>(beyond)][static_cast<std::size_t>(q)];
        const std::size_t low = free ? window.Low : 1;
        const unsigned last = window.Last;
        const Ladder& way = SignedLadders[down ? 1 : 0][index];
        // What the tries' codes make of the predictor, all at once: the sum,
        // the decoder's clamp, and the error (whose square fits 32 bits).
        Lanes next;
        std::memcpy(&next, way.Diff + low, sizeof next);
        next += biasedP;
        next &= ~(next < 0);
        const Lanes over = next > 65535;
        next = (next & ~over) | (65535 & over);
        const UnsignedLanes error = __builtin_convertvector(biasedX - next, UnsignedLanes);
        const UnsignedLanes squared = error * error;
        for (int t = 0; t < candidates; ++t) {
            const std::size_t k = low + static_cast<std::size_t>(t);
            const std::uint64_t cost = above + Weighted(squared[t], weight);
            const auto b = static_cast<std::size_t>(way.Next[k]);
            const std::uint32_t place = filed[b];
            // The last of four tries is written even when it is not to be,
            // but then not counted: the next candidate there takes its place.
            filed[b] = static_cast<std::uint8_t>(place + (t + 1 < candidates ? 1u : last));
            const std::size_t at = way.Slot[k] + place;
            keys[at] = CandidateKey(cost, static_cast<std::uint32_t>(next[t]), place);
            traces[at] = TraceEntry(n, way.Code[k]);
        }
        if (indices[n] < f.FarBelow && free) {
            FileFar<weight>(f, way, n, biasedP, biasedX, above,
                            low + static_cast<std::size_t>(candidates) - 1 + last);
        }
    }
}

// Marks the step indices that got candidates, eight counts at a time: the
// high bit of each nonzero byte, gathered into the byte's place.
void MarkTouched(Filing& f) {
    f.Touched[0] = 0;
    f.Touched[1] = 0;
    for (std::size_t at = 0; at < sizeof f.Count; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, f.Count + at, sizeof word);
        if constexpr (std::endian::native == std::endian::big) {
            word = __builtin_bswap64(word);
        }
        constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
        const std::uint64_t high = (((word & low7) + low7) | word) & ~low7;
        const std::uint64_t bits = (high >> 7) * 0x0102040810204080ull >> 56;
        f.Touched[at / 64] |= bits << (at % 64);
    }
}

// Frames looked ahead for an attack, and how far a path's step may lie
// below the largest sample-to-sample difference among them (as a shift)
// before the far codes are tried: on real recordings looking further or
// trying them sooner gains nothing, later loses.
constexpr std::uint32_t FarLookahead = 4;
constexpr unsigned FarShift = 2;

// The step indices whose step, shifted left by FarShift, lies below the
// largest difference between neighbouring samples from frame (1 or more) on.
std::int32_t FarBelow(const ChannelSearch& s, std::uint32_t frame) {
    std::int32_t largest = 0;
    const std::uint32_t end = std::min(s.FrameCount, frame + FarLookahead);
    for (std::uint32_t k = frame; k < end; ++k) {
        const std::int32_t d = SampleAt(s, k) - SampleAt(s, k - 1);
        largest = std::max(largest, d < 0 ? -d : d);
    }
    // The first step whose multiple reaches it.
    const std::int32_t need = (largest + (1 << FarShift) - 1) >> FarShift;
    return static_cast<std::int32_t>(std::lower_bound(StepTable.begin(), StepTable.end(), need) -
                                     StepTable.begin());
}

template <unsigned weight>
void FileAll(const ChannelSearch& s, Filing& f, std::int32_t x, bool free) {
    switch (free ? s.Params.Candidates : 1) {
    case 1:
        FileCandidates<1, weight>(s, f, x, free);
        break;
    case 2:
        FileCandidates<2, weight>(s, f, x, free);
        break;
    case 3:
        FileCandidates<3, weight>(s, f, x, free);
        break;
    default:
        FileCandidates<4, weight>(s, f, x, free);
        break;
    }
    MarkTouched(f);
}

// Takes the paths one frame on; see the top of the file.
void CodeFrame(ChannelSearch& s) {
    const std::uint32_t frame = s.Frame;
    const std::int32_t x = SampleAt(s, frame);
    const bool free = frame < s.ZeroFrom;
    const unsigned weight = ErrorWeight(s, frame);
    const auto count = static_cast<std::size_t>(s.Count);
    std::int32_t* const predictors = s.Predictor.get();
    std::int32_t* const indices = s.Index.get();
    std::uint64_t* const costs = s.Cost.get();
    std::uint16_t* const origins = s.Origin.get();
    AddCopyTail(s, frame);

    Filing f;
    f.Key = s.ChildKey.get();
    f.Trace = s.ChildTrace.get();
    f.Base = *std::min_element(costs, costs + count);
    std::fill_n(f.Count, sizeof f.Count, std::uint8_t{0});
    f.FarBelow = s.Params.FarCodes && free ? FarBelow(s, frame) : 0;
    if (weight != 0) {
        FileAll<MaxErrorWeight>(s, f, x, free);
    } else {
        FileAll<0>(s, f, x, free);
    }

    // Greedy coding's own path, kept first whatever the buckets make of it.
    const ChannelState greedyFrom{static_cast<std::int16_t>(predictors[0]),
                                  static_cast<std::uint8_t>(indices[0])};
    const unsigned greedyCode = free ? GreedyCode(greedyFrom, x) : 0;
    ChannelState greedy = greedyFrom;
    DecodeNibble(greedy, greedyCode);
    const std::int64_t greedyError = x - greedy.Predictor;
    const std::uint64_t greedyCost =
        costs[0] + Weighted(static_cast<std::uint64_t>(greedyError * greedyError), weight);
    const std::uint16_t greedyOrigin = origins[0];

    // The best Width - 1 of the buckets' paths follow it.
    std::size_t total = 0;
    Bucket* const chosen = s.Next.get();
    std::uint64_t* const scratch = s.Scratch.get();
    ForTouched(f, [&](std::size_t b) {
        Choose(s, f, b, x, weight, chosen[b]);
        for (unsigned j = 0; j < PerIndex; ++j) {
            scratch[total] = chosen[b].Cost[j];
            total += chosen[b].Cost[j] != NoCost;
        }
    });
    const auto room = static_cast<std::size_t>(s.Params.Width - 1);
    std::uint64_t limit = NoCost - 1;
    std::size_t atLimit = room;
    if (total > room) {
        std::nth_element(scratch, scratch + room - 1, scratch + total);
        limit = scratch[room - 1];
        // Paths that cost exactly the limit are kept while there is room.
        atLimit =
            room - static_cast<std::size_t>(std::count_if(
                       scratch, scratch + room, [limit](std::uint64_t c) { return c < limit; }));
    }
    std::uint16_t* trace = TraceRow(s, frame);
    predictors[0] = greedy.Predictor;
    indices[0] = greedy.StepIndex;
    costs[0] = greedyCost;
    origins[0] = greedyOrigin;
    trace[0] = TraceEntry(0, TraceCodePart(greedyCode));
    // The cheapest of each step index first, then the second, and so on: the
    // next frame's cheaper candidates then come first, and the dearer ones
    // are mostly turned away at the first comparison.
    std::size_t out = 1;
    for (unsigned j = 0; j < PerIndex; ++j) {
        ForTouched(f, [&](std::size_t b) {
            const Bucket& k = chosen[b];
            const std::uint64_t cost = k.Cost[j];
            if (cost > limit) {
                return;
            }
            if (cost == limit) {
                if (atLimit == 0) {
                    return;
                }
                --atLimit;
            }
            predictors[out] = k.Predictor[j];
            indices[out] = static_cast<std::int32_t>(b);
            costs[out] = cost;
            origins[out] = k.Origin[j];
            trace[out] = k.Trace[j];
            ++out;
        });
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
        s.Codes[frame - first] = static_cast<std::uint8_t>(TraceCode(entry));
        position = static_cast<int>(TraceFrom(entry));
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
        const std::int32_t diff = (bestCode & 8)
                                      ? -Rows[static_cast<std::size_t>(bestFrom)].Diff[bestCode & 7]
                                      : Rows[static_cast<std::size_t>(bestFrom)].Diff[bestCode & 7];
        s.Seed[j] = {static_cast<std::int16_t>(x - diff), static_cast<std::uint8_t>(bestFrom)};
        const auto at = static_cast<std::size_t>(s.Count);
        s.Predictor[at] = x;
        s.Index[at] = j;
        s.Cost[at] = 0;
        s.Origin[at] = static_cast<std::uint16_t>(j);
        trace[at] = TraceEntry(static_cast<std::size_t>(j), TraceCodePart(bestCode));
        ++s.Count;
    }
    s.Frame = 1;
}

} // namespace

void FreeSearch(ChannelSearch* search) {
    delete search;
}

bool StartSearch(SearchOwner& search, const SearchParams& params, const std::int16_t* samples,
                 std::size_t stride, std::uint32_t frameCount, std::uint32_t zeroFrom, bool mono,
                 std::uint32_t copyZeroFrom) {
    search.reset(new (std::nothrow) ChannelSearch);
    if (!search) {
        return false;
    }
    ChannelSearch& s = *search;
    s.Params = params;
    s.Params.Width = std::clamp(params.Width, 2, MaxWidth);
    s.Params.Candidates = std::clamp(params.Candidates, 1, MaxCandidates);
    s.Params.NearShift = std::clamp(params.NearShift, 0, 15);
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
        !Allocate(s.Next, Buckets) || !Allocate(s.ChildKey, Buckets * ChildRoom) ||
        !Allocate(s.ChildTrace, Buckets * ChildRoom) ||
        !Allocate(s.Scratch, std::size_t{Buckets} * PerIndex) || !Allocate(s.Codes, ring)) {
        return false;
    }
    for (std::size_t b = 0; b < Buckets; ++b) {
        s.Near[b] = StepTable[b] >> s.Params.NearShift;
    }
    Seed(s);
    return true;
}

std::uint32_t SearchRound(const ChannelSearch& search) {
    return search.Params.Round;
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

const std::uint8_t* DecidedCodes(const ChannelSearch& search) {
    return search.Codes.get();
}

bool KnownStart(const ChannelSearch& search, ChannelState& start) {
    start = search.Start;
    return search.StartKnown;
}

} // namespace qvs
