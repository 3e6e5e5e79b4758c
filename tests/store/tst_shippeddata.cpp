// The data files in data/ that a new installation starts from: they must load
// with the program's loaders, hang together, save back byte for byte, and give
// the converter what it needs.

#include "testsupport.h"

#include "convert/converter.h"
#include "store/datafiles.h"
#include "store/sjis.h"
#include "store/tables.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>

#include <functional>

namespace {

// File names are appended straight to the result, so it must end in a slash.
QString shippedDir() {
    QString dir = shippedDataDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// A file that can't be opened gives the same empty result as an empty file, so a caller that must
// tell the two apart has to check for existence as well.
QByteArray readShipped(const QString& name) {
    QFile f(shippedDir() + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Loads the tables of one file from `from` and saves them into `to`.
using Copier = std::function<QString(const QString& from, const QString& to)>;

// T is deduced from both function pointers, so a loader and a saver for different tables don't
// compile together. The returned Copier no longer names T, which lets all the table types share
// one hash.
template <class T>
Copier copier(Status (*load)(T&, const QString&), Status (*save)(const T&, const QString&)) {
    // The two pointers are captured by value, so the function stays usable after copier() returns.
    // It returns an empty string on success, otherwise the message of the step that failed.
    return [load, save](const QString& from, const QString& to) -> QString {
        T table;
        if (const Status s = load(table, from); !s)
            return s.error().message;
        if (const Status s = save(table, to); !s)
            return s.error().message;
        return {};
    };
}

// Keyed by file name and built on the first call. filesDecodeCleanly walks these keys and
// roundTrip looks its file up here, so a new data file needs an entry for both.
const QHash<QString, Copier>& copiers() {
    static const QHash<QString, Copier> all = {
        {QString::fromLatin1(zdf::kBellFile), copier(&LoadBellFile, &SaveBellFile)},
        {QString::fromLatin1(zdf::kConvFile), copier(&LoadConvFile, &SaveConvFile)},
        {QString::fromLatin1(zdf::kFixFile), copier(&LoadFixFile, &SaveFixFile)},
        {QString::fromLatin1(zdf::kKindFile), copier(&LoadKindFile, &SaveKindFile)},
        {QString::fromLatin1(zdf::kUserFile), copier(&LoadUserFile, &SaveUserFile)},
        {QString::fromLatin1(zdf::kGroupFile), copier(&LoadGroupFile, &SaveGroupFile)},
        {QString::fromLatin1(zdf::kMessageFile), copier(&LoadMessageFile, &SaveMessageFile)},
        {QString::fromLatin1(zdf::kTimeCallFile), copier(&LoadTimeCallFile, &SaveTimeCallFile)},
    };
    return all;
}

// The fallback 0 is thrown away; only the flag can tell a real "0" from text that is no number.
bool isWholeNumber(const QByteArray& text) {
    bool number = false;
    wholeNumber(text, 0, &number);
    return number;
}

QString show(const QByteArray& sjisText) {
    return sjis::toUnicode(sjisText);
}

// The code of the first entry whose text equals `text` (what the converter
// would pick for a character standing alone), or "" when none does.
QByteArray codeOf(const ColumnList& codes, const ColumnList& texts, const QByteArray& text) {
    // codes[k] belongs to texts[k], so codes must be at least as long as texts.
    // valuesAreWellFormed checks that the counts agree.
    for (qsizetype k = 0; k < texts.count(); ++k)
        if (texts[k] == text)
            return codes[k];
    return {};
}

// The tables hold Shift JIS bytes, so a character must take that form before it can be compared
// with an entry.
QByteArray fromChar(char32_t c) {
    return sjis::fromUnicodeLiteral(QString::fromUcs4(&c, 1));
}

} // namespace

// Qt Test runs initTestCase first and then the other slots, feeding each test the rows of the slot
// with its name plus "_data". The tables are loaded once and shared, so a test that changed them
// would affect the ones after it.
class TestShippedData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyFileLoads();
    void filesDecodeCleanly();
    void idsAreUnique();
    void referencesResolve();
    void valuesAreWellFormed();
    void entriesAreReachable();
    void kanaAndLettersAreCovered();
    void codes_data();
    void codes();
    void sameCharacterSameCode();
    void roundTrip_data();
    void roundTrip();
    void conversions_data();
    void conversions();
    void storedMessagesConvert();

private:
    // The free-word pager type's conversion table (the common table).
    const ColumnList& freeCodes() const;
    const ColumnList& freeTexts() const;

    Tables m_t;
    // Stays -1 until initTestCase finds the row. freeCodes() and freeTexts() index with it
    // unchecked, which works because Qt Test runs no test once initTestCase has failed.
    qsizetype m_freeConvRow = -1;
};

void TestShippedData::initTestCase() {
    // The raw setting is checked here because shippedDir() would turn an empty one into "/", a
    // directory that does exist.
    QVERIFY2(!shippedDataDir().isEmpty(), "ZELQA_SHIPPED_DATA is not set");
    QVERIFY2(QDir(shippedDataDir()).exists(), qPrintable(shippedDataDir()));
    const QString dir = shippedDir();
    // The initialisers run in order, so all eight loaders have finished before the first result is
    // looked at.
    const Status results[] = {
        LoadBellFile(m_t.bell, dir),       LoadConvFile(m_t.conv, dir),         LoadFixFile(m_t.fix, dir),
        LoadKindFile(m_t.kind, dir),       LoadUserFile(m_t.user, dir),         LoadGroupFile(m_t.group, dir),
        LoadMessageFile(m_t.message, dir), LoadTimeCallFile(m_t.timeCall, dir),
    };
    for (const Status& s : results)
        QVERIFY2(s.ok(), qPrintable(s.error().message));

    // The name leads to an ID, the ID to a row, and that row's BellConv to a row of the conversion
    // tables. Renaming this pager type in the data breaks the start of the whole test program, not
    // just one test.
    const qsizetype bell = FindBellRow(m_t.bell, BellIdOfName(m_t.bell, sj("フリーワード型")));
    QVERIFY(bell >= 0);
    m_freeConvRow = FindConvRow(m_t.conv, m_t.bell.BellConv[bell]);
    QVERIFY(m_freeConvRow >= 0);
}

const ColumnList& TestShippedData::freeCodes() const {
    return m_t.conv.ConvOrg[m_freeConvRow];
}

const ColumnList& TestShippedData::freeTexts() const {
    return m_t.conv.ConvDst[m_freeConvRow];
}

void TestShippedData::everyFileLoads() {
    // Five categories in the order of the conversion methods; a few rows in
    // every other table; no timed-call lists.
    QCOMPARE(m_t.kind.rowCount(), 5);
    QVERIFY(m_t.bell.rowCount() >= 3);
    QVERIFY(m_t.conv.rowCount() >= 1);
    QVERIFY(m_t.fix.rowCount() >= 1);
    QVERIFY(m_t.user.rowCount() >= 3);
    QVERIFY(m_t.group.rowCount() >= 1);
    QVERIFY(m_t.message.rowCount() >= 3);
    QCOMPARE(m_t.timeCall.rowCount(), 0);
    // Empty bytes would also come back for a missing file, so the next check makes sure that the
    // file is there.
    QVERIFY(readShipped(QString::fromLatin1(zdf::kTimeCallFile)).isEmpty());
    QVERIFY(QFile::exists(shippedDir() + QString::fromLatin1(zdf::kTimeCallFile)));

    // The categories' methods: BellKind 0 plain, 1 to 3 free-word, 4 digits.
    const qsizetype free = FindBellRow(m_t.bell, BellIdOfName(m_t.bell, sj("フリーワード型")));
    const qsizetype digits = FindBellRow(m_t.bell, BellIdOfName(m_t.bell, sj("数字表示型")));
    const qsizetype plain = FindBellRow(m_t.bell, BellIdOfName(m_t.bell, sj("カナ表示型")));
    // A failed QVERIFY leaves the function, so a row of -1 never reaches the column accesses
    // below.
    QVERIFY(free >= 0 && digits >= 0 && plain >= 0);
    QCOMPARE(m_t.bell.BellKind[plain], QByteArray("0"));
    QCOMPARE(m_t.bell.BellKind[free], QByteArray("1"));
    QCOMPARE(m_t.bell.BellKind[digits], QByteArray("4"));
    QCOMPARE(m_t.bell.BellStartFree[free], QByteArray("*2*2"));
    QCOMPARE(m_t.bell.BellEnd[free], QByteArray("##"));
}

void TestShippedData::filesDecodeCleanly() {
    for (auto it = copiers().cbegin(); it != copiers().cend(); ++it) {
        const QByteArray bytes = readShipped(it.key());
        QVERIFY2(!show(bytes).contains(QChar::ReplacementCharacter), qPrintable(it.key()));
        // CR LF line ends only, and the last line ended.
        QCOMPARE(bytes.count('\r'), bytes.count('\n'));
        // Equal counts of CR and LF would also accept the two in the wrong order: LF CR has one of
        // each but no CR LF pair.
        QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
        // The empty timed-call file has no last line to end, so empty content passes.
        QVERIFY2(bytes.isEmpty() || bytes.endsWith("\r\n"), qPrintable(it.key()));
    }
    // Each entry on its own, so that no entry holds half a character.
    for (qsizetype i = 0; i < m_t.conv.rowCount(); ++i)
        for (const QByteArray& text : m_t.conv.ConvDst[i])
            QVERIFY2(!show(text).contains(QChar::ReplacementCharacter), text.toHex().constData());
    for (qsizetype i = 0; i < m_t.fix.rowCount(); ++i)
        for (const QByteArray& text : m_t.fix.FixDst[i])
            QVERIFY2(!show(text).contains(QChar::ReplacementCharacter), text.toHex().constData());
}

void TestShippedData::idsAreUnique() {
    const QList<std::pair<const char*, const ColumnList*>> idColumns = {
        {"BellId", &m_t.bell.BellId},
        {"ConvId", &m_t.conv.ConvId},
        {"FixId", &m_t.fix.FixId},
        {"KindId", &m_t.kind.KindId},
        {"UserId", &m_t.user.UserId},
        {"GroupId", &m_t.group.GroupId},
        {"MessageId", &m_t.message.MessageId},
        {"TimeCallId", &m_t.timeCall.TimeCallId},
    };
    for (const auto& [name, column] : idColumns) {
        QSet<QByteArray> seen;
        for (const QByteArray& id : *column) {
            QVERIFY2(isWholeNumber(id), name);
            // IDs are compared as bytes, so "1" and "01" count as different. A repeated ID would
            // leave its later row out of reach, because look-ups return the first match.
            QVERIFY2(!seen.contains(id), qPrintable(QString::fromLatin1(name) + QLatin1Char(' ') + show(id)));
            seen.insert(id);
        }
    }
}

void TestShippedData::referencesResolve() {
    const BellTable& b = m_t.bell;
    for (qsizetype i = 0; i < b.rowCount(); ++i) {
        const QString who = show(b.BellName[i]);
        bool isKind = false;
        // BellKind must be a valid row number of the category table: with five categories "4"
        // passes and "5" fails. The flag keeps text that is no number apart from a stored -1.
        const qint64 kind = wholeNumber(b.BellKind[i], -1, &isKind);
        QVERIFY2(isKind && kind >= 0 && kind < m_t.kind.rowCount(), qPrintable(who));
        const QByteArray conv = b.BellConv[i];
        const QByteArray fix = b.BellFix[i];
        // "-1" means no table. It has to be allowed by name, because the look-up gives -1 for it
        // even if a row carries that ID.
        QVERIFY2(conv == "-1" || FindConvRow(m_t.conv, conv) >= 0, qPrintable(who));
        QVERIFY2(fix == "-1" || FindFixRow(m_t.fix, fix) >= 0, qPrintable(who));
        // The plain and free-word methods refuse to run without both tables.
        if (kind <= 3) {
            // Here "-1" no longer passes. Only the digits method, kind 4, may go without the
            // tables.
            QVERIFY2(FindConvRow(m_t.conv, conv) >= 0, qPrintable(who));
            QVERIFY2(FindFixRow(m_t.fix, fix) >= 0, qPrintable(who));
        }
    }
    for (qsizetype i = 0; i < m_t.user.rowCount(); ++i)
        QVERIFY2(FindBellRow(b, m_t.user.UserBell[i]) >= 0, qPrintable(show(m_t.user.UserName[i])));
    for (qsizetype i = 0; i < m_t.message.rowCount(); ++i) {
        const QByteArray bell = m_t.message.MessageBell[i];
        // A message marks a missing pager type with an empty value, not with "-1";
        // storedMessagesConvert then uses the free-word type.
        QVERIFY2(bell.isEmpty() || FindBellRow(b, bell) >= 0, qPrintable(show(m_t.message.MessageText[i])));
    }
    for (qsizetype i = 0; i < m_t.group.rowCount(); ++i) {
        // Without this check a group with no members would pass, since the loop below would have
        // nothing to look at.
        QVERIFY(!m_t.group.GroupUser[i].isEmpty());
        for (const QByteArray& member : m_t.group.GroupUser[i])
            QVERIFY2(FindUserRow(m_t.user, member) >= 0, qPrintable(show(m_t.group.GroupName[i])));
    }
}

void TestShippedData::valuesAreWellFormed() {
    const BellTable& b = m_t.bell;
    for (qsizetype i = 0; i < b.rowCount(); ++i) {
        const QString who = show(b.BellName[i]);
        QVERIFY2(!b.BellName[i].isEmpty(), qPrintable(who));
        QVERIFY2(wholeNumber(b.BellNumMax[i]) > 2, qPrintable(who));
        for (const ColumnList* wait :
             {&b.BellExtensionWait, &b.BellTelWait, &b.BellMessageWait, &b.BellNextProcessWait})
            QVERIFY2(isWholeNumber(wait->at(i)), qPrintable(who));
        for (const ColumnList* flag : {&b.BellAnoCancel, &b.BellPassService, &b.BellRusuBell})
            QCOMPARE(flag->at(i), QByteArray("0"));
        // No password ships with the program.
        QVERIFY2(b.BellPassWord[i].isEmpty(), qPrintable(who));
        // "/" separates the pieces of a converted code, so nothing that goes
        // into the code may contain one.
        for (const ColumnList* part : {&b.BellStartFree, &b.BellStartConst, &b.BellEnd})
            QVERIFY2(!part->at(i).contains('/'), qPrintable(who));
    }
    for (qsizetype i = 0; i < m_t.kind.rowCount(); ++i) {
        QVERIFY(!m_t.kind.KindName[i].isEmpty());
        for (const ColumnList* wait : {&m_t.kind.KindExtensionWait, &m_t.kind.KindTelWait,
                                       &m_t.kind.KindMessageWait, &m_t.kind.KindNextProcessWait})
            QVERIFY2(isWholeNumber(wait->at(i)), qPrintable(show(m_t.kind.KindName[i])));
    }
    // Serves both the conversion and the phrase tables, which have the same shape: one list per
    // row, with code and text paired by index. The counts are compared before any indexing, since
    // the loop runs over codes but also reads texts.
    const auto checkPairs = [](const QList<ColumnList>& codes, const QList<ColumnList>& texts) {
        QCOMPARE(codes.size(), texts.size());
        for (qsizetype i = 0; i < codes.size(); ++i) {
            QCOMPARE(codes[i].count(), texts[i].count());
            QVERIFY(codes[i].count() > 0);
            for (qsizetype k = 0; k < codes[i].count(); ++k) {
                const QString what = show(texts[i][k]) + QLatin1Char(' ') + show(codes[i][k]);
                QVERIFY2(!texts[i][k].isEmpty(), qPrintable(what));
                QVERIFY2(!codes[i][k].isEmpty(), qPrintable(what));
                // Allowing digits only also keeps the "/" separator out of the codes.
                for (const char c : codes[i][k])
                    QVERIFY2(c >= '0' && c <= '9', qPrintable(what));
            }
        }
    };
    checkPairs(m_t.conv.ConvOrg, m_t.conv.ConvDst);
    // A failed check inside the lambda returns only from the lambda, so the test has to ask
    // whether it failed and stop by itself.
    if (QTest::currentTestFailed())
        return;
    checkPairs(m_t.fix.FixOrg, m_t.fix.FixDst);
    // An empty telephone number passes, as it has no characters to check.
    for (qsizetype i = 0; i < m_t.user.rowCount(); ++i)
        for (const char c : m_t.user.UserTel[i])
            QVERIFY2(c >= '0' && c <= '9', qPrintable(show(m_t.user.UserTel[i])));
}

void TestShippedData::entriesAreReachable() {
    // The converter takes the first entry in table order that matches, so an
    // entry that begins with an earlier one's text (ﾃﾞ after ﾃ) would never be
    // used.
    const auto check = [](const ColumnList& texts) {
        // Compares each entry with all earlier ones. With ﾃﾞ before ﾃ the check passes, because ﾃ
        // doesn't begin with ﾃﾞ; the other order fails. Two equal texts fail too, since a text
        // begins with itself.
        for (qsizetype k = 0; k < texts.count(); ++k)
            for (qsizetype e = 0; e < k; ++e)
                QVERIFY2(!texts[k].startsWith(texts[e]),
                         qPrintable(show(texts[k]) + QStringLiteral(" after ") + show(texts[e])));
    };
    // Each row is checked alone, so the same text may appear in two different tables.
    for (qsizetype i = 0; i < m_t.conv.rowCount(); ++i)
        check(m_t.conv.ConvDst[i]);
    for (qsizetype i = 0; i < m_t.fix.rowCount(); ++i)
        check(m_t.fix.FixDst[i]);
}

void TestShippedData::kanaAndLettersAreCovered() {
    // The ranges follow Unicode order. ｦ comes before ｱ there and needs its own range; ヴ, ヵ and ー
    // come after ン, so they are checked in codes_data instead. Lower-case letters are left out
    // because the table has no single-byte ones.
    QList<std::pair<char32_t, char32_t>> ranges = {
        {U'ァ', U'ン'}, // full-width katakana, small and voiced ones included
        {U'ぁ', U'ん'}, // hiragana
        {U'ｱ', U'ﾝ'},   // half-width katakana
        {U'ｦ', U'ｦ'},   {U'A', U'Z'}, {U'0', U'9'}, {U'Ａ', U'Ｚ'}, {U'０', U'９'},
    };
    for (const auto& [first, last] : ranges)
        for (char32_t c = first; c <= last; ++c) {
            const QByteArray text = fromChar(c);
            QVERIFY2(!codeOf(freeCodes(), freeTexts(), text).isEmpty(),
                     qPrintable(QStringLiteral("no entry for ") + show(text)));
        }
}

void TestShippedData::codes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("code");
    // The UTF-8 text serves as the row's name in the test output, and sj() turns it into the bytes
    // to look up.
    const auto row = [](const char* utf8, const char* code) {
        QTest::newRow(utf8) << sj(utf8) << QByteArray(code);
    };
    row("ア", "11");
    row("A", "16");
    row("カ", "21");
    row("&", "77");
    row(" ", "88");
    row("ン", "03");
    row("゛", "04");
    row("゜", "05");
    row("1", "96");
    row("0", "00");
    row("?", "67");
    row("/", "60");
    // A voiced kana has the code of its plain kana followed by that of the mark: テ is 44 and ゛ is
    // 04, so デ is 4404. The other mark works the same way, so パ ends in 05.
    row("デ", "4404");
    row("パ", "6105");
    row("ヴ", "1304");
    row("で", "4404");
    row("ﾃﾞ", "4404");
    row("ﾊﾟ", "6105");
    row("ﾃ", "44");
    row("ﾞ", "04");
    row("ﾟ", "05");
    // Small kana share the code of the full-size ones: ァ has 11 like ア, and ヵ has 21 like カ.
    row("ァ", "11");
    row("ッ", "43");
    row("ャ", "81");
    row("ょ", "85");
    row("ヵ", "21");
    row("ー", "69");
    row("￥", "76");
    // The byte 0x5C is a yen sign in JIS X 0201 but a backslash in ASCII, so it is given directly
    // instead of through sj(). It must have the same code as the full-width ￥.
    QTest::newRow("yen 0x5C") << QByteArray("\x5c") << QByteArray("76");
}

void TestShippedData::codes() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, code);
    // Looks only for an entry equal to the whole text, so this tests the table without running the
    // converter.
    QCOMPARE(codeOf(freeCodes(), freeTexts(), text), code);
}

