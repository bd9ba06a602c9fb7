/*
 * Shows the manual's Markdown chapters from the resource folder of the interface's language,
 * beside a list of them and over a search bar that stays hidden until asked for. List, links and
 * search all load a chapter through the browser's doSetSource, which then names the headings and
 * spaces the blocks, since both steps need the loaded document. The browser's sourceChanged signal
 * brings the list and the window title in line, so the browser's source is the one record of which
 * chapter is open. A search starts at the text cursor and, failing there, tries the other chapters
 * in the order of kChapters.
 */
#include "manualwindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextList>
#include <QTextTable>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "ui/shell/language.h"

namespace corvelan::ui {
namespace {

// Titles in Spanish; the list shows them in the interface's language.
constexpr ManualChapter kChapters[] = {
    {"indice.md", QT_TRANSLATE_NOOP("ManualWindow", "Índice")},
    {"planta.md", QT_TRANSLATE_NOOP("ManualWindow", "La planta")},
    {"controlador.md", QT_TRANSLATE_NOOP("ManualWindow", "El controlador")},
    {"metricas.md", QT_TRANSLATE_NOOP("ManualWindow", "Las métricas")},
    {"herramientas.md", QT_TRANSLATE_NOOP("ManualWindow", "Las herramientas")},
    {"ejercicios.md", QT_TRANSLATE_NOOP("ManualWindow", "Los ejercicios")},
    {"simulador.md", QT_TRANSLATE_NOOP("ManualWindow", "El simulador sin ventana")},
    {"placa.md", QT_TRANSLATE_NOOP("ManualWindow", "La placa")},
};

// Screenshots wider than this are shown scaled down, so the text column
// never needs a horizontal scroll bar.
constexpr int kMaxImageWidth = 640;

// The manual of the interface's language (":/manual" or ":/manual/en").
QString ResourcePath(const QString& file) { return ManualRoot(texts::CurrentLanguage()) + QLatin1Char('/') + file; }

// The chapters are Markdown: a link to another chapter is loaded as such,
// whatever the browser would guess. Headings get their anchors once loaded.
class ManualBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    // Only images are treated here; other resources pass through as the base class loaded them. An
    // image may arrive as undecoded file bytes or as a ready QImage, and both end in the same
    // QImage so that one null check covers a missing file and bytes that do not decode.
    QVariant loadResource(int type, const QUrl& name) override {
        QVariant loaded = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::ImageResource) return loaded;
        QImage image;
        if (loaded.typeId() == QMetaType::QByteArray) {
            image.loadFromData(loaded.toByteArray());
        } else if (loaded.typeId() == QMetaType::QImage) {
            image = loaded.value<QImage>();
        }
        if (image.isNull()) {
            // A picture not made yet leaves no broken-image mark in the text.
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }
        // Height follows width, so a 1280 x 800 picture is shown at 640 x 400; a picture of 640 or
        // less keeps its size.
        if (image.width() > kMaxImageWidth) image = image.scaledToWidth(kMaxImageWidth, Qt::SmoothTransformation);
        return image;
    }

protected:
    // Links arrive with an unknown type, OpenChapter with the Markdown type; both pass through
    // here. For a link to a heading of the same chapter the base class keeps the loaded document,
    // so the two steps after it run again on blocks already treated. They must therefore stay
    // repeatable: anchors are counted afresh and margins are set to fixed values or raised to a
    // minimum, never added to.
    void doSetSource(const QUrl& url, QTextDocument::ResourceType type) override {
        if (type == QTextDocument::UnknownResource && url.path().endsWith(QLatin1String(".md"), Qt::CaseInsensitive)) {
            type = QTextDocument::MarkdownResource;
        }
        QTextBrowser::doSetSource(url, type);
        NameHeadings(*document());
        SpaceBlocks();
        // The headings had no names while the base class loaded the text, so the jump to the
        // fragment has to be made after NameHeadings; it also comes after SpaceBlocks, whose
        // margins move the headings down. The fragment is decoded because anchors keep accented
        // letters as they are.
        if (url.hasFragment()) scrollToAnchor(url.fragment(QUrl::FullyDecoded));
    }

private:
    // Qt's Markdown leaves headings close to the text above them; some air
    // before each heading and after each paragraph makes a page readable.
    void SpaceBlocks() {
        // One edit block joins the changes to all the blocks, so the document is laid out once at
        // the end and not after each margin. The early "continue" lines stay inside the loop and
        // cannot skip endEditBlock.
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
            QTextBlockFormat f = b.blockFormat();
            const bool heading = f.headingLevel() > 0;
            if (heading) {
                f.setTopMargin(f.headingLevel() == 1 ? 4 : 14);
                f.setBottomMargin(6);
            } else if (b.textList() != nullptr) {
                // The last item of a list, before the text that follows.
                if (b.next().isValid() && b.next().textList() == b.textList()) continue;
                f.setBottomMargin(std::max(f.bottomMargin(), 6.0));
            } else if (QTextCursor(b).currentTable() == nullptr &&
                       !f.nonBreakableLines() && !f.hasProperty(QTextFormat::BlockCodeFence)) {
                // Plain paragraphs only: table cells and code blocks fall to the branch below and
                // keep their format, as a gap after each line would pull a code block apart.
                f.setBottomMargin(std::max(f.bottomMargin(), 6.0));
            } else {
                continue;
            }
            // With no selection, setBlockFormat changes just the block that holds the cursor, so
            // the cursor is moved to each block first.
            cursor.setPosition(b.position());
            cursor.setBlockFormat(f);
        }
        cursor.endEditBlock();
    }
};

