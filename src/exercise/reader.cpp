// Reading an exercise file: toml++ parses, this unit checks every key and
// builds the Exercise only when the whole file is right.
#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "control/plant.h"
#include "control/tuning.h"
#include "core/formats.h"
#include "core/looprate.h"
#include "core/text.h"
#include "core/textfile.h"
#include "exercise.h"
#include "keys.h"
#include "tomltext.h"

namespace corvelan::exercise {
namespace {

using Pos = TextPos;

// Upper bound for ti_ms, td_ms and the time limits of goals. Those values are stored as uint32_t,
// so a bound of 2147483647 ms leaves the cast in ReadWholeMs exact.
constexpr std::int64_t kMaxMs = std::numeric_limits<std::int32_t>::max();
// Shared by the run length and by the times of steps and loads. The messages spell the bound out
// by hand as 1000000, so a change here has to be made in those texts too.
constexpr double kMaxSeconds = 1e6;
// The range text "0 a 1000" in ReadGoal repeats this number by hand.
constexpr double kMaxOvershootPct = 1000;

// The goal keys as the messages list them, from kMetricKeys: a kind's own
// metrics first, then those of both kinds.
std::string MetricKeysWhere(bool (*keep)(Metric)) {
    std::string out;
    // The index doubles as the Metric value, so kMetricKeys has to follow the order of the enum; a
    // key out of place would be listed under the wrong group.
    for (std::size_t i = 0; i < std::size(kMetricKeys); ++i) {
        if (keep(static_cast<Metric>(i))) out += (out.empty() ? "" : ", ") + std::string(kMetricKeys[i]);
    }
    return out;
}
// A metric can belong to steps, to loads or to both. These three predicates split them into
// disjoint groups, so that a list joined from several groups names a metric once.
bool StepOnly(Metric m) { return MetricOfSteps(m) && !MetricOfLoads(m); }
bool LoadOnly(Metric m) { return MetricOfLoads(m) && !MetricOfSteps(m); }
bool OfBoth(Metric m) { return MetricOfSteps(m) && MetricOfLoads(m); }
std::string StepMetricList() { return MetricKeysWhere(StepOnly) + ", " + MetricKeysWhere(OfBoth); }
std::string LoadMetricList() { return MetricKeysWhere(LoadOnly) + ", " + MetricKeysWhere(OfBoth); }
std::string LoopMetricList() { return MetricKeysWhere(MetricOfLoop); }
// StepMetricList already brings in the metrics common to both kinds, so this adds LoadOnly and not
// LoadMetricList, which would repeat them.
std::string MetricList() { return StepMetricList() + ", " + MetricKeysWhere(LoadOnly) + ", " + LoopMetricList(); }

// "k, tiempo_muerto_ms, ruido": a key list as the messages give it.
std::string KeyList(std::span<const std::string_view> keys) {
    std::string out;
    for (std::string_view k : keys) out += (out.empty() ? "" : ", ") + std::string(k);
    return out;
}

Pos At(const toml::source_region& r) noexcept {
    if (r.begin.line == 0) return {};
    return {r.begin.line, r.begin.column};
}

// A value as the message quotes it: a number as written in the file (the
// teacher wrote 0.0009, not 9e-04), a text shortened to one line.
std::string ValueText(std::string_view text, const toml::node& n) {
    // Texts and booleans are rebuilt from the parsed value. Numbers take the longer way below,
    // through the source text, because the parsed value no longer knows how it was written: 0x10
    // and 16 are the same integer.
    if (const auto* s = n.as_string()) return "\"" + Shown(s->get()) + "\"";
    if (const auto* b = n.as_boolean()) return b->get() ? "true" : "false";
    const toml::source_region& r = n.source();
    // The written form is copied only if the node has a place, starts and ends on one line and
    // spans at least one column. Otherwise the parsed value is formatted further down.
    if (r.begin.line != 0 && r.begin.line == r.end.line && r.end.column > r.begin.column) {
        const std::size_t from = Offset(text, r.begin.line, r.begin.column);
        if (from != std::string_view::npos) {
            // The difference of columns serves as a length in bytes, which holds for numbers
            // because they are plain ASCII: columns 5 to 11 give the six characters of 0.0009.
            const std::string_view written = text.substr(from, r.end.column - r.begin.column);
            if (written.size() <= kMaxShownChars && written.find('\n') == std::string_view::npos) {
                return std::string(written);
            }
        }
    }
    if (const auto* i = n.as_integer()) return std::to_string(i->get());
    if (const auto* f = n.as_floating_point()) return ShortestDouble(f->get());
    // Reached by a node that is not a number and could not be copied from the source, such as a
    // list that runs over several lines.
    return "…";
}

const char* TypeName(const toml::node& n) noexcept {
    switch (n.type()) {
        case toml::node_type::table: return "una tabla";
        case toml::node_type::array: return "una lista";
        case toml::node_type::string: return "un texto";
        case toml::node_type::integer: return "un número entero";
        case toml::node_type::floating_point: return "un número con decimales";
        case toml::node_type::boolean: return "true o false";
        case toml::node_type::date: return "una fecha";
        case toml::node_type::time: return "una hora";
        case toml::node_type::date_time: return "una fecha y hora";
        default: return "nada";
    }
}

// The form a file's word names; false for any other word.
template <typename Form, std::size_t N>
bool FormOfWord(const FormWord<Form> (&words)[N], std::string_view word, Form& out) {
    for (const FormWord<Form>& w : words) {
        // An exact comparison: case and accents count. out is written only on a match, so on false
        // the caller's option keeps its earlier value.
        if (w.file == word) {
            out = w.form;
            return true;
        }
    }
    return false;
}

// "\"ninguno\", \"condicional\" o \"retrocalculo\"".
template <typename Form, std::size_t N>
std::string FileWords(const FormWord<Form> (&words)[N]) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        // The separator goes before each word: nothing before the first, " o " before the last, a
        // comma before those between. With N = 3 this gives a, b o c; with N = 2, a o b.
        out += (i == 0 ? "" : i + 1 == N ? " o " : ", ") + ("\"" + std::string(words[i].file) + "\"");
    }
    return out;
}

// Both pointers lead into the parsed table and are good only while that table lives. ParseText
// keeps the root alive until Read has returned.
struct Entry {
    const toml::key* key;
    const toml::node* node;
};

