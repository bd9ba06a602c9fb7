// The tuning panel: "Aplicar" and its pending-change flag, the derivation of
// Ki and Kd, either decimal mark, and the conversion errors that change nothing.
#include "formfixture.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

namespace {

// Holds everything an "Aplicar" may touch in the loop: gains, times and the two accumulated error
// terms. The defaulted == compares the doubles exactly, without tolerance, so one comparison is
// enough to prove that a refused change left the loop alone.
struct TuningState {
    double Kp, Ki, Kd;
    std::uint32_t TI, TD;
    double ErrInt, ErrCurBak;
    bool operator==(const TuningState&) const = default;
};

// Copies all seven values under one lock, so they belong to the same moment of the loop. The lock
// is released by hand: keep the copy free of early returns.
TuningState ReadTuning(TMainForm& f) {
    f.Loop.LockLoop();
    const TuningState s{f.Loop.Kp, f.Loop.Ki, f.Loop.Kd, f.Loop.TI, f.Loop.TD, f.Loop.ErrInt, f.Loop.ErrCurBak};
    f.Loop.UnlockLoop();
    return s;
}

// The order matters: the "typed" and "shown" columns use the same indices, and apply() skips 1 and
// 2 as Ki and Kd. The seven letters of "ValEdit" are also cut off to get the name in the error
// text.
const char* const kBoxes[] = {"KpValEdit", "KiValEdit", "KdValEdit", "TIValEdit", "TDValEdit"};

}  // namespace

class TuningTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and before each data row, so every row starts
    // on a new form with the default tuning.
    void init() { form_ = ShownForm(); }
    void cleanup() {
        // An error box still open here was not expected by the test, and its text becomes the
        // failure message. The second null check is needed because the description may be
        // evaluated even when the check passes.
        QMessageBox* box = OpenErrorBox();
        QVERIFY2(box == nullptr, box != nullptr ? qPrintable(box->text()) : "");
        // A failed check returns from the test before its own EndIdleRun, so the run is ended
        // here, while the form still exists.
        if (form_->Loop.HRTimer.IsStarted && form_->Loop.HRTimer.ID == 0) EndIdleRun(*form_);
        form_.reset();
    }

    void pendingChangeFlag();
    void apply_data();
    void apply();
    void applyRestartsTheIntegral();
    void conversionErrorChangesNothing_data();
    void conversionErrorChangesNothing();
    void autoCheckFillsTheBoxesOnly();
    void autoCheckErrorLeavesTheBoxesDisabled();
    void overflowingGainsAreRefused_data();
    void overflowingGainsAreRefused();
    void blanksAndEnter();
    void longValuesAreCutWithTheirHint();

private:
    TMainForm* f() { return form_.get(); }
    std::unique_ptr<TMainForm> form_;
};

// Tag and the enabled state are separate. An edit while stopped sets only Tag; the next start
// trades it for an enabled button; an edit during a run sets both. Each step builds on the state
// left by the one before, so the order is part of the test.
void TuningTest::pendingChangeFlag() {
    TSpeedButton* apply = Button(f(), "SetTuningBt");
    TSpeedButton* start = Button(f(), "StartBt");
    QLineEdit* kp = Edit(f(), "KpValEdit");
    // A failed QVERIFY2 returns from the lambda only, not from the test: the later steps still
    // run, and the step text tells which one failed.
    auto expect = [&](int flag, bool enabled, const char* step) {
        QVERIFY2(apply->Tag == flag, step);
        QVERIFY2(apply->isEnabled() == enabled, step);
    };
    expect(0, false, "after start-up");
    TypeInto(kp, "9");
    expect(1, false, "edit while stopped");
    Click(start);
    expect(0, true, "run started with the flag set");
    // Stopping does not withdraw the pending change: the button stays enabled, and the value can
    // still be applied with the loop at rest.
    Click(start);
    expect(0, true, "run stopped");
    Click(apply);
    expect(0, false, "applied while stopped");
    QCOMPARE(ReadTuning(*f()).Kp, 9.0);
    // With nothing pending, a start must leave the button disabled. This shows that the flag
    // enables it and not the start itself.
    Click(start);
    expect(0, false, "run started with the flag clear");
    TypeInto(kp, "7");
    expect(1, true, "edit during a run");
    Click(apply);
    expect(0, false, "applied during a run");
    QCOMPARE(ReadTuning(*f()).Kp, 7.0);
    QCOMPARE(f()->focusWidget(), Panel(f(), "StartPanel"));
    Click(start);
}

