#pragma once
// The manual in two languages: a chapter has the same file name and the same
// headings, in the same order and at the same levels, in either folder, so a
// place in one chapter (its heading's anchor) names the same place in the
// other. The headings are read from the Markdown text itself (Qt Core only),
// with their anchors by GitHub's rule, the one the manual's window uses.
#include <QList>
#include <QString>

namespace corvelan::ui {

struct MarkdownHeading {
    int level = 0;   // 1 for "#", 2 for "##"...
    QString text;    // as shown: no marks, a link's text only
    QString anchor;  // GitHub's rule, "-1", "-2"... on repeats
};

// The headings of a Markdown text in order; lines in fenced code blocks are
// not headings.
QList<MarkdownHeading> MarkdownHeadings(const QString& markdown);

// The anchor of the heading in `to` at the position the heading named
// `anchor` has in `from` (the n-th heading of one chapter to the n-th of its
// translation); empty when `from` has no such heading or `to` has fewer.
QString CounterpartAnchor(const QString& from, const QString& to, const QString& anchor);

// The same for a chapter's file in two folders of the manual (":/manual" and
// ":/manual/en" in the program): the anchor to open in `toFolder` for the
// place `anchor` of `fromFolder`. Empty anchor in, or a chapter or heading
// not found, gives an empty anchor (the chapter's top).
QString ManualAnchorIn(const QString& toFolder, const QString& fromFolder, const QString& file,
                       const QString& anchor);

}  // namespace corvelan::ui
