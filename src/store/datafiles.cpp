#include "store/datafiles.h"

#include "store/secretbox.h"
#include "store/textfile.h"

#include <QMutex>
#include <QSet>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// "[CONVERT.ZDF] ファイルが見つかりませんでした。": the messages name the files in
// capitals, whatever their spelling on disk.
QString missingMessage(const char* fileName) {
    return QString::fromUtf8("[%1] ファイルが見つかりませんでした。")
        .arg(QString::fromLatin1(fileName).toUpper());
}

Result<QByteArray> readDataFile(const QString& programDir, const char* fileName) {
    Result<QByteArray> text = textfile::read(programDir + QLatin1String(fileName));
    if (!text.ok() && text.error().kind == Error::Kind::NotFound)
        return Error{Error::Kind::NotFound, missingMessage(fileName)};
    return text;
}

Status writeDataFile(const QString& programDir, const char* fileName, const QByteArray& bytes) {
    return textfile::writeAtomically(programDir + QLatin1String(fileName), bytes);
}

// Values cannot hold the separators: the editors and the loaders never put
// them there.
inline void assertField([[maybe_unused]] const QByteArray& v) {
    Q_ASSERT(!v.contains('\t') && !v.contains('\r') && !v.contains('\n'));
}

inline QByteArray bytesOf(QByteArrayView v) {
    return v.isEmpty() ? QByteArray() : v.toByteArray();
}

// Tables of a fixed number of columns: the value routing of
// textfile::splitFields, one row per line.
template <std::size_t N> void loadColumns(const QByteArray& text, const std::array<ColumnList*, N>& columns) {
    const qsizetype rows = textfile::lineCountHint(text);
    for (ColumnList* c : columns)
        c->reserve(c->count() + rows);
    std::array<QByteArrayView, N> values;
    textfile::forEachLine(text, [&](QByteArrayView line) {
        textfile::splitFields(line, values.data(), int(N));
        for (std::size_t i = 0; i < N; ++i)
            columns[i]->append(bytesOf(values[i]));
    });
}

template <std::size_t N> QByteArray saveColumns(const std::array<const ColumnList*, N>& columns) {
    const qsizetype rows = columns[0]->count();
    qsizetype size = rows * qsizetype(N + 1);
    for (const ColumnList* c : columns) {
        Q_ASSERT(c->count() == rows);
        for (const QByteArray& v : *c)
            size += v.size();
    }
    QByteArray out;
    out.reserve(size);
    for (qsizetype r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < N; ++i) {
            const QByteArray& v = columns[i]->at(r);
            assertField(v);
            if (i)
                out.append('\t');
            out.append(v);
        }
        out.append("\r\n", 2);
    }
    return out;
}

// Convert.ZDF and Fixed.ZDF: ID, name, pair count (not used when reading),
// then code and text of every pair. The line the saver writes for a table
// without pairs ends with a tab after the "0" and holds no pair; a code
// whose text is missing gets an empty text, so both lists keep one entry per
// pair.
void loadPairs(const QByteArray& text, ColumnList& ids, ColumnList& names, QList<ColumnList>& orgs,
               QList<ColumnList>& dsts) {
    const qsizetype rows = textfile::lineCountHint(text);
    ids.reserve(ids.count() + rows);
    names.reserve(names.count() + rows);
    orgs.reserve(orgs.size() + rows);
    dsts.reserve(dsts.size() + rows);
    textfile::forEachLine(text, [&](QByteArrayView line) {
        QByteArray id, name;
        ColumnList org, dst;
        const qsizetype tabs = std::count(line.begin(), line.end(), '\t');
        if (tabs > 3) {
            org.reserve((tabs - 1) / 2);
            dst.reserve((tabs - 1) / 2);
        }
        qsizetype i = 0;
        textfile::forEachField(line, [&](QByteArrayView field, bool last) {
            // Field 3, the pair count, is recomputed from the lists when
            // saving; "ID TAB name TAB 0 TAB" ends in an empty field that is
            // no pair.
            if (i == 0)
                id = bytesOf(field);
            else if (i == 1)
                name = bytesOf(field);
            else if (i >= 3 && !(i == 3 && last && field.isEmpty()))
                ((i - 3) % 2 == 0 ? org : dst).append(bytesOf(field));
            ++i;
        });
        if (org.count() > dst.count())
            dst.append(QByteArray());
        ids.append(id);
        names.append(name);
        orgs.append(std::move(org));
        dsts.append(std::move(dst));
    });
}

