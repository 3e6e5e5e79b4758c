/*
 * Guards event delivery against exceptions and sets up the application's font and Qt's
 * translations. An exception thrown in a handler reaches notify(), which turns it into an error
 * box and lets the event loop carry on. The two setup functions work on an existing application
 * object and leave its font or texts as they are when the fonts or the catalogue are not
 * installed.
 */
#include "shell/zelqaapplication.h"

#include "widgets/messagebox.h"

#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

ZelqaApplication::ZelqaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZelqaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showExceptionBox(error);
    } catch (...) {
        showUnknownExceptionBox();
    }
    return false;
}

void showExceptionBox(const std::exception& error) {
    QString text = QString::fromUtf8(error.what());
    if (text.isEmpty())
        text = QString::fromUtf8("エラーが発生しました。");
    ShowMessage(BoxKind::Error, text);
}

void showUnknownExceptionBox() {
    ShowMessage(BoxKind::Error, QString::fromUtf8("予期しないエラーが発生しました。"));
}

void applyJapaneseFont(QApplication& application) {
    static const char* const preferred[] = {"IPAPGothic",   "IPAGothic",    "Noto Sans CJK JP",
                                            "Noto Sans JP", "TakaoPGothic", "VL PGothic"};
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    // Every installed family is kept, in order of preference, so each backs up the one before it.
    // With "Noto Sans CJK JP" and "VL PGothic" installed and "DejaVu Sans" as the default, the
    // list ends as those three in that order.
    for (const char* name : preferred) {
        const QString family = QString::fromLatin1(name);
        if (installed.contains(family, Qt::CaseInsensitive))
            families.append(family);
    }
    if (families.isEmpty())
        return; // leave the default font: fontconfig's own fallback is the best we can do
    QFont font = application.font();
    const QString defaultFamily = font.family();
    if (!families.contains(defaultFamily, Qt::CaseInsensitive))
        families.append(defaultFamily);
    font.setFamilies(families);
    application.setFont(font);
}

bool installQtTranslations(QApplication& application) {
    static const char kTranslatorName[] = "zelqa-qt-translator";
    // The object name marks the translator installed by an earlier call, so a second call adds
    // none.
    if (application.findChild<QTranslator*>(QString::fromLatin1(kTranslatorName), Qt::FindDirectChildrenOnly))
        return true;
    auto* translator = new QTranslator(&application);
    translator->setObjectName(QString::fromLatin1(kTranslatorName));
    // qtbase holds every text of Qt Widgets the program shows; the "qt_ja"
    // catalogue would also pull in modules it does not use.
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Deleting it also takes it off the application's children, so a later call tries again
        // instead of finding a failed translator.
        delete translator;
        return false;
    }
    return true;
}