// With "Auto" on, Ki = Kp / (TI / 1000) and Kd = Kp * TD / 1000, the times being in ms. The
// defaults give 8 / 0.4 = 20 and 8 * 0.1 = 0.8.
void TuningTest::apply_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("autoK");
    QTest::addColumn<QStringList>("typed");  // Kp, Ki, Kd, TI, TD; Ki and Kd only without "Auto"
    QTest::addColumn<QStringList>("shown");  // '.' for the locale's mark
    QTest::addColumn<QList<double>>("gains");
    QTest::addColumn<QList<uint>>("times");
    QTest::newRow("defaults") << "." << true << QStringList{"8", "", "", "400", "100"}
                              << QStringList{"8.0", "20.0", "0.8", "400", "100"} << QList<double>{8, 20, 0.8}
                              << QList<uint>{400, 100};
    QTest::newRow("defaults, comma") << "," << true << QStringList{"8", "", "", "400", "100"}
                                     << QStringList{"8.0", "20.0", "0.8", "400", "100"}
                                     << QList<double>{8, 20, 0.8} << QList<uint>{400, 100};
    // TI 0 means no integral action: Ki becomes 0 instead of the result of a division by zero.
    QTest::newRow("TI 0, TD 0") << "." << true << QStringList{"8", "", "", "0", "0"}
                                << QStringList{"8.0", "0.0", "0.0", "0", "0"} << QList<double>{8, 0, 0}
                                << QList<uint>{0, 0};
    // The other mark is accepted on input, but the box is rewritten with the locale's own.
    QTest::newRow("comma under point") << "." << true << QStringList{"2,5", "", "", "1000", "0"}
                                       << QStringList{"2.5", "2.5", "0.0", "1000", "0"}
                                       << QList<double>{2.5, 2.5, 0} << QList<uint>{1000, 0};
    QTest::newRow("point under comma") << "," << true << QStringList{"2.5", "", "", "1000", "0"}
                                       << QStringList{"2.5", "2.5", "0.0", "1000", "0"}
                                       << QList<double>{2.5, 2.5, 0} << QList<uint>{1000, 0};
    // "0400" is read as decimal 400, not as octal, and both the zero and the plus sign are gone
    // from the rewritten text.
    QTest::newRow("leading zero") << "." << true << QStringList{"8", "", "", "0400", "+100"}
                                  << QStringList{"8.0", "20.0", "0.8", "400", "100"} << QList<double>{8, 20, 0.8}
                                  << QList<uint>{400, 100};
    // The typed gains must win over the derivation, which would give Ki 3 / 1 = 3 and Kd 3 * 0.05
    // = 0.15.
    QTest::newRow("manual gains") << "." << false << QStringList{"3", "1,25", "0.5", "1000", "50"}
                                  << QStringList{"3.0", "1.25", "0.5", "1000", "50"}
                                  << QList<double>{3, 1.25, 0.5} << QList<uint>{1000, 50};
    // The last gain is too small for the five decimals of the box, which shows "0.0" without a
    // minus sign, while the loop receives the value as typed.
    QTest::newRow("negative and zero gains") << "." << false << QStringList{"-1.5", "0", "-0.000001", "7", "9"}
                                             << QStringList{"-1.5", "0.0", "0.0", "7", "9"}
                                             << QList<double>{-1.5, 0, -0.000001} << QList<uint>{7, 9};
    // The loop gets the full quotient and not the rounded text: QCOMPARE allows doubles a relative
    // difference of about 1e-12, so 0.33333 would fail.
    QTest::newRow("one third") << "." << true << QStringList{"1", "", "", "3000", "0"}
                               << QStringList{"1.0", "0.33333", "0.0", "3000", "0"}
                               << QList<double>{1, 1.0 / 3.0, 0} << QList<uint>{3000, 0};
}