QByteArray savePairs(const ColumnList& ids, const ColumnList& names, const QList<ColumnList>& orgs,
                     const QList<ColumnList>& dsts) {
    const qsizetype rows = names.count();
    Q_ASSERT(ids.count() == rows && orgs.size() == rows && dsts.size() == rows);
    qsizetype size = 0;
    for (qsizetype r = 0; r < rows; ++r) {
        size += ids.at(r).size() + names.at(r).size() + 16;
        for (const QByteArray& v : orgs.at(r))
            size += v.size() + 1;
        for (const QByteArray& v : dsts.at(r))
            size += v.size() + 1;
    }
    QByteArray out;
    out.reserve(size);
    for (qsizetype r = 0; r < rows; ++r) {
        const ColumnList& org = orgs.at(r);
        const ColumnList& dst = dsts.at(r);
        Q_ASSERT(org.count() == dst.count());
        // Unequal lists cannot come from the loader or the editors; should
        // they ever occur, the missing half of a pair is written empty
        // rather than dropping the other half.
        const qsizetype pairs = std::max(org.count(), dst.count());
        out.append(ids.at(r)).append('\t').append(names.at(r)).append('\t');
        out.append(QByteArray::number(pairs)).append('\t');
        for (qsizetype k = 0; k < pairs; ++k) {
            const QByteArray code = k < org.count() ? org.at(k) : QByteArray();
            const QByteArray text = k < dst.count() ? dst.at(k) : QByteArray();
            assertField(code);
            assertField(text);
            if (k)
                out.append('\t');
            out.append(code).append('\t').append(text);
        }
        out.append("\r\n", 2);
    }
    return out;
}

// Warnings about protected passwords that could not be opened. Each such
// field is reported once per run, however often BELL.ZDF is reloaded.
struct PasswordWarnings {
    QMutex mutex;
    QSet<QByteArray> reported;
    QString pending;
};

PasswordWarnings& passwordWarnings() {
    static PasswordWarnings w;
    return w;
}

// Opens the protected passwords of rows first.. of the table. A field that
// cannot be opened stays as it is, so the next save writes it back unchanged.
void openPasswords(BellTable& table, qsizetype first) {
    std::optional<Result<secretbox::Key>> key;
    QString reason;
    int failed = 0;
    QList<QByteArray> unopened;
    for (qsizetype r = first; r < table.rowCount(); ++r) {
        const QByteArray& field = table.BellPassWord.at(r);
        if (!secretbox::isProtected(field))
            continue;
        if (!key)
            key = secretbox::readKey();
        if (key->ok()) {
            Result<QByteArray> plain = secretbox::open(key->value(), field);
            if (plain.ok()) {
                table.BellPassWord.set(r, plain.value());
                continue;
            }
            if (reason.isEmpty())
                reason = plain.error().message;
        } else if (reason.isEmpty()) {
            reason = key->error().message;
        }
        ++failed;
        unopened.append(field);
    }
    if (!failed)
        return;

    PasswordWarnings& w = passwordWarnings();
    QMutexLocker lock(&w.mutex);
    bool anyNew = false;
    for (const QByteArray& field : unopened) {
        if (!w.reported.contains(field)) {
            w.reported.insert(field);
            anyNew = true;
        }
    }
    if (anyNew)
        w.pending =
            QString::fromUtf8("[BELL.ZDF] 保護された Next Service パスワードを %1 件開けませんでした。\r%2\r"
                              "これらのパスワードは保護されたまま保存されます。")
                .arg(QString::number(failed), reason);
}

} // namespace

