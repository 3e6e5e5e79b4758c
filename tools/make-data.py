#!/usr/bin/env python3
"""Writes the data files a new ZELQA installation starts from (data/*.ZDF).

The files are Shift-JIS (code page 932) with CR LF line ends, in exactly the
layout the program's own savers write, so loading and saving them again gives
the same bytes (tests/store/tst_shippeddata.cpp checks this). The output is
deterministic: run this script again after changing the tables below and
commit both.

    python3 tools/make-data.py [output directory, default: data/ beside tools/]
"""

import os
import sys
import unicodedata

CRLF = b"\r\n"
TAB = b"\t"


def sj(text):
    """Shift-JIS bytes of a text; fails loudly on anything code page 932 lacks."""
    return text.encode("cp932")


def line(fields):
    for f in fields:
        assert b"\t" not in f and b"\r" not in f and b"\n" not in f, f
    return TAB.join(fields) + CRLF


# --------------------------------------------------------------------------
# KIND.ZDF: pager categories. The row position is what a pager type's BellKind
# names, and it also picks the conversion method: 0 plain, 1 to 3 free-word,
# 4 digits only. The order must therefore never change. KindId is kept equal
# to the position so the file reads naturally.
# Waits in seconds: extension (the modem's comma pause, ATS8=), number (after
# dialling the pager number, for the service's announcement), message (after
# dialling the message digits), next process (between calls of one run).
KINDS = [
    ("カナ・英数表示", 2, 12, 10, 30),
    ("フリーワード（標準）", 2, 12, 15, 30),
    ("フリーワード（長文）", 2, 12, 25, 30),
    ("フリーワード（内線経由）", 4, 15, 15, 30),
    ("数字表示（数字のみ）", 2, 10, 8, 30),
]

# --------------------------------------------------------------------------
# Convert.ZDF: the common two-digit free-word table. The code of a character
# is its row digit followed by its column digit.
GRID = {
    "1": "アイウエオABCDE",
    "2": "カキクケコFGHIJ",
    "3": "サシスセソKLMNO",
    "4": "タチツテトPQRST",
    "5": "ナニヌネノUVWXY",
    "6": "ハヒフヘホZ?!-/",
    "7": "マミムメモ\\&",  # 76 is the yen sign, byte 0x5C in Shift-JIS
    "8": "ヤ(ユ)ヨ*# ",
    "9": "ラリルレロ12345",
    "0": "ワヲン゛゜67890",
}
COLUMNS = "1234567890"
VOICED_MARK = "04"  # a voiced kana is its base code followed by 04
SEMI_VOICED_MARK = "05"  # a semi-voiced kana is its base code followed by 05

# Small kana take the code of their full-size form.
SMALL_KATAKANA = "ァィゥェォッャュョヮヵヶ"
SMALL_HIRAGANA = "ぁぃぅぇぉっゃゅょゎ"
# The obsolete ヰ and ヱ are sent as the kana they are read as today.
OLD_KANA = {"ヰ": "イ", "ヱ": "エ"}


def grid_codes():
    """Character -> code, in grid order (row by row, column by column)."""
    codes = {}
    for row, chars in GRID.items():
        for col, ch in zip(COLUMNS, chars):
            codes[ch] = row + col
    return codes


def compose(base, mark):
    """The precomposed voiced (U+3099) or semi-voiced (U+309A) form, or None
    when there is none in Shift-JIS (ヷ and the like)."""
    c = unicodedata.normalize("NFC", base + mark)
    if len(c) != 1:
        return None
    try:
        c.encode("cp932")
    except UnicodeEncodeError:
        return None
    return c


def full_size(small):
    # The full-size form is the next code point for every small kana used
    # here except ヵ and ヶ.
    return {"ヵ": "カ", "ヶ": "ケ"}.get(small, chr(ord(small) + 1))


def to_hiragana(kata):
    return chr(ord(kata) - 0x60)


