// corvelan-sim for the teacher: a student's hidden plant (--student,
// --reveal), a class graded in one call (--grade), the verdicts as a table
// (--table), and a line's tuning against the keys a file fixes.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exercise/exercise.h"
#include "sim_run.h"
#include "support/portable.h"

namespace corvelan::sim {
namespace {

namespace fs = std::filesystem;
using test::ExpectRefused;
using test::Lines;
using test::RunResult;
using test::RunSim;
using test::Split;

const std::string kHidden = std::string(CORVELAN_EXAMPLES) + "/planta_oculta.toml";

class SimTeacher : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = corvelan::test::MakeTempDir("corvelan-grade");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir_;
};

TEST_F(SimTeacher, RevealGivesTheStudentsPlantTheRunUsesIt) {
    const RunResult ana = RunSim("--exercise " + kHidden + " --student ana --reveal");
    ASSERT_EQ(ana.exitCode, 0) << ana.err;
    const std::vector<std::string> lines = Lines(ana.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "alumno,k,tiempo_muerto_ms,ruido,etapas,ganancia,ruido_medida,limitador");
    // Worked apart from the program by the manual's steps (FNV-1a of "ana"
    // XOR semilla 2024 seeds splitmix64 and xoshiro256+; a u in [0, 1) per
    // key): k 0.006 + u (0.02 - 0.006), tiempo_muerto_ms 100 + floor(u x 501),
    // ganancia 0.8 + u (1.5 - 0.8); ruido, etapas and ruido_medida as written.
    EXPECT_EQ(lines[1], "ana,0.013812063408682348,351,0.2,1,1.1367346107782828,0,si");
    const std::vector<std::string> f = Split(lines[1]);
    ASSERT_EQ(f.size(), 8u);
    // Again: the same; another student: another plant.
    EXPECT_EQ(RunSim("--exercise " + kHidden + " --student ana --reveal").out, ana.out);
    EXPECT_EQ(Lines(RunSim("--exercise " + kHidden + " --student luis --reveal").out).at(1),
              "luis,0.016758083214989665,295,0.2,1,1.080116338434392,0,si");

    // The run with --student is the same options given by hand on that plant.
    const std::string tuning = " --kp 1 --ti 1000 --td 0";
    const RunResult viaFile = RunSim("--exercise " + kHidden + " --student ana --metrics" + tuning);
    const RunResult byHand =
        RunSim("--metrics --seconds 20 --step 0=60 --seed 2024 --noise 0.2" + tuning + " --plant-k " + f[1] +
               " --dead-time " + f[2] + " --stages " + f[4] + " --plant-gain " + f[5]);
    ASSERT_EQ(viaFile.exitCode, 0) << viaFile.err;
    EXPECT_EQ(viaFile.out, byHand.out);
}

TEST_F(SimTeacher, RefusedLines) {
    const std::string plain = std::string(CORVELAN_EXAMPLES) + "/tiempo_muerto.toml";
    struct Case {
        std::string args;
        const char* start;
        const char* mention;
    };
    const Case cases[] = {
        {"--exercise " + kHidden, "corvelan-sim: --exercise: ", "--student ID"},
        {"--student ana --seconds 1", "corvelan-sim: --student: solo con --exercise", ""},
        {"--exercise " + kHidden + " --reveal", "corvelan-sim: --reveal: necesita --student ID", ""},
        {"--exercise " + kHidden + " --student ana --reveal --table", "corvelan-sim: --table: no con --reveal", ""},
        {"--exercise " + plain + " --metrics --table", "corvelan-sim: --table: no con --metrics", ""},
        {"--exercise " + plain + " --grade x.csv --kp 1 --ti 1 --td 0", "corvelan-sim: --grade: no con una sintonía",
         ""},
        {"--exercise " + plain + " --grade x.csv --student ana", "corvelan-sim: --student: no con --grade", ""},
        {"--exercise " + plain + " --student ' '", "corvelan-sim: --student ' ': el identificador del alumno está vacío",
         ""},
        // The file fixes td_ms at 0.
        {"--exercise " + kHidden + " --student ana --kp 1 --ti 1000 --td 5",
         "corvelan-sim: --exercise: td_ms: el ejercicio lo fija en 0 (sintonia.fijos), y aquí vale 5\n", ""},
        {"--exercise " + kHidden + " --student ana --kp 1 --ki 1 --kd 0",
         "corvelan-sim: --exercise: td_ms: el ejercicio lo fija en 0 (sintonia.fijos), y aquí las ganancias son "
         "explícitas (ki y kd), que no lo respetan\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectRefused(RunSim(c.args), c.start, c.mention);
    }
    // A mode in the file's words on the line, as "auto" is taken in a file.
    EXPECT_EQ(RunSim("--seconds 1 --mode 0=manual --mode 0.5=automatico").exitCode, 0);
}

TEST_F(SimTeacher, GradesAClassAndSkipsTheRowsThatDoNotParse) {
    std::string csv = "alumno,kp,ti_ms,td_ms\n";
    for (int i = 1; i <= 30; ++i) {
        if (i == 7) csv += "alumno07,1,0\n";                 // a field short
        else if (i == 19) csv += "alumno19,1,5,1000,0\n";   // a decimal comma
        else csv += "alumno" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "," +
                    (i % 2 == 0 ? "1,1000,0" : "8,400,0") + "\n";
    }
    const std::string cls = Write("clase.csv", csv);
    const RunResult r = RunSim("--exercise " + kHidden + " --grade " + cls);
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> err = Lines(r.err);
    ASSERT_EQ(err.size(), 2u) << r.err;
    EXPECT_EQ(err[0], cls + ":8: la fila tiene 3 campos y la cabecera 4");
    EXPECT_EQ(err[1], cls + ":20: la fila tiene 5 campos y la cabecera 4; ¿un decimal con coma? Los números llevan "
                            "punto (8.5, no 8,5)");

    const std::vector<std::string> out = Lines(r.out);
    // 28 students of two checks, a blank line, the summary's header and rows.
    ASSERT_EQ(out.size(), 1 + 28 * 2 + 1 + 1 + 28u) << r.out;
    EXPECT_EQ(out[0], "alumno,objetivo,escalon,metrica,limite,valor,cumple");
    EXPECT_EQ(out[57], "");
    EXPECT_EQ(out[58], "alumno,cumplidos,total");
    // Each student's rows are that student's own run.
    const RunResult one = RunSim("--exercise " + kHidden + " --student alumno02 --kp 1 --ti 1000 --td 0");
    const std::vector<std::string> own = Lines(one.out);
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(out[3], "alumno02," + own[1]);
    EXPECT_EQ(out[4], "alumno02," + own[2]);
    // The summary as the rows above give it, worked from the printed rows
    // alone: a student meets the one goal when both its limits say si.
    // Kp 8 with TI 400 ms (the odd rows) is the file's own "too much for
    // almost any plant of the range": none of them keeps the overshoot.
    int passed = 0;
    for (std::size_t i = 59; i < out.size(); ++i) {
        const std::vector<std::string> f = Split(out[i]);
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f[2], "1") << "one [[objetivo]] of two limits";
        bool met = true;
        int rows = 0;
        for (std::size_t j = 1; j < 57; ++j) {
            if (!out[j].starts_with(f[0] + ",")) continue;
            ++rows;
            met = met && out[j].ends_with(",si");
            const bool odd = (std::stoi(f[0].substr(6)) % 2) == 1;
            if (odd && out[j].find(",sobrepaso_max,") != std::string::npos) {
                EXPECT_TRUE(out[j].ends_with(",no")) << out[j];
            }
        }
        EXPECT_EQ(rows, 2) << f[0];
        EXPECT_EQ(f[1], met ? "1" : "0") << f[0];
        passed += std::stoi(f[1]);
    }
    EXPECT_TRUE(out[59].starts_with("alumno01,")) << out[59];
    EXPECT_EQ(r.out.find("alumno07,"), std::string::npos);
    EXPECT_EQ(r.out.find("alumno19,"), std::string::npos);
    EXPECT_GT(passed, 0);

    // Every row good: exit 0 whatever the verdicts.
    const RunResult clean =
        RunSim("--exercise " + std::string(CORVELAN_EXAMPLES) + "/tiempo_muerto.toml --grade " +
               Write("ok.csv", "alumno,kp,ki,kd\n\"García, Ana\",1,1,0\nluis,8,20,0\n"));
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_TRUE(Lines(clean.out)[1].starts_with("\"García, Ana\",1,1,")) << clean.out;
}

TEST_F(SimTeacher, ClassFileFaults) {
    struct Case {
        std::string text;
        const char* err;  // the one line on stderr, file name first; "" for none
        int exitCode;
    };
    const Case cases[] = {
        {"", ": el archivo está vacío; se esperaba la cabecera alumno,kp,ti_ms,td_ms o alumno,kp,ki,kd", 2},
        {"nombre,kp,ti,td\n", ":1: la cabecera debe ser alumno,kp,ti_ms,td_ms o alumno,kp,ki,kd", 2},
        {"\xEF\xBB\xBF" "alumno,kp,ti_ms,td_ms\r\nana,1,1000,0\r\n", "", 0},
        {"alumno,kp,ti_ms,td_ms\nana,uno,1000,0\n", ":2: kp 'uno' no es un número", 1},
        {"alumno,kp,ti_ms,td_ms\nana,\"1,5\",1000,0\n",
         ":2: kp '1,5' no es un número; los números llevan punto decimal (8.5, no 8,5)", 1},
        {"alumno,kp,ti_ms,td_ms\nana,1,-3,0\n", ":2: ti_ms '-3' no es un número entero de milisegundos (0 a 2147483647)",
         1},
        {"alumno,kp,ti_ms,td_ms\n\"ana,1,1000,0\n",
         ":2: unas comillas abiertas en esta fila no se cierran antes del final del archivo", 1},
        {"alumno,kp,ti_ms,td_ms\n,1,1000,0\n", ":2: el identificador del alumno está vacío", 1},
        {"alumno,kp,ti_ms,td_ms\nana,1,1000,0\nana,2,1000,0\n", ":3: el alumno 'ana' ya tiene una fila antes", 1},
        // A quoted name is cut between characters, never inside one.
        {"alumno,kp,ti_ms,td_ms\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9,1,1000,0\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9,2,1000,0\n",
         ":3: el alumno 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9' ya tiene una fila antes", 1},
        {"alumno,kp,ti_ms,td_ms\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9,1,1000,0\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9,2,1000,0\n",
         ":3: el alumno 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa…' ya tiene una fila antes", 1},
        // The file fixes td_ms at 0: the row is told, not graded.
        {"alumno,kp,ti_ms,td_ms\nana,1,1000,50\n", ":2: td_ms: el ejercicio lo fija en 0 (sintonia.fijos), y aquí vale 50",
         1},
        {"alumno,kp,ti_ms,td_ms\nana,1e308,1,0\n", ":2: ", 1},
        {std::string("alumno,kp,ti_ms,td_ms\nana") + '\0' + "x,1,1,0\n", ":2: el identificador del alumno tiene caracteres de control", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string cls = Write("c.csv", c.text);
        const RunResult r = RunSim("--exercise " + kHidden + " --grade " + cls);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (*c.err == '\0') {
            EXPECT_TRUE(r.err.empty()) << r.err;
        } else {
            ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
            EXPECT_TRUE(r.err.starts_with(cls + c.err)) << r.err;
        }
        if (c.exitCode == 2) {
            EXPECT_TRUE(r.out.empty());
        }
    }
    ExpectRefused(RunSim("--exercise " + kHidden + " --grade " + dir_), (dir_ + ": es una carpeta, no un archivo\n").c_str());
    ExpectRefused(RunSim("--exercise " + kHidden + " --grade " + dir_ + "/nada.csv"), dir_ + "/nada.csv: el archivo no existe\n");
}

TEST_F(SimTeacher, TableForPeople) {
    // A stable loop (gain margin 1.08 on ana's plant) that rings for the whole run.
    const RunResult r = RunSim("--exercise " + kHidden + " --student ana --kp 1.5 --ti 300 --td 0 --table");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "Alumno: ana");
    EXPECT_EQ(lines[1], "objetivo  tramo      métrica          límite  valor  unidad  cumple");
    EXPECT_EQ(lines[2], "1         escalón 1  sobrepaso             5  41.99  %       no");
    // Settling never inside the band: the reason, not an empty cell.
    EXPECT_EQ(lines[3], "1         escalón 1  establecimiento    6000      —  ms      no: no entra en la banda del 2 %");
    // Goals as the file writes them: one, of two limits.
    EXPECT_EQ(lines[4], "0 de 1 objetivos (0 de 2 límites)");
    // The CSV keeps the value empty.
    EXPECT_TRUE(Lines(RunSim("--exercise " + kHidden + " --student ana --kp 1.5 --ti 300 --td 0").out)[2].ends_with(
        ",6000,,no"));
    // A decimal point whatever the locale: a script reads the same text everywhere.
    EXPECT_EQ(RunSim("--exercise " + kHidden + " --student ana --kp 1.5 --ti 300 --td 0 --table", "LC_ALL=es_ES.UTF-8 ").out,
              r.out);

    const RunResult cls = RunSim("--exercise " + kHidden + " --table --grade " +
                                 Write("t.csv", "alumno,kp,ti_ms,td_ms\nana,1.5,300,0\nluis,1,1000,0\n"));
    EXPECT_EQ(cls.exitCode, 0) << cls.err;
    EXPECT_TRUE(cls.out.starts_with(r.out + "\nAlumno: luis\n")) << cls.out;
    EXPECT_NE(cls.out.find("Resumen\nana     0 de 1 objetivos (0 de 2 límites)\nluis    "), std::string::npos)
        << cls.out;
}

// A row whose tuning makes the student's loop unstable fails every goal, on
// that student's plant: the same tuning can be stable on another's.
TEST_F(SimTeacher, AnUnstableRowFailsEveryGoal) {
    const RunResult r = RunSim("--exercise " + kHidden + " --grade " +
                               Write("c.csv", "alumno,kp,ti_ms,td_ms\nana,-1.5,400,0\nluis,1,1000,0\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[1], "ana,1,1,sobrepaso_max,5,,no");
    EXPECT_EQ(lines[2], "ana,1,1,establecimiento_max_ms,6000,,no");
    EXPECT_NE(r.out.find("\nana,0,1\n"), std::string::npos) << r.out;
    const RunResult table = RunSim("--exercise " + kHidden + " --student ana --kp -1.5 --ti 400 --td 0 --table");
    EXPECT_NE(table.out.find("no: el lazo es inestable\n"), std::string::npos) << table.out;
}

// The controller's form per student: a column changes the file's key, an
// empty cell keeps it, and the run is the one the line's option gives, which
// is the one a file written with that form gives.
TEST_F(SimTeacher, FormColumnsAndTheLinesFormOptions) {
    const std::string windup = std::string(CORVELAN_EXAMPLES) + "/antiwindup.toml";
    const std::string text = test::ReadFile(windup);
    const std::string backcalc = Write("backcalc.toml", std::string(text).replace(
        text.find("antiwindup = \"condicional\""), 26, "antiwindup = \"retrocalculo\""));
    const RunResult cls = RunSim("--exercise " + windup + " --grade " +
                                 Write("c.csv", "alumno,kp,ti_ms,td_ms,antiwindup,seguimiento_ms\n"
                                                "ana,4,550,100,retrocalculo,\nluis,4,550,100,,\n"));
    ASSERT_EQ(cls.exitCode, 0) << cls.err;
    const std::vector<std::string> rows = Lines(cls.out);
    const std::vector<std::string> edited = Lines(RunSim("--exercise " + backcalc + " --kp 4 --ti 550 --td 100").out);
    const std::vector<std::string> line =
        Lines(RunSim("--exercise " + windup + " --kp 4 --ti 550 --td 100 --antiwindup backcalc").out);
    const std::vector<std::string> plain = Lines(RunSim("--exercise " + windup + " --kp 4 --ti 550 --td 100").out);
    ASSERT_EQ(edited.size(), 3u);
    EXPECT_EQ(line, edited);
    EXPECT_NE(plain, edited) << "the form must change the run for this test to show anything";
    EXPECT_EQ(rows[1], "ana," + edited[1]);
    EXPECT_EQ(rows[2], "ana," + edited[2]);
    EXPECT_EQ(rows[3], "luis," + plain[1]);
    // A tracking time on the line goes with the file's back-calculation.
    EXPECT_EQ(RunSim("--exercise " + backcalc + " --tracking 300").exitCode, 1);

    // A locked form refuses a change, on the line and in a row, and takes its own value.
    std::string lockedText = text;
    lockedText.replace(lockedText.find("bloqueado = false"), 17, "bloqueado = true");
    const std::string locked = Write("locked.toml", lockedText);
    ExpectRefused(RunSim("--exercise " + locked + " --antiwindup backcalc"),
                  "corvelan-sim: --antiwindup: el ejercicio fija la forma del controlador (controlador.bloqueado = "
                  "true) en \"condicional\", y aquí vale \"retrocalculo\"\n");
    ExpectRefused(RunSim("--exercise " + windup + " --tracking 300"),
                  "corvelan-sim: --tracking: solo se admite con antiwindup \"retrocalculo\"");
    EXPECT_EQ(Lines(RunSim("--exercise " + locked + " --antiwindup conditional").out), Lines(RunSim("--exercise " + locked).out));
    const std::string rowsFile = Write("l.csv", "alumno,kp,ti_ms,td_ms,antiwindup,sin_salto\n"
                                                "ana,8,400,0,retrocalculo,\nluis,8,400,0,condicional,no\neva,8,400,0,,si\n");
    const RunResult lockedClass = RunSim("--exercise " + locked + " --grade " + rowsFile);
    EXPECT_EQ(lockedClass.exitCode, 1);
    EXPECT_EQ(Lines(lockedClass.err),
              (std::vector<std::string>{
                  rowsFile + ":2: antiwindup: el ejercicio fija la forma del controlador (controlador.bloqueado = true) "
                             "en \"condicional\", y aquí vale \"retrocalculo\"",
                  rowsFile + ":4: sin_salto: el ejercicio fija la forma del controlador (controlador.bloqueado = true) "
                             "en no, y aquí vale sí"}));
    EXPECT_NE(lockedClass.out.find("\nluis,1,"), std::string::npos) << lockedClass.out;
}

// A roster: a typing slip is not graded as another student and names the
// closest listed one; the summary follows the roster, with those who sent
// nothing and those whose row was refused. Without one, look-alike
// identifiers are warned of.
TEST_F(SimTeacher, Roster) {
    const std::string roster = Write("lista.txt", "# 2º A\nana\nluis\nMaría José\npau  # baja en marzo\n");
    const std::string cls = Write("c.csv", "alumno,kp,ti_ms,td_ms\nluis,1,1000,0\nAna,1,1000,0\npau,1,1000,50\n"
                                           "maria jose,1,1000,0\nana,1,1000,0\n");
    const RunResult r = RunSim("--exercise " + kHidden + " --grade " + cls + " --roster " + roster + " --table");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.err),
              (std::vector<std::string>{
                  cls + ":3: el alumno 'Ana' no está en la lista " + roster + "; no se califica. ¿Quiso decir «ana»?",
                  cls + ":4: td_ms: el ejercicio lo fija en 0 (sintonia.fijos), y aquí vale 50",
                  cls + ":5: el alumno 'maria jose' no está en la lista " + roster +
                      "; no se califica. ¿Quiso decir «María José»?"}));
    const std::size_t summary = r.out.find("Resumen\n");
    ASSERT_NE(summary, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(summary), "Resumen\n"
                                     "ana         1 de 1 objetivos (2 de 2 límites)\n"
                                     "luis        1 de 1 objetivos (2 de 2 límites)\n"
                                     "María José  sin entrega\n"
                                     "pau         fila rechazada\n");
    EXPECT_EQ(r.out.find("Alumno: Ana"), std::string::npos);
    const RunResult csv = RunSim("--exercise " + kHidden + " --grade " + cls + " --roster " + roster);
    EXPECT_TRUE(csv.out.ends_with("\nalumno,cumplidos,total\nana,1,1\nluis,1,1\nMaría José,sin entrega,1\n"
                                  "pau,fila rechazada,1\n"))
        << csv.out;

    const RunResult warned = RunSim("--exercise " + kHidden + " --grade " + cls);
    EXPECT_EQ(warned.exitCode, 1) << "pau's row is still refused";
    EXPECT_EQ(Lines(warned.err)[0], cls + ":6: aviso: 'ana' y 'Ana' (línea 3) solo difieren en mayúsculas o tildes: son "
                                          "dos alumnos, con dos plantas; si es uno, deje una fila");

    ExpectRefused(RunSim("--exercise " + kHidden + " --grade " + cls + " --roster " + Write("d.txt", "ana\nluis\nana\n")),
                  dir_ + "/d.txt:3: el alumno 'ana' ya está en la línea 1\n");
    ExpectRefused(RunSim("--exercise " + kHidden + " --roster " + roster), "corvelan-sim: --roster: solo con --grade");
}

}  // namespace
}  // namespace corvelan::sim
