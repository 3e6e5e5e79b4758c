#include "widgets/messagebox.h"

#include <cstdio>

namespace {

BoxPresenter& presenter() {
    static BoxPresenter instance;
    return instance;
}

} // namespace

QString boxCaption(BoxKind kind) {
    switch (kind) {
    case BoxKind::Warning:
        return QString::fromUtf8("警告");
    case BoxKind::Error:
        return QString::fromUtf8("ｴﾗｰ");
    case BoxKind::Information:
        return QString::fromUtf8("情報");
    case BoxKind::Confirmation:
        return QString::fromUtf8("確認");
    }
    return {};
}

BoxAnswer ShowMessage(BoxKind kind, const QString& text, BoxButtons buttons) {
    if (presenter())
        return presenter()(kind, text, buttons);
    QString plain = text;
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "[%s] %s\n", boxCaption(kind).toLocal8Bit().constData(),
                 plain.toLocal8Bit().constData());
    return BoxAnswer::Ok;
}

BoxPresenter setBoxPresenter(BoxPresenter next) {
    BoxPresenter previous = std::move(presenter());
    presenter() = std::move(next);
    return previous;
}
