/*
 * Gives the application one fixed look by setting style, palette and font on the QApplication. The
 * single entry point works in that order and makes sure that the family names Tahoma and Arial
 * lead to a usable face before it asks for Tahoma. The two font helpers change Qt's process-wide
 * font database and substitution table, so they hand nothing back: code simply asks for the family
 * by name.
 */
#include "style.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace corvelan::ui {

namespace {

// Debian's fonts-wine ships a Tahoma-compatible face outside fontconfig's
// path, regular and bold. Both are loaded: a bold that Qt synthesizes from
// the regular face smears the narrow letters ("Ki" reads "Kl", "TI" touches).
constexpr const char* kWineFontDirs[] = {
    "/usr/share/wine/fonts/",
    "/usr/lib/wine/fonts/",
};

bool HasFamily(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

void EnsureTahoma() {
    if (HasFamily(QStringLiteral("Tahoma"))) return;
    for (const char* dir : kWineFontDirs) {
        const QString regular = QString::fromLatin1(dir) + QStringLiteral("tahoma.ttf");
        // addApplicationFont returns -1 for a file Qt cannot load, so a damaged file in the first
        // folder still lets the second one be tried.
        if (!QFile::exists(regular) || QFontDatabase::addApplicationFont(regular) < 0) continue;
        const QString bold = QString::fromLatin1(dir) + QStringLiteral("tahomabd.ttf");
        if (QFile::exists(bold)) QFontDatabase::addApplicationFont(bold);
        break;
    }
    // Asks the database again rather than relying on the load: a file may load and yet register
    // another family name, and then the substitutes are still needed.
    if (HasFamily(QStringLiteral("Tahoma"))) return;
    // Narrow sans faces first: Tahoma is narrow, and the labels are sized for it.
    const QStringList standIns = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                  QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("Sans Serif")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), standIns);
}

void EnsureArial() {
    if (HasFamily(QStringLiteral("Arial"))) return;
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
}

QPalette ClassicPalette() {
    const QColor face(240, 240, 240);
    QPalette pal(face);  // derives light, mid, dark and shadow from the face
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::ButtonText, Qt::black);
    pal.setColor(QPalette::Highlight, QColor(0, 120, 215));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    pal.setColor(QPalette::ToolTipText, Qt::black);
    pal.setColor(QPalette::PlaceholderText, QColor(128, 128, 128));
    // The calls above without a colour group set all groups at once. The disabled colours must
    // therefore come after them, or they would be overwritten.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
    pal.setColor(QPalette::Disabled, QPalette::Base, face);
    return pal;
}

}  // namespace

void ApplyClassicLook(QApplication& app) {
    // create returns null when the style is missing, and the current style then stays. The
    // application takes ownership of the new one.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(ClassicPalette());
    EnsureTahoma();
    EnsureArial();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    app.setFont(font);
}

}  // namespace corvelan::ui
