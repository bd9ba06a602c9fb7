// The "Herramientas" menu: the plant panel (dead time, K and Thau) and the
// relay auto-tune panel, driven through the window's own widgets; one real
// experiment on the real timer hands Ku and Pu to the calculator.
#include <QMenuBar>
#include <QSpinBox>
#include <cmath>

#include "windowfixture.h"
#include "ui/panels/plantpanel.h"
#include "texts/relaytexts.h"
#include "ui/panels/relaypanel.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

namespace {

// A number as the station shows it ("0.0####"), with a comma: formatted here
// and not by the code under test.
QString CommaF5(double v) {
    QString s = QString::number(v, 'f', 5);
    while (s.endsWith(QLatin1Char('0')) && s.at(s.size() - 2) != QLatin1Char('.')) s.chop(1);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

// "Ku = 8,27012   Pu = 761 ms" -> 8.27012 and 761.
bool ReadResult(const QString& text, double& ku, double& pu) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 7 || parts[0] != QLatin1String("Ku") || parts[3] != QLatin1String("Pu")) return false;
    return ParseFloat(parts[2].toStdString(), ku) && ParseFloat(parts[5].toStdString(), pu);
}

}  // namespace

class RelayPanelTest : public WindowTest {
    Q_OBJECT

private:

    RelayPanel* relay() { return w_->Relay; }
    QSpinBox* spin() { return Find<QSpinBox>(w_->Plant, "DeadTimeSpin"); }
    RelayState State() { return f()->Loop.ReadRelay().State; }

    void StartRun() {
        Click(Button(f(), "StartBt"));
        QVERIFY(f()->Loop.Running);
    }
    void OpenRelay() {
        QTest::keyClick(w_.get(), Qt::Key_F9);
        QVERIFY(relay()->isVisible());
    }
    // The set point by its slider (in half percents, 0 % at the bottom, where
    // it starts); the limiter's requested level follows at once.
    void MoveSetPoint(double percent) {
        QSlider* sp = Slider(f(), "SPTrack");
        sp->setValue(sp->maximum() - static_cast<int>(percent * 2));
        QCOMPARE(f()->Loop.SetpointLimiter()->GetRequestedLevel(), percent);
    }

private slots:
    void init() {
        QVERIFY(OpenWindow());
    }
    void cleanup() {
        TakeErrorText();
        w_.reset();
    }

    // Between "Ver" and "Ayuda", each entry opening its panel; no shortcut of
    // the window is taken twice.
    void menuOpensThePanels() {
        QStringList menus;
        for (QAction* a : w_->menuBar()->actions()) menus << a->text().remove(QLatin1Char('&'));
        const auto tools = menus.indexOf(QStringLiteral("Herramientas"));
        QCOMPARE(menus.at(tools - 1), QStringLiteral("Ver"));
        QCOMPARE(menus.at(tools + 1), QStringLiteral("Ayuda"));
        QStringList entries;
        for (QAction* a : w_->ToolsMenu->actions()) entries << a->text().remove(QLatin1Char('&'));
        QCOMPARE(entries, QStringList({"Planta…", "Autoajuste por relé…", "Controlador…", "Sintonía y frecuencia…", "Placa…"}));

        QList<QKeySequence> keys;
        for (QAction* a : w_->findChildren<QAction*>()) {
            if (a->shortcut().isEmpty()) continue;
            QVERIFY2(!keys.contains(a->shortcut()), qPrintable(a->shortcut().toString()));
            keys << a->shortcut();
        }

        QVERIFY(!w_->Plant->isVisible());
        QTest::keyClick(w_.get(), w_->PlantAction->shortcut()[0].key());
        QVERIFY(w_->Plant->isVisible());
        QCOMPARE(w_->Plant->objectName(), QStringLiteral("PlantPanel"));
        QVERIFY(!relay()->isVisible());
        w_->RelayAction->trigger();
        QVERIFY(relay()->isVisible());
        QCOMPARE(relay()->objectName(), QStringLiteral("RelayPanel"));
        Click(Button(relay(), "RelayPanelCloseBt"));
        QVERIFY(!relay()->isVisible());
    }

