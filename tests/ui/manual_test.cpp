// The manual's window on the real main window: F1 opens it with the
// chapters' list, a link in the text reaches another chapter at its heading,
// and Ctrl+F finds text through the chapters or says that it is not there.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>

#include "windowfixture.h"
#include "ui/shell/manualwindow.h"

using namespace corvelan;
using namespace corvelan::ui;
using namespace corvelan::ui::testing;

class ManualTest : public WindowTest {
    Q_OBJECT

private:

    // F1 on the main window, as the operator presses it.
    ManualWindow* PressF1() {
        QTest::keyClick(w_.get(), Qt::Key_F1);
        auto* manual = w_->findChild<ManualWindow*>(QStringLiteral("manualWindow"));
        if (manual == nullptr) qFatal("F1 opened no manual window");
        if (!QTest::qWaitForWindowExposed(manual)) qFatal("the manual window is not shown");
        return manual;
    }

    static QString Selected(ManualWindow* m) { return m->Text()->textCursor().selectedText(); }

    // The viewport point of the link to href in the shown chapter, scrolled
    // into view.
    static QPoint LinkPoint(QTextBrowser* text, const QString& href) {
        for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().anchorHref() != href) continue;
                QTextCursor c(text->document());
                c.setPosition(f.position() + 1);
                text->setTextCursor(c);
                text->ensureCursorVisible();
                return text->cursorRect(c).center();
            }
        }
        qFatal("no link to %s", qPrintable(href));
    }

private slots:
    void init() {
        QVERIFY(OpenWindow());
    }
    void cleanup() { w_.reset(); }

    // F1 opens one manual window of its own, at the contents page, with every
    // chapter listed; "Acerca de" stays in the menu and still shows the panel.
    void f1OpensTheManual() {
        QVERIFY(w_->findChild<ManualWindow*>() == nullptr);
        ManualWindow* m = PressF1();
        QVERIFY(m->isWindow());
        QCOMPARE(m->windowTitle(), QStringLiteral("Manual de Corvelan RC: Índice"));
        QCOMPARE(m->Source(), ManualUrl(QStringLiteral("indice.md")));
        QVERIFY(m->Text()->toPlainText().startsWith(QStringLiteral("Manual de Corvelan RC")));

        auto* contents = Find<QListWidget>(m, "manualContents");
        QStringList titles;
        for (int i = 0; i < contents->count(); ++i) titles << contents->item(i)->text();
        QCOMPARE(titles, QStringList({"Índice", "La planta", "El controlador", "Las métricas", "Las herramientas",
                                      "Los ejercicios", "El simulador sin ventana", "La placa"}));
        QCOMPARE(contents->currentRow(), 0);

        // A click on a chapter shows it.
        QTest::mouseClick(contents->viewport(), Qt::LeftButton, {},
                          contents->visualItemRect(contents->item(3)).center());
        QCOMPARE(m->Source().fileName(), QStringLiteral("metricas.md"));
        QVERIFY(m->Text()->toPlainText().startsWith(QStringLiteral("Las métricas")));

        // F1 again raises the same window.
        m->hide();
        QCOMPARE(PressF1(), m);
        QCOMPARE(w_->findChildren<ManualWindow*>().size(), 1);

        QStringList help;
        for (QAction* a : w_->HelpMenu->actions()) help << a->text().remove(QLatin1Char('&'));
        QCOMPARE(help, QStringList({"Manual", "Acerca de"}));
        QVERIFY(w_->Form->AboutPanel->isHidden());
        w_->AboutAction->trigger();
        QVERIFY(!w_->Form->AboutPanel->isHidden());
    }

    // A link to a heading of another chapter opens that chapter with the
    // heading at the top, and the list follows; "back" returns.
    void chapterLinkReachesItsHeading() {
        ManualWindow* m = PressF1();
        m->OpenChapter(QStringLiteral("planta.md"));
        const QString href = QStringLiteral("ejercicios.md#claves-del-archivo");
        QTest::mouseClick(m->Text()->viewport(), Qt::LeftButton, {}, LinkPoint(m->Text(), href));
        QTRY_COMPARE(m->Source(), ManualUrl(QStringLiteral("ejercicios.md"), QStringLiteral("claves-del-archivo")));
        QCOMPARE(Find<QListWidget>(m, "manualContents")->currentItem()->text(), QStringLiteral("Los ejercicios"));

        // The heading is the first line in view, not the chapter's top.
        QTextCursor top = m->Text()->cursorForPosition(QPoint(20, 20));
        QCOMPARE(top.block().text(), QStringLiteral("Claves del archivo"));
        QVERIFY(m->Text()->verticalScrollBar()->value() > 0);

        m->Text()->backward();
        QCOMPARE(m->Source().fileName(), QStringLiteral("planta.md"));
        QCOMPARE(Find<QListWidget>(m, "manualContents")->currentItem()->text(), QStringLiteral("La planta"));
    }

    // Ctrl+F shows the box; Enter finds text in a later chapter, F3 goes round
    // the whole manual back to the one match; text found nowhere is said so
    // and leaves the chapter; Esc hides the box.
    void searchGoesThroughTheManual() {
        ManualWindow* m = PressF1();
        auto* search = Find<QLineEdit>(m, "manualSearch");
        QVERIFY(!search->isVisible());
        QTest::keyClick(m->Text(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(search->isVisible());
        QVERIFY(search->hasFocus());

        // Only the plant's chapter names the generator; case does not matter.
        QTest::keyClicks(search, QStringLiteral("XOSHIRO256+"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(m->Source().fileName(), QStringLiteral("planta.md"));
        QCOMPARE(Selected(m), QStringLiteral("xoshiro256+"));
        const int at = m->Text()->textCursor().position();
        QTest::keyClick(search, Qt::Key_F3);
        QCOMPARE(m->Source().fileName(), QStringLiteral("planta.md"));
        QCOMPARE(m->Text()->textCursor().position(), at);
        QVERIFY(Find<QLabel>(m, "manualSearchNote")->text().isEmpty());

        // Forward and backward over a word with several matches in a chapter.
        m->OpenChapter(QStringLiteral("controlador.md"));
        TypeInto(search, QStringLiteral("windup"));
        QTest::keyClick(search, Qt::Key_Return);
        const int first = m->Text()->textCursor().position();
        QTest::keyClick(search, Qt::Key_F3);
        QVERIFY(m->Text()->textCursor().position() > first);
        QTest::keyClick(search, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(m->Text()->textCursor().position(), first);
        QCOMPARE(m->Source().fileName(), QStringLiteral("controlador.md"));

        TypeInto(search, QStringLiteral("zzqx"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(Find<QLabel>(m, "manualSearchNote")->text(), QStringLiteral("No se encuentra «zzqx»."));
        QCOMPARE(m->Source().fileName(), QStringLiteral("controlador.md"));
        // Typing again clears the note.
        QTest::keyClick(search, Qt::Key_Backspace);
        QVERIFY(Find<QLabel>(m, "manualSearchNote")->text().isEmpty());

        QTest::keyClick(search, Qt::Key_Escape);
        QVERIFY(!search->isVisible());
        QVERIFY(m->isVisible());
    }
};

QTEST_MAIN(ManualTest)
#include "manual_test.moc"
