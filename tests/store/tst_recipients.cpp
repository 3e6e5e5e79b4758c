// The recipients of a group or of picked users: the order the engine gets
// them in, and what is left out or flagged.
#include "store/recipients.h"

#include <QTest>

namespace {

Tables addressBook() {
    Tables t;
    t.bell.appendRow({"1", "P1"});
    t.user.appendRow({"10", "A", "0101", "1"});
    t.user.appendRow({"11", "B", "0202", ""});  // no pager type
    t.user.appendRow({"12", "C", "0303", "7"}); // a pager type that is gone
    t.user.appendRow({"13", "D", "0404", "1"});
    t.group.appendRow({"1", "G"});
    t.group.GroupUser.last() = ColumnList{"13", "99", "10", "12", "10"};
    return t;
}

} // namespace

class TestRecipients : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupInMemberOrder();
    void pickedInRowOrder();
    void withoutPagerTypeRemoved();
};

void TestRecipients::groupInMemberOrder() {
    const Tables t = addressBook();
    const Recipients to = groupRecipients(t, 0);
    // A member listed twice is called twice, as the group says.
    QCOMPARE(to.names, (QList<QByteArray>{"D", "A", "C", "A"}));
    QCOMPARE(to.numbers, (QList<QByteArray>{"0404", "0101", "0303", "0101"}));
    QCOMPARE(to.bellIds, (QList<QByteArray>{"1", "1", "7", "1"}));
    QCOMPARE(to.missingUserIds, QList<QByteArray>{"99"});
    QCOMPARE(groupRecipients(t, 5).count(), 0);
}

void TestRecipients::pickedInRowOrder() {
    const Tables t = addressBook();
    const Recipients to = pickedRecipients(t, {3, 0, 2, 3, 9});
    QCOMPARE(to.names, (QList<QByteArray>{"A", "C", "D"}));
    QCOMPARE(to.userRows, (QList<qsizetype>{0, 2, 3}));
    QVERIFY(to.missingUserIds.isEmpty());
}

void TestRecipients::withoutPagerTypeRemoved() {
    const Tables t = addressBook();
    Recipients to = pickedRecipients(t, {0, 1, 2, 3});
    const QList<qsizetype> flagged = withoutPagerType(t, to);
    QCOMPARE(flagged, (QList<qsizetype>{1, 2}));
    for (auto i = flagged.crbegin(); i != flagged.crend(); ++i)
        to.removeAt(*i);
    QCOMPARE(to.names, (QList<QByteArray>{"A", "D"}));
    QCOMPARE(to.bellIds, (QList<QByteArray>{"1", "1"}));
}

QTEST_MAIN(TestRecipients)
#include "tst_recipients.moc"