// Whether a chapter's text, as shown, holds what (case aside).
bool ChapterContains(const QString& file, const QString& what) {
    // The chapter is parsed into a document of its own, so the search sees the text without
    // Markdown marks or link targets, as FindNext will see it once the chapter is open. Searching
    // the raw file could report a match that the shown page does not have. A file that cannot be
    // opened counts as having no match.
    QFile f(ResourcePath(file));
    if (!f.open(QIODevice::ReadOnly)) return false;
    QTextDocument doc;
    doc.setMarkdown(QString::fromUtf8(f.readAll()));
    return !doc.find(what).isNull();
}

}  // namespace

std::span<const ManualChapter> ManualChapters() noexcept { return kChapters; }

QUrl ManualUrl(const QString& file, const QString& anchor) {
    QUrl url;
    url.setScheme(QStringLiteral("qrc"));
    // mid(1) drops the colon that starts a resource path, as the qrc scheme takes its place:
    // ":/manual/en" and "planta.md" give "qrc:/manual/en/planta.md".
    url.setPath(ManualRoot(texts::CurrentLanguage()).mid(1) + QLatin1Char('/') + file);
    if (!anchor.isEmpty()) url.setFragment(anchor);
    return url;
}

// Spaces are turned one by one and not merged, so "A - B" becomes "a---b": a hyphen for each space
// and the one already there. Spaces at the ends are trimmed first and leave no hyphen. Letters are
// judged by Unicode, which keeps accents.
QString HeadingAnchor(const QString& heading) {
    QString anchor;
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) {
            anchor += c;
        } else if (c == QLatin1Char(' ')) {
            anchor += QLatin1Char('-');
        }
    }
    return anchor;
}

void NameHeadings(QTextDocument& document) {
    QHash<QString, int> seen;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        // A block's length counts its closing separator, so a length of 1 is a heading without
        // text, with no characters to carry an anchor.
        if (b.blockFormat().headingLevel() == 0 || b.length() <= 1) continue;
        QString anchor = HeadingAnchor(b.text());
        // Repeats are counted under the plain anchor, before the suffix is added: three headings
        // "Notas" find 0, 1 and 2 and become "notas", "notas-1" and "notas-2".
        const int repeats = seen.value(anchor, 0);
        seen[anchor] = repeats + 1;
        if (repeats > 0) anchor += QLatin1Char('-') + QString::number(repeats);
        QTextCharFormat named;
        named.setAnchor(true);
        named.setAnchorNames({anchor});
        cursor.setPosition(b.position());
        // The selection stops before the block's separator, so it covers the heading's own text
        // and nothing of the next block. Merging adds the anchor and leaves the size and weight of
        // the heading's characters alone.
        cursor.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(named);
    }
    cursor.endEditBlock();
}