void TestShippedData::sameCharacterSameCode() {
    // A hiragana has its katakana's code; a half-width or full-width form has
    // the code of its ordinary form.
    const ColumnList& texts = freeTexts();
    for (qsizetype k = 0; k < texts.count(); ++k) {
        const QString u = show(texts[k]);
        // Compatibility normalisation turns half-width ﾃﾞ into the single character デ and ａ into
        // a. The loop below then moves hiragana up by 0x60 to katakana: で is U+3067 and becomes デ,
        // U+30C7.
        QString plain = u.normalized(QString::NormalizationForm_KC);
        for (QChar& c : plain)
            if (c >= QChar(0x3041) && c <= QChar(0x3096))
                c = QChar(c.unicode() + 0x60);
        // An entry already in its ordinary form has no counterpart to compare with.
        if (plain == u)
            continue;
        // The ordinary form may not exist in Shift JIS. A lone ﾞ, for example, normalises to the
        // combining mark U+3099, so a failed conversion is passed over and not counted as an
        // error.
        const Result<QByteArray> other = sjis::fromUnicode(plain);
        if (!other)
            continue;
        const QByteArray otherCode = codeOf(freeCodes(), texts, other.value());
        if (otherCode.isEmpty())
            continue; // ａ: there is no single-byte a in the table (it is folded)
        QVERIFY2(freeCodes()[k] == otherCode, qPrintable(u + QStringLiteral(" / ") + plain));
    }
}

