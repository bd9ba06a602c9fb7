/*
 * Settles the language of a start and keeps the operator's choice as one idioma= line inside the
 * layout file shared with the docks. Saving and SavedLanguageLine both format that line through
 * LanguageLine, so they write it alike. Nothing is cached here: each query reads the file again.
 */
#include "language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>

#include "ui/platform/localesettings.h"
#include "ui/platform/wholefile.h"
#include "ui/shell/workbench.h"

namespace corvelan::ui {

texts::Language StartLanguage(const QStringList& args, QStringList& rest, QString& fault) {
    std::optional<texts::Language> given;
    rest.clear();
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The first argument is the program's name, so it goes to `rest` unexamined.
        if (i > 0 && args[i] == QLatin1String("--lang")) {
            const QString value = i + 1 < args.size() ? args[i + 1] : QString();
            if (const auto l = texts::ParseLanguage(value.toStdString())) {
                // The last valid --lang wins, and a bad one after it only sets `fault`.
                given = l;
            } else {
                fault = QStringLiteral("corvelan-rc: --lang '%1': %2")
                            .arg(value, QString::fromUtf8(texts::Tx("debe ser es o en")));
            }
            // Skips the value, good or bad, so that it never lands in `rest`.
            ++i;
            continue;
        }
        rest.push_back(args[i]);
    }
    if (given) return *given;
    return SavedLanguage().value_or(texts::Language::Spanish);
}

namespace {
QByteArray LanguageLine(std::optional<texts::Language> language) {
    if (!language) return {};
    return QByteArray("idioma=") + texts::LanguageCode(*language) + "\n";
}
}  // namespace

std::optional<texts::Language> SavedLanguage() {
    QFile file(Workbench::LayoutFile());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::optional<texts::Language> language;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        // The last such line decides: "idioma=en" passes "en" on, while a later unreadable value
        // clears an earlier good one.
        if (line.startsWith("idioma=")) language = texts::ParseLanguage(line.mid(7).toStdString());
    }
    return language;
}

QString SaveLanguage(texts::Language language) {
    const QString path = Workbench::LayoutFile();
    QByteArray bytes;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The split leaves an empty piece after the final newline; kept, it would add a blank
            // line at each save.
            if (line.isEmpty() || line.trimmed().startsWith("idioma=")) continue;
            bytes += line + "\n";
        }
        file.close();
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    return SaveWholeFile(path, bytes + LanguageLine(language));
}

QByteArray SavedLanguageLine() { return LanguageLine(SavedLanguage()); }

bool ApplyLanguage(texts::Language language) {
    texts::SetLanguage(language);
    if (language == texts::Language::Spanish) return InstallQtSpanish();
    // Qt's own dialogs speak English without a translation.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/i18n/corvelan_en.qm"))) {
        delete translator;
        return false;
    }
    // Installing takes no ownership: the application, as parent, keeps the translator alive and
    // frees it.
    return QCoreApplication::installTranslator(translator);
}

QString ManualRoot(texts::Language language) {
    if (language == texts::Language::English && QDir(QStringLiteral(":/manual/en")).exists()) {
        return QStringLiteral(":/manual/en");
    }
    return QStringLiteral(":/manual");
}

}  // namespace corvelan::ui
