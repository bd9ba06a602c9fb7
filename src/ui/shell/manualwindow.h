#pragma once
// "Ayuda → Manual": the Spanish manual the program carries (the Markdown files
// of docs/manual, built in as the resource folder :/manual) in a window of its
// own: the chapters' list, the chapter shown with Qt's Markdown support, links
// between chapters and to their headings, and search over the whole manual
// (Ctrl+F, then Enter or F3). Window thread only.
#include <QUrl>
#include <QWidget>
#include <span>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;
class QTextDocument;
class QWidget;

namespace corvelan::ui {

struct ManualChapter {
    const char* file;   // in the resource folder, e.g. "planta.md"
    const char* title;  // as the contents list shows it
};

// The chapters in reading order; the first is the contents page.
std::span<const ManualChapter> ManualChapters() noexcept;

// A chapter's address inside the program, with an optional heading anchor.
QUrl ManualUrl(const QString& file, const QString& anchor = QString());

// The anchor of a heading, as GitHub names them: the text in lower case,
// every character but letters, digits, '-', '_' and spaces dropped, each
// space turned into '-' ("Límites y golpe" -> "límites-y-golpe"). Within a
// document a repeated anchor takes "-1", "-2"... Links in the manual are
// written to this rule.
QString HeadingAnchor(const QString& heading);

// Gives every heading of the document its anchor name (HeadingAnchor, with
// the repeat suffixes), so that "#anchor" in a link reaches it.
void NameHeadings(QTextDocument& document);

class ManualWindow : public QWidget {
    Q_OBJECT
public:
    explicit ManualWindow(QWidget* parent = nullptr);

    // Shows a chapter, at a heading when anchor is given.
    void OpenChapter(const QString& file, const QString& anchor = QString());
    QUrl Source() const;

    // Ctrl+F: the search box, shown and focused with its text selected.
    void ShowSearch();
    // Enter or F3 (forward), Shift+F3 (backward): the next match after the
    // selection, going on through the following chapters and round to the
    // start. False, with the note "No se encuentra «…»", when the manual has
    // none.
    bool FindNext(bool backward = false);

    QListWidget* Contents() const { return contents_; }
    QTextBrowser* Text() const { return text_; }
    QLineEdit* Search() const { return search_; }
    QLabel* SearchNote() const { return note_; }

private:
    void FollowSource(const QUrl& url);
    void HideSearch();

    QListWidget* contents_;
    QTextBrowser* text_;
    QWidget* searchBar_;
    QLineEdit* search_;
    QLabel* note_;
};

}  // namespace corvelan::ui