// The widgets are created without a parent; the layouts and the splitter below adopt them, and
// through these the window comes to own them. One left out of a layout would need its own parent.
// The signals are connected once the list is filled, and the first chapter is opened last so that
// FollowSource already hears of it.
ManualWindow::ManualWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      contents_(new QListWidget),
      text_(new ManualBrowser),
      searchBar_(new QWidget),
      search_(new QLineEdit),
      note_(new QLabel) {
    setObjectName(QStringLiteral("manualWindow"));
    setWindowTitle(tr("Manual de Corvelan RC"));
    resize(960, 700);

    contents_->setObjectName(QStringLiteral("manualContents"));
    QFont listFont = contents_->font();
    listFont.setPixelSize(14);
    contents_->setFont(listFont);
    // Tahoma's ascent leaves no room for the accent of a capital ("Índice"):
    // each row is taller than the font, and the text centred in it.
    const int rowHeight = QFontMetrics(listFont).height() + 8;
    for (const ManualChapter& c : kChapters) {
        auto* item = new QListWidgetItem(QCoreApplication::translate("ManualWindow", c.title), contents_);
        // The row keeps its file name apart from the translated title: FollowSource and the row
        // handler match chapters by file, which is the same in either language.
        item->setData(Qt::UserRole, QString::fromLatin1(c.file));
        item->setSizeHint(QSize(0, rowHeight));
    }
    contents_->setMinimumWidth(170);
    contents_->setSpacing(2);

    text_->setObjectName(QStringLiteral("manualText"));
    text_->setOpenExternalLinks(true);
    QFont font = text_->font();
    font.setPixelSize(14);
    text_->document()->setDefaultFont(font);
    text_->document()->setDocumentMargin(12);
    // A match stays marked while the search box has the focus.
    QPalette palette = text_->palette();
    palette.setBrush(QPalette::Inactive, QPalette::Highlight, palette.brush(QPalette::Active, QPalette::Highlight));
    palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     palette.brush(QPalette::Active, QPalette::HighlightedText));
    text_->setPalette(palette);

    searchBar_->setObjectName(QStringLiteral("manualSearchBar"));
    search_->setObjectName(QStringLiteral("manualSearch"));
    search_->setPlaceholderText(tr("Buscar en el manual"));
    search_->setClearButtonEnabled(true);
    note_->setObjectName(QStringLiteral("manualSearchNote"));
    auto* searchRow = new QHBoxLayout(searchBar_);
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->addWidget(new QLabel(tr("Buscar:")));
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(note_, 1);
    searchBar_->hide();

    auto* right = new QWidget;
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(text_, 1);
    column->addWidget(searchBar_);
    auto* splitter = new QSplitter;
    splitter->addWidget(contents_);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 760});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(splitter);

    connect(contents_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0) return;
        const QString file = contents_->item(row)->data(Qt::UserRole).toString();
        // A row whose chapter is already shown is not loaded again, which would lose the reader's
        // place in it.
        if (text_->source().fileName() != file) OpenChapter(file);
    });
    connect(text_, &QTextBrowser::sourceChanged, this, &ManualWindow::FollowSource);
    connect(search_, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    // textEdited reports typing, not text set by the program; the note spoke of the former text,
    // so it goes as soon as that changes.
    connect(search_, &QLineEdit::textEdited, note_, &QLabel::clear);
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, &ManualWindow::ShowSearch);
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, [this] {
        // With the bar hidden, F3 in either direction only opens it, so a search never runs on
        // text the user cannot see.
        if (searchBar_->isHidden()) return ShowSearch();
        FindNext();
    });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this, [this] {
        if (searchBar_->isHidden()) return ShowSearch();
        FindNext(true);
    });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        // Escape works in two steps: the first press puts the search bar away, the next closes the
        // window.
        if (searchBar_->isVisible()) {
            HideSearch();
        } else {
            close();
        }
    });

    OpenChapter(QString::fromLatin1(kChapters[0].file));
}

void ManualWindow::OpenChapter(const QString& file, const QString& anchor) {
    text_->setSource(ManualUrl(file, anchor), QTextDocument::MarkdownResource);
}

QUrl ManualWindow::Source() const { return text_->source(); }

void ManualWindow::FollowSource(const QUrl& url) {
    const QString file = url.fileName();
    for (int row = 0; row < contents_->count(); ++row) {
        if (contents_->item(row)->data(Qt::UserRole).toString() != file) continue;
        // The row is only following a chapter that is already loading, so the list's signals are
        // held back; otherwise the change would reach the row handler as if the user had picked
        // it.
        const QSignalBlocker quiet(contents_);
        contents_->setCurrentRow(row);
        break;
    }
    setWindowTitle(tr("Manual de Corvelan RC: %1")
                       .arg(contents_->currentItem() != nullptr ? contents_->currentItem()->text() : file));
}

void ManualWindow::ShowSearch() {
    searchBar_->show();
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

void ManualWindow::HideSearch() {
    searchBar_->hide();
    note_->clear();
    text_->setFocus(Qt::OtherFocusReason);
}

// Searching from a cursor with a selection starts past it, at its end going forward and at its
// start going backward. As the match found is made the selection below, each call moves on to the
// next one.
bool ManualWindow::FindNext(bool backward) {
    const QString what = search_->text();
    note_->clear();
    if (what.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (backward) flags |= QTextDocument::FindBackward;
    QTextCursor found = text_->document()->find(what, text_->textCursor(), flags);

    // Not further on in this chapter: the following chapters in turn, and
    // last this one again from its other end.
    const int n = static_cast<int>(std::size(kChapters));
    int current = 0;
    for (int i = 0; i < n; ++i) {
        if (text_->source().fileName() == QLatin1String(kChapters[i].file)) current = i;
    }
    for (int step = 1; step <= n && found.isNull(); ++step) {
        // Adding n before the second remainder keeps the index in range, since % gives a negative
        // result for a negative number. With 8 chapters, going back from chapter 0, step 1 gives
        // -1, then 7. Step n comes back to the current chapter.
        const int i = ((current + (backward ? -step : step)) % n + n) % n;
        const QString file = QString::fromLatin1(kChapters[i].file);
        if (i != current) {
            // Chapters are tested unseen, so the browser does not flick through pages without a
            // match and the reader stays in place when nothing is found.
            if (!ChapterContains(file, what)) continue;
            OpenChapter(file);
        }
        // Opening a chapter changes the document, so a new cursor is made on each turn, at the
        // start going forward or at the end going backward.
        QTextCursor from(text_->document());
        if (backward) from.movePosition(QTextCursor::End);
        found = text_->document()->find(what, from, flags);
    }

    if (found.isNull()) {
        note_->setText(tr("No se encuentra «%1».").arg(what));
        return false;
    }
    text_->setTextCursor(found);
    text_->ensureCursorVisible();
    return true;
}

}  // namespace corvelan::ui
