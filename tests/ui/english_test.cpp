// The window in English: the translation built in (i18n/corvelan_en.ts),
// installed as at a start with --lang en, before the window is made. The
// menus, the panels' titles, a message box and the report speak English,
// numbers still follow the operator's separator, the English words fit the
// station's fixed boxes, and the choice in "Ver → Idioma" is kept for the
// next start.
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenuBar>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTranslator>

#include "texts/language.h"
#include "ui/panels/boardpanel.h"
#include "ui/panels/controllerpanel.h"
#include "ui/panels/exercisepanel.h"
#include "ui/panels/metricspanel.h"
#include "ui/panels/plantpanel.h"
#include "ui/panels/relaypanel.h"
#include "ui/panels/tuningfreqpanel.h"
#include "ui/shell/exercisesession.h"
#include "ui/shell/language.h"
#include "ui/shell/manualwindow.h"
#include "windowfixture.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

class EnglishTest : public WindowTest {
    Q_OBJECT

private:
    QTemporaryDir tmp_;

    QAction* LanguageAction(const char* name) {
        auto* a = w_->findChild<QAction*>(QLatin1String(name));
        if (a == nullptr) qFatal("no action %s", name);
        return a;
    }
    QAction* EnglishAction() { return LanguageAction("LanguageEnglishAction"); }
    QAction* SpanishAction() { return LanguageAction("LanguageSpanishAction"); }

    static QStringList Entries(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator()) out << a->text().remove(QLatin1Char('&'));
        }
        return out;
    }

    // Where a widget's words are cut: each line of its text against the room
    // its box leaves for it.
    static QStringList Cut(QWidget* root) {
        QStringList cut;
        const auto check = [&cut](QWidget* w, const QString& text, int room) {
            const QFontMetrics fm(w->font());
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                const int need = fm.horizontalAdvance(QString(line).remove(QLatin1Char('&')));
                if (need > room) cut << QStringLiteral("%1 \"%2\": %3 > %4").arg(w->objectName(), line).arg(need).arg(room);
            }
        };
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(root)) continue;
            if (auto* l = qobject_cast<TLabel*>(w)) {
                if (!l->wordWrap() && !l->text().isEmpty()) check(l, l->text(), l->contentsRect().width());
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                if (b->text().isEmpty()) continue;
                int room = b->width() - 4;
                const bool box = qobject_cast<QCheckBox*>(b) != nullptr;
                if (box || qobject_cast<QRadioButton*>(b) != nullptr) {
                    // The room the style leaves beside the indicator.
                    QStyleOptionButton opt;
                    opt.initFrom(b);
                    opt.text = b->text();
                    room = b->style()
                               ->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                                                &opt, b)
                               .width();
                }
                check(b, b->text(), room);
            }
        }
        return cut;
    }

