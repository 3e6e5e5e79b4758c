#pragma once

// What the gateway tests share: a small SNPP client on a loopback socket that
// waits on the event loop (so a server in the same process keeps running),
// and the data files of a small office.

#include "store/datasets.h"
#include "testsupport.h"

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class SnppClient {
public:
    bool connectTo(quint16 port, const QString& host = QStringLiteral("127.0.0.1")) {
        m_socket.connectToHost(host, port);
        return QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // One reply: its 214 lines, then the line that ends it; empty when none
    // came within the wait.
    QList<QByteArray> reply(int waitMs = 5000) {
        QList<QByteArray> lines;
        while (true) {
            const QByteArray line = readLine(waitMs);
            if (line.isNull())
                return lines;
            lines.append(line);
            if (!line.startsWith("214"))
                return lines;
        }
    }
    // Sends line and returns the last line of its reply.
    QByteArray command(const QByteArray& line) {
        send(line);
        const QList<QByteArray> lines = reply();
        return lines.isEmpty() ? QByteArray() : lines.last();
    }
    void send(const QByteArray& line) { sendRaw(line + "\r\n"); }
    void sendRaw(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.flush();
    }
    QByteArray readLine(int waitMs = 5000) {
        if (!QTest::qWaitFor([&] { return m_socket.canReadLine(); }, waitMs))
            return QByteArray();
        QByteArray line = m_socket.readLine();
        line.chop(line.endsWith("\r\n") ? 2 : 1);
        return line;
    }
    // True once the server closed the connection.
    bool waitClosed(int waitMs = 5000) {
        return QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, waitMs);
    }
    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

// A port nobody listens on just now.
inline quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// A digits-only pager type (at most 12 digits, no Next Service) and a
// free-word one knowing only "A" and "."; the users 山田 and 佐藤 on the digits pager
// and 鈴木 on the other; the group 当番 (山田, 佐藤 and a member that is no
// user), the group 混合 (山田 and 鈴木) and the empty group 空き.
inline void writeOfficeData(const QString& dir) {
    Tables t;
    t.bell.appendRow(
        {"1", sj("数字"), "", "#", "", "12", "-1", "-1", "4", "0", "0", "0", "0", "0", "0", "", "0"});
    t.bell.appendRow(
        {"2", sj("カナ"), "88", "##", "77", "12", "1", "1", "1", "0", "0", "0", "0", "0", "0", "", "0"});
    t.conv.appendRow({"1", "C"});
    t.conv.ConvOrg.last() = ColumnList{"11", "12"};
    t.conv.ConvDst.last() = ColumnList{"A", "."};
    t.fix.appendRow({"1", "F"});
    t.fix.FixOrg.last() = ColumnList{"99"};
    t.fix.FixDst.last() = ColumnList{"ZZZZ"};
    for (const char* id : {"0", "1", "2", "3", "4"})
        t.kind.appendRow({id, "K", "0", "0", "0", "0"});
    t.user.appendRow({"1", sj("山田"), "0312345678", "1"});
    t.user.appendRow({"2", sj("鈴木"), "0399", "2"});
    t.user.appendRow({"3", sj("佐藤"), "0311112222", "1"});
    t.group.appendRow({"1", sj("当番")});
    t.group.GroupUser.last() = ColumnList{"1", "3", "9"};
    t.group.appendRow({"2", sj("混合")});
    t.group.GroupUser.last() = ColumnList{"1", "2"};
    t.group.appendRow({"3", sj("空き")});
    t.group.GroupUser.last() = ColumnList{"8"};
    QVERIFY(saveDataFiles(t, dir, kCallDataFiles));
}
