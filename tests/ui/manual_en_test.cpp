// The English manual (docs/manual/en) against the Spanish one it translates:
// the same chapters under the same file names, built in as :/manual/en; in
// each chapter the same headings (count, levels, order), so that every
// Spanish heading's anchor has its English counterpart; the same tables,
// with the same first cells where those are keys or options in backticks;
// the same code blocks, byte for byte (commands and files do not change with
// the language); every link reaching an English chapter and heading; and
// every picture there, as the window resolves it (one the Spanish manual
// has not taken yet aside).
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "ui/shell/manualwindow.h"

using namespace corvelan::ui;

namespace {

struct Table {
    int rows = 0;            // the header, the rule and the body
    QStringList keyCells;    // the first cells, when each body row's is in backticks
};

struct Chapter {
    QString text;                  // the Markdown as written
    QList<int> levels;             // of its headings, in order
    QStringList anchors;           // of its headings, in order (repeats numbered)
    QStringList links;             // every link's target, as written
    QStringList images;            // every picture's name, as written
    QList<Table> tables;
    QStringList codeBlocks;        // fenced blocks, fence lines included
};

// Tables and fenced code blocks from the text as written, line by line.
void ReadBlocks(Chapter& c) {
    static const QRegularExpression fence(QStringLiteral("^ {0,3}(`{3,}|~{3,})"));
    QString open;
    QString block;
    Table table;
    bool inTable = false;
    auto endTable = [&] {
        if (!inTable) return;
        // No key table when a body row's first cell is not a key.
        if (table.keyCells.size() != table.rows - 2) table.keyCells.clear();
        c.tables << table;
        table = Table{};
        inTable = false;
    };
    for (const QString& line : c.text.split(QLatin1Char('\n'))) {
        if (!open.isEmpty()) {
            block += line + QLatin1Char('\n');
            if (line.trimmed().startsWith(open) && line.trimmed().count(open[0]) == line.trimmed().size()) {
                c.codeBlocks << block;
                open.clear();
            }
            continue;
        }
        const QRegularExpressionMatch f = fence.match(line);
        if (f.hasMatch()) {
            endTable();
            open = f.captured(1);
            block = line + QLatin1Char('\n');
            continue;
        }
        if (!line.startsWith(QLatin1Char('|'))) {
            endTable();
            continue;
        }
        inTable = true;
        ++table.rows;
        const QString first = line.section(QLatin1Char('|'), 1, 1).trimmed();
        if (table.rows > 2 && first.startsWith(QLatin1Char('`'))) table.keyCells << first;
    }
    endTable();
}

Chapter ReadChapter(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    Chapter c;
    c.text = QString::fromUtf8(f.readAll());
    // Parsed by Qt as the window shows it, so that code blocks hold no links.
    QTextDocument doc;
    doc.setMarkdown(c.text);
    NameHeadings(doc);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) c.images << format.toImageFormat().name();
            if (!format.anchorHref().isEmpty() && !c.links.contains(format.anchorHref())) {
                c.links << format.anchorHref();
            }
        }
        if (b.blockFormat().headingLevel() > 0 && b.length() > 1) {
            c.levels << b.blockFormat().headingLevel();
            c.anchors << b.begin().fragment().charFormat().anchorNames().value(0);
        }
    }
    ReadBlocks(c);
    return c;
}

QMap<QString, Chapter> ReadManual(const QDir& dir) {
    QMap<QString, Chapter> chapters;
    for (const QString& file : dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
        chapters.insert(file, ReadChapter(dir.filePath(file)));
    }
    return chapters;
}

}  // namespace

class ManualEnglishTest : public QObject {
    Q_OBJECT

private:
    QDir spanishDir_{QStringLiteral(CORVELAN_MANUAL)};
    QDir englishDir_{QStringLiteral(CORVELAN_MANUAL_EN)};
    QMap<QString, Chapter> spanish_;
    QMap<QString, Chapter> english_;

private slots:
    void initTestCase() {
        spanish_ = ReadManual(spanishDir_);
        english_ = ReadManual(englishDir_);
        QVERIFY(spanish_.size() >= 7);
    }

    // The same file names, each built into the program as :/manual/en.
    void everyChapterIsTranslated() {
        QCOMPARE(english_.keys(), spanish_.keys());
        for (const QString& file : english_.keys()) {
            QFile built(QStringLiteral(":/manual/en/") + file);
            QVERIFY2(built.open(QIODevice::ReadOnly), qPrintable(file + " is not in :/manual/en"));
            QFile source(englishDir_.filePath(file));
            QVERIFY(source.open(QIODevice::ReadOnly));
            QVERIFY2(built.readAll() == source.readAll(), qPrintable(file + " differs from the built-in copy"));
        }
    }

