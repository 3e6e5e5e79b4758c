#pragma once

// What a screen reader reads of a control, through Qt's accessibility
// interfaces as the accessibility bus gets them: for the value panels of a
// window, their caption and the value they show.

#include <QAccessible>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

// The accessible name and description of control, joined by a space.
inline QString spoken(QWidget* control) {
    const QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    if (!face)
        return {};
    QStringList parts;
    for (const QAccessible::Text part : {QAccessible::Name, QAccessible::Description})
        if (const QString text = face->text(part); !text.isEmpty())
            parts.append(text);
    return parts.join(QLatin1Char(' '));
}

// The first captioned panel shown in window (a label with an accessible
// name) that a screen reader does not read as "caption value", with the
// value it shows, as "name: reads ... / shows ..."; empty when each reads
// its caption and exactly the value shown (nothing after a panel was
// cleared).
inline QString unreadPanel(QWidget* window) {
    for (QLabel* panel : window->findChildren<QLabel*>()) {
        const QString caption = panel->accessibleName();
        if (caption.isEmpty() || !panel->isVisible())
            continue;
        const QString shown = panel->text().trimmed();
        const QString expected =
            shown.isEmpty() || shown == caption ? caption : caption + QLatin1Char(' ') + shown;
        if (const QString read = spoken(panel); read != expected)
            return panel->objectName() + QStringLiteral(": reads \"") + read +
                   QStringLiteral("\" / shows \"") + shown + QLatin1Char('"');
    }
    return {};
}
