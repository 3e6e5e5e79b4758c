#pragma once

// The program's QApplication. Errors raised as exceptions (serial port,
// file and settings I/O) are caught here, at the edge of the event loop:
// the handler that raised one ends there, its message is shown in an error
// box and the program goes on. No exception ever crosses Qt's event loop.

#include <QApplication>

class ZelqaApplication : public QApplication {
    Q_OBJECT
public:
    ZelqaApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the message of an exception that ended a handler in an error box.
// std::exception::what() is taken as UTF-8 (the program's own exceptions
// carry their Japanese text that way).
void showExceptionBox(const std::exception& error);
void showUnknownExceptionBox();

// Sets the application font so Japanese renders: the first installed
// Japanese family in order of preference, with the toolkit's default family
// behind it for anything the Japanese font does not cover.
void applyJapaneseFont(QApplication& application);

// Makes Qt's own texts (its file dialog, a text field's context menu, the
// standard buttons) Japanese, like the rest of the program: Qt's Japanese
// translation from the toolkit's translations directory, whatever the
// system's locale, since every text of the program itself is Japanese.
// False when the translation is not installed (Debian: qt6-translations-l10n);
// Qt's texts then stay English and the program runs as before. Installed once:
// calling it again only reports whether it is.
bool installQtTranslations(QApplication& application);
