#include "widgets/help.h"

namespace {

HelpPresenter& presenter() {
    static HelpPresenter instance;
    return instance;
}

} // namespace

void ShowHelp(HelpCommand command, int context) {
    if (presenter())
        presenter()(command, context);
}

HelpPresenter setHelpPresenter(HelpPresenter next) {
    HelpPresenter previous = std::move(presenter());
    presenter() = std::move(next);
    return previous;
}