void TestShippedData::roundTrip_data() {
    QTest::addColumn<QString>("file");
    for (const char* name : {zdf::kBellFile, zdf::kConvFile, zdf::kFixFile, zdf::kKindFile, zdf::kUserFile,
                             zdf::kGroupFile, zdf::kMessageFile, zdf::kTimeCallFile})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestShippedData::roundTrip() {
    QFETCH(QString, file);
    TempDirs dirs;
    // The file must be a key of copiers(): for an unknown one value() returns an empty function,
    // and calling that throws.
    const QString error = copiers().value(file)(shippedDir(), dirs.programDir());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The timed-call file ships empty, so comparing contents alone might not show that the saver
    // wrote no file.
    QVERIFY(QFile::exists(dirs.path(file)));
    QCOMPARE(dirs.readFile(file), readShipped(file));
}

void TestShippedData::conversions_data() {
    QTest::addColumn<QByteArray>("bellName");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("code");
    // The length is not the number of characters in the code. In these rows a free-word run counts
    // 2 for each character plus 2, so "abc" gives 3 * 2 + 2 = 8; a phrase counts 4; plain text
    // counts 2 for each character with nothing added.
    QTest::addColumn<int>("length");
    const QByteArray free = sj("フリーワード型");
    const QByteArray plain = sj("カナ表示型");
    const QByteArray digits = sj("数字表示型");
    QTest::newRow("full-width voiced") << free << sj("デ") << QByteArray("*2*24404") << 4;
    // One character, so 2 + 2 = 4. Counting the mark separately would give 6.
    QTest::newRow("half-width voiced is one character") << free << sj("ﾃﾞ") << QByteArray("*2*24404") << 4;
    QTest::newRow("small half-width kana") << free << sj("ｷｬ") << QByteArray("*2*22281") << 6;
    // Lower case is folded to capitals, so a gets 16, the code of A.
    QTest::newRow("lower case") << free << QByteArray("abc") << QByteArray("*2*2161718") << 8;
    QTest::newRow("yen") << free << QByteArray("\x5c") << QByteArray("*2*276") << 4;
    QTest::newRow("phrase") << free << sj("至急連絡下さい") << QByteArray("*4*401") << 4;
    // The free part 12ジニ becomes 96 97 3204 52 after "*2*2" and counts 4 * 2 + 2 = 10. The phrase
    // adds "*4*405" and counts 4, which makes 14.
    QTest::newRow("free then phrase")
        << free << sj("12ジニ帰ります") << QByteArray("*2*29697320452*4*405") << 14;
    // Seven characters once each mark is joined to its kana: 7 * 2 + 2 = 16.
    QTest::newRow("half-width word") << free << sj("ﾃﾞﾝﾜｸﾀﾞｻｲ") << QByteArray("*2*2440403012341043112") << 16;
    // Eleven characters count 22, although グ and ジ take four digits each and the code is 26 digits
    // long. The plain type puts no start code in front.
    QTest::newRow("plain") << plain << sj("ミーティングハ3ジカラ") << QByteArray("72694412032304619832042191")
                           << 22;
    QTest::newRow("plain phrase") << plain << sj("了解") << QByteArray("*4*407") << 4;
    QTest::newRow("digits") << digits << QByteArray("4649") << QByteArray("4649") << 4;
}

void TestShippedData::conversions() {
    QFETCH(QByteArray, bellName);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, code);
    QFETCH(int, length);
    // Unlike codes(), this runs the whole path from the pager type's name through its tables to
    // the finished code.
    const Conversion c = ConvertMessageWithCount(m_t, BellIdOfName(m_t.bell, bellName), message);
    QCOMPARE(c.code, code);
    QCOMPARE(c.length, length);
    QCOMPARE(c.failure, ConvertFailure::None);
}