private slots:
    void initTestCase() {
        QVERIFY(ApplyLanguage(texts::Language::English));
        QCOMPARE(texts::CurrentLanguage(), texts::Language::English);
    }

    void init() { QVERIFY(OpenWindow()); }
    void cleanup() {
        if (w_->Form->Loop.HRTimer.IsStarted && w_->Form->Loop.HRTimer.ID == 0) EndIdleRun(*w_->Form);
        w_.reset();
    }

    void menusInEnglish() {
        QCOMPARE(w_->windowTitle(), QStringLiteral("Corvelan - RC Circuit"));
        QStringList bar;
        for (QAction* a : w_->menuBar()->actions()) bar << a->text().remove(QLatin1Char('&'));
        QCOMPARE(bar, QStringList({"File", "View", "Tools", "Help"}));
        QCOMPARE(Entries(w_->FileMenu), QStringList({"Open exercise…", "Close exercise", "Report…", "Export graph…",
                                                     "Open log folder", "Quit"}));
        QCOMPARE(Entries(w_->ViewMenu), QStringList({"Response analysis", "Compare with the previous run",
                                                     "Enlarged graph", "Reset layout", "Language"}));
        QCOMPARE(Entries(w_->ToolsMenu), QStringList({"Plant…", "Relay auto-tune…", "Controller…",
                                                      "Tuning and frequency…", "Board…"}));
        QCOMPARE(Entries(w_->HelpMenu), QStringList({"Manual", "About"}));
        // Each language by its own name; the running one is checked.
        QCOMPARE(Entries(Find<QMenu>(w_.get(), "LanguageMenu")), QStringList({"Español", "English"}));
        QVERIFY(EnglishAction()->isChecked());
        QVERIFY(!SpanishAction()->isChecked());
    }

    // The station's own words, and the buttons that change with the run.
    void stationInEnglish() {
        QCOMPARE(F().StartBt->text(), QStringLiteral("Start"));
        Click(F().StartBt);
        QCOMPARE(F().StartBt->text(), QStringLiteral("Stop"));
        Click(F().StartBt);
        QCOMPARE(F().SetTuningBt->text(), QStringLiteral("Apply"));
        QCOMPARE(F().SpeedLabel->text(), QStringLiteral("15 seconds"));
    }

    void panelTitlesInEnglish() {
        const struct {
            QAction* action;
            FloatingPanel* panel;
            const char* title;
        } panels[] = {{w_->MetricsAction, w_->Metrics, "Response analysis"},
                      {w_->PlantAction, w_->Plant, "Plant"},
                      {w_->RelayAction, w_->Relay, "Relay auto-tune"},
                      {w_->ControllerAction, w_->Controller, "Controller"},
                      {w_->TuningFreqAction, w_->TuningFreq, "Tuning and frequency"},
                      {w_->BoardAction, w_->Board, "Board"}};
        for (const auto& p : panels) {
            p.action->trigger();
            QCOMPARE(p.panel->Title()->text(), QString::fromUtf8(p.title));
        }
        QCOMPARE(w_->Exercise->Panel()->Title()->text(), QStringLiteral("Exercise"));
        QCOMPARE(Label(w_->Metrics, "MetricsStepLabel")->text(), QStringLiteral("Step: —"));
    }

    // A refusal in a box: the relay's swing that is no number.
    void messageBoxInEnglish() {
        w_->RelayAction->trigger();
        Click(F().StartBt);
        QVERIFY(F().Loop.Running);
        Edit(w_->Relay, "RelayDEdit")->setText(QStringLiteral("x"));
        Click(Button(w_->Relay, "RelayStartBt"));
        QCOMPARE(TakeErrorText(), QStringLiteral("'x' is not a valid number.\n\nBox d"));
        Click(F().StartBt);
    }

    // The words change; the numbers keep the operator's separator.
    void numbersFollowTheLocale() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        w_->MetricsAction->trigger();
        w_->LiveMetrics.Reset();
        for (std::uint64_t k = 1; k <= 300; ++k) {
            const double pv = k <= 100 ? 0.55 * static_cast<double>(k) : k < 150 ? 55.0 : 50.0;
            w_->LiveMetrics.OnLoopTick(TickRecord{k, 50.0, 50.0, pv, 0.0, 0.0});
        }
        BeginIdleRun(F());
        F().DisplayPhase = 3;
        F().WMLoopTick(0);
        EndIdleRun(F());
        QCOMPARE(Label(w_->Metrics, "MetricsStepLabel")->text(), QStringLiteral("Step: 0,0 → 50,0 % at 0,0 s"));
        QCOMPARE(Label(w_->Metrics, "MetricsOvershootLabel")->text(), QStringLiteral("10,0 %"));
        QCOMPARE(Label(w_->Metrics, "MetricsOvershootLabelCaption")->text(), QStringLiteral("Overshoot:"));
    }

    // The English words fit the station's boxes, which keep their places,
    // and the panels': nothing is cut that the Spanish does not cut already
    // (the same text, where a word is the same in both).
    void englishFitsTheBoxes() {
        const auto cuts = [this] {
            QStringList cut = Cut(w_->Form);
            for (QAction* a : {w_->MetricsAction, w_->PlantAction, w_->RelayAction, w_->ControllerAction,
                               w_->TuningFreqAction, w_->BoardAction}) {
                a->trigger();
            }
            for (FloatingPanel* p : std::initializer_list<FloatingPanel*>{w_->Metrics, w_->Plant, w_->Relay,
                                                                          w_->Controller, w_->TuningFreq, w_->Board}) {
                cut << Cut(p);
            }
            return cut;
        };
        const QStringList english = cuts();
        // The same window in Spanish: without the translation.
        const QList<QTranslator*> translators = qApp->findChildren<QTranslator*>();
        for (QTranslator* t : translators) QCoreApplication::removeTranslator(t);
        texts::SetLanguage(texts::Language::Spanish);
        QVERIFY(OpenWindow());
        QCOMPARE(F().StartBt->text(), QStringLiteral("Activar"));
        const QStringList spanish = cuts();
        for (QTranslator* t : translators) QCoreApplication::installTranslator(t);
        texts::SetLanguage(texts::Language::English);
        QStringList added;
        for (const QString& c : english) {
            if (!spanish.contains(c)) added << c;
        }
        QVERIFY2(added.isEmpty(), qPrintable(added.join(QLatin1Char('\n'))));
        // The station's boxes kept their places.
        QVERIFY(OpenWindow());
        QCOMPARE(F().StartBt->geometry(), QRect(54, 17, 80, 22));
    }

    // The report's first line names the student in English.
    void reportInEnglish() {
        const QString file = QDir(tmp_.path()).filePath(QStringLiteral("one.toml"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("titulo = \"Uno\"\nenunciado = \"Un escalón.\"\n[corrida]\nsegundos = 1\n"
                "[[escalon]]\nt_s = 0\nsp = 50\n[[objetivo]]\nescalon = 1\niae_max = 1000\n");
        f.close();
        QString error;
        QVERIFY2(w_->Exercise->Open(file, error), qPrintable(error));
        w_->Exercise->SetStudent(QStringLiteral("Ana"), QString());
        Click(F().StartBt);
        QTRY_VERIFY_WITH_TIMEOUT(!F().Loop.Running, 20000);
        QVERIFY(w_->Exercise->CanReport());
        const QString pdf = QDir(tmp_.path()).filePath(QStringLiteral("report.pdf"));
        QCOMPARE(w_->Exercise->SaveReport(pdf), QString());
#if !defined(__SANITIZE_THREAD__)
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) QSKIP("poppler-utils (pdftotext) is not installed");
        QProcess text;
        text.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(10000));
        const QStringList lines = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Student: Ana"));
        const QString body = lines.join(QLatin1Char('\n'));
        QVERIFY2(body.contains(QStringLiteral("Exercise report · ")), qPrintable(body.left(400)));
        QVERIFY2(body.contains(QStringLiteral("· 1 step")), qPrintable(body.left(400)));
        QVERIFY2(body.contains(QStringLiteral("Metrics per step")), qPrintable(body.left(400)));
        // The teacher's own words are shown as written.
        QVERIFY2(body.contains(QStringLiteral("Un escalón.")), qPrintable(body.left(400)));
#endif
    }

    // "Ver → Idioma": kept in the layout file for the next start, said in both
    // languages, and kept when the layout is saved at the close.
    void languageChoiceIsRemembered() {
        // Never chosen: the layout file saved at the close has no language.
        w_->close();
        QFile layout(Workbench::LayoutFile());
        QVERIFY(layout.open(QIODevice::ReadOnly));
        QVERIFY(!layout.readAll().contains("idioma"));
        layout.close();
        QVERIFY(!SavedLanguage().has_value());
        QVERIFY(OpenWindow(true));

        SpanishAction()->trigger();
        QCOMPARE(SavedLanguage(), std::optional(texts::Language::Spanish));
        const QString both = TakeErrorText();
        QVERIFY2(both.contains(QStringLiteral("próxima vez")) && both.contains(QStringLiteral("next time")),
                 qPrintable(both));
        // The layout's own lines stay.
        QVERIFY(layout.open(QIODevice::ReadOnly));
        const QByteArray kept = layout.readAll();
        layout.close();
        QVERIFY(kept.contains("\nidioma=es\n") && kept.contains("\ngeometry="));

        // Back to the running language: nothing to restart for.
        EnglishAction()->trigger();
        QCOMPARE(SavedLanguage(), std::optional(texts::Language::English));
        QCOMPARE(TakeErrorText(), QString());
        w_->close();
        QCOMPARE(SavedLanguage(), std::optional(texts::Language::English));
        QVERIFY(OpenWindow(true));
        QVERIFY(EnglishAction()->isChecked());
        QStringList rest;
        QString fault;
        QCOMPARE(StartLanguage({QStringLiteral("corvelan-rc")}, rest, fault), texts::Language::English);
        // --lang wins over the saved choice; a bad value is said and ignored.
        QCOMPARE(StartLanguage({QStringLiteral("corvelan-rc"), QStringLiteral("--lang"), QStringLiteral("es"),
                                QStringLiteral("a.toml")},
                               rest, fault),
                 texts::Language::Spanish);
        QCOMPARE(rest, QStringList({"corvelan-rc", "a.toml"}));
        QVERIFY(fault.isEmpty());
        QCOMPARE(StartLanguage({QStringLiteral("corvelan-rc"), QStringLiteral("--lang"), QStringLiteral("fr")}, rest,
                               fault),
                 texts::Language::English);
        QCOMPARE(fault, QStringLiteral("corvelan-rc: --lang 'fr': must be es or en"));
        QFile::remove(Workbench::LayoutFile());
    }

    // F1 opens the manual of the language: the English folder where it is
    // built in, else the Spanish one.
    void manualInTheLanguage() {
        const bool english = QDir(QStringLiteral(":/manual/en")).exists();
        QCOMPARE(ManualRoot(texts::Language::English),
                 english ? QStringLiteral(":/manual/en") : QStringLiteral(":/manual"));
        QCOMPARE(ManualRoot(texts::Language::Spanish), QStringLiteral(":/manual"));
        QTest::keyClick(w_.get(), Qt::Key_F1);
        QVERIFY(w_->Manual != nullptr && w_->Manual->isVisible());
        QVERIFY(w_->Manual->windowTitle().startsWith(QStringLiteral("Corvelan RC manual: ")));
        auto* contents = Find<QListWidget>(w_->Manual, "manualContents");
        QCOMPARE(contents->item(0)->text(), QStringLiteral("Contents"));
        // Each chapter's English title is read whole in the list.
        const QFontMetrics fm(contents->font());
        for (int i = 0; i < contents->count(); ++i) {
            const QString title = contents->item(i)->text();
            QVERIFY2(fm.horizontalAdvance(title) <= contents->visualItemRect(contents->item(i)).width() - 8,
                     qPrintable(title));
        }
        QVERIFY(Find<QTextBrowser>(w_->Manual, "manualText")->source().toString().startsWith(
            english ? QStringLiteral("qrc:/manual/en/") : QStringLiteral("qrc:/manual/")));
    }
};

QTEST_MAIN(EnglishTest)
#include "english_test.moc"