    // The n-th heading of a chapter is the n-th of its translation, at the
    // same level; their anchors differ only by language.
    void headingsMatch() {
        for (auto it = spanish_.cbegin(); it != spanish_.cend(); ++it) {
            const Chapter& en = english_[it.key()];
            QVERIFY2(it->levels.size() > 0, qPrintable(it.key()));
            QVERIFY2(en.levels == it->levels,
                     qPrintable(it.key() + QStringLiteral(": %1 headings in Spanish, %2 in English, or their levels differ")
                                              .arg(it->levels.size())
                                              .arg(en.levels.size())));
            for (const QString& anchor : en.anchors) QVERIFY2(!anchor.isEmpty(), qPrintable(it.key()));
        }
    }

    // Tables keep their rows; a table of keys or options keeps its keys,
    // one a row, in the same order.
    void tablesMatch() {
        for (auto it = spanish_.cbegin(); it != spanish_.cend(); ++it) {
            const Chapter& en = english_[it.key()];
            QCOMPARE(en.tables.size(), it->tables.size());
            for (qsizetype t = 0; t < it->tables.size(); ++t) {
                const QString where = it.key() + QStringLiteral(", table %1").arg(t + 1);
                QVERIFY2(en.tables[t].rows == it->tables[t].rows, qPrintable(where + ": rows differ"));
                QVERIFY2(en.tables[t].keyCells == it->tables[t].keyCells, qPrintable(where + ": keys differ"));
            }
        }
        // The check sees the key tables it is meant for.
        QVERIFY(spanish_[QStringLiteral("ejercicios.md")].tables.value(0).keyCells.contains(QStringLiteral("`planta.k`")));
        QVERIFY(spanish_[QStringLiteral("simulador.md")].tables.value(0).keyCells.contains(QStringLiteral("`--seed N`")));
    }

    // Commands, files and what the programs print stay as they are.
    void codeBlocksAreTheSame() {
        for (auto it = spanish_.cbegin(); it != spanish_.cend(); ++it) {
            const Chapter& en = english_[it.key()];
            QCOMPARE(en.codeBlocks.size(), it->codeBlocks.size());
            for (qsizetype b = 0; b < it->codeBlocks.size(); ++b) {
                QVERIFY2(en.codeBlocks[b] == it->codeBlocks[b],
                         qPrintable(it.key() + QStringLiteral(": code block %1 differs:\n").arg(b + 1) + en.codeBlocks[b]));
            }
        }
    }

    // Every link of the English manual stays in it: an English chapter and,
    // with "#anchor", one of its headings; only web addresses lead out.
    void everyLinkResolves() {
        int checked = 0;
        for (auto it = english_.cbegin(); it != english_.cend(); ++it) {
            for (const QString& href : it->links) {
                const QUrl url(href);
                const QString where = QStringLiteral("en/") + it.key() + QStringLiteral(": ") + href;
                if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) continue;
                QVERIFY2(url.isRelative() && !url.path().contains(QLatin1String("..")), qPrintable(where));
                const QString target = url.path().isEmpty() ? it.key() : url.path();
                QVERIFY2(english_.contains(target), qPrintable(where + ": no such chapter"));
                if (url.hasFragment()) {
                    QVERIFY2(english_[target].anchors.contains(url.fragment(QUrl::FullyDecoded)),
                             qPrintable(where + ": no such heading"));
                }
                ++checked;
            }
        }
        QVERIFY(checked > 20);
    }

    // A picture is the same one the Spanish chapter shows, in its place, and
    // it is there: in the sources (for the web and the installed files) and
    // in the program, where the window resolves it against the chapter.
    void picturesExist() {
        QTextBrowser browser;
        for (auto it = english_.cbegin(); it != english_.cend(); ++it) {
            const QStringList& spanish = spanish_[it.key()].images;
            QCOMPARE(it->images.size(), spanish.size());
            browser.setSource(QUrl(QStringLiteral("qrc:/manual/en/") + it.key()), QTextDocument::MarkdownResource);
            for (qsizetype i = 0; i < it->images.size(); ++i) {
                const QString& image = it->images[i];
                const QString where = QStringLiteral("en/") + it.key() + QStringLiteral(": ") + image;
                QVERIFY2(QFileInfo(image).fileName() == QFileInfo(spanish[i]).fileName(), qPrintable(where));
                QVERIFY2(image == QStringLiteral("img/") + QFileInfo(image).fileName() ||
                             image == QStringLiteral("../img/") + QFileInfo(image).fileName(),
                         qPrintable(where));
                if (!QFile::exists(spanishDir_.filePath(spanish[i]))) {
                    // Not taken in either language yet: the window shows nothing.
                    qInfo("%s is not there yet", qPrintable(where));
                    continue;
                }
                QVERIFY2(QFile::exists(englishDir_.filePath(image)), qPrintable(where + ": no such file"));
                const QVariant loaded = browser.loadResource(QTextDocument::ImageResource, QUrl(image));
                QVERIFY2(loaded.typeId() == QMetaType::QByteArray && !loaded.toByteArray().isEmpty(),
                         qPrintable(where + ": not in the program"));
                if (image.startsWith(QLatin1String(".."))) {
                    qInfo("%s: the Spanish picture, until one is taken in English", qPrintable(where));
                }
            }
        }
    }
};

QTEST_MAIN(ManualEnglishTest)
#include "manual_en_test.moc"