void TestShippedData::storedMessagesConvert() {
    // Every demo message converts for its pager type (one stored without a
    // pager type for the free-word one).
    const QByteArray freeId = BellIdOfName(m_t.bell, sj("フリーワード型"));
    for (qsizetype i = 0; i < m_t.message.rowCount(); ++i) {
        const QByteArray bell = m_t.message.MessageBell[i].isEmpty() ? freeId : m_t.message.MessageBell[i];
        const Conversion c = ConvertMessageWithCount(m_t, bell, m_t.message.MessageText[i]);
        // Three signs of failure are checked: the reported reason, an empty code, and the text
        // "ERROR" in place of a code.
        QVERIFY2(c.failure == ConvertFailure::None && !c.code.isEmpty() && c.code != "ERROR",
                 qPrintable(show(m_t.message.MessageText[i])));
        // The "/" that separates pieces during conversion must not remain in the finished code.
        QVERIFY2(!c.code.contains('/'), qPrintable(show(m_t.message.MessageText[i])));
    }
}

// Generates a main() with a QCoreApplication, so the tests run without a display. The .moc file
// has to be included after it because the Q_OBJECT class is defined in a source file, not a
// header.
QTEST_GUILESS_MAIN(TestShippedData)
#include "tst_shippeddata.moc"