void TuningTest::apply() {
    QFETCH(QString, separator);
    QFETCH(bool, autoK);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, shown);
    QFETCH(QList<double>, gains);
    QFETCH(QList<uint>, times);
    DecimalSeparatorScope locale(separator);
    BeginIdleRun(*f());  // edits enable "Aplicar"
    QCheckBox* autoCheck = Check(f(), "AutoKCheck");
    // A click toggles the check, so it is made only when the state differs from the one the row
    // asks for.
    if (autoCheck->isChecked() != autoK) Click(autoCheck);
    for (int i = 0; i < 5; ++i) {
        // With "Auto" on these two boxes are disabled and filled by the form; their "typed"
        // entries are empty placeholders.
        if (autoK && (i == 1 || i == 2)) continue;
        TypeInto(Edit(f(), kBoxes[i]), typed[i]);
    }
    // Both terms are made nonzero just before the click; otherwise the zeros compared below would
    // prove nothing.
    WithLoopLocked(*f(), [](ControlLoop& l) {
        l.ErrInt = 5;
        l.ErrCurBak = 3;
    });
    Click(Button(f(), "SetTuningBt"));
    for (int i = 0; i < 5; ++i) QCOMPARE(Edit(f(), kBoxes[i])->text(), Local(shown[i]));
    const TuningState s = ReadTuning(*f());
    QCOMPARE(s.Kp, gains[0]);
    QCOMPARE(s.Ki, gains[1]);
    QCOMPARE(s.Kd, gains[2]);
    QCOMPARE(s.TI, times[0]);
    QCOMPARE(s.TD, times[1]);
    QCOMPARE(s.ErrInt, 0.0);
    QCOMPARE(s.ErrCurBak, 0.0);
    QVERIFY(!Button(f(), "SetTuningBt")->isEnabled());
    QCOMPARE(Button(f(), "SetTuningBt")->Tag, 0);
    QCOMPARE(f()->focusWidget(), Panel(f(), "StartPanel"));
    EndIdleRun(*f());
}

void TuningTest::applyRestartsTheIntegral() {
    BeginIdleRun(*f());
    for (int round = 0; round < 2; ++round) {  // unchanged values: the integral still restarts
        WithLoopLocked(*f(), [](ControlLoop& l) { l.ErrInt = 4; });
        // Typing the same number again is still an edit. It is needed because a successful
        // "Aplicar" disables the button until the next one.
        TypeInto(Edit(f(), "KpValEdit"), "8");
        Click(Button(f(), "SetTuningBt"));
        QCOMPARE(ReadTuning(*f()).ErrInt, 0.0);
    }
    EndIdleRun(*f());
}

void TuningTest::conversionErrorChangesNothing_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("autoK");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString notFloat = QStringLiteral("'%1' is not a valid floating point value");
    const QString notInt = QStringLiteral("'%1' is not a valid integer value");
    QTest::newRow("empty Kp") << "." << true << "KpValEdit" << "" << notFloat.arg("");
    QTest::newRow("letters") << "." << true << "KpValEdit" << "abc" << notFloat.arg("abc");
    QTest::newRow("trailing text") << "." << true << "KpValEdit" << "8x" << notFloat.arg("8x");
    // A point used for grouping thousands is not skipped: the text is refused, not read as 1234.5.
    QTest::newRow("both marks, comma") << "," << true << "KpValEdit" << "1.234,5" << notFloat.arg("1.234,5");
    QTest::newRow("nan") << "." << true << "KpValEdit" << "nan" << notFloat.arg("nan");
    QTest::newRow("inf") << "." << true << "KpValEdit" << "inf" << notFloat.arg("inf");
    // Beyond the largest double, about 1.8e308: it must be refused and not become infinity.
    QTest::newRow("overflow") << "." << true << "KpValEdit" << "1e999" << notFloat.arg("1e999");
    QTest::newRow("TI beyond 32 bits") << "." << true << "TIValEdit" << "99999999999" << notInt.arg("99999999999");
    QTest::newRow("TI with decimals") << "." << true << "TIValEdit" << "2.5" << notInt.arg("2.5");
    // "-5" is a valid integer, so the conversion succeeds and the range check answers with its own
    // text. The upper limit is 2^31 - 1, although the loop keeps the times in unsigned 32-bit
    // fields.
    QTest::newRow("negative TI") << "." << true << "TIValEdit" << "-5"
                                 << "'-5' no es un tiempo válido: escriba de 0 a 2147483647 ms";
    QTest::newRow("empty TD") << "." << true << "TDValEdit" << "" << notInt.arg("");
    // The Ki and Kd boxes can be edited only with "Auto" off, so their errors need the manual
    // rows.
    QTest::newRow("empty Ki, manual") << "." << false << "KiValEdit" << "" << notFloat.arg("");
    QTest::newRow("bad Kd, manual, comma") << "," << false << "KdValEdit" << "0,5,1" << notFloat.arg("0,5,1");
}

