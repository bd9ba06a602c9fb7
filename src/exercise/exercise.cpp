/*
 * Turns an exercise's data into what a run needs: the segments to measure, the place of a goal
 * among them, and the plant a student gets. Segments merges steps and loads into one list in time
 * order, and SegmentIndex finds a goal in it by its 1-based number. A hidden plant depends only on
 * the exercise and the identifier: StudentHash feeds StudentSeed, which seeds the generator
 * DrawPlant draws from, so the same input gives the same plant. StudentFault is a separate check
 * that DrawPlant does not make itself.
 */
#include "exercise.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/looprate.h"
#include "core/random.h"
#include "core/text.h"
#include "keys.h"

namespace corvelan::exercise {

std::string_view TuningKeyName(TuningKey key) noexcept { return kTuningFixableKeys[static_cast<int>(key)]; }

std::string_view MetricKey(Metric m) noexcept { return kMetricKeys[static_cast<int>(m)]; }

std::optional<Metric> MetricFromKey(std::string_view key) noexcept {
    for (int i = 0; i < static_cast<int>(std::size(kMetricKeys)); ++i) {
        if (kMetricKeys[i] == key) return static_cast<Metric>(i);
    }
    return std::nullopt;
}

bool MetricOfLoop(Metric m) noexcept {
    return m == Metric::Ms || m == Metric::GainMargin || m == Metric::PhaseMarginDeg;
}

bool MetricIsMinimum(Metric m) noexcept { return m == Metric::GainMargin || m == Metric::PhaseMarginDeg; }

// Works by exclusion, as MetricOfLoads does: Iae, Ise, Itae, TotalVariation and MaxDu pass both
// tests, and so would a metric newly added to the enum until it is excluded here.
bool MetricOfSteps(Metric m) noexcept { return m != Metric::MaxDev && m != Metric::RecoveryMs && !MetricOfLoop(m); }

bool MetricOfLoads(Metric m) noexcept {
    return m != Metric::RiseMs && m != Metric::PeakMs && m != Metric::OvershootPct && m != Metric::SettlingMs &&
           !MetricOfLoop(m);
}

std::uint64_t Exercise::RunTicks() const noexcept {
    return TicksIn(seconds, kTicksPerSecond);
}

std::vector<ExerciseSegment> Exercise::Segments() const {
    std::vector<ExerciseSegment> out;
    out.reserve(steps.size() + loads.size());
    std::size_t s = 0, l = 0;
    // Both lists are in strictly later ticks; a load on a step's tick is the
    // step's.
    while (s < steps.size() || l < loads.size()) {
        // On equal ticks the step goes first and takes the load with it. Steps at ticks 0 and 500
        // with loads at 500 and 800 give step 1, step 2 and load 2: the first load makes no
        // segment but keeps its number. Once one list runs out, the other supplies the rest.
        if (l == loads.size() || (s < steps.size() && steps[s].tick <= loads[l].tick)) {
            if (l < loads.size() && loads[l].tick == steps[s].tick) ++l;
            out.push_back({false, static_cast<int>(s + 1), steps[s].tick});
            ++s;
        } else {
            out.push_back({true, static_cast<int>(l + 1), loads[l].tick});
            ++l;
        }
    }
    return out;
}

std::optional<std::size_t> Exercise::SegmentOf(const ExerciseGoal& goal) const {
    return SegmentIndex(Segments(), goal);
}

std::optional<std::size_t> SegmentIndex(const std::vector<ExerciseSegment>& segments, const ExerciseGoal& goal) noexcept {
    if (goal.OnLoop()) return std::nullopt;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ExerciseSegment& seg = segments[i];
        // Steps and loads both count from 1, so the kind has to match as well as the number. A
        // load absorbed by a step matches nothing here and ends in nullopt.
        if (goal.load != 0 ? seg.load && seg.index == goal.load : !seg.load && seg.index == goal.step) return i;
    }
    return std::nullopt;
}

