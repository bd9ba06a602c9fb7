// The class file and the roster as a teacher's editor writes them: the
// controller's form in columns, quoted cells across lines, identifiers that
// differ by case or accents, and a typing slip against the roster.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exercise/classfile.h"
#include "exercise/formchange.h"

namespace corvelan::exercise {
namespace {

// Gathers all that one parse gives back. The flag tells whether the header was read: a bad row
// adds a fault and leaves it true.
struct Parsed {
    bool ok = false;
    std::vector<ClassRow> rows;
    std::vector<std::string> faults, refused;
    std::string error;
};

Parsed Parse(const std::string& text) {
    Parsed p;
    // The last argument collects the identifiers of the rows that were refused, apart from the
    // fault messages.
    p.ok = ParseClassFile(text, "c.csv", p.rows, p.faults, p.error, &p.refused);
    return p;
}

TEST(ClassFile, FormColumnsInAnyOrderAndEmptyCellsLeftToTheFile) {
    // The form columns are in another order than the one the header's error message lists, and the
    // cells 'sí' and 'retrocálculo' carry accents that the fault messages leave out; both
    // spellings must be read.
    const Parsed p = Parse(
        "alumno,kp,ti_ms,td_ms,sin_salto,antiwindup,peso_consigna,filtro_derivada_ms,derivada,seguimiento_ms\n"
        "ana,1,1000,0,sí,retrocálculo,0.5,20,medida,300\n"
        "luis,2,800,0,,,,,,\n");
    ASSERT_TRUE(p.ok) << p.error;
    // The message is evaluated only when the assertion fails, so the first fault is not touched
    // while the list is empty.
    ASSERT_TRUE(p.faults.empty()) << p.faults[0];
    ASSERT_EQ(p.rows.size(), 2u);
    const FormChange& a = p.rows[0].form;
    EXPECT_EQ(a.bumpless, true);
    EXPECT_EQ(a.windup, AntiWindup::BackCalculation);
    EXPECT_EQ(a.spWeight, 0.5);
    EXPECT_EQ(a.filterMs, 20u);
    EXPECT_EQ(a.dOn, DerivativeOn::Measurement);
    EXPECT_EQ(a.trackingMs, 300u);
    // Empty cells leave the options unset instead of giving them defaults, so this row asks for no
    // change of form, while its gains are still read.
    EXPECT_FALSE(p.rows[1].form.Any());
    EXPECT_EQ(p.rows[1].kp, 2);
}

TEST(ClassFile, HeaderAndCellFaults) {
    struct Case {
        const char* text;
        const char* error;  // the header's, or "" when the header reads
        const char* fault;  // the one row fault, or ""
    };
    // A header error ends the parse, while a cell error refuses its own row. The numeric cells sit
    // just outside their ranges: 100001 over 100000, and 1.5 over 1. The last two rows also pin
    // the singular and the plural, '1 campo' and '4 campos'.
    const Case cases[] = {
        {"alumno,kp,ti_ms,td_ms,antiwindup,antiwindup\n", "c.csv:1: la columna 'antiwindup' está dos veces", ""},
        {"alumno,kp,ti_ms,td_ms,bloqueado\n",
         "c.csv:1: la columna 'bloqueado' no es de la forma del controlador: tras las cuatro primeras van derivada, "
         "filtro_derivada_ms, peso_consigna, antiwindup, seguimiento_ms o sin_salto",
         ""},
        {"alumno,kp,ki\n", "c.csv:1: la cabecera debe ser alumno,kp,ti_ms,td_ms o alumno,kp,ki,kd", ""},
        {"alumno,kp,ki,kd,peso_consigna\nana,1,1,0,1.5\n", "",
         "c.csv:2: peso_consigna '1.5' no es un número de 0 a 1 (con punto decimal)"},
        {"alumno,kp,ti_ms,td_ms,antiwindup\nana,1,1000,0,integral\n", "",
         "c.csv:2: antiwindup 'integral': se esperaba ninguno, condicional o retrocalculo"},
        {"alumno,kp,ti_ms,td_ms,sin_salto\nana,1,1000,0,quizá\n", "", "c.csv:2: sin_salto 'quizá': se esperaba si o no"},
        {"alumno,kp,ti_ms,td_ms,filtro_derivada_ms\nana,1,1000,0,100001\n", "",
         "c.csv:2: filtro_derivada_ms '100001' no es un número entero de milisegundos (0 a 100000)"},
        {"alumno,kp,ti_ms,td_ms,derivada\nana,1,1000,0\n", "", "c.csv:2: la fila tiene 4 campos y la cabecera 5"},
        {"alumno,kp,ti_ms,td_ms\nana\n", "", "c.csv:2: la fila tiene 1 campo y la cabecera 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.ok, *c.error == '\0');
        EXPECT_EQ(p.error, c.error);
        if (*c.fault != '\0') {
            ASSERT_EQ(p.faults.size(), 1u);
            EXPECT_EQ(p.faults[0], c.fault);
            // The student is named even when the row is cut to its first field, as in the last
            // case.
            EXPECT_EQ(p.refused, std::vector<std::string>{"ana"});
        }
    }
}

// A quoted cell is read across lines, and never yields a student made of
// its second half.
TEST(ClassFile, QuotedCellsAcrossLines) {
    const Parsed broken = Parse("alumno,kp,ti_ms,td_ms\n\"García\nAna\",1,1000,0\nluis,1,1000,0\n");
    ASSERT_TRUE(broken.ok);
    ASSERT_EQ(broken.faults.size(), 1u);
    EXPECT_EQ(broken.faults[0], "c.csv:2: el identificador del alumno ocupa varias líneas: sus comillas no se cierran "
                                "en la línea donde abren (unas comillas alargan la fila hasta la línea 3)");
    ASSERT_EQ(broken.rows.size(), 1u);
    EXPECT_EQ(broken.rows[0].student, "luis");
    EXPECT_EQ(broken.rows[0].line, 4u) << "lines count from the file, past the two the row spans";

    // A stray quote that never closes takes its own line only.
    const Parsed stray = Parse("alumno,kp,ti_ms,td_ms\r\nana,\"1,1000,0\r\nluis,1,1000,0\r\n\r\neva,2,1000,0\r\n");
    ASSERT_EQ(stray.faults.size(), 1u);
    EXPECT_EQ(stray.faults[0],
              "c.csv:2: unas comillas abiertas en esta fila no se cierran antes del final del archivo");
    ASSERT_EQ(stray.rows.size(), 2u);
    EXPECT_EQ(stray.rows[1].student, "eva");
    EXPECT_EQ(stray.rows[1].line, 5u);

    // Two stray quotes swallow the rows between them: one fault names the span.
    const Parsed span = Parse("alumno,kp,ti_ms,td_ms\nana,\"1,1000,0\nluis,1,1000,0\neva,2\",1000,0\npau,1,1000,0\n");
    ASSERT_EQ(span.faults.size(), 1u);
    EXPECT_EQ(span.faults[0], "c.csv:2: kp '1,1000,0?luis,1,1000,0?eva,2' no es un número; los números llevan punto "
                              "decimal (8.5, no 8,5) (unas comillas alargan la fila hasta la línea 4)");
    ASSERT_EQ(span.rows.size(), 1u);
    EXPECT_EQ(span.rows[0].student, "pau");
    EXPECT_EQ(span.rows[0].line, 5u);
}

TEST(ClassFile, LookAlikeIdentifiersAreWarnedOf) {
    EXPECT_EQ(FoldIdentifier("José Ñúñez"), "jose nunez");
    EXPECT_EQ(FoldIdentifier("Jose\xCC\x81"), "jose") << "a decomposed accent folds as the composed one";
    EXPECT_EQ(FoldIdentifier("Łukasz Øster"), "lukasz oster");
    const Parsed p = Parse("alumno,kp,ti_ms,td_ms\nana,1,1000,0\njosé,1,1000,0\nAna,1,1000,0\nJose,1,1000,0\nluis,1,1,0\n");
    // Look-alikes are warned of, not refused: all five rows are kept.
    ASSERT_EQ(p.rows.size(), 5u);
    const std::vector<std::string> w = LookAlikeWarnings(p.rows, "c.csv");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], "c.csv:4: aviso: 'Ana' y 'ana' (línea 2) solo difieren en mayúsculas o tildes: son dos alumnos, "
                    "con dos plantas; si es uno, deje una fila");
    EXPECT_TRUE(w[1].starts_with("c.csv:5: aviso: 'Jose' y 'josé' (línea 3)")) << w[1];
}

TEST(Roster, ReadsTheListAndSuggestsTheClosest) {
    std::vector<RosterEntry> roster;
    std::string error;
    ASSERT_TRUE(ParseRoster("\xEF\xBB\xBF# 2º A\r\nana\r\n  luis   # llega tarde\n\nMaría José\npau\n", "l.txt", roster,
                            error))
        << error;
    ASSERT_EQ(roster.size(), 4u);
    EXPECT_EQ(roster[1].student, "luis");
    EXPECT_EQ(roster[1].line, 3u);
    const struct {
        const char* typed;
        std::optional<std::string> closest;
    } cases[] = {
        {"Ana", "ana"}, {"maria jose", "María José"}, {"luiz", "luis"}, {"pablo", std::nullopt}, {"xyz", std::nullopt},
    };
    // The first two differ only in case or accents, and 'luiz' is one letter from 'luis'. 'pablo'
    // is three edits from 'pau', too far to be suggested.
    for (const auto& c : cases) EXPECT_EQ(ClosestListed(roster, c.typed), c.closest) << c.typed;

    // A repeated student refuses the whole list, where a bad row in the class file costs only that
    // row.
    EXPECT_FALSE(ParseRoster("ana\nluis\nana\n", "l.txt", roster, error));
    EXPECT_EQ(error, "l.txt:3: el alumno 'ana' ya está en la línea 1");
    EXPECT_FALSE(ParseRoster("ana\n\x01x\n", "l.txt", roster, error));
    EXPECT_EQ(error, "l.txt:2: el identificador del alumno tiene caracteres de control");
}

TEST(FormChange, ALockedFormRefusesOnlyAChange) {
    ExerciseController file;
    file.options.Windup = AntiWindup::Conditional;
    file.locked = true;
    PidOptions out;
    FormChange same;
    same.windup = AntiWindup::Conditional;
    // An empty result means the change was applied. The lock compares values, so restating the
    // file's own anti-windup is no change.
    EXPECT_FALSE(ApplyFormChange(file, same, out));
    EXPECT_EQ(out, file.options);

    FormChange other;
    other.spWeight = 0.5;
    // Reset first: the call above left the file's options here, and the check for an untouched
    // output needs a known starting value.
    out = PidOptions{};
    const std::optional<FormChangeFault> fault = ApplyFormChange(file, other, out);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->key, FormKey::SpWeight);
    EXPECT_EQ(fault->why, "el ejercicio fija la forma del controlador (controlador.bloqueado = true) en 1, y aquí vale 0.5");
    EXPECT_EQ(out, PidOptions{}) << "untouched on a fault";

    // Unlocked, a tracking time needs back-calculation, the file's or the change's.
    file.locked = false;
    FormChange tracking;
    tracking.trackingMs = 300;
    // The file's anti-windup is Conditional, so a tracking time alone is a fault; the same change
    // goes through once it brings back-calculation with it.
    ASSERT_TRUE(ApplyFormChange(file, tracking, out));
    tracking.windup = AntiWindup::BackCalculation;
    EXPECT_FALSE(ApplyFormChange(file, tracking, out));
    EXPECT_EQ(out.Windup, AntiWindup::BackCalculation);
    EXPECT_EQ(out.TrackingMs, 300u);
}

}  // namespace
}  // namespace corvelan::exercise