void TuningTest::conversionErrorChangesNothing() {
    QFETCH(QString, separator);
    QFETCH(bool, autoK);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    DecimalSeparatorScope locale(separator);
    BeginIdleRun(*f());
    QCheckBox* autoCheck = Check(f(), "AutoKCheck");
    if (autoCheck->isChecked() != autoK) Click(autoCheck);
    // Nonzero values, so that an integral cleared by a refused "Aplicar" would show in the
    // comparison with loopBefore.
    WithLoopLocked(*f(), [](ControlLoop& l) {
        l.ErrInt = 5;
        l.ErrCurBak = 3;
    });
    QLineEdit* bad = Edit(f(), box.toLatin1().constData());
    TypeInto(bad, text);
    bad->setFocus();

    // Taken after the bad text is typed: that text must survive too, so that the operator can
    // correct it.
    QStringList before;
    for (const char* name : kBoxes) before << Edit(f(), name)->text();
    const TuningState loopBefore = ReadTuning(*f());
    TSpeedButton* apply = Button(f(), "SetTuningBt");
    QCOMPARE(apply->Tag, 1);
    QVERIFY(apply->isEnabled());

    Click(apply);
    // The platform's text, then the box it came from ("KpValEdit": "Casilla Kp").
    QCOMPARE(TakeErrorText(), message + QStringLiteral("\n\nCasilla ") + box.chopped(7));
    QStringList after;
    for (const char* name : kBoxes) after << Edit(f(), name)->text();
    QCOMPARE(after, before);
    QVERIFY(ReadTuning(*f()) == loopBefore);
    // The change is still pending after the refusal, so "Aplicar" can be tried again, and the
    // focus stays in the box at fault instead of going to StartPanel as it does on success.
    QCOMPARE(apply->Tag, 1);
    QVERIFY(apply->isEnabled());
    QCOMPARE(f()->focusWidget(), bad);
    EndIdleRun(*f());
}

void TuningTest::autoCheckFillsTheBoxesOnly() {
    QCheckBox* autoCheck = Check(f(), "AutoKCheck");
    QLineEdit* ki = Edit(f(), "KiValEdit");
    QLineEdit* kd = Edit(f(), "KdValEdit");
    Click(autoCheck);  // off: the derived gains stay as the manual start
    QVERIFY(ki->isEnabled() && kd->isEnabled());
    QCOMPARE(ki->text(), QStringLiteral("20.0"));
    TypeInto(Edit(f(), "KpValEdit"), "4");
    TypeInto(Edit(f(), "TDValEdit"), "250");
    // Read after the typing and before the click, so any difference later would come from the
    // check box alone.
    const TuningState loopBefore = ReadTuning(*f());
    Click(autoCheck);  // on: derived from the boxes, not applied
    QVERIFY(!ki->isEnabled() && !kd->isEnabled());
    // TI is still 400: 4 / 0.4 = 10 for Ki, and 4 * 0.25 = 1 for Kd.
    QCOMPARE(ki->text(), QStringLiteral("10.0"));
    QCOMPARE(kd->text(), QStringLiteral("1.0"));
    QVERIFY(ReadTuning(*f()) == loopBefore);
    QCOMPARE(Button(f(), "SetTuningBt")->Tag, 1);
    QCOMPARE(f()->focusWidget(), Panel(f(), "StartPanel"));
}

void TuningTest::autoCheckErrorLeavesTheBoxesDisabled() {
    QCheckBox* autoCheck = Check(f(), "AutoKCheck");
    Click(autoCheck);  // off
    TypeInto(Edit(f(), "TIValEdit"), "x");
    Click(autoCheck);  // on, with a bad TI
    QCOMPARE(TakeErrorText(), QStringLiteral("'x' is not a valid integer value\n\nCasilla TI"));
    // The error does not undo the click: the check stays on and both boxes are disabled, with the
    // earlier Ki text kept.
    QVERIFY(autoCheck->isChecked());
    QVERIFY(!Edit(f(), "KiValEdit")->isEnabled());
    QVERIFY(!Edit(f(), "KdValEdit")->isEnabled());
    QCOMPARE(Edit(f(), "KiValEdit")->text(), QStringLiteral("20.0"));
}

void TuningTest::overflowingGainsAreRefused_data() {
    QTest::addColumn<bool>("autoK");
    QTest::addColumn<QString>("kp");
    QTest::addColumn<QString>("ti");
    QTest::addColumn<QString>("ki");
    QTest::addColumn<QString>("gain");
    // 1e306 / 0.001 = 1e309, above the largest double. Kp itself is valid, so the message must
    // name Ki.
    QTest::newRow("Ki derives to infinity") << true << "1e306" << "1" << "" << "Ki";
    // 1e308 / 0.4 = 2.5e308 overflows even with the default TI.
    QTest::newRow("Ki from the largest Kp") << true << "1e308" << "400" << "" << "Ki";
    // The largest finite double. TI 0 makes Ki 0, which leaves Kp as the only gain that can be
    // refused.
    QTest::newRow("Kp that would not read back") << true << "1.7976931348623157e308" << "0" << "" << "Kp";
    QTest::newRow("explicit Ki that would not read back") << false << "8" << "400" << "1.7976931348623157e308"
                                                          << "Ki";
}