std::vector<std::string> ExerciseKeyNames() {
    std::vector<std::string> names;
    for (const KeySection& section : kKeySections) {
        for (std::string_view key : section.keys) {
            names.push_back(section.table.empty() ? std::string(key)
                                                  : std::string(section.table) + "." + std::string(key));
        }
    }
    for (std::string_view key : kMetricKeys) names.push_back("objetivo." + std::string(key));
    return names;
}

std::uint64_t StudentHash(std::string_view student) noexcept {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (char c : student) {
        // The cast keeps bytes above 0x7F from sign-extending where char is signed: 0xC3 would
        // otherwise flip the upper 56 bits of h too and give another hash.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

std::uint64_t StudentSeed(const Exercise& ex, std::string_view student) noexcept {
    return StudentHash(student) ^ ex.seed.value_or(0);
}

namespace {

double DrawNumber(Xoshiro256Plus& g, const PlantRange& r) {
    const double u = g.Uniform();
    // The clamp keeps rounding in the sum from leaving the range, and needs lo <= hi.
    return std::clamp(r.lo + u * (r.hi - r.lo), r.lo, r.hi);
}

double DrawWhole(Xoshiro256Plus& g, const PlantRange& r) {
    const double u = g.Uniform();
    // The + 1 gives hi a share of its own: for 1 to 4, u = 0.8 gives 1 + floor(3.2) = 4, while
    // without it 3 would be the highest result.
    return std::min(r.lo + std::floor(u * (r.hi - r.lo + 1)), r.hi);
}

}  // namespace

ExercisePlant DrawPlant(const Exercise& ex, std::string_view student) {
    if (!ex.hidden) return ex.plant;
    const HiddenPlant& h = *ex.hidden;
    Xoshiro256Plus g(StudentSeed(ex, student));
    // The copy carries over limiter and real, which are not drawn. Each draw below takes the next
    // number from g, so swapping two of them would change the plants students get from the same
    // seed.
    ExercisePlant p = ex.plant;
    p.k = DrawNumber(g, h.k);
    p.deadTimeMs = static_cast<std::uint32_t>(DrawWhole(g, h.deadTimeMs));
    p.noise = DrawNumber(g, h.noise);
    p.stages = static_cast<int>(DrawWhole(g, h.stages));
    p.gain = DrawNumber(g, h.gain);
    p.measNoise = DrawNumber(g, h.measNoise);
    return p;
}

namespace {

// The marks a decomposed letter carries after its base ("e" and U+0301 for
// "é"): the combining diacritical blocks. The same name typed composed would
// be another student with another plant, so the decomposed form is refused
// rather than normalised: the identifier stays the bytes the teacher and
// the student see and the manual's hash takes, with no Unicode tables in the
// program.
bool IsCombiningAccent(char32_t c) noexcept {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

std::string CodePointName(char32_t c) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string hex;
    // Four digits are enough for what IsCombiningAccent accepts, which ends at U+FE2F; a larger
    // code point would lose its upper digits.
    for (int shift = 12; shift >= 0; shift -= 4) hex += kHex[(c >> shift) & 0xF];
    return "U+" + hex;
}

}  // namespace

std::optional<std::string> StudentFault(std::string_view s) {
    if (s.empty()) return "el identificador del alumno está vacío";
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8CharAt(s, i);
        // Has to come before the advance by n, since a length of 0 would leave i where it is and
        // the loop would not end.
        if (n == 0) return "el identificador del alumno no es texto UTF-8";
        const char32_t c = Utf8CodePoint(s, i, n);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "el identificador del alumno tiene caracteres de control";
        if (IsCombiningAccent(c)) {
            return "el identificador del alumno lleva un acento escrito aparte de su letra (" + CodePointName(c) +
                   "): escríbalo con la letra acentuada, como la da el teclado, para que sea un solo alumno";
        }
        i += n;
        ++chars;
    }
    if (chars > kMaxStudentChars) {
        return "el identificador del alumno pasa de " + std::to_string(kMaxStudentChars) + " caracteres";
    }
    if (s.front() == ' ' || s.back() == ' ') return "el identificador del alumno empieza o acaba en espacio";
    return std::nullopt;
}

}  // namespace corvelan::exercise
