#pragma once

// Every help action of the program goes through ShowHelp, with the command
// and context numbers of the Windows help engine the program was designed
// around (HELP_CONTEXT 1, HELP_CONTENTS 3, HELP_FINDER 11). The shell installs
// the help viewer as the presenter; tests install a recorder. Without a
// presenter the request is ignored.

#include <functional>

enum class HelpCommand {
    Context = 1,  // HELP_CONTEXT: the topic of a context number
    Contents = 3, // HELP_CONTENTS: the contents page
    Finder = 11,  // HELP_FINDER: the topic index
};

using HelpPresenter = std::function<void(HelpCommand command, int context)>;

void ShowHelp(HelpCommand command, int context = 0);
inline void ShowHelpContext(int context) {
    ShowHelp(HelpCommand::Context, context);
}

// Installs a presenter and returns the previous one.
HelpPresenter setHelpPresenter(HelpPresenter presenter);