    // The box sets the loop's dead time at once, stopped or running; it
    // shows the loop's value when it opens. K and Thau follow the station's
    // time-constant buttons, in the operator's format.
    void plantPanel() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        QVERIFY(f()->Loop.SetDeadTimeMs(500));
        w_->PlantAction->trigger();
        QSpinBox* box = spin();
        QCOMPARE(box->value(), 500);
        QCOMPARE(box->suffix(), QStringLiteral(" ms"));
        QCOMPARE(box->minimum(), 0);
        QCOMPARE(box->maximum(), 5000);

        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("200"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(f()->Loop.GetDeadTimeMs(), 200u);

        StartRun();
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(f()->Loop.GetDeadTimeMs(), 210u);
        // A half-typed value does not reach the plant: "1", "15", "150"
        // would each refill the delay line.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("1500"));
        QCOMPARE(f()->Loop.GetDeadTimeMs(), 210u);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(f()->Loop.GetDeadTimeMs(), 1500u);
        Click(Button(f(), "StartBt"));

        TLabel* k = Label(w_->Plant, "PlantKLabel");
        TLabel* thau = Label(w_->Plant, "PlantThauLabel");
        QCOMPARE(k->text(), QStringLiteral("0,01"));
        QCOMPARE(thau->text(), f()->ThauLabel->text().chopped(2) + QStringLiteral(" ms"));
        const QString before = thau->text();
        Click(Button(f(), "ThauUpBt"));
        QCOMPARE(k->text(), QStringLiteral("0,009"));
        QVERIFY(thau->text() != before);
        QCOMPARE(thau->text(), f()->ThauLabel->text().chopped(2) + QStringLiteral(" ms"));
    }

    // "Iniciar" only during a run in automatic mode.
    void startFollowsRunAndMode() {
        OpenRelay();
        TSpeedButton* start = Button(relay(), "RelayStartBt");
        TSpeedButton* mode = Button(f(), "AutoBt");
        QVERIFY(!start->isEnabled());
        StartRun();
        QVERIFY(start->isEnabled());
        Click(mode);  // manual
        QVERIFY(!start->isEnabled());
        Click(Button(f(), "StartBt"));
        Click(mode);  // automatic, stopped
        QVERIFY(!start->isEnabled());
        StartRun();
        QVERIFY(start->isEnabled());
        QVERIFY(!Button(relay(), "RelayCancelBt")->isEnabled());
        QVERIFY(!Button(relay(), "RelayUseBt")->isEnabled());
    }

    // A real experiment on a plant with 200 ms of dead time: the cycle is
    // followed live, the result lies near the simulator's (Ku 8.27, Pu
    // 761.3 ms), and the calculator receives it in the operator's format.
    void experimentFeedsTheCalculator() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        w_->PlantAction->trigger();
        spin()->setValue(200);
        QCOMPARE(f()->Loop.GetDeadTimeMs(), 200u);
        OpenRelay();
        // The set point at 50 %, as the simulator's run has it: the relay
        // swings the output around it.
        MoveSetPoint(50);
        StartRun();
        Click(Button(relay(), "RelayStartBt"));
        QCOMPARE(State(), RelayState::Running);
        QVERIFY(!Button(relay(), "RelayStartBt")->isEnabled());
        QVERIFY(Button(relay(), "RelayCancelBt")->isEnabled());
        QCOMPARE(Label(relay(), "RelayStateLabel")->text(), QStringLiteral("en curso"));

        TLabel* status = Label(relay(), "RelayStatusLabel");
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Ciclos: 1 ")), 30000);
        QVERIFY2(status->text().contains(QStringLiteral(" ms   Amplitud: ")) && status->text().contains(QLatin1Char(',')),
                 qPrintable(status->text()));

