// The manual's files as written in docs/manual: every chapter is in the
// program and in its contents list, every link between chapters names a file
// that exists and, with "#anchor", a heading of that file (by the heading
// rule of HeadingAnchor), and pictures are referred to inside img/.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "ui/shell/manualwindow.h"

using namespace corvelan::ui;

namespace {

struct Chapter {
    QStringList anchors;  // of its headings
    QStringList links;    // every link's target, as written
    QStringList images;   // every picture's name, as written
};

Chapter ReadChapter(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    // Parsed by Qt as the window shows it, so that code blocks hold no links.
    QTextDocument doc;
    doc.setMarkdown(QString::fromUtf8(f.readAll()));
    NameHeadings(doc);
    Chapter c;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) c.images << format.toImageFormat().name();
            if (!format.anchorHref().isEmpty() && !c.links.contains(format.anchorHref())) {
                c.links << format.anchorHref();
            }
            for (const QString& name : format.anchorNames()) {
                if (!c.anchors.contains(name)) c.anchors << name;
            }
        }
    }
    return c;
}

}  // namespace

class ManualLinksTest : public QObject {
    Q_OBJECT

private:
    QDir dir_{QStringLiteral(CORVELAN_MANUAL)};
    QMap<QString, Chapter> chapters_;

private slots:
    void initTestCase() {
        for (const QString& file : dir_.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
            chapters_.insert(file, ReadChapter(dir_.filePath(file)));
        }
        QVERIFY(chapters_.size() >= 7);
    }

    // The heading rule, GitHub's: lower case, punctuation dropped (the
    // en dash too), accents kept, spaces to hyphens; repeats numbered.
    void headingAnchors_data() {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("plain") << "Claves del archivo" << "claves-del-archivo";
        QTest::newRow("accents") << "Tendencia y período" << "tendencia-y-período";
        QTest::newRow("dash") << "La calculadora de Ziegler–Nichols" << "la-calculadora-de-zieglernichols";
        QTest::newRow("punctuation") << "Opciones (de la planta): `--stages`" << "opciones-de-la-planta---stages";
        QTest::newRow("underscore") << "La clave ruido_medida" << "la-clave-ruido_medida";
    }
    void headingAnchors() {
        QFETCH(QString, heading);
        QFETCH(QString, anchor);
        QCOMPARE(HeadingAnchor(heading), anchor);
    }
    void repeatedHeadingsAreNumbered() {
        QTextDocument doc;
        doc.setMarkdown(QStringLiteral("# Uso\n\ntexto\n\n## Uso\n\n### Uso\n"));
        NameHeadings(doc);
        QStringList names;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().headingLevel() > 0) names << b.begin().fragment().charFormat().anchorNames();
        }
        QCOMPARE(names, QStringList({"uso", "uso-1", "uso-2"}));
    }

    // The files, the program's resource and the contents list hold the same
    // chapters, and the contents page links to each of the others.
    void everyChapterIsInTheProgram() {
        QStringList listed;
        for (const ManualChapter& c : ManualChapters()) listed << QString::fromLatin1(c.file);
        QStringList files = chapters_.keys();
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, files);
        for (const QString& file : files) {
            QFile built(QStringLiteral(":/manual/") + file);
            QVERIFY2(built.open(QIODevice::ReadOnly), qPrintable(file));
            QFile source(dir_.filePath(file));
            QVERIFY(source.open(QIODevice::ReadOnly));
            QVERIFY2(built.readAll() == source.readAll(), qPrintable(file + " differs from the built-in copy"));
        }
        const QString first = QString::fromLatin1(ManualChapters().front().file);
        for (const QString& file : files) {
            if (file == first) continue;
            QVERIFY2(chapters_[first].links.contains(file), qPrintable(first + " does not link to " + file));
        }
    }

    // Every link inside the manual reaches a chapter and, with an anchor, one
    // of its headings; only web addresses lead out of it.
    void everyLinkResolves() {
        int checked = 0;
        for (auto it = chapters_.cbegin(); it != chapters_.cend(); ++it) {
            for (const QString& href : it->links) {
                const QUrl url(href);
                const QString where = it.key() + ": " + href;
                if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) continue;
                QVERIFY2(url.isRelative() && !url.path().contains(QLatin1String("..")), qPrintable(where));
                const QString target = url.path().isEmpty() ? it.key() : url.path();
                QVERIFY2(chapters_.contains(target), qPrintable(where + ": no such chapter"));
                if (url.hasFragment()) {
                    QVERIFY2(chapters_[target].anchors.contains(url.fragment(QUrl::FullyDecoded)),
                             qPrintable(where + ": no such heading"));
                }
                ++checked;
            }
        }
        QVERIFY(checked > 20);
    }

    // Pictures are PNG files inside img/; one not made yet shows nothing.
    void picturesLiveInImg() {
        for (auto it = chapters_.cbegin(); it != chapters_.cend(); ++it) {
            for (const QString& image : it->images) {
                QVERIFY2(image.startsWith(QLatin1String("img/")) && image.endsWith(QLatin1String(".png")) &&
                             !image.contains(QLatin1String("..")),
                         qPrintable(it.key() + ": " + image));
                if (!QFile::exists(dir_.filePath(image))) qInfo("%s: %s is not there yet", qPrintable(it.key()), qPrintable(image));
            }
        }
    }
};

QTEST_MAIN(ManualLinksTest)
#include "manual_links_test.moc"
