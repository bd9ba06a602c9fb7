// A hidden plant drawn per student, the fixed tuning keys, and the reader's
// own list of keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "core/random.h"
#include "exercise/exercise.h"

namespace corvelan::exercise {
namespace {

// Holds the three forms a plant key can take: a range (k, dead time, stages), a single value
// (gain) and a key left out (measurement noise). The seed is there because oculta = true is
// refused without one. Tests cut and replace pieces by their exact spelling, so a change of
// spacing here breaks them.
const std::string kHidden =
    "titulo = \"T\"\n"
    "[planta]\n"
    "oculta = true\n"
    "k = [0.005, 0.02]\n"
    "tiempo_muerto_ms = [100, 800]\n"
    "etapas = [1, 4]\n"
    "ganancia = 2\n"
    "limitador = false\n"
    "[corrida]\n"
    "segundos = 20\n"
    "semilla = 7\n"
    "[[escalon]]\n"
    "t_s = 0\n"
    "sp = 60\n";

// Uses EXPECT because ASSERT returns without a value and would not compile in a function that
// returns an Exercise. After a failed parse the caller goes on with a default Exercise.
Exercise Parse(const std::string& text) {
    Exercise ex;
    std::string error;
    EXPECT_TRUE(ParseExercise(text, "ej.toml", ex, error)) << error;
    return ex;
}

TEST(Random, TheOwnedGeneratorIsTheProcessWideSequence) {
    // The plant noise's sequence must not move: the golden runs hold it too.
    for (std::uint64_t seed : {0ull, 1ull, 42ull, 0xFFFFFFFFFFFFFFFFull}) {
        // Seeding restarts the process-wide sequence, so both generators begin from the same state
        // for each seed, the two extremes of 64 bits included.
        RandomSeed(seed);
        Xoshiro256Plus own(seed);
        // The doubles must match exactly, draw by draw. ASSERT stops at the first difference,
        // since once the sequences part every later draw would probably fail too.
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(RandomUniform(), own.Uniform()) << seed << " draw " << i;
    }
}

TEST(HiddenPlant, StudentHashIsFnv1a64) {
    EXPECT_EQ(StudentHash(""), 0xCBF29CE484222325ull);
    EXPECT_EQ(StudentHash("a"), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(StudentHash("foobar"), 0x85944171F73967E8ull);
    // UTF-8 bytes as given: "ñ" is two of them.
    EXPECT_NE(StudentHash("n"), StudentHash("ñ"));
    const Exercise ex = Parse(kHidden);
    // The student's seed is the hash XOR the file's semilla: with 7 the last byte 8C becomes 8B. A
    // change of either input therefore changes the seed.
    EXPECT_EQ(StudentSeed(ex, "a"), 0xAF63DC4C8601EC8Cull ^ 7u);
}

TEST(HiddenPlant, ReadsRangesAndSingleValues) {
    const Exercise ex = Parse(kHidden);
    ASSERT_TRUE(ex.hidden.has_value());
    EXPECT_EQ(ex.hidden->k.lo, 0.005);
    EXPECT_EQ(ex.hidden->k.hi, 0.02);
    EXPECT_EQ(ex.hidden->deadTimeMs.hi, 800);
    // A single value is stored as a range whose two ends are equal, so a draw has one possible
    // result.
    EXPECT_EQ(ex.hidden->gain.lo, 2);
    EXPECT_EQ(ex.hidden->gain.hi, 2);
    // Left out: the program's default, fixed.
    EXPECT_EQ(ex.hidden->measNoise.lo, 0);
    EXPECT_EQ(ex.hidden->measNoise.hi, 0);
    // The limiter is not drawn: it goes straight to the plant. Its default is true, so false here
    // shows that the file's value was read.
    EXPECT_FALSE(ex.plant.limiter);
    // Single values under oculta = true are a plant like any other.
    EXPECT_TRUE(Parse(kHidden.substr(0, kHidden.find("k = ")) + "k = 0.01\n" +
                      kHidden.substr(kHidden.find("tiempo_muerto_ms")))
                    .hidden.has_value());
    // Without oculta = true there are no ranges at all, and the optional stays empty.
    EXPECT_FALSE(Parse("titulo = \"T\"\n[corrida]\nsegundos = 1\n[[escalon]]\nt_s = 0\nsp = 1\n").hidden);
}

TEST(HiddenPlant, EachStudentGetsTheSamePlantEveryTimeWithinTheRanges) {
    const Exercise ex = Parse(kHidden);
    // Pinned: the stated rule gives these on every machine.
    const ExercisePlant ana = DrawPlant(ex, "ana");
    // An exact comparison of doubles: a change in the hash, the generator, the order of the draws
    // or the mapping to the range would give students other plants for the same file, and shows up
    // here.
    EXPECT_EQ(ana.k, 0.018275491872093444);
    EXPECT_EQ(ana.deadTimeMs, 726u);
    EXPECT_EQ(ana.stages, 3);
    std::set<double> ks;
    std::set<int> stages;
    std::set<std::uint32_t> deadTimes;
    for (int i = 0; i < 2000; ++i) {
        // The identifiers are fixed, so the 2000 plants are the same in every run and the counts
        // below cannot fail by chance.
        const std::string id = "alumno" + std::to_string(i);
        const ExercisePlant p = DrawPlant(ex, id);
        const ExercisePlant again = DrawPlant(ex, id);
        ASSERT_EQ(p.k, again.k);
        ASSERT_EQ(p.deadTimeMs, again.deadTimeMs);
        ASSERT_EQ(p.stages, again.stages);
        ASSERT_TRUE(p.k >= 0.005 && p.k <= 0.02) << p.k;
        ASSERT_TRUE(p.deadTimeMs >= 100 && p.deadTimeMs <= 800) << p.deadTimeMs;
        ASSERT_TRUE(p.stages >= 1 && p.stages <= 4) << p.stages;
        ASSERT_EQ(p.gain, 2);
        ASSERT_EQ(p.measNoise, 0);
        ASSERT_FALSE(p.limiter);
        // The sets keep distinct values. The check on k tolerates at most nine repeats among 2000
        // students.
        ks.insert(p.k);
        stages.insert(p.stages);
        deadTimes.insert(p.deadTimeMs);
    }
    // Different students, different plants; both ends of a whole range drawn.
    EXPECT_GT(ks.size(), 1990u);
    EXPECT_EQ(stages, (std::set<int>{1, 2, 3, 4}));
    // From 100 to 800 there are 701 whole values, nearly three draws for each if they fall evenly.
    // A mapping that left out the upper end would never yield 800.
    EXPECT_TRUE(deadTimes.contains(100) && deadTimes.contains(800));
    // Another seed, another class's plants.
    std::string other = kHidden;
    // The 11 characters replaced are "semilla = 7", so the seed is the one difference between the
    // two files.
    other.replace(other.find("semilla = 7"), 11, "semilla = 8");
    EXPECT_NE(DrawPlant(Parse(other), "ana").k, ana.k);
}

TEST(HiddenPlant, APlainPlantIsTheFilesWhoeverAsks) {
    const Exercise ex =
        Parse("titulo = \"T\"\n[planta]\nk = 0.03\n[corrida]\nsegundos = 1\n[[escalon]]\nt_s = 0\nsp = 1\n");
    // 0.03 is not the default of 0.01, so it must come from the file; with no ranges, the
    // identifier has no effect.
    EXPECT_EQ(DrawPlant(ex, "ana").k, 0.03);
    EXPECT_EQ(DrawPlant(ex, "").k, 0.03);
}

TEST(HiddenPlant, StudentIdentifiers) {
    struct Case {
        std::string id;
        const char* fault;  // nullptr: accepted
    };
    // Limits are tried on both sides: 80 characters pass, 81 do not. Literals such as "a\xC2\x85"
    // "b" are split because a hex escape takes in every hex digit that follows, so an unsplit b
    // would become part of it.
    const Case cases[] = {
        {"ana", nullptr},
        {"García Pérez, Ana", nullptr},
        {std::string(80, 'x'), nullptr},
        {"", "el identificador del alumno está vacío"},
        {std::string(81, 'x'), "el identificador del alumno pasa de 80 caracteres"},
        {std::string(40, 'x') + std::string(41, 'x'), "el identificador del alumno pasa de 80 caracteres"},
        {" ana", "el identificador del alumno empieza o acaba en espacio"},
        {"a\tb", "el identificador del alumno tiene caracteres de control"},
        {"a\xC3", "el identificador del alumno no es texto UTF-8"},
        {"\xFF", "el identificador del alumno no es texto UTF-8"},
        // Forms a strict reader refuses, as a lone byte: overlong, a
        // surrogate, past U+10FFFF.
        {"a\xC0\xAF", "el identificador del alumno no es texto UTF-8"},
        {"a\xE0\x80\xAF", "el identificador del alumno no es texto UTF-8"},
        {"a\xED\xA0\x80", "el identificador del alumno no es texto UTF-8"},
        {"a\xF4\x90\x80\x80", "el identificador del alumno no es texto UTF-8"},
        // C1 controls (NEL, CSI) are controls too; U+00A0 is not one.
        {"a\xC2\x85" "b", "el identificador del alumno tiene caracteres de control"},
        {"a\xC2\x9B" "b", "el identificador del alumno tiene caracteres de control"},
        {"a\x7F", "el identificador del alumno tiene caracteres de control"},
        {"a\xC2\xA0" "b", nullptr},
        // "josé" typed composed is one student; decomposed it is refused,
        // not another student with another plant.
        {"jos\xC3\xA9", nullptr},
        {"jose\xCC\x81",
         "el identificador del alumno lleva un acento escrito aparte de su letra (U+0301): escríbalo con la letra "
         "acentuada, como la da el teclado, para que sea un solo alumno"},
        {"nin\xCC\x83o",
         "el identificador del alumno lleva un acento escrito aparte de su letra (U+0303): escríbalo con la letra "
         "acentuada, como la da el teclado, para que sea un solo alumno"},
        {"u\xE2\x83\x97", "el identificador del alumno lleva un acento escrito aparte de su letra (U+20D7): "
                           "escríbalo con la letra acentuada, como la da el teclado, para que sea un solo alumno"},
        // Marks of other scripts that have no composed form stay.
        {"\xE0\xA4\x95\xE0\xA4\xBF", nullptr},  // Devanagari ki
    };
    for (const Case& c : cases) {
        const std::optional<std::string> fault = StudentFault(c.id);
        if (c.fault == nullptr) {
            // The message is evaluated only when the expectation fails, that is, when fault holds
            // a text; on success the empty optional is never dereferenced.
            EXPECT_FALSE(fault) << c.id << ": " << *fault;
        } else {
            // value_or turns a wrongly accepted identifier into a readable mismatch instead of
            // reading an empty optional.
            EXPECT_EQ(fault.value_or("(accepted)"), c.fault) << c.id;
        }
    }
    // Characters, not bytes: 80 eñes are 160 bytes.
    std::string enes;
    for (int i = 0; i < 80; ++i) enes += "ñ";
    EXPECT_FALSE(StudentFault(enes));
}

TEST(FixedTuning, FijosLocksOnlyTheNamedKeys) {
    const std::string base = "titulo = \"T\"\n[corrida]\nsegundos = 1\n[[escalon]]\nt_s = 0\nsp = 1\n";
    const Exercise pi = Parse(base + "[sintonia]\nfijos = [\"td_ms\", \"kp\"]\n");
    EXPECT_TRUE(pi.tuning.IsFixed(TuningKey::TdMs));
    EXPECT_TRUE(pi.tuning.IsFixed(TuningKey::Kp));
    EXPECT_FALSE(pi.tuning.IsFixed(TuningKey::TiMs));
    // Naming keys in fijos does not set the lock of the whole tuning; the next case shows the
    // reverse, where bloqueada makes IsFixed true for every key.
    EXPECT_FALSE(pi.tuning.locked);
    const Exercise locked = Parse(base + "[sintonia]\nbloqueada = true\n");
    // The loop counts on the TuningKey enumerators running from 0 to kTuningKeyCount - 1 with no
    // gaps.
    for (int k = 0; k < kTuningKeyCount; ++k) EXPECT_TRUE(locked.tuning.IsFixed(static_cast<TuningKey>(k)));
    const Exercise gains = Parse(base + "[sintonia]\nauto = false\nki = 3\nfijos = [\"kd\"]\n");
    // kd can be fixed here because auto = false makes the gains explicit; with auto = true the
    // reader refuses it.
    EXPECT_TRUE(gains.tuning.IsFixed(TuningKey::Kd));
    EXPECT_FALSE(Parse(base).tuning.AnyFixed());
}

TEST(ExerciseKeys, TheListIsWhatTheReaderTakes) {
    const std::vector<std::string> keys = ExerciseKeyNames();
    const std::set<std::string> set(keys.begin(), keys.end());
    // A key listed twice would shrink the set below the length of the list.
    EXPECT_EQ(set.size(), keys.size());
    for (const char* k : {"titulo", "enunciado", "planta.k", "planta.oculta", "sintonia.fijos", "corrida.semilla",
                          "escalon.modo", "perturbacion.carga", "objetivo.escalon", "objetivo.perturbacion",
                          "objetivo.sobrepaso_max", "objetivo.salto_max", "controlador.bloqueado"}) {
        EXPECT_TRUE(set.contains(k)) << k;
    }
    // Each listed key of a table is taken there (an unknown one is refused).
    const std::string base = "titulo = \"T\"\n[corrida]\nsegundos = 1\n[[escalon]]\nt_s = 0\nsp = 1\n";
    for (const std::string& k : keys) {
        // Both skipped keys would be refused with the fallback value "1": they take true or false.
        // A new key of [planta] enters this loop by itself and must accept "1" or get a value of
        // its own below.
        if (!k.starts_with("planta.") || k == "planta.limitador" || k == "planta.oculta") continue;
        // Drops the seven characters of "planta.".
        const std::string key = k.substr(7);
        // Each value must have its key's type and range: k stops at 0.065, so "1" would be refused
        // for its range and not for its name.
        const std::string value = key == "tiempo_muerto_ms" ? "0"
                                  : key == "etapas"         ? "1"
                                  : key == "k"              ? "0.01"
                                  : key == "real"           ? "true"
                                                            : "1";
        Exercise ex;
        std::string error;
        EXPECT_TRUE(ParseExercise(base + "[planta]\n" + key + " = " + value + "\n", "ej.toml", ex, error)) << error;
    }
    Exercise ex;
    std::string error;
    EXPECT_FALSE(ParseExercise(base + "[planta]\nkk = 1\n", "ej.toml", ex, error));
    // Fixes the order of the keys in the message as well as their names.
    EXPECT_NE(error.find("se admiten: k, tiempo_muerto_ms, ruido, limitador, etapas, ganancia, ruido_medida, oculta, real"),
              std::string::npos)
        << error;
}

}  // namespace
}  // namespace corvelan::exercise