        QTRY_COMPARE_WITH_TIMEOUT(Label(relay(), "RelayStateLabel")->text(), QStringLiteral("terminado"), 30000);
        const RelaySnapshot done = f()->Loop.ReadRelay();
        QCOMPARE(Label(relay(), "RelayMessageLabel")->text(), QString::fromStdString(texts::RelayMessageText(done)));
        double ku = 0, pu = 0;
        const QString result = Label(relay(), "RelayResultLabel")->text();
        QVERIFY2(ReadResult(result, ku, pu), qPrintable(result));
        QVERIFY2(std::abs(ku - 8.27) <= 0.827, qPrintable(result));
        QVERIFY2(std::abs(pu - 761.3) <= 76.13, qPrintable(result));
        // The PID has the plant again.
        QVERIFY(Button(relay(), "RelayStartBt")->isEnabled());

        QVERIFY(f()->ZnPanel->isHidden());
        Click(Button(relay(), "RelayUseBt"));
        QVERIFY(f()->ZnPanel->isVisible());
        QCOMPARE(Edit(f(), "ZnKuEdit")->text(), CommaF5(done.Ku));
        QVERIFY(Edit(f(), "ZnKuEdit")->text().contains(QLatin1Char(',')));
        QCOMPARE(Edit(f(), "ZnPuEdit")->text(), QString::number(std::llround(done.PuMs)));
        // Pressed again with the calculator open: it stays open.
        Click(Button(relay(), "RelayUseBt"));
        QVERIFY(f()->ZnPanel->isVisible());
        // Ready for "Calcular": the comma text reads back.
        Click(Button(f(), "ZnCalculateBt"));
        QCOMPARE(TakeErrorText(), QString());
        QCOMPARE(Label(f(), "ZnKpLabel")->text(), CommaF5(0.588 * ku));
    }

    // "Cancelar" and "Detener" both end a running experiment; a cancelled
    // one does not take over the next run.
    void cancelAndStop() {
        OpenRelay();
        MoveSetPoint(50);
        StartRun();
        Click(Button(relay(), "RelayStartBt"));
        QTest::qWait(300);
        QCOMPARE(State(), RelayState::Running);
        Click(Button(relay(), "RelayCancelBt"));
        QCOMPARE(State(), RelayState::Idle);
        QCOMPARE(Label(relay(), "RelayStateLabel")->text(), QStringLiteral("cancelado"));
        QCOMPARE(Label(relay(), "RelayMessageLabel")->text(), QStringLiteral("Ensayo de relé cancelado."));
        QVERIFY(!Button(relay(), "RelayCancelBt")->isEnabled());
        QVERIFY(Button(relay(), "RelayStartBt")->isEnabled());

        Click(Button(relay(), "RelayStartBt"));
        QCOMPARE(State(), RelayState::Running);
        Click(Button(f(), "StartBt"));  // "Detener"
        QCOMPARE(State(), RelayState::Idle);
        QCOMPARE(Label(relay(), "RelayStateLabel")->text(), QStringLiteral("cancelado"));
        StartRun();
        QTest::qWait(300);
        QCOMPARE(State(), RelayState::Idle);
    }

    void badBox_data() {
        QTest::addColumn<QString>("d");
        QTest::addColumn<QString>("h");
        QTest::addColumn<QString>("message");  // empty: the experiment starts
        QTest::newRow("d not a number") << "abc" << "0,5" << "'abc' no es un número válido.\n\nCasilla d";
        QTest::newRow("d empty") << "" << "0,5" << "'' no es un número válido.\n\nCasilla d";
        QTest::newRow("d zero") << "0" << "0,5"
                                << "El salto d debe ser mayor que 0 y no pasar de 100 %.\n\nCasilla d";
        QTest::newRow("d above 100") << "100,5" << "0,5"
                                     << "El salto d debe ser mayor que 0 y no pasar de 100 %.\n\nCasilla d";
        QTest::newRow("h not a number") << "20" << "1,2,3" << "'1,2,3' no es un número válido.\n\nCasilla h";
        QTest::newRow("h negative") << "20" << "-0,1"
                                    << "La histéresis h debe ser al menos 0 y menor que 100 %.\n\nCasilla h";
        QTest::newRow("blanks ignored") << "  25,5 " << " 1 " << "";
        QTest::newRow("dot also read") << "25.5" << "0" << "";
    }

    // Under a comma locale; a bad box is named and nothing starts.
    void badBox() {
        QFETCH(QString, d);
        QFETCH(QString, h);
        QFETCH(QString, message);
        DecimalSeparatorScope comma(QStringLiteral(","));
        OpenRelay();
        MoveSetPoint(50);
        StartRun();
        TypeInto(Edit(relay(), "RelayDEdit"), d);
        TypeInto(Edit(relay(), "RelayHEdit"), h);
        Click(Button(relay(), "RelayStartBt"));
        QCOMPARE(TakeErrorText(), message);
        QCOMPARE(State(), message.isEmpty() ? RelayState::Running : RelayState::Idle);
    }

    void refusesASetPointTheSwingCannotCycleAround_data() {
        QTest::addColumn<double>("setPoint");
        QTest::addColumn<QString>("d");
        QTest::addColumn<QString>("h");
        QTest::addColumn<QString>("message");  // empty: the experiment starts
        QTest::newRow("set point 0, as the station starts")
            << 0.0 << "20" << "0,5"
            << "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 0,0 %: para conmutar, el "
               "proceso tendría que bajar de -0,5 %, y la salida no baja de 0 %. Suba el Set Point por encima de "
               "0,5 %.";
        QTest::newRow("set point 100")
            << 100.0 << "20" << "0,5"
            << "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 100,0 %: para conmutar, el "
               "proceso tendría que subir de 100,5 %, y la salida no sube de 100 %. Baje el Set Point por debajo de "
               "99,5 %.";
        QTest::newRow("band past 100")
            << 99.5 << "20" << "1"
            << "El relé no puede hacer oscilar el proceso alrededor de un Set Point de 99,5 %: para conmutar, el "
               "proceso tendría que subir de 100,5 %, y la salida no sube de 100 %. Baje el Set Point por debajo de "
               "99,0 % o reduzca h por debajo de 0,5 %.";
        QTest::newRow("d within h")
            << 50.0 << "5" << "5"
            << "El salto d (5,0 %) no supera la histéresis h (5,0 %): la salida del relé nunca sacaría el proceso de "
               "la banda ±h. Aumente d o reduzca h.";
        // Clipped at 0 % below, the swing still carries the level past the band.
        QTest::newRow("clipped swing starts") << 10.0 << "20" << "0,5" << "";
    }

    // Under a comma locale: refused at "Iniciar", at once and with the
    // reason; nothing starts, then or at the next ticks.
    void refusesASetPointTheSwingCannotCycleAround() {
        QFETCH(double, setPoint);
        QFETCH(QString, d);
        QFETCH(QString, h);
        QFETCH(QString, message);
        DecimalSeparatorScope comma(QStringLiteral(","));
        OpenRelay();
        if (setPoint != 0) MoveSetPoint(setPoint);
        StartRun();
        TypeInto(Edit(relay(), "RelayDEdit"), d);
        TypeInto(Edit(relay(), "RelayHEdit"), h);
        Click(Button(relay(), "RelayStartBt"));
        QCOMPARE(TakeErrorText(), message);
        if (message.isEmpty()) {
            QCOMPARE(State(), RelayState::Running);
            return;
        }
        QCOMPARE(State(), RelayState::Idle);
        QCOMPARE(Label(relay(), "RelayStateLabel")->text(), QStringLiteral("sin ensayo"));
        QVERIFY(Button(relay(), "RelayStartBt")->isEnabled());
        QVERIFY(!Button(relay(), "RelayCancelBt")->isEnabled());
        QTest::qWait(200);
        QCOMPARE(State(), RelayState::Idle);
        QCOMPARE(Label(relay(), "RelayStateLabel")->text(), QStringLiteral("sin ensayo"));
    }

    // The defaults, in the operator's format.
    void defaults() {
        DecimalSeparatorScope comma(QStringLiteral(","));
        TMainWindow w;
        QCOMPARE(Edit(w.Relay, "RelayDEdit")->text(), QStringLiteral("20,0"));
        QCOMPARE(Edit(w.Relay, "RelayHEdit")->text(), QStringLiteral("0,5"));
    }
};

QTEST_MAIN(RelayPanelTest)
#include "relaypanel_test.moc"
