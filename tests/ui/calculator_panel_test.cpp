// The ultimate-sensitivity panel: results, errors, and the transfer into the
// tuning panel with "Utilizar".
#include "formfixture.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

// Works the panel by clicks and typing on a form built anew for each test, then compares the three
// result labels, the five tuning boxes and the loop's own gains. Each slot with a _data partner
// runs once per row of its table, with init and cleanup around every row. A test sets "Utilizar"
// before it calls Calculate, since that decides whether the results stay in the panel or go on to
// the boxes and the loop. The loop's fields are read between LockLoop and UnlockLoop.
class CalculatorPanelTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        form_ = ShownForm();
        Click(Button(f(), "ZnShowBt"));
    }
    // An error box still open at the end fails the test with its own text, so a test that expects
    // an error has to take it with TakeErrorText first.
    void cleanup() {
        QMessageBox* box = OpenErrorBox();
        QVERIFY2(box == nullptr, box != nullptr ? qPrintable(box->text()) : "");
        form_.reset();
    }

    void showAndClose();
    void results_data();
    void results();
    void errorsChangeNothing_data();
    void errorsChangeNothing();
    void transfer_data();
    void transfer();
    void transferredGainIsTheShownOne();

private:
    TMainForm* f() { return form_.get(); }
    // The type is the object name of a radio button. The texts are typed as they stand, so a row
    // can also hold an empty or malformed number.
    void Calculate(const char* type, const QString& ku, const QString& pu) {
        Click(Find<QRadioButton>(f(), type));
        TypeInto(Edit(f(), "ZnKuEdit"), ku);
        TypeInto(Edit(f(), "ZnPuEdit"), pu);
        Click(Button(f(), "ZnCalculateBt"));
    }
    // In the order Kp, TI, TD, with the unit in the text; a "-" stands for a term the chosen
    // controller does not have.
    QStringList Results() {
        return {Label(f(), "ZnKpLabel")->text(), Label(f(), "ZnTiLabel")->text(), Label(f(), "ZnTdLabel")->text()};
    }
    // The order Kp, Ki, Kd, TI, TD is also that of the expected texts in transfer_data, so the two
    // must change together.
    QStringList TuningBoxes() {
        QStringList texts;
        for (const char* name : {"KpValEdit", "KiValEdit", "KdValEdit", "TIValEdit", "TDValEdit"}) {
            texts << Edit(f(), name)->text();
        }
        return texts;
    }
    std::unique_ptr<TMainForm> form_;
};

void CalculatorPanelTest::showAndClose() {
    TPanel* panel = Panel(f(), "ZnPanel");
    QVERIFY(!panel->isHidden());
    QCOMPARE(f()->focusWidget(), Edit(f(), "ZnKuEdit"));
    // Qt paints siblings in the order of the child list, so the last child lies on top.
    QCOMPARE(panel->parentWidget()->children().last(), panel);  // in front
    Click(Button(f(), "ZnShowBt"));
    QVERIFY(panel->isHidden());
    Click(Button(f(), "ZnShowBt"));
    QVERIFY(!panel->isHidden());
    Click(Button(f(), "ZnCloseBt"));
    QVERIFY(panel->isHidden());
}

