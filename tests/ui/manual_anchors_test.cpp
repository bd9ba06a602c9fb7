// A place in the manual in either language: the n-th heading of a chapter
// is the n-th of its translation, so a Spanish anchor opens the same place in
// the English chapter and back. Checked on the built-in chapters, and on
// small texts for the reading of headings.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "ui/shell/manualanchors.h"
#include "ui/shell/manualwindow.h"

using namespace corvelan::ui;

namespace {

const QString kSpanish = QStringLiteral(":/manual");
const QString kEnglish = QStringLiteral(":/manual/en");

QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(f.readAll());
}

// The anchors the window gives a chapter's headings, in order.
QStringList WindowAnchors(const QString& markdown) {
    QTextDocument doc;
    doc.setMarkdown(markdown);
    NameHeadings(doc);
    QStringList anchors;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().headingLevel() > 0 && b.length() > 1) {
            anchors << b.begin().fragment().charFormat().anchorNames().value(0);
        }
    }
    return anchors;
}

QStringList Anchors(const QList<MarkdownHeading>& headings) {
    QStringList anchors;
    for (const MarkdownHeading& h : headings) anchors << h.anchor;
    return anchors;
}

QStringList Files() {
    QStringList files;
    for (const ManualChapter& c : ManualChapters()) files << QString::fromLatin1(c.file);
    return files;
}

}  // namespace

class ManualAnchorsTest : public QObject {
    Q_OBJECT

private slots:
    // Read from the Markdown text, the headings get the very anchors the
    // window names them by, in both languages.
    void headingsAreTheWindowsOnes() {
        for (const QString& folder : {kSpanish, kEnglish}) {
            for (const QString& file : Files()) {
                const QString text = ReadText(folder + QLatin1Char('/') + file);
                QCOMPARE(Anchors(MarkdownHeadings(text)), WindowAnchors(text));
            }
        }
    }

    // Every heading of every chapter, both ways.
    void everyHeadingHasItsCounterpart() {
        int checked = 0;
        for (const QString& file : Files()) {
            const QStringList es = Anchors(MarkdownHeadings(ReadText(kSpanish + QLatin1Char('/') + file)));
            const QStringList en = Anchors(MarkdownHeadings(ReadText(kEnglish + QLatin1Char('/') + file)));
            QCOMPARE(en.size(), es.size());
            for (qsizetype i = 0; i < es.size(); ++i) {
                QCOMPARE(ManualAnchorIn(kEnglish, kSpanish, file, es[i]), en[i]);
                QCOMPARE(ManualAnchorIn(kSpanish, kEnglish, file, en[i]), es[i]);
                ++checked;
            }
        }
        QVERIFY(checked > 50);
    }

    // A few places the program or a reader is likely to ask for.
    void knownPlaces_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("spanish");
        QTest::addColumn<QString>("english");
        QTest::newRow("contents page") << "indice.md" << "uso-de-este-manual" << "using-this-manual";
        QTest::newRow("accented") << "planta.md" << "el-tiempo-muerto" << "the-dead-time";
        QTest::newRow("dash in the heading") << "controlador.md" << "la-calculadora-de-zieglernichols"
                                             << "the-zieglernichols-calculator";
        QTest::newRow("hidden plant") << "ejercicios.md" << "la-planta-oculta" << "the-hidden-plant";
        QTest::newRow("chapter's title") << "placa.md" << "la-placa" << "the-board";
        QTest::newRow("no anchor: the top") << "planta.md" << "" << "";
        QTest::newRow("no such heading") << "planta.md" << "no-existe" << "";
        QTest::newRow("no such chapter") << "nada.md" << "la-planta" << "";
    }
    void knownPlaces() {
        QFETCH(QString, file);
        QFETCH(QString, spanish);
        QFETCH(QString, english);
        QCOMPARE(ManualAnchorIn(kEnglish, kSpanish, file, spanish), english);
    }

    // Code fences hide "#" lines; closing hashes, marks and links are no
    // part of the anchor; repeats are numbered as the window numbers them.
    void readingHeadings_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("anchors");
        QTest::addColumn<QList<int>>("levels");
        QTest::newRow("fenced comment") << "# A\n\n```toml\n# comment\n```\n\n~~~\n## not either\n~~~\n## B\n"
                                        << QStringList{"a", "b"} << QList<int>{1, 2};
        QTest::newRow("long fence") << "````\n```\n# inside\n```\n````\n### C\n" << QStringList{"c"} << QList<int>{3};
        QTest::newRow("closing hashes") << "## Closed ##\n" << QStringList{"closed"} << QList<int>{2};
        QTest::newRow("marks and link") << "## The `--seed N` option and [*link*](x.md#y)\n"
                                        << QStringList{"the---seed-n-option-and-link"} << QList<int>{2};
        QTest::newRow("repeats") << "# Use\n\n## Use\n\n### Use\n" << QStringList{"use", "use-1", "use-2"}
                                 << QList<int>{1, 2, 3};
        QTest::newRow("not headings") << "#hash\n    # indented code\n#\n" << QStringList{} << QList<int>{};
    }
    void readingHeadings() {
        QFETCH(QString, markdown);
        QFETCH(QStringList, anchors);
        QFETCH(QList<int>, levels);
        const QList<MarkdownHeading> headings = MarkdownHeadings(markdown);
        QCOMPARE(Anchors(headings), anchors);
        QList<int> found;
        for (const MarkdownHeading& h : headings) found << h.level;
        QCOMPARE(found, levels);
        QCOMPARE(Anchors(headings), WindowAnchors(markdown));
    }

    // A translation with fewer headings has no counterpart past its end.
    void shorterTranslation() {
        const QString from = QStringLiteral("# Uno\n\n## Dos\n\n## Tres\n");
        const QString to = QStringLiteral("# One\n\n## Two\n");
        QCOMPARE(CounterpartAnchor(from, to, QStringLiteral("dos")), QStringLiteral("two"));
        QCOMPARE(CounterpartAnchor(from, to, QStringLiteral("tres")), QString());
    }
};

QTEST_MAIN(ManualAnchorsTest)
#include "manual_anchors_test.moc"