// toml++ keeps a table's keys sorted; the teacher wrote them in another order.
std::vector<Entry> InFileOrder(const toml::table& t) {
    std::vector<Entry> entries;
    entries.reserve(t.size());
    for (auto&& [k, v] : t) entries.push_back({&k, &v});
    // Sorting by position makes the first fault reported the first one in the file, instead of the
    // first in alphabetical order. The column decides between keys on one line, as in an inline
    // table.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const Pos pa = At(a.key->source()), pb = At(b.key->source());
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

// Declared ahead because Reader takes a rule by reference in ReadPlantNumber, while the rule's own
// definition comes after the class.
struct PlantKeyRule;

// Reads one parsed file into one Exercise. Each check that fails goes through Fail, which stores
// the message, and the false or null result is passed up at once, so reading stops at the first
// fault. hiddenAt_ and error_ are not reset between reads, so each file needs a new Reader.
class Reader {
public:
    Reader(std::string_view text, std::string_view name) : text_(text), name_(name) {}

    bool Read(const toml::table& root, Exercise& ex);
    const std::string& Error() const noexcept { return error_; }

    // Returns false in all cases, so that a check can end with return Fail(...). OutOfRangeNumber
    // recognises a refusal by the "name:line:" this puts in front, so the two have to change
    // together.
    bool Fail(Pos p, const std::string& message) {
        error_ = name_ + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": " + message;
        return false;
    }

private:
    // The nodes behind a step's values, kept because order, duplicates and run length can be
    // checked only once the whole file is read, and those messages still need the place and the
    // written value.
    struct StepSource {
        const toml::node* time = nullptr;
        const toml::node* setpoint = nullptr;
    };
    struct LoadSource {
        const toml::node* time = nullptr;
        const toml::node* load = nullptr;
    };
    // What a goal said and where, held until Read can compare its number with the steps and loads,
    // which may be written after the goal.
    struct GoalSource {
        // step is the place of the value of either 'escalon' or 'perturbacion', whichever the goal
        // names; onLoad tells which.
        Pos table, step;
        std::int64_t stepValue = 0;  // as written; checked once all steps are read
        bool onLoad = false;         // named by perturbacion, not escalon
        bool onLoop = false;         // names neither: a goal of the loop's margins
        std::vector<Pos> limits;     // each limit's key, in order
    };

    bool ReadText(const toml::node& n, const std::string& path, std::size_t maxChars, bool multiLine, std::string& out);
    bool ReadNumber(const toml::node& n, const std::string& path, double& out);
    bool InRange(const toml::node& n, const std::string& path, double v, double lo, double hi, const char* range);
    bool ReadWholeMs(const toml::node& n, const std::string& path, std::int64_t hi, std::uint32_t& out);
    bool ReadBool(const toml::node& n, const std::string& path, bool& out);
    const toml::table* Table(const Entry& e);
    // tooMany: the refusal past maxCount, "demasiados escalones".
    const toml::array* TableList(const Entry& e, std::size_t maxCount, const char* tooMany);
    bool Unknown(const Entry& e, const std::string& where, const std::string& allowed);
    // Refuses a key not in keys, listing them.
    bool Known(const Entry& e, const std::string& where, std::span<const std::string_view> keys);

    bool ReadPlantNumber(const toml::node& n, const std::string& path, const PlantKeyRule& rule, double& out);
    bool ReadPlant(const toml::table& t, Exercise& ex);
    bool ReadFixed(const toml::node& n, const std::string& path, ExerciseTuning& tuning);
    bool ReadTuning(const toml::table& t, ExerciseTuning& tuning);
    bool ReadController(const toml::table& t, ExerciseController& controller);
    bool ReadRun(const toml::table& t, Exercise& ex, const toml::node*& seconds);
    bool ReadStep(const toml::table& t, int index, ExerciseStep& step, StepSource& src);
    bool ReadLoad(const toml::table& t, int index, ExerciseLoad& load, LoadSource& src);
    bool ReadGoal(const toml::table& t, int index, ExerciseGoal& goal, GoalSource& src);

    std::string Value(const toml::node& n) const { return ValueText(text_, n); }

    // A view, not a copy: the text has to outlive the Reader, and it has to be the very text that
    // the positions count in, or quoted values would be cut from the wrong place.
    std::string_view text_;
    std::string name_;
    std::string error_;
    // Set by ReadPlant and looked at by Read after all tables, since the seed it depends on is in
    // [corrida], which may come later in the file.
    std::optional<Pos> hiddenAt_;  // planta.oculta = true
};

bool Reader::ReadText(const toml::node& n, const std::string& path, std::size_t maxChars, bool multiLine,
                      std::string& out) {
    const auto* s = n.as_string();
    if (!s) return Fail(At(n.source()), path + ": se esperaba un texto entre comillas, pero es " + TypeName(n));
    const std::string& text = s->get();
    // The limit counts characters and not bytes, so an accented letter, two bytes in UTF-8, does
    // not use up the allowance twice.
    if (Utf8Chars(text) > maxChars) {
        return Fail(At(n.source()), path + ": el texto pasa de " + std::to_string(maxChars) + " caracteres");
    }
    for (char c : text) {
        // Where char is signed, the bytes of an accented letter are negative and would pass for
        // control characters in the comparison with 0x20.
        const auto u = static_cast<unsigned char>(c);
        // Line breaks and tabs pass only in a multi-line text, which here is the statement; a
        // title or an option word has to stay on one line.
        const bool allowed = multiLine && (c == '\n' || c == '\r' || c == '\t');
        if ((u < 0x20 || u == 0x7F) && !allowed) {
            return Fail(At(n.source()),
                        path + (multiLine ? ": el texto tiene caracteres de control"
                                          : ": el texto debe ser de una sola línea, sin caracteres de control"));
        }
    }
    out = text;
    return true;
}

bool Reader::ReadNumber(const toml::node& n, const std::string& path, double& out) {
    double v = 0;
    // A number without decimals is an integer to TOML, so kp = 2 is accepted here and read as 2.0.
    if (const auto* i = n.as_integer()) {
        v = static_cast<double>(i->get());
    } else if (const auto* f = n.as_floating_point()) {
        v = f->get();
    } else {
        return Fail(At(n.source()), path + ": se esperaba un número, pero es " + TypeName(n));
    }
    // TOML has the literals inf and nan, which parse as floating-point values and would otherwise
    // get as far as the calculations.
    if (!std::isfinite(v)) return Fail(At(n.source()), path + " = " + Value(n) + " no es un número finito");
    out = v;
    return true;
}

bool Reader::InRange(const toml::node& n, const std::string& path, double v, double lo, double hi,
                     const char* range) {
    // Both ends belong to the range. The range text is passed in separately, so it has to be kept
    // in step with lo and hi by the caller.
    if (v >= lo && v <= hi) return true;
    return Fail(At(n.source()), path + " = " + Value(n) + " está fuera de rango (" + range + ")");
}

bool Reader::ReadWholeMs(const toml::node& n, const std::string& path, std::int64_t hi, std::uint32_t& out) {
    // No conversion from decimals: 100.0 is a floating-point node and is refused, even though its
    // value is whole.
    const auto* i = n.as_integer();
    if (!i) {
        return Fail(At(n.source()), path + ": se esperaba un número entero de milisegundos, pero es " + TypeName(n));
    }
    const std::int64_t v = i->get();
    // The test runs on the 64-bit value, before the cast: -1 would otherwise turn into 4294967295.
    // hi itself has to fit in 32 unsigned bits.
    if (v < 0 || v > hi) {
        return Fail(At(n.source()),
                    path + " = " + Value(n) + " está fuera de rango (0 a " + std::to_string(hi) + " ms)");
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool Reader::ReadBool(const toml::node& n, const std::string& path, bool& out) {
    const auto* b = n.as_boolean();
    if (!b) return Fail(At(n.source()), path + ": se esperaba true o false, pero es " + TypeName(n));
    out = b->get();
    return true;
}

// Returns null when the entry is not a table, with the message already stored, so the caller has
// only to stop: t && ReadPlant(...) does both.
const toml::table* Reader::Table(const Entry& e) {
    const auto* t = e.node->as_table();
    if (!t) {
        Fail(At(e.node->source()), std::string(e.key->str()) + ": se esperaba la tabla [" + std::string(e.key->str()) +
                                       "], pero es " + TypeName(*e.node));
    }
    return t;
}

// Checks the list as a whole before an item is read. Null means refused with the message stored;
// an empty list is accepted, and what that means is left to the caller.
const toml::array* Reader::TableList(const Entry& e, std::size_t maxCount, const char* tooMany) {
    const std::string key(e.key->str());
    const auto* a = e.node->as_array();
    if (!a) {
        Fail(At(e.node->source()),
             key + ": se esperaba una lista de tablas [[" + key + "]], pero es " + TypeName(*e.node));
        return nullptr;
    }
    for (std::size_t i = 0; i < a->size(); ++i) {
        const toml::node& item = *a->get(i);
        // Read relies on this check: it calls as_table() on the items and dereferences the result
        // without testing it.
        if (!item.is_table()) {
            Fail(At(item.source()), key + "[" + std::to_string(i + 1) + "]: se esperaba una tabla, pero es " +
                                        TypeName(item));
            return nullptr;
        }
        // Index maxCount is the first item too many, so the message points at that one: with a
        // maximum of 8, the ninth table, at i = 8.
        if (i == maxCount) {
            Fail(At(item.source()), std::string(tooMany) + " (más de " + std::to_string(maxCount) + ")");
            return nullptr;
        }
    }
    return a;
}

bool Reader::Unknown(const Entry& e, const std::string& where, const std::string& allowed) {
    // Points at the key, not at its value, since the name is what is wrong. where is empty for a
    // key at the top of the file, and is then left out with its space.
    return Fail(At(e.key->source()),
                "clave desconocida '" + Shown(e.key->str()) + "'" + (where.empty() ? "" : " " + where) +
                    "; se admiten: " + allowed);
}

bool Reader::Known(const Entry& e, const std::string& where, std::span<const std::string_view> keys) {
    if (std::find(keys.begin(), keys.end(), e.key->str()) != keys.end()) return true;
    return Unknown(e, where, KeyList(keys));
}

// How a drawn plant key reads: its range, and whether it takes whole numbers.
struct PlantKeyRule {
    std::string_view key;
    double lo, hi;
    const char* range;
    bool whole;
    // A pointer to member lets ReadPlant store a value in the right field of HiddenPlant without a
    // branch for each key.
    PlantRange HiddenPlant::*member;
};

// Every key in kPlantKeys other than oculta, real and limitador needs a row here: ReadPlant looks
// the key up and uses the result without testing for a miss.
constexpr PlantKeyRule kPlantRules[] = {
    {"k", TPlant::MinK, TPlant::MaxK, "0.001 a 0.065", false, &HiddenPlant::k},
    {"tiempo_muerto_ms", 0, 5000, "0 a 5000 ms", true, &HiddenPlant::deadTimeMs},
    {"ruido", 0, 10, "0 a 10", false, &HiddenPlant::noise},
    {"etapas", 1, 4, "1 a 4", true, &HiddenPlant::stages},
    {"ganancia", 0.1, 10, "0.1 a 10", false, &HiddenPlant::gain},
    {"ruido_medida", 0, 5, "0 a 5", false, &HiddenPlant::measNoise},
};

bool Reader::ReadPlantNumber(const toml::node& n, const std::string& path, const PlantKeyRule& rule, double& out) {
    // The range is tested only if a number was read, so a wrong type gives one message and not a
    // range fault on a leftover value.
    if (!rule.whole) return ReadNumber(n, path, out) && InRange(n, path, out, rule.lo, rule.hi, rule.range);
    const auto* i = n.as_integer();
    if (!i) {
        // etapas is a count and the other whole key is a time, hence the two wordings. A new whole
        // key that is neither needs its own.
        return Fail(At(n.source()), path + (rule.key == "etapas" ? ": se esperaba un número entero de etapas, pero es "
                                                                 : ": se esperaba un número entero de milisegundos, "
                                                                   "pero es ") +
                                        TypeName(n));
    }
    // A huge integer may be rounded by this cast, but not back into range, as the whole keys end
    // at 5000.
    out = static_cast<double>(i->get());
    return InRange(n, path, out, rule.lo, rule.hi, rule.range);
}

bool Reader::ReadPlant(const toml::table& t, Exercise& ex) {
    ExercisePlant& plant = ex.plant;
    // oculta decides how the other keys read, wherever it is written.
    bool hidden = false;
    // Read ahead of the loop: the keys come in file order, and k = [0.01, 0.02] may stand above
    // oculta = true, where it could not yet be judged.
    if (const toml::node* o = t.get("oculta")) {
        if (!ReadBool(*o, "planta.oculta", hidden)) return false;
        if (hidden) hiddenAt_ = At(o->source());
    }
    // Plain and hidden plants are both read into ranges. A key the file leaves out keeps the
    // default that HiddenPlant gives it, and the copy at the end carries that default into the
    // plain plant.
    HiddenPlant ranges;
    for (const Entry& e : InFileOrder(t)) {
        if (!Known(e, "en [planta]", kPlantKeys)) return false;
        const std::string_view k = e.key->str();
        const std::string path = "planta." + std::string(k);
        const toml::node& n = *e.node;
        if (k == "oculta") continue;
        if (k == "real") {
            // A list is caught before ReadBool so that the message can say that this key is not
            // drawn, instead of only naming the wrong type. limitador does the same.
            if (n.is_array()) return Fail(At(n.source()), path + ": la placa no se sortea; se esperaba true o false");
            if (!ReadBool(n, path, plant.real)) return false;
            // hidden is already known here, so real = true is refused with oculta = true whichever
            // of the two is written first.
            if (plant.real && hidden) {
                return Fail(At(n.source()), path + ": la placa real no puede ser una planta oculta (oculta = true), "
                                                   "que se sortea para cada alumno");
            }
            continue;
        }
        if (k == "limitador") {
            if (n.is_array()) {
                return Fail(At(n.source()), path + ": el limitador no se sortea; se esperaba true o false");
            }
            if (!ReadBool(n, path, plant.limiter)) return false;
            continue;
        }
        const PlantKeyRule& rule =
            *std::find_if(std::begin(kPlantRules), std::end(kPlantRules), [k](const PlantKeyRule& r) { return r.key == k; });
        // A reference into ranges: what is written to r.lo and r.hi below lands in the field the
        // rule names.
        PlantRange& r = ranges.*rule.member;
        if (const auto* a = n.as_array()) {
            if (!hidden) {
                return Fail(At(n.source()),
                            path + ": un intervalo [mín, máx] solo se admite con oculta = true en [planta], que "
                                   "sortea la planta de cada alumno; sin ella, escriba un solo valor");
            }
            // This comes before the elements are fetched, since get(0) and get(1) are dereferenced
            // without a test.
            if (a->size() != 2) {
                return Fail(At(n.source()), path + ": un intervalo lleva dos valores, [mín, máx], y este lleva " +
                                                std::to_string(a->size()));
            }
            // Each end has to lie in the key's range by itself, so a drawn interval cannot reach
            // outside what a plain value may be.
            if (!ReadPlantNumber(*a->get(0), path, rule, r.lo) || !ReadPlantNumber(*a->get(1), path, rule, r.hi)) {
                return false;
            }
            // Equal ends are allowed and fix the value: [2, 2] reads the same as a plain 2.
            if (r.lo > r.hi) {
                return Fail(At(n.source()), path + " = " + Value(n) + ": el mínimo " + Value(*a->get(0)) +
                                                " pasa del máximo " + Value(*a->get(1)));
            }
        } else {
            if (!ReadPlantNumber(n, path, rule, r.lo)) return false;
            // A single value is an interval of no width, so a hidden plant can mix fixed keys with
            // drawn ones.
            r.hi = r.lo;
        }
    }
    // A plain plant is the ranges' single values; a hidden one keeps its
    // lower ends there, and DrawPlant gives each student's.
    plant.k = ranges.k.lo;
    // Keys marked whole passed ReadPlantNumber as integers within a small range, so this cast and
    // the one for etapas lose nothing of what the file says.
    plant.deadTimeMs = static_cast<std::uint32_t>(ranges.deadTimeMs.lo);
    plant.noise = ranges.noise.lo;
    plant.stages = static_cast<int>(ranges.stages.lo);
    plant.gain = ranges.gain.lo;
    plant.measNoise = ranges.measNoise.lo;
    // Set only for a hidden plant; for a plain one the ranges are dropped here, as their single
    // values are already in plant.
    if (hidden) ex.hidden = ranges;
    return true;
}

bool Reader::ReadFixed(const toml::node& n, const std::string& path, ExerciseTuning& tuning) {
    const auto* a = n.as_array();
    if (!a) {
        return Fail(At(n.source()), path + ": se esperaba una lista de nombres de claves, como [\"td_ms\"], pero es " +
                                        TypeName(n));
    }
    for (std::size_t i = 0; i < a->size(); ++i) {
        const toml::node& item = *a->get(i);
        const auto* name = item.as_string();
        if (!name) {
            return Fail(At(item.source()), path + ": se esperaba el nombre de una clave entre comillas, pero es " +
                                               TypeName(item));
        }
        // The position in kTuningFixableKeys becomes the bit number, and ReadTuning tests the same
        // bits by TuningKey. The order of the names has to match the values of that enum, or a
        // different key would be locked.
        const auto* at = std::find(std::begin(kTuningFixableKeys), std::end(kTuningFixableKeys), name->get());
        if (at == std::end(kTuningFixableKeys)) {
            return Fail(At(item.source()), path + ": " + Value(item) + " no es una clave que se pueda fijar; se admiten: " +
                                               KeyList(kTuningFixableKeys));
        }
        // The third name of the list has index 2 and sets 1 << 2, that is 4. A bit already set
        // means that the name was given twice, which the next line refuses.
        const unsigned bit = 1u << static_cast<unsigned>(at - std::begin(kTuningFixableKeys));
        if ((tuning.fixed & bit) != 0) return Fail(At(item.source()), path + ": " + Value(item) + " está repetida");
        tuning.fixed |= bit;
    }
    return true;
}

bool Reader::ReadTuning(const toml::table& t, ExerciseTuning& tuning) {
    // Optional, so that a gain written as 0 is told apart from one not written: the first is kept,
    // the second derived.
    std::optional<double> ki, kd;
    const toml::node* kpNode = nullptr;
    const toml::node* fixedNode = nullptr;
    Pos kiPos, kdPos;
    for (const Entry& e : InFileOrder(t)) {
        if (!Known(e, "en [sintonia]", kTuningKeys)) return false;
        const std::string_view k = e.key->str();
        const std::string path = "sintonia." + std::string(k);
        const toml::node& n = *e.node;
        bool ok = true;
        if (k == "kp") {
            ok = ReadNumber(n, path, tuning.kp);
            kpNode = &n;
        } else if (k == "ti_ms") {
            ok = ReadWholeMs(n, path, kMaxMs, tuning.tiMs);
        } else if (k == "td_ms") {
            ok = ReadWholeMs(n, path, kMaxMs, tuning.tdMs);
        } else if (k == "auto") {
            ok = ReadBool(n, path, tuning.autoGains);
        } else if (k == "ki") {
            // emplace() creates the value and hands back a reference to it, which ReadNumber
            // fills. If the read fails the function returns below, so a gain left half read is not
            // used.
            ok = ReadNumber(n, path, ki.emplace());
            kiPos = At(n.source());
        } else if (k == "kd") {
            ok = ReadNumber(n, path, kd.emplace());
            kdPos = At(n.source());
        } else if (k == "bloqueada") {
            ok = ReadBool(n, path, tuning.locked);
        } else if (k == "fijos") {
            ok = ReadFixed(n, path, tuning);
            fixedNode = &n;
        }
        if (!ok) return false;
    }

    // A fixed key the form does not use would lock nothing.
    if (fixedNode != nullptr) {
        // Tells whether a key is among the locked ones. This runs after the loop because auto may
        // be written after fijos, and which keys count as unused depends on auto.
        const auto fixedUnused = [&](TuningKey key) { return (tuning.fixed & (1u << static_cast<unsigned>(key))) != 0; };
        // With auto = true the gains Ki and Kd follow from kp and the two times, so a lock on them
        // would have no effect. The second loop is the mirror case: with auto = false the times
        // are the unused ones.
        for (TuningKey key : {TuningKey::Ki, TuningKey::Kd}) {
            if (tuning.autoGains && fixedUnused(key)) {
                return Fail(At(fixedNode->source()),
                            "sintonia.fijos: \"" + std::string(TuningKeyName(key)) +
                                "\" solo se fija con auto = false; con auto = true " +
                                (key == TuningKey::Ki ? "Ki se deriva de kp y ti_ms: fije esas"
                                                      : "Kd se deriva de kp y td_ms: fije esas"));
            }
        }
        for (TuningKey key : {TuningKey::TiMs, TuningKey::TdMs}) {
            if (!tuning.autoGains && fixedUnused(key)) {
                return Fail(At(fixedNode->source()),
                            "sintonia.fijos: \"" + std::string(TuningKeyName(key)) +
                                "\" no se usa con auto = false, donde las ganancias son explícitas: fije " +
                                (key == TuningKey::TiMs ? "ki" : "kd"));
            }
        }
    }

    // As in the window: with "Auto" checked the gain boxes are disabled and
    // show derived gains, so explicit ones would be silently replaced.
    if (tuning.autoGains && ki) {
        return Fail(kiPos, "sintonia.ki: solo se admite con auto = false; con auto = true Ki se deriva de kp y ti_ms");
    }
    if (tuning.autoGains && kd) {
        return Fail(kdPos, "sintonia.kd: solo se admite con auto = false; con auto = true Kd se deriva de kp y td_ms");
    }
    // Uses the values in tuning as they now stand, from the file or, for keys left out, from
    // before the read, so it has to come after the loop.
    const DerivedGains g = DeriveGains(tuning.kp, tuning.tiMs, tuning.tdMs);
    // With auto = false a gain the file leaves out is still derived: given ki alone, ki is kept as
    // written and kd comes from kp and td_ms.
    tuning.ki = ki.value_or(g.Ki);
    tuning.kd = kd.value_or(g.Kd);
    // Gains written in the file have passed the finite test in ReadNumber, so a value that fails
    // here was derived, from a kp whose product no longer fits in a double.
    if (!std::isfinite(tuning.ki) || !std::isfinite(tuning.kd)) {
        // Only a Kp from the file can be that large.
        return Fail(At(kpNode->source()), "sintonia.kp = " + Value(*kpNode) +
                                              ": las ganancias Ki o Kd que se derivan de él no son números finitos");
    }
    return true;
}

bool Reader::ReadController(const toml::table& t, ExerciseController& controller) {
    PidOptions& o = controller.options;
    // Remembers that seguimiento_ms was written, and where. Whether it may be there depends on
    // antiwindup, which can come later in the file or be absent, so the check waits until after
    // the loop.
    const toml::node* tracking = nullptr;
    for (const Entry& e : InFileOrder(t)) {
        if (!Known(e, "en [controlador]", kControllerKeys)) return false;
        const std::string_view k = e.key->str();
        const std::string path = "controlador." + std::string(k);
        const toml::node& n = *e.node;
        bool ok = true;
        if (k == "derivada") {
            std::string on;
            ok = ReadText(n, path, kMaxShownChars, false, on);
            // The option is written by FormOfWord itself. When ReadText fails, ok keeps its
            // message from being replaced by the one about the expected words.
            if (ok && !FormOfWord(kDerivativeOnWords, on, o.DOn)) {
                ok = Fail(At(n.source()), path + " = " + Value(n) + ": se esperaba " + FileWords(kDerivativeOnWords));
            }
        } else if (k == "filtro_derivada_ms") {
            ok = ReadWholeMs(n, path, MaxPidTimeMs, o.FilterMs);
        } else if (k == "peso_consigna") {
            ok = ReadNumber(n, path, o.SpWeight) && InRange(n, path, o.SpWeight, 0, 1, "0 a 1");
        } else if (k == "antiwindup") {
            std::string form;
            ok = ReadText(n, path, kMaxShownChars, false, form);
            // A teacher may write the accent.
            if (form == "retrocálculo") form = "retrocalculo";
            // By now the accented spelling has been turned into the plain one, the only form that
            // is looked up. A refusal still quotes the word as the file has it, since Value goes
            // back to the node.
            if (ok && !FormOfWord(kAntiWindupWords, form, o.Windup)) {
                ok = Fail(At(n.source()), path + " = " + Value(n) + ": se esperaba " + FileWords(kAntiWindupWords));
            }
        } else if (k == "seguimiento_ms") {
            ok = ReadWholeMs(n, path, MaxPidTimeMs, o.TrackingMs);
            tracking = &n;
        } else if (k == "sin_salto") {
            ok = ReadBool(n, path, o.Bumpless);
        } else if (k == "bloqueado") {
            // Stored beside the options and not in them: it concerns the student's access to the
            // controller, not how the controller calculates.
            ok = ReadBool(n, path, controller.locked);
        }
        if (!ok) return false;
    }
    // Only back-calculation tracks; elsewhere the time would be silently unused.
    if (tracking != nullptr && o.Windup != AntiWindup::BackCalculation) {
        return Fail(At(tracking->source()),
                    "controlador.seguimiento_ms: solo se admite con antiwindup = \"retrocalculo\"; ninguna otra "
                    "forma usa el tiempo de seguimiento");
    }
    return true;
}

bool Reader::ReadRun(const toml::table& t, Exercise& ex, const toml::node*& seconds) {
    for (const Entry& e : InFileOrder(t)) {
        if (!Known(e, "en [corrida]", kRunKeys)) return false;
        const std::string_view k = e.key->str();
        const std::string path = "corrida." + std::string(k);
        const toml::node& n = *e.node;
        bool ok = true;
        if (k == "segundos") {
            ok = ReadNumber(n, path, ex.seconds);
            // Zero is excluded here, which InRange cannot express because it includes both ends;
            // hence a test and a message of its own.
            if (ok && (ex.seconds <= 0 || ex.seconds > kMaxSeconds)) {
                ok = Fail(At(n.source()),
                          path + " = " + Value(n) + " está fuera de rango (mayor que 0 y hasta 1000000)");
            }
            // The node serves Read twice: null means that the key is missing, and otherwise later
            // messages quote the run length from it as it was written.
            seconds = &n;
        } else if (k == "semilla") {
            const auto* i = n.as_integer();
            if (!i) {
                ok = Fail(At(n.source()), path + ": se esperaba un número entero, pero es " + TypeName(n));
            } else if (i->get() < 0) {
                // TOML integers are signed, so a negative seed can be written; refusing it keeps
                // the cast below from turning it into a huge number.
                ok = Fail(At(n.source()), path + " = " + Value(n) + " está fuera de rango (0 o más)");
            } else {
                ex.seed = static_cast<std::uint64_t>(i->get());
            }
        }
        if (!ok) return false;
    }
    return true;
}

bool Reader::ReadStep(const toml::table& t, int index, ExerciseStep& step, StepSource& src) {
    // Numbered from 1, as the messages and the goals count. The final dot suits a path such as
    // escalon[2].sp; where the step alone is named, substr takes the dot off again.
    const std::string prefix = "escalon[" + std::to_string(index) + "].";
    bool haveTime = false, haveSetpoint = false;
    for (const Entry& e : InFileOrder(t)) {
        if (!Known(e, "en " + prefix.substr(0, prefix.size() - 1), kStepKeys)) return false;
        const std::string_view k = e.key->str();
        const std::string path = prefix + std::string(k);
        const toml::node& n = *e.node;
        bool ok = true;
        if (k == "t_s") {
            ok = ReadNumber(n, path, step.timeS) && InRange(n, path, step.timeS, 0, kMaxSeconds, "0 a 1000000 s");
            // The node is stored even if the read has just failed; that does no harm, since the
            // function then returns and the sources are not consulted.
            src.time = &n;
            haveTime = true;
        } else if (k == "sp") {
            ok = ReadNumber(n, path, step.setpoint) && InRange(n, path, step.setpoint, 0, 100, "0 a 100");
            src.setpoint = &n;
            haveSetpoint = true;
        } else if (k == "modo") {
            std::string mode;
            ok = ReadText(n, path, kMaxShownChars, false, mode);
            // The words are compared only when ReadText succeeded, and the last branch is for a
            // good text that is none of them. Without the key, step.mode stays as it was created.
            if (ok && mode == "manual") {
                step.mode = ControlMode::Manual;
            } else if (ok && (mode == "automatico" || mode == "automático" || mode == "auto")) {
                // "auto" as the simulator's --mode writes it.
                step.mode = ControlMode::Auto;
            } else if (ok) {
                ok = Fail(At(n.source()),
                          path + " = " + Value(n) + ": se esperaba \"manual\" o \"automatico\" (o \"auto\")");
            }
        }
        if (!ok) return false;
    }
    const std::string where = prefix.substr(0, prefix.size() - 1);
    // A missing key has no place of its own, so the message points at the step's table.
    if (!haveTime) return Fail(At(t.source()), where + ": falta la clave 't_s' (segundos desde el inicio)");
    if (!haveSetpoint) return Fail(At(t.source()), where + ": falta la clave 'sp' (set point, 0 a 100)");
    // The time as a control cycle. Read compares these ticks to find two steps in one cycle or a
    // step after the end, which the seconds alone do not show.
    step.tick = TicksIn(step.timeS, kTicksPerSecond);
    return true;
}

bool Reader::ReadLoad(const toml::table& t, int index, ExerciseLoad& load, LoadSource& src) {
    const std::string where = "perturbacion[" + std::to_string(index) + "]";
    for (const Entry& e : InFileOrder(t)) {
        if (!Known(e, "en " + where, kLoadKeys)) return false;
        const std::string_view k = e.key->str();
        const std::string path = where + "." + std::string(k);
        const toml::node& n = *e.node;
        bool ok = true;
        if (k == "t_s") {
            ok = ReadNumber(n, path, load.timeS) && InRange(n, path, load.timeS, 0, kMaxSeconds, "0 a 1000000 s");
            src.time = &n;
        } else if (k == "carga") {
            // Unlike a set point, a load may be negative, pushing the plant the other way.
            ok = ReadNumber(n, path, load.load) && InRange(n, path, load.load, -100, 100, "-100 a 100");
            src.load = &n;
        }
        if (!ok) return false;
    }
    // Here the stored nodes themselves tell whether a key was present, so no separate flags are
    // needed as in ReadStep.
    if (!src.time) return Fail(At(t.source()), where + ": falta la clave 't_s' (segundos desde el inicio)");
    if (!src.load) {
        return Fail(At(t.source()), where + ": falta la clave 'carga' (la carga sobre la planta, -100 a 100 %)");
    }
    load.tick = TicksIn(load.timeS, kTicksPerSecond);
    return true;
}

bool Reader::ReadGoal(const toml::table& t, int index, ExerciseGoal& goal, GoalSource& src) {
    const std::string where = "objetivo[" + std::to_string(index) + "]";
    src.table = At(t.source());
    bool haveStep = false;
    for (const Entry& e : InFileOrder(t)) {
        const std::string_view k = e.key->str();
        const std::string path = where + "." + std::string(k);
        const toml::node& n = *e.node;
        // The two keys that name a segment are taken out first; whatever is left in the table has
        // to be a metric.
        if (std::find(std::begin(kGoalSegmentKeys), std::end(kGoalSegmentKeys), k) != std::end(kGoalSegmentKeys)) {
            const bool onLoad = k == "perturbacion";
            // TOML does not allow a key twice in one table, so a second segment key means that
            // both 'escalon' and 'perturbacion' are there. The message points at the later of
            // them.
            if (haveStep) {
                return Fail(At(e.key->source()),
                            path + ": el objetivo ya nombra " + (src.onLoad ? "una perturbación" : "un escalón") +
                                "; un objetivo va con 'escalon' o con 'perturbacion', no con los dos");
            }
            const auto* i = n.as_integer();
            if (!i) {
                return Fail(At(n.source()), path + (onLoad ? ": se esperaba el número de una perturbación, pero es "
                                                           : ": se esperaba el número de un escalón, pero es ") +
                                                TypeName(n));
            }
            // Only stored: the list it counts in may not have been read yet. Read checks it at the
            // end, and as a 64-bit value, so a huge number is still quoted as it was written.
            src.stepValue = i->get();
            src.step = At(n.source());
            src.onLoad = onLoad;
            haveStep = true;
            continue;
        }
        const std::optional<Metric> metric = MetricFromKey(k);
        if (!metric) {
            return Fail(At(e.key->source()), "métrica desconocida '" + Shown(k) + "' en " + where +
                                                 "; se admiten: escalon o perturbacion, " + MetricList());
        }
        GoalLimit limit{std::string(k), *metric, 0};
        bool ok = true;
        // The metric decides the type and range of its limit. A new Metric needs a case here:
        // without one ok stays true and the limit would go into the goal as 0, unread.
        switch (*metric) {
            case Metric::RiseMs:
            case Metric::PeakMs:
            case Metric::SettlingMs:
            case Metric::RecoveryMs: {
                std::uint32_t ms = 0;
                // Times are whole milliseconds and are read into an integer first; the limit
                // itself is a double, which holds them exactly.
                ok = ReadWholeMs(n, path, kMaxMs, ms);
                limit.limit = ms;
                break;
            }
            case Metric::OvershootPct:
                ok = ReadNumber(n, path, limit.limit) &&
                     InRange(n, path, limit.limit, 0, kMaxOvershootPct, "0 a 1000");
                break;
            case Metric::Iae:
            case Metric::Ise:
            case Metric::Itae:
            case Metric::MaxDev:
            case Metric::TotalVariation:
            case Metric::MaxDu:
                ok = ReadNumber(n, path, limit.limit) &&
                     InRange(n, path, limit.limit, 0, std::numeric_limits<double>::max(), "0 o más");
                break;
            // Ms is never below 1 on a stable loop; a phase margin is an angle.
            case Metric::Ms:
                ok = ReadNumber(n, path, limit.limit) &&
                     InRange(n, path, limit.limit, 1, std::numeric_limits<double>::max(), "1 o más");
                break;
            case Metric::GainMargin:
                ok = ReadNumber(n, path, limit.limit) &&
                     InRange(n, path, limit.limit, 0, std::numeric_limits<double>::max(), "0 o más");
                break;
            case Metric::PhaseMarginDeg:
                ok = ReadNumber(n, path, limit.limit) && InRange(n, path, limit.limit, 0, 180, "0 a 180");
                break;
        }
        if (!ok) return false;
        // Pushed in pairs with the line below, so src.limits[i] is the place of goal.limits[i];
        // the checks after the loop index both with the same number.
        goal.limits.push_back(std::move(limit));
        src.limits.push_back(At(e.key->source()));
    }
    // A margin is the loop's, whatever the run does: its goal names no
    // segment, and holds margins only.
    for (std::size_t i = 0; i < goal.limits.size(); ++i) {
        // The first margin found settles the whole goal, since each path below this line returns.
        // Without any margin the loop runs out and the goal is checked as one of a step or a load.
        if (!MetricOfLoop(goal.limits[i].metric)) continue;
        if (haveStep) {
            return Fail(src.limits[i], where + "." + goal.limits[i].key +
                                           ": un margen es del lazo, no de un tramo; póngalo en un objetivo sin "
                                           "'escalon' ni 'perturbacion'");
        }
        // All limits are gone through, not just those after i. With RiseMs first and Ms second, i
        // stops at 1 and j = 0 finds RiseMs, which is then the one refused.
        for (std::size_t j = 0; j < goal.limits.size(); ++j) {
            if (MetricOfLoop(goal.limits[j].metric)) continue;
            return Fail(src.limits[j], where + "." + goal.limits[j].key +
                                           ": el objetivo es del lazo (" + goal.limits[i].key +
                                           ") y no nombra tramo; esta métrica va en un objetivo con 'escalon' o "
                                           "'perturbacion'");
        }
        src.onLoop = true;
        // Segments count from 1, so 0 in both fields means that the goal names none. onLoop makes
        // Read pass over it when it resolves the numbers.
        goal.step = 0;
        goal.load = 0;
        return true;
    }
    // Tested before the empty case, so a goal without any keys is told first that it lacks a
    // segment.
    if (!haveStep) {
        return Fail(src.table, where + ": falta la clave 'escalon' (el número del escalón, desde 1) o "
                                       "'perturbacion' (el número de la perturbación, desde 1); un objetivo del "
                                       "lazo no lleva ninguna y pone " + LoopMetricList());
    }
    if (goal.limits.empty()) {
        return Fail(src.table, where + ": no pone ningún límite; use al menos uno de " +
                                   (src.onLoad ? LoadMetricList() : StepMetricList()));
    }
    for (std::size_t i = 0; i < goal.limits.size(); ++i) {
        const Metric m = goal.limits[i].metric;
        // A metric that applies to both kinds passes either way; what is refused is one that
        // belongs only to the other kind of segment.
        if (src.onLoad ? !MetricOfLoads(m) : !MetricOfSteps(m)) {
            return Fail(src.limits[i], where + "." + goal.limits[i].key +
                                           (src.onLoad ? ": una perturbación no cambia el set point, así que no "
                                                         "tiene esa métrica; en una perturbación se admiten: " +
                                                             LoadMetricList()
                                                       : ": esa métrica es de una perturbación; en un escalón se "
                                                         "admiten: " +
                                                             StepMetricList()));
        }
    }
    return true;
}

// Works in three stages: each key by itself in file order, then what is missing, then the checks
// between tables. The last stage may use what the earlier ones ensured, such as at least one step
// and a known run length. On failure ex is left half filled, so the caller has to drop it.
bool Reader::Read(const toml::table& root, Exercise& ex) {
    bool haveTitle = false, haveRun = false;
    const toml::node* seconds = nullptr;
    Pos runPos;
    // Parallel to ex.steps, ex.goals and ex.loads: an item is added to both vectors in the same
    // call, so equal indexes belong together.
    std::vector<StepSource> stepSrc;
    std::vector<GoalSource> goalSrc;
    std::vector<LoadSource> loadSrc;
    Pos stepsPos;

    for (const Entry& e : InFileOrder(root)) {
        const std::string_view k = e.key->str();
        const auto known = [k](std::span<const std::string_view> keys) {
            return std::find(keys.begin(), keys.end(), k) != keys.end();
        };
        if (!known(kTopKeys) && !known(kTopTables)) {
            return Unknown(e, "", "titulo, enunciado, [planta], [sintonia], [controlador], [corrida], [[escalon]], "
                                  "[[perturbacion]], [[objetivo]]");
        }
        bool ok = true;
        if (k == "titulo") {
            ok = ReadText(*e.node, "titulo", kMaxTitleChars, false, ex.title);
            // Covers the empty title as well as one made only of spaces and tabs, as neither has
            // another character to find.
            if (ok && ex.title.find_first_not_of(" \t") == std::string::npos) {
                ok = Fail(At(e.node->source()), "titulo: está vacío");
            }
            haveTitle = true;
        } else if (k == "enunciado") {
            ok = ReadText(*e.node, "enunciado", kMaxStatementChars, true, ex.statement);
        } else if (k == "planta") {
            const toml::table* t = Table(e);
            // Table has stored its message when t is null, so ok turns false without a second one.
            ok = t && ReadPlant(*t, ex);
        } else if (k == "sintonia") {
            const toml::table* t = Table(e);
            ok = t && ReadTuning(*t, ex.tuning);
        } else if (k == "controlador") {
            const toml::table* t = Table(e);
            ok = t && ReadController(*t, ex.controller);
        } else if (k == "corrida") {
            const toml::table* t = Table(e);
            ok = t && ReadRun(*t, ex, seconds);
            haveRun = true;
            // Kept for the message about a missing 'segundos', which then points at [corrida] and
            // not at the start of the file.
            if (t) runPos = At(t->source());
        } else if (k == "escalon") {
            const toml::array* a = TableList(e, kMaxSteps, "demasiados escalones");
            ok = a != nullptr;
            // Kept for an empty list: escalon = [] passes TableList and is refused further down at
            // this place. With no list at all the position stays at its default.
            stepsPos = At(e.node->source());
            for (std::size_t i = 0; ok && i < a->size(); ++i) {
                // The new step and its source are created within the call and filled in place. ok
                // in the loop condition ends the list at the first bad item.
                ok = ReadStep(*a->get(i)->as_table(), static_cast<int>(i + 1), ex.steps.emplace_back(),
                              stepSrc.emplace_back());
            }
        } else if (k == "perturbacion") {
            const toml::array* a = TableList(e, kMaxLoads, "demasiadas perturbaciones");
            ok = a != nullptr;
            for (std::size_t i = 0; ok && i < a->size(); ++i) {
                ok = ReadLoad(*a->get(i)->as_table(), static_cast<int>(i + 1), ex.loads.emplace_back(),
                              loadSrc.emplace_back());
            }
        } else if (k == "objetivo") {
            const toml::array* a = TableList(e, kMaxGoals, "demasiados objetivos");
            ok = a != nullptr;
            for (std::size_t i = 0; ok && i < a->size(); ++i) {
                ok = ReadGoal(*a->get(i)->as_table(), static_cast<int>(i + 1), ex.goals.emplace_back(),
                              goalSrc.emplace_back());
            }
        }
        if (!ok) return false;
    }

    // Something missing from the whole file has no place to point at, hence the default position.
    if (!haveTitle) return Fail({}, "falta la clave 'titulo'");
    if (!haveRun) return Fail({}, "falta la tabla [corrida] con su clave 'segundos'");
    if (!seconds) return Fail(runPos, "[corrida]: falta la clave 'segundos'");
    if (ex.steps.empty()) {
        return Fail(stepsPos, "falta al menos un [[escalon]] con t_s y sp");
    }
    // Needs both [planta] and [corrida], in whichever order they were written, so it can be asked
    // only here. The message goes to oculta, the key that creates the need.
    if (hiddenAt_ && !ex.seed) {
        return Fail(*hiddenAt_, "planta.oculta = true necesita una semilla en [corrida] (semilla = un entero): la "
                                "planta de cada alumno se sortea con ella y con su identificador");
    }

    // Quoting a value finds it in the text again: only on the way out.
    const auto timeText = [&](std::size_t i) {
        return "escalon[" + std::to_string(i + 1) + "].t_s = " + Value(*stepSrc[i].time);
    };
    // Worked out from ex.seconds, which by now is known to be present, above 0 and within its
    // limit.
    const std::uint64_t runTicks = ex.RunTicks();
    for (std::size_t i = 0; i < ex.steps.size(); ++i) {
        const ExerciseStep& s = ex.steps[i];
        const Pos at = At(stepSrc[i].time->source());
        // Each step is compared with the one before it, which is enough to put the whole list in
        // strictly rising order. Equal times are caught here too.
        if (i > 0 && s.timeS <= ex.steps[i - 1].timeS) {
            return Fail(at, timeText(i) + " no es posterior a " + timeText(i - 1) +
                                "; los escalones van en orden de tiempo");
        }
        // Times can rise and still fall in one cycle when they are less than 10 ms apart. Only one
        // of the two could then take effect in it, so the pair is refused.
        if (i > 0 && s.tick == ex.steps[i - 1].tick) {
            return Fail(at, timeText(i) + " cae en el mismo ciclo de 10 ms que " + timeText(i - 1));
        }
        // Cycles count from 0, so the last one of the run is runTicks - 1 and a step at runTicks
        // would already be too late.
        if (s.tick >= runTicks) {
            return Fail(at, timeText(i) + " no llega a aplicarse: la corrida dura " + Value(*seconds) +
                                " s (corrida.segundos)");
        }
    }

    const auto loadTimeText = [&](std::size_t i) {
        return "perturbacion[" + std::to_string(i + 1) + "].t_s = " + Value(*loadSrc[i].time);
    };
    // The same three checks as for the steps. Loads are optional: with none the loop does nothing.
    for (std::size_t i = 0; i < ex.loads.size(); ++i) {
        const ExerciseLoad& l = ex.loads[i];
        const Pos at = At(loadSrc[i].time->source());
        if (i > 0 && l.timeS <= ex.loads[i - 1].timeS) {
            return Fail(at, loadTimeText(i) + " no es posterior a " + loadTimeText(i - 1) +
                                "; las perturbaciones van en orden de tiempo");
        }
        if (i > 0 && l.tick == ex.loads[i - 1].tick) {
            return Fail(at, loadTimeText(i) + " cae en el mismo ciclo de 10 ms que " + loadTimeText(i - 1));
        }
        if (l.tick >= runTicks) {
            return Fail(at, loadTimeText(i) + " no llega a aplicarse: la corrida dura " + Value(*seconds) +
                                " s (corrida.segundos)");
        }
    }

    for (std::size_t g = 0; g < ex.goals.size(); ++g) {
        // A goal on margins has its 0 and 0 from ReadGoal and no number to look up.
        if (goalSrc[g].onLoop) continue;
        const std::int64_t written = goalSrc[g].stepValue;
        if (goalSrc[g].onLoad) {
            const std::string path =
                "objetivo[" + std::to_string(g + 1) + "].perturbacion = " + std::to_string(written);
            // The test for less than 1 comes first, so the cast to unsigned sees only positive
            // values; a -1 would otherwise become a huge number.
            if (written < 1 || static_cast<std::uint64_t>(written) > ex.loads.size()) {
                return Fail(goalSrc[g].step,
                            path + ": no existe esa perturbación; hay " + std::to_string(ex.loads.size()) +
                                (ex.loads.size() == 1 ? " perturbación" : " perturbaciones") +
                                (ex.loads.empty() ? " (añada [[perturbacion]] con t_s y carga)" : ", desde 1"));
            }
            const auto index = static_cast<std::size_t>(written) - 1;
            ex.goals[g].step = 0;
            ex.goals[g].load = static_cast<int>(written);
            // Compared by tick and not by seconds, as two different times can share a cycle. The
            // response to the step and to the load could not be told apart there.
            for (std::size_t s = 0; s < ex.steps.size(); ++s) {
                if (ex.steps[s].tick == ex.loads[index].tick) {
                    return Fail(goalSrc[g].step, path + ": esa perturbación cae en el mismo ciclo que el escalón " +
                                                     std::to_string(s + 1) +
                                                     ", y se mide con él; póngala en otro momento o ponga el "
                                                     "objetivo en el escalón");
                }
            }
            // Before the first load there is none on the plant, so the change is measured from 0;
            // later loads are measured from the one before.
            const double before = index == 0 ? 0.0 : ex.loads[index - 1].load;
            // Loads replace each other and do not add up: after 10, a second load of 10 changes
            // nothing and a goal on it is refused, while 0 after 10 is a real change.
            if (ex.loads[index].load == before) {
                const std::string beforeText = index == 0 ? "0" : Value(*loadSrc[index - 1].load);
                return Fail(goalSrc[g].step, path + ": esa perturbación no cambia la carga (" + beforeText + " a " +
                                                 Value(*loadSrc[index].load) + "), así que no hay nada que rechazar");
            }
            continue;
        }
        const std::string path = "objetivo[" + std::to_string(g + 1) + "].escalon = " + std::to_string(written);
        // At least one step exists by this point, so unlike the load message this one needs no
        // hint about adding the table.
        if (written < 1 || static_cast<std::uint64_t>(written) > ex.steps.size()) {
            return Fail(goalSrc[g].step, path + ": no existe ese escalón; hay " + std::to_string(ex.steps.size()) +
                                             (ex.steps.size() == 1 ? " escalón" : " escalones") + ", desde 1");
        }
        const int step = static_cast<int>(written);
        ex.goals[g].step = step;
        // The set point starts at 0; a step that does not move it has no
        // rise, peak or settling to measure.
        const auto index = static_cast<std::size_t>(step) - 1;
        const double before = index == 0 ? 0.0 : ex.steps[index - 1].setpoint;
        // With set points 50 and 50 a goal on step 2 is refused, and so is one on a first step
        // with sp = 0. The steps themselves are fine; only a goal on them is not.
        if (ex.steps[index].setpoint == before) {
            const std::string beforeText = index == 0 ? "0" : Value(*stepSrc[index - 1].setpoint);
            return Fail(goalSrc[g].step, path + ": ese escalón no cambia el set point (" + beforeText + " a " +
                                             Value(*stepSrc[index].setpoint) + "), así que no tiene métricas");
        }
    }
    return true;
}


}  // namespace

namespace {

// ParseText and OutOfRangeNumber call each other, so one has to be declared ahead. retry keeps
// that finite: the public entry passes true, OutOfRangeNumber passes false, and the second read
// cannot start a third.
bool ParseText(std::string_view text, std::string_view name, Exercise& out, std::string& error, bool retry) noexcept;

// A number too large for TOML's 64-bit integers, or for a double, stops the
// parser with what reads as a syntax fault; what the author needs is the
// key's own range. The number is replaced by the largest of its kind and
// sign, the text read again once, and the key's refusal quotes the number
// as written. "" when that does not name a range.
std::string OutOfRangeNumber(std::string_view text, std::string_view name, const toml::parse_error& e) {
    const std::string_view d = e.description();
    // The kind of fault is recognised by the wording of toml++. If that wording changes, neither
    // text is found, the result is "" and the ordinary syntax message is shown.
    const bool integer = d.find("not representable in 64 bits") != std::string_view::npos;
    const bool floating = d.find("floating-point") != std::string_view::npos &&
                          d.find("could not be interpreted") != std::string_view::npos;
    if (!integer && !floating) return {};
    // toml++ stops just past the number.
    const Pos p = At(e.source());
    const std::size_t end = Offset(text, p.line, p.column);
    if (end == std::string_view::npos || end == 0) return {};
    std::size_t begin = end;
    // Letters are included so that the walk back from the end takes in exponents and prefixes:
    // 1e999 and 0xFF are taken whole. It stops at a space, an equals sign, a bracket or a comma.
    const auto numeric = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+' || c == '-' || c == '.';
    };
    while (begin > 0 && numeric(text[begin - 1])) --begin;
    const std::string written(text.substr(begin, end - begin));
    if (written.empty()) return {};
    const bool negative = written.front() == '-';
    if (floating) {
        // Finite in the text, past the largest double.
        std::string plain;
        // std::from_chars accepts neither a leading plus nor underscores, both of which TOML
        // allows: +1_0e400 is tested as 10e400. The minus is dropped as well, as the sign does not
        // matter to this test.
        for (char c : written.substr(written.front() == '-' || written.front() == '+' ? 1 : 0)) {
            if (c != '_') plain += c;
        }
        double x = 0;
        if (std::from_chars(plain.data(), plain.data() + plain.size(), x).ec != std::errc::result_out_of_range) {
            return {};
        }
    }
    // The extremes of int64_t and double: the parser can hold them, and a key with a narrower
    // range will refuse them on the same side as the original number.
    const std::string standIn = integer ? (negative ? "-9223372036854775808" : "9223372036854775807")
                                        : (negative ? "-1.7976931348623157e308" : "1.7976931348623157e308");
    std::string again(text);
    again.replace(begin, end - begin, standIn);
    Exercise ignored;
    std::string message;
    // A clean read means that the key has no range that excludes the replacement, so there is
    // nothing better to say than the syntax message. The Exercise from this read is thrown away in
    // either case.
    if (ParseText(again, name, ignored, message, false)) return {};
    // The key's refusal at the number's place, quoting it as written.
    const std::string at = std::string(name) + ":" + std::to_string(p.line) + ":";
    // For tiempo_muerto_ms = 99999999999999999999 the second read says "= 9223372036854775807 está
    // fuera de rango". The line is compared too, so that a fault elsewhere in the file is not
    // passed off as this one.
    const std::size_t quoted = message.find(" = " + standIn + " ");
    if (!message.starts_with(at) || quoted == std::string::npos) return {};
    // The 3 skips the " = " in front, so only the digits are exchanged for those the author wrote.
    message.replace(quoted + 3, standIn.size(), written);
    return message;
}

}  // namespace

bool ParseExercise(std::string_view text, std::string_view name, Exercise& out, std::string& error) noexcept {
    return ParseText(text, name, out, error, true);
}

namespace {

bool ParseText(std::string_view text, std::string_view name, Exercise& out, std::string& error, bool retry) noexcept {
    // The function is noexcept, so an exception that got out would end the program; both the
    // parser and the strings can throw.
    try {
        // Older Windows editors start a UTF-8 file with a byte-order mark;
        // an editor does not show it, so lines and columns count without it.
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
        // Built after the mark is removed, so that the reader quotes from the same text that the
        // lines and columns count in.
        Reader reader(text, name);
        // Before any scan or parse, so the cost of an oversized text stays small. The limit holds
        // for text from any caller, not only for files.
        if (text.size() > kMaxFileBytes) {
            error = std::string(name) + ": el archivo pasa de 1 MiB; un ejercicio cabe en mucho menos";
            return false;
        }
        // Runs ahead of toml++ to give faults common in hand-written files a message of their own,
        // and to stop deeply dotted names before the parser meets them.
        if (const std::optional<CodeFault> f = ScanCode(text)) {
            if (f->kind == CodeFault::Kind::KeyDots) {
                reader.Fail(f->pos, "demasiados puntos en los nombres de claves y tablas (más de " +
                                        std::to_string(kMaxKeyDots) + "); un ejercicio no anida tantas tablas");
            } else if (f->inKey) {
                reader.Fail(f->pos, "los nombres de clave no llevan tildes ni eñes: escriba `" +
                                        PlainWord(text, f->offset) + "`");
            } else {
                reader.Fail(f->pos, "fuera de las comillas no se admiten tildes ni eñes; un texto va entre comillas");
            }
            error = reader.Error();
            return false;
        }
        toml::table root;
        try {
            // When a guarded copy is returned, it is the one parsed, while the reader goes on
            // quoting from the original. The copy is needed only during the parse, as the table
            // keeps its own values.
            const std::optional<std::string> guarded = GuardedForToml(text);
            root = toml::parse(guarded ? std::string_view(*guarded) : text, std::string_view(name));
        } catch (const toml::parse_error& e) {
            // Tried first, since a number too large is no syntax fault to its author. An empty
            // result falls through to the usual message.
            if (retry) {
                if (std::string range = OutOfRangeNumber(text, name, e); !range.empty()) {
                    error = std::move(range);
                    return false;
                }
            }
            const Pos p = At(e.source());
            std::string detail = SyntaxDetail(e.description(), CharAt(text, p));
            // An explanation drawn from the text itself, when there is one, replaces the one made
            // from the parser's description.
            if (const std::string plain = DetailOfText(text, p, e.description()); !plain.empty()) detail = plain;
            reader.Fail(p, "sintaxis TOML no válida: " + detail);
            error = reader.Error();
            return false;
        }
        // Filled apart from out and moved over only once everything has passed, so a refused file
        // leaves the caller's exercise as it was.
        Exercise ex;
        if (!reader.Read(root, ex)) {
            error = reader.Error();
            return false;
        }
        out = std::move(ex);
        return true;
    } catch (const std::bad_alloc&) {
        error = std::string(name) + ": no hay memoria para leer el ejercicio";
    } catch (...) {
        error = std::string(name) + ": no se pudo leer el ejercicio";
    }
    return false;
}

}  // namespace

bool LoadExerciseFile(const std::filesystem::path& path, Exercise& out, std::string& error) noexcept {
    try {
        if (path.empty()) {
            error = "no se ha indicado ningún archivo de ejercicio (la ruta está vacía)";
            return false;
        }
        const std::string name = PathText(path);
        // An empty string means that the path can be read as a file; anything else is the reason,
        // shown after the name.
        if (std::string why = NotAFileReason(path, "ejercicio"); !why.empty()) {
            error = name + ": " + why;
            return false;
        }
        std::string text, why;
        // Asks for one byte more than allowed, so that a file over the limit shows up as too long
        // in ParseText and is not taken for a complete one cut at the limit.
        if (!ReadFileBytes(path, kMaxFileBytes + 1, text, why)) {
            error = name + ": " + why;
            return false;
        }
        return ParseExercise(text, name, out, error);
    } catch (const std::bad_alloc&) {
        error = "no hay memoria para leer el ejercicio";
    } catch (...) {
        error = "no se pudo leer el ejercicio";
    }
    return false;
}

// Kept apart from Read, which only demands finite gains: a file whose gains CheckGainSet refuses
// still loads, and the caller learns of it by asking here. Expects a tuning that the reader has
// completed; nullopt means that no fault was found.
std::optional<std::string> TuningFault(const ExerciseTuning& t) {
    // The reader filled ki and kd, derived or as written.
    if (std::optional<std::string> fault = CheckGainSet(t.kp, t.ki, t.kd)) return "sintonia: " + *fault;
    return std::nullopt;
}

}  // namespace corvelan::exercise