void CalculatorPanelTest::results_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ku");
    QTest::addColumn<QString>("pu");
    QTest::addColumn<QStringList>("shown");
    // The rows follow from Ku and Pu: P takes 0.5 Ku; PI takes 0.45 Ku and 0.83 Pu; PID takes
    // 0.588 Ku, Pu / 2 and Pu / 8. With Ku 10 and Pu 1000 the PID gives 5.88, 500 and 125.
    QTest::newRow("P") << "ZnPRadio" << "10" << "1000" << QStringList{"5.0", "-", "-"};
    QTest::newRow("PI") << "ZnPiRadio" << "10" << "1000" << QStringList{"4.5", "830 [ms]", "-"};
    QTest::newRow("PID") << "ZnPidRadio" << "10" << "1000" << QStringList{"5.88", "500 [ms]", "125 [ms]"};
    // Halves go to the even neighbour: 1001 / 2 = 500.5 gives 500, while 1003 / 2 = 501.5 in the
    // next row gives 502.
    QTest::newRow("PID tie down") << "ZnPidRadio" << "10" << "1001" << QStringList{"5.88", "500 [ms]", "125 [ms]"};
    QTest::newRow("PID tie up") << "ZnPidRadio" << "10" << "1003" << QStringList{"5.88", "502 [ms]", "125 [ms]"};
    // 5 / 2 = 2.5 goes down to 2, but 5 / 8 = 0.625 goes up to 1.
    QTest::newRow("PID small") << "ZnPidRadio" << "10" << "5" << QStringList{"5.88", "2 [ms]", "1 [ms]"};
    QTest::newRow("PI 1001") << "ZnPiRadio" << "10" << "1001" << QStringList{"4.5", "831 [ms]", "-"};
    // A comma is accepted in the input although the result is shown with a point; a period of 0 is
    // valid and gives times of 0.
    QTest::newRow("comma Ku") << "ZnPidRadio" << "1,5" << "0" << QStringList{"0.882", "0 [ms]", "0 [ms]"};
}

void CalculatorPanelTest::results() {
    QFETCH(QString, type);
    QFETCH(QString, ku);
    QFETCH(QString, pu);
    QFETCH(QStringList, shown);
    QVERIFY(Results() == QStringList({"", "", ""}));  // empty until the first calculation
    const QStringList boxes = TuningBoxes();
    Calculate(type.toLatin1().constData(), ku, pu);
    QCOMPARE(Results(), shown);
    QCOMPARE(TuningBoxes(), boxes);  // "Utilizar" is off
}

void CalculatorPanelTest::errorsChangeNothing_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ku");
    QTest::addColumn<QString>("pu");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("box");
    // P has no use for Pu, yet an empty Pu is still an error.
    QTest::newRow("empty Pu, P") << "ZnPRadio" << "10" << "" << "'' is not a valid floating point value" << "Pu";
    QTest::newRow("empty Ku") << "ZnPidRadio" << "" << "1000" << "'' is not a valid floating point value" << "Ku";
    QTest::newRow("letters") << "ZnPidRadio" << "10" << "1 s" << "'1 s' is not a valid floating point value"
                             << "Pu";
    QTest::newRow("negative Pu") << "ZnPidRadio" << "10" << "-1000"
                                 << "'-1000' no es un período válido: escriba 0 ms o más" << "Pu";
    // 0.83 * 3e9 is 2.49e9 ms, above the 2147483647 that a signed 32-bit integer holds.
    QTest::newRow("Pu too long") << "ZnPiRadio" << "10" << "3e9"
                                 << "'3e9' es un período demasiado largo: TI y TD no pueden pasar de 2147483647 ms"
                                 << "Pu";
}

void CalculatorPanelTest::errorsChangeNothing() {
    QFETCH(QString, type);
    QFETCH(QString, ku);
    QFETCH(QString, pu);
    QFETCH(QString, message);
    QFETCH(QString, box);
    Click(Check(f(), "ZnUseCheck"));
    // A good calculation comes first, with inputs unlike those of the rows, so that there are
    // results, boxes and a gain in the loop for the failing one to leave alone.
    Calculate("ZnPidRadio", "20", "2000");
    const QStringList results = Results();
    QCOMPARE(results, QStringList({"11.76", "1000 [ms]", "250 [ms]"}));
    const QStringList boxes = TuningBoxes();
    f()->Loop.LockLoop();
    const double kp = f()->Loop.Kp;
    f()->Loop.UnlockLoop();

    Calculate(type.toLatin1().constData(), ku, pu);
    QCOMPARE(TakeErrorText(), message + QStringLiteral("\n\nCasilla ") + box);
    QCOMPARE(Results(), results);
    QCOMPARE(TuningBoxes(), boxes);
    f()->Loop.LockLoop();
    QCOMPARE(f()->Loop.Kp, kp);
    f()->Loop.UnlockLoop();
}