QString takeBellPasswordWarning() {
    PasswordWarnings& w = passwordWarnings();
    QMutexLocker lock(&w.mutex);
    return std::exchange(w.pending, QString());
}

Status LoadBellFile(BellTable& table, const QString& programDir) {
    const Result<QByteArray> text = readDataFile(programDir, zdf::kBellFile);
    if (!text.ok())
        return text.error();
    const qsizetype first = table.rowCount();
    loadColumns<17>(text.value(), {&table.BellId, &table.BellName, &table.BellStartFree, &table.BellEnd,
                                   &table.BellStartConst, &table.BellNumMax, &table.BellConv, &table.BellFix,
                                   &table.BellKind, &table.BellExtensionWait, &table.BellTelWait,
                                   &table.BellMessageWait, &table.BellNextProcessWait, &table.BellAnoCancel,
                                   &table.BellPassService, &table.BellPassWord, &table.BellRusuBell});
    openPasswords(table, first);
    return {};
}

Status LoadConvFile(ConvTable& table, const QString& programDir) {
    const Result<QByteArray> text = readDataFile(programDir, zdf::kConvFile);
    if (!text.ok())
        return text.error();
    loadPairs(text.value(), table.ConvId, table.ConvName, table.ConvOrg, table.ConvDst);
    return {};
}

Status LoadFixFile(FixTable& table, const QString& programDir) {
    const Result<QByteArray> text = readDataFile(programDir, zdf::kFixFile);
    if (!text.ok())
        return text.error();
    loadPairs(text.value(), table.FixId, table.FixName, table.FixOrg, table.FixDst);
    return {};
}

Status LoadKindFile(KindTable& table, const QString& programDir) {
    const Result<QByteArray> text = readDataFile(programDir, zdf::kKindFile);
    if (!text.ok())
        return text.error();
    loadColumns<6>(text.value(), {&table.KindId, &table.KindName, &table.KindExtensionWait,
                                  &table.KindTelWait, &table.KindMessageWait, &table.KindNextProcessWait});
    return {};
}

Status LoadUserFile(UserTable& table, const QString& programDir) {
    const Result<QByteArray> text = readDataFile(programDir, zdf::kUserFile);
    if (!text.ok())
        return text.error();
    loadColumns<4>(text.value(), {&table.UserId, &table.UserName, &table.UserTel, &table.UserBell});
    return {};
}

// Group.ZDF: ID, name, member count (not used when reading), then the
// members' UserIds. A group without members is "ID TAB name TAB 0".
Status LoadGroupFile(GroupTable& table, const QString& programDir) {
    const Result<QByteArray> text = readDataFile(programDir, zdf::kGroupFile);
    if (!text.ok())
        return text.error();
    const qsizetype rows = textfile::lineCountHint(text.value());
    table.reserve(table.rowCount() + rows);
    textfile::forEachLine(text.value(), [&](QByteArrayView line) {
        QByteArray id, name;
        ColumnList members;
        const qsizetype tabs = std::count(line.begin(), line.end(), '\t');
        if (tabs > 2)
            members.reserve(tabs - 2);
        qsizetype i = 0;
        textfile::forEachField(line, [&](QByteArrayView field, bool) {
            if (i == 0)
                id = bytesOf(field);
            else if (i == 1)
                name = bytesOf(field);
            else if (i >= 3)
                members.append(bytesOf(field));
            ++i;
        });
        table.GroupId.append(id);
        table.GroupName.append(name);
        table.GroupUser.append(std::move(members));
    });
    return {};
}

Status LoadMessageFile(MessageTable& table, const QString& programDir) {
    const Result<QByteArray> text = readDataFile(programDir, zdf::kMessageFile);
    if (!text.ok())
        return text.error();
    loadColumns<3>(text.value(), {&table.MessageId, &table.MessageText, &table.MessageBell});
    return {};
}

Status LoadTimeCallFile(TimeCallTable& table, const QString& programDir) {
    const Result<QByteArray> text = readDataFile(programDir, zdf::kTimeCallFile);
    if (!text.ok())
        return text.error();
    loadColumns<2>(text.value(), {&table.TimeCallId, &table.TimeCallName});
    return {};
}