def conversion_pairs():
    codes = grid_codes()
    kana = [ch for ch in codes if "\u30a0" <= ch <= "\u30ff" and ch not in "゛゜"]
    pairs = []  # (code, text) in table order

    # Full-width katakana, each base followed by its voiced and semi-voiced
    # forms. Each is one double-byte character, so order among them does not
    # matter for matching.
    def kana_block(convert):
        out = []
        for k in kana:
            out.append((codes[k], convert(k)))
            v = compose(k, "\u3099")
            if v and convert(v):
                out.append((codes[k] + VOICED_MARK, convert(v)))
            p = compose(k, "\u309a")
            if p and convert(p):
                out.append((codes[k] + SEMI_VOICED_MARK, convert(p)))
        return out

    pairs += kana_block(lambda k: k)
    pairs += [(codes[full_size(s)], s) for s in SMALL_KATAKANA]
    pairs += [(codes[big], old) for old, big in OLD_KANA.items()]
    pairs += [("04", "゛"), ("05", "゜")]
    # The long-vowel mark shows as "-" on a pager; the converter already
    # turns the half-width ｰ into "-".
    pairs += [(codes["-"], "ー")]

    # Hiragana, same codes. ゔ has no Shift-JIS code and is left out.
    def hira(k):
        h = to_hiragana(k)
        return h if "\u3041" <= h <= "\u3093" else None

    pairs += kana_block(hira)
    pairs += [(codes[chr(ord(s) + 1 + 0x60)], s) for s in SMALL_HIRAGANA]
    pairs += [(codes[big], to_hiragana(old)) for old, big in OLD_KANA.items()]

    # Single-byte letters, digits and signs. Lower-case a-z need no entries:
    # the converter folds them to upper case before matching.
    for ch in "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789?!-/\\&()*# ":
        pairs.append((codes[ch], ch))

    # Half-width katakana. A voiced one is two characters (ｶ then ﾞ), so its
    # entry must come before the entry of its base, or the base would always
    # match first and the mark would be converted on its own. The small forms
    # (ｧ ｯ ｬ ...) and ｰ need no entries: the converter folds them to ｱ ﾂ ﾔ ...
    # and "-" before it searches this table.
    half = {unicodedata.normalize("NFKC", chr(c)): chr(c) for c in range(0xFF66, 0xFF9E)}
    for k in kana:
        h = half.get(k)
        if compose(k, "\u3099"):
            pairs.append((codes[k] + VOICED_MARK, h + "ﾞ"))
        if compose(k, "\u309a"):
            pairs.append((codes[k] + SEMI_VOICED_MARK, h + "ﾟ"))
        pairs.append((codes[k], h))
    # A mark that follows a kana without a voiced form (or stands alone).
    pairs += [("04", "ﾞ"), ("05", "ﾟ")]

    # Full-width Latin letters (both cases: the fold touches single bytes
    # only), digits and signs, as an input method types them.
    for ch in "ABCDEFGHIJKLMNOPQRSTUVWXYZ":
        pairs.append((codes[ch], chr(ord(ch) + 0xFEE0)))
    for ch in "ABCDEFGHIJKLMNOPQRSTUVWXYZ":
        pairs.append((codes[ch], chr(ord(ch.lower()) + 0xFEE0)))
    for ch in "0123456789?!/&()*#":
        pairs.append((codes[ch], chr(ord(ch) + 0xFEE0)))
    pairs += [(codes["-"], "－"), (codes["\\"], "￥"), (codes[" "], "　")]
    return pairs


# --------------------------------------------------------------------------
# Fixed.ZDF: everyday phrases. The converter tries them before the conversion
# table, in this order, taking the first that matches; no phrase here begins
# with another one.
PHRASES = [
    ("01", "至急連絡下さい"),
    ("02", "電話下さい"),
    ("03", "会議中"),
    ("04", "外出中"),
    ("05", "帰ります"),
    ("06", "遅れます"),
    ("07", "了解"),
    ("08", "お疲れ様です"),
    ("09", "待っています"),
    ("10", "自宅に連絡下さい"),
    ("11", "会社に連絡下さい"),
    ("12", "ありがとう"),
]

FREE_START = "*2*2"  # opens every run of free-word characters
CONST_START = "*4*4"  # put before each fixed-phrase code
MESSAGE_END = "##"