void CalculatorPanelTest::transfer_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("boxes");  // '.' for the locale's mark
    QTest::addColumn<QList<double>>("gains");
    QTest::addColumn<QList<uint>>("times");
    // Ki = Kp / TI and Kd = Kp * TD with the times in seconds: 5.88 / 0.5 = 11.76 and 5.88 * 0.125
    // = 0.735.
    QTest::newRow("PID") << "." << "ZnPidRadio" << QStringList{"5.88", "11.76", "0.735", "500", "125"}
                         << QList<double>{5.88, 11.76, 0.735} << QList<uint>{500, 125};
    QTest::newRow("PID, comma") << "," << "ZnPidRadio" << QStringList{"5.88", "11.76", "0.735", "500", "125"}
                                << QList<double>{5.88, 11.76, 0.735} << QList<uint>{500, 125};
    // The Ki box shows 5.42169, but the loop must hold the unrounded 4.5 / 0.83.
    QTest::newRow("PI") << "." << "ZnPiRadio" << QStringList{"4.5", "5.42169", "0.0", "830", "0"}
                        << QList<double>{4.5, 4.5 / 0.83, 0} << QList<uint>{830, 0};
    // TI 0 stands for no integral action, so Ki is 0 and not a division by zero.
    QTest::newRow("P") << "." << "ZnPRadio" << QStringList{"5.0", "0.0", "0.0", "0", "0"}
                       << QList<double>{5, 0, 0} << QList<uint>{0, 0};
}

void CalculatorPanelTest::transfer() {
    QFETCH(QString, separator);
    QFETCH(QString, type);
    QFETCH(QStringList, boxes);
    QFETCH(QList<double>, gains);
    QFETCH(QList<uint>, times);
    DecimalSeparatorScope locale(separator);
    Click(Check(f(), "AutoKCheck"));  // off: the transfer turns it on again
    Click(Check(f(), "ZnUseCheck"));
    // A nonzero integral is planted so that the 0 checked at the end proves that the transfer
    // restarts it.
    WithLoopLocked(*f(), [](ControlLoop& l) { l.ErrInt = 7; });
    Calculate(type.toLatin1().constData(), "10", "1000");

    for (QString& b : boxes) b = Local(b);
    QCOMPARE(TuningBoxes(), boxes);
    QVERIFY(Check(f(), "AutoKCheck")->isChecked());
    QVERIFY(!Edit(f(), "KiValEdit")->isEnabled());
    // The transfer has already reached the loop, which leaves nothing for the apply button to do.
    QVERIFY(!Button(f(), "SetTuningBt")->isEnabled());
    QCOMPARE(Button(f(), "SetTuningBt")->Tag, 0);
    f()->Loop.LockLoop();
    // Copied in one locked section and compared after the unlock, because a failing QCOMPARE
    // returns from the slot at once.
    const double kp = f()->Loop.Kp, ki = f()->Loop.Ki, kd = f()->Loop.Kd, errInt = f()->Loop.ErrInt;
    const std::uint32_t ti = f()->Loop.TI, td = f()->Loop.TD;
    f()->Loop.UnlockLoop();
    QCOMPARE(kp, gains[0]);
    QCOMPARE(ki, gains[1]);
    QCOMPARE(kd, gains[2]);
    QCOMPARE(ti, times[0]);
    QCOMPARE(td, times[1]);
    QCOMPARE(errInt, 0.0);
}

void CalculatorPanelTest::transferredGainIsTheShownOne() {
    Click(Check(f(), "ZnUseCheck"));
    // 0.588 * 1.23456 = 0.72592128, which has more decimals than the label shows.
    Calculate("ZnPidRadio", "1.23456", "1000");
    QCOMPARE(Label(f(), "ZnKpLabel")->text(), QStringLiteral("0.72592"));
    QCOMPARE(Edit(f(), "KpValEdit")->text(), QStringLiteral("0.72592"));
    f()->Loop.LockLoop();
    const double kp = f()->Loop.Kp;
    f()->Loop.UnlockLoop();
    // QCOMPARE would let two doubles differ slightly; == asks for the very value that the shown
    // text stands for.
    QVERIFY(kp == 0.72592);  // exact: not 0.72592128
}

QTEST_MAIN(CalculatorPanelTest)
#include "calculator_panel_test.moc"