// No path may put a non-finite gain into the loop, nor a text that the next
// "Aplicar" could not read.
void TuningTest::overflowingGainsAreRefused() {
    QFETCH(bool, autoK);
    QFETCH(QString, kp);
    QFETCH(QString, ti);
    QFETCH(QString, ki);
    QFETCH(QString, gain);
    BeginIdleRun(*f());
    QCheckBox* autoCheck = Check(f(), "AutoKCheck");
    if (autoCheck->isChecked() != autoK) Click(autoCheck);
    TypeInto(Edit(f(), "KpValEdit"), kp);
    TypeInto(Edit(f(), "TIValEdit"), ti);
    if (!autoK) TypeInto(Edit(f(), "KiValEdit"), ki);
    // Even an accepted number would be caught if rewritten, as "8" to "8.0": a refusal must leave
    // each text exactly as typed.
    QStringList before;
    for (const char* name : kBoxes) before << Edit(f(), name)->text();
    const TuningState loopBefore = ReadTuning(*f());

    Click(Button(f(), "SetTuningBt"));
    const QString text = TakeErrorText();
    // The gain is named twice, in the explanation and as the box to correct, and both must agree.
    QVERIFY2(text.contains(QStringLiteral("ganancia ") + gain), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Casilla ") + gain), qPrintable(text));
    QStringList after;
    for (const char* name : kBoxes) after << Edit(f(), name)->text();
    QCOMPARE(after, before);
    QVERIFY(ReadTuning(*f()) == loopBefore);
    EndIdleRun(*f());
}

// Blanks around a number are no error; Enter applies a pending change and
// calculates in the calculator.
void TuningTest::blanksAndEnter() {
    BeginIdleRun(*f());
    TypeInto(Edit(f(), "TIValEdit"), QStringLiteral(" 400"));
    TypeInto(Edit(f(), "KpValEdit"), Local(QStringLiteral("2.5 ")));
    // Return in the box takes the place of the click on "Aplicar"; the calculator below is tried
    // with the keypad's Enter, which Qt reports as a different key.
    QTest::keyClick(Edit(f(), "KpValEdit"), Qt::Key_Return);
    QCOMPARE(TakeErrorText(), QString());
    const TuningState s = ReadTuning(*f());
    QCOMPARE(s.Kp, 2.5);
    QCOMPARE(s.TI, 400u);
    QVERIFY(!Button(f(), "SetTuningBt")->isEnabled());
    EndIdleRun(*f());

    Click(Button(f(), "ZnShowBt"));
    TypeInto(Edit(f(), "ZnKuEdit"), QStringLiteral("10"));
    TypeInto(Edit(f(), "ZnPuEdit"), QStringLiteral("1000 "));
    QTest::keyClick(Edit(f(), "ZnPuEdit"), Qt::Key_Enter);
    // 0.588 * 10 = 5.88, calculated with no run in progress.
    QCOMPARE(Label(f(), "ZnKpLabel")->text(), Local(QStringLiteral("5.88")));
}

// A value too long for its small panel is cut, and whole in the hint.
void TuningTest::longValuesAreCutWithTheirHint() {
    Click(Button(f(), "ErrorBt"));
    BeginIdleRun(*f());
    // The label shows the product ErrPro * Kp, here about 5.97e9, which is too wide for it.
    WithLoopLocked(*f(), [](ControlLoop& l) {
        l.ErrPro = 7.4599937e8;
        l.Kp = 8;
    });
    // Phase 3 makes the next tick one that refreshes the labels, so a single call is enough. It
    // has to be set again before the second refresh.
    f()->DisplayPhase = 3;
    f()->WMLoopTick(0);
    TLabel* label = Label(f(), "ErrProLabel");
    const QString whole = QString::fromStdString(FormatF1(7.4599937e8 * 8));
    // U+2026 is the ellipsis that marks the cut.
    QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
    QCOMPARE(label->toolTip(), whole);
    QVERIFY(label->geometry().right() < Panel(f(), "ErrorPanel")->width());

    // Kp is still 8, so the product is now 8 and fits. The hint must be emptied as well, or it
    // would go on showing the earlier value.
    WithLoopLocked(*f(), [](ControlLoop& l) { l.ErrPro = 1; });
    f()->DisplayPhase = 3;
    f()->WMLoopTick(0);
    QCOMPARE(label->text(), QString::fromStdString(FormatF1(8)));
    QCOMPARE(label->toolTip(), QString());
    EndIdleRun(*f());
}

QTEST_MAIN(TuningTest)
#include "tuning_test.moc"