# --------------------------------------------------------------------------
# BELL.ZDF: (name, free start, end, fixed start, max length, conv, fix, kind).
# The waits are copied from the category, so both wait modes behave alike.
BELLS = [
    ("フリーワード型", FREE_START, MESSAGE_END, CONST_START, "40", "1", "1", 1),
    ("数字表示型", "", "#", "", "12", "-1", "-1", 4),
    ("カナ表示型", "", MESSAGE_END, CONST_START, "32", "1", "1", 0),
]

# USER.ZDF: demo address book; the names are made up and the pager numbers
# (0200000000x) belong to nobody.
USERS = [
    ("見本　太郎", "02000000001", "1"),
    ("試験　花子", "02000000002", "1"),
    ("練習　一郎", "02000000003", "3"),
    ("例題　次郎", "02000000004", "2"),
]

# Group.ZDF: (name, member UserIds).
GROUPS = [
    ("見本グループ", ["1", "2", "3"]),
    ("連絡網（見本）", ["4", "1"]),
]

# MESSAGE.ZDF: (text, BellId or "" for none). Each converts with the shipped
# tables for its pager type.
MESSAGES = [
    ("至急連絡下さい", "1"),
    ("会議中", "1"),
    ("12ジニ帰ります", "1"),
    ("ミーティングハ3ジカラ", "3"),
    ("4649", "2"),
    ("0840", "2"),
    ("ﾃﾞﾝﾜｸﾀﾞｻｲ", ""),
]


def kind_file():
    return b"".join(
        line([sj(str(i)), sj(name)] + [sj(str(w)) for w in waits])
        for i, (name, *waits) in enumerate(KINDS)
    )


def pair_line(ident, name, pairs):
    fields = [sj(ident), sj(name), sj(str(len(pairs)))]
    for code, text in pairs:
        fields += [sj(code), sj(text)]
    if not pairs:
        fields.append(b"")  # a table without pairs ends with a tab
    return line(fields)


def conv_file():
    return pair_line("1", "標準フリーワード", conversion_pairs())


def fix_file():
    return pair_line("1", "標準定型文", PHRASES)


def bell_file():
    out = b""
    for i, (name, free, end, const, nummax, conv, fix, kind) in enumerate(BELLS, start=1):
        _, ext, tel, msg, nxt = KINDS[kind]
        fields = [str(i), name, free, end, const, nummax, conv, fix, str(kind), str(ext), str(tel), str(msg),
                  str(nxt), "0", "0", "", "0"]
        out += line([sj(f) for f in fields])
    return out


def user_file():
    return b"".join(line([sj(str(i)), sj(n), sj(t), sj(b)]) for i, (n, t, b) in enumerate(USERS, start=1))


def group_file():
    # A group without members ends with its "0", no tab after it.
    return b"".join(
        line([sj(str(i)), sj(name), sj(str(len(members)))] + [sj(m) for m in members])
        for i, (name, members) in enumerate(GROUPS, start=1)
    )


def message_file():
    return b"".join(line([sj(str(i)), sj(t), sj(b)]) for i, (t, b) in enumerate(MESSAGES, start=1))


def check_tables():
    pairs = conversion_pairs()
    texts = [t for _, t in pairs]
    assert len(texts) == len(set(texts)), "duplicate conversion text"
    # First match in table order: an entry that begins with an earlier entry
    # could never be chosen.
    for j, t in enumerate(texts):
        for s in texts[:j]:
            assert not sj(t).startswith(sj(s)), (t, s)
    phrases = [t for _, t in PHRASES]
    for j, t in enumerate(phrases):
        for s in phrases[:j]:
            assert not sj(t).startswith(sj(s)), (t, s)
    for code, _ in pairs + PHRASES:
        assert code.isdigit(), code


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, os.pardir, "data")
    check_tables()
    files = {
        "KIND.ZDF": kind_file(),
        "BELL.ZDF": bell_file(),
        "Convert.ZDF": conv_file(),
        "Fixed.ZDF": fix_file(),
        "USER.ZDF": user_file(),
        "Group.ZDF": group_file(),
        "MESSAGE.ZDF": message_file(),
        "TIMECALL.ZDF": b"",
    }
    os.makedirs(out_dir, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