Status SaveBellFile(const BellTable& table, const QString& programDir) {
    // The password column as written: typed passwords sealed, protected
    // ones (including those this run could not open) unchanged, empty ones
    // empty. Nothing is written when a password cannot be protected.
    ColumnList written = table.BellPassWord;
    std::optional<secretbox::Key> key;
    for (qsizetype r = 0; r < written.count(); ++r) {
        const QByteArray& field = written.at(r);
        if (field.isEmpty() || secretbox::isProtected(field))
            continue;
        if (!key) {
            Result<secretbox::Key> k = secretbox::readOrCreateKey();
            if (!k.ok())
                return Error{k.error().kind,
                             QString::fromUtf8("[BELL.ZDF] Next Service パスワードを保護できないため、"
                                               "ファイルを保存しませんでした。\r%1")
                                 .arg(k.error().message)};
            key = k.value();
        }
        written.set(r, secretbox::seal(*key, field));
    }
    const QByteArray bytes = saveColumns<17>(
        {&table.BellId, &table.BellName, &table.BellStartFree, &table.BellEnd, &table.BellStartConst,
         &table.BellNumMax, &table.BellConv, &table.BellFix, &table.BellKind, &table.BellExtensionWait,
         &table.BellTelWait, &table.BellMessageWait, &table.BellNextProcessWait, &table.BellAnoCancel,
         &table.BellPassService, &written, &table.BellRusuBell});
    return writeDataFile(programDir, zdf::kBellFile, bytes);
}

Status SaveConvFile(const ConvTable& table, const QString& programDir) {
    return writeDataFile(programDir, zdf::kConvFile,
                         savePairs(table.ConvId, table.ConvName, table.ConvOrg, table.ConvDst));
}

Status SaveFixFile(const FixTable& table, const QString& programDir) {
    return writeDataFile(programDir, zdf::kFixFile,
                         savePairs(table.FixId, table.FixName, table.FixOrg, table.FixDst));
}

Status SaveKindFile(const KindTable& table, const QString& programDir) {
    return writeDataFile(
        programDir, zdf::kKindFile,
        saveColumns<6>({&table.KindId, &table.KindName, &table.KindExtensionWait, &table.KindTelWait,
                        &table.KindMessageWait, &table.KindNextProcessWait}));
}

Status SaveUserFile(const UserTable& table, const QString& programDir) {
    return writeDataFile(programDir, zdf::kUserFile,
                         saveColumns<4>({&table.UserId, &table.UserName, &table.UserTel, &table.UserBell}));
}

Status SaveGroupFile(const GroupTable& table, const QString& programDir) {
    const qsizetype rows = table.GroupName.count();
    Q_ASSERT(table.GroupId.count() == rows && table.GroupUser.size() == rows);
    qsizetype size = 0;
    for (qsizetype r = 0; r < rows; ++r) {
        size += table.GroupId.at(r).size() + table.GroupName.at(r).size() + 16;
        for (const QByteArray& v : table.GroupUser.at(r))
            size += v.size() + 1;
    }
    QByteArray out;
    out.reserve(size);
    for (qsizetype r = 0; r < rows; ++r) {
        const ColumnList& members = table.GroupUser.at(r);
        out.append(table.GroupId.at(r)).append('\t').append(table.GroupName.at(r)).append('\t');
        out.append(QByteArray::number(members.count()));
        for (const QByteArray& m : members) {
            assertField(m);
            out.append('\t').append(m);
        }
        out.append("\r\n", 2);
    }
    return writeDataFile(programDir, zdf::kGroupFile, out);
}

Status SaveMessageFile(const MessageTable& table, const QString& programDir) {
    return writeDataFile(programDir, zdf::kMessageFile,
                         saveColumns<3>({&table.MessageId, &table.MessageText, &table.MessageBell}));
}

Status SaveTimeCallFile(const TimeCallTable& table, const QString& programDir) {
    return writeDataFile(programDir, zdf::kTimeCallFile,
                         saveColumns<2>({&table.TimeCallId, &table.TimeCallName}));
}
