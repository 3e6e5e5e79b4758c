#!/usr/bin/env python3
# Draws the program's pictures as SVG files in this directory: the launcher's
# 19 pictures (icon00.svg to icon18.svg, 32x32 on white), the tray icon, the
# application icon, the desktop's file-type icons and the version window's
# picture. One palette, 2 px dark outlines, shapes on whole pixels so they stay
# crisp at 32x32. The SVG files are committed; run this after changing it:
#     python3 resources/icons/make-icons.py
import math, os, sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

# Palette (shared with the splash picture where it overlaps).
INK = '#1b2026'     # outlines
BODY = '#4a5560'    # pager and device bodies
LCD = '#c9dba0'     # display
LCDINK = '#26341a'
RED = '#d9534f'
GREY = '#9aa4ad'
BLUE = '#3d7fd6'
PALE = '#a9c8f0'
YELLOW = '#f2c14e'
PAPER = '#ffffff'
SKIN = '#f3cfa3'
GREEN = '#6cbf4a'

O = f'stroke="{INK}" stroke-width="2" stroke-linejoin="round"'


def svg(body, size=32, background=True):
    bg = f'  <rect width="{size}" height="{size}" fill="#ffffff"/>\n' if background else ''
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n{bg}{body}</svg>\n')


def pts(points):
    return 'M' + ' L'.join('%.1f %.1f' % p for p in points) + ' Z'


def gear_path(cx, cy, ro, ri, n):
    p = []
    for i in range(n):
        a = 2 * math.pi * i / n + math.pi / n
        w = math.pi / n
        for ang, r in ((a - w * 0.62, ri), (a - w * 0.38, ro), (a + w * 0.38, ro), (a + w * 0.62, ri)):
            p.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    return pts(p)


def gear(cx, cy, ro, ri, n, hole):
    return (f'  <path d="{gear_path(cx, cy, ro, ri, n)}" fill="{GREY}" {O}/>\n'
            f'  <circle cx="{cx}" cy="{cy}" r="{hole}" fill="{PAPER}" {O}/>\n')


def star_path(cx, cy, ro, ri):
    p = []
    for i in range(10):
        a = -math.pi / 2 + math.pi * i / 5
        r = ro if i % 2 == 0 else ri
        p.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts(p)


def pager(x, y, w=22, h=15, lines=True):
    """A pager: body, display with two text lines, a red and a grey button."""
    lw = w - 9
    s = (f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" rx="3" fill="{BODY}" {O}/>\n'
         f'  <rect x="{x + 3}" y="{y + 3}" width="{lw}" height="{h - 6}" rx="1" fill="{LCD}" {O}/>\n')
    if lines:
        s += (f'  <path d="M{x + 5} {y + 6.5} h{lw - 5} M{x + 5} {y + h - 6.5} h{lw - 7}" '
              f'stroke="{LCDINK}" stroke-width="1"/>\n')
    bx = x + w - 3
    s += (f'  <circle cx="{bx}" cy="{y + 4.5}" r="1.6" fill="{RED}"/>\n'
          f'  <circle cx="{bx}" cy="{y + h - 4.5}" r="1.6" fill="{GREY}"/>\n')
    return s


def waves(cx, cy, radii, angle_from=-90, angle_to=0):
    s = ''
    for r in radii:
        a0, a1 = math.radians(angle_from), math.radians(angle_to)
        x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
        x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
        s += (f'  <path d="M{x0:.1f} {y0:.1f} A{r} {r} 0 0 1 {x1:.1f} {y1:.1f}" fill="none" '
              f'stroke="{BLUE}" stroke-width="2" stroke-linecap="round"/>\n')
    return s


def document(x, y, w, h, fold=7, fill=PAPER):
    return (f'  <path d="M{x} {y} H{x + w - fold} L{x + w} {y + fold} V{y + h} H{x} Z" fill="{fill}" {O}/>\n'
            f'  <path d="M{x + w - fold} {y} V{y + fold} H{x + w}" fill="none" {O}/>\n')


def clock_face(cx, cy, r, face=PAPER, h_angle=90, m_angle=0):
    # Angles in degrees clockwise from 12 o'clock.
    def hand(angle, length):
        a = math.radians(angle - 90)
        return f'L{cx + length * math.cos(a):.1f} {cy + length * math.sin(a):.1f}'
    return (f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{face}" {O}/>\n'
            f'  <path d="M{cx} {cy} {hand(m_angle, r * 0.7)} M{cx} {cy} {hand(h_angle, r * 0.5)}" '
            f'fill="none" stroke="{INK}" stroke-width="2" stroke-linecap="round"/>\n')


def person(cx, top, scale=1.0, fill=BLUE):
    hr = 4 * scale
    hy = top + hr
    sw = 8 * scale
    sy = hy + hr + 1.5 * scale
    sh = 9 * scale
    return (f'  <path d="M{cx - sw:.1f} {sy + sh:.1f} V{sy + 4 * scale:.1f} '
            f'Q{cx - sw:.1f} {sy:.1f} {cx - sw + 4 * scale:.1f} {sy:.1f} H{cx + sw - 4 * scale:.1f} '
            f'Q{cx + sw:.1f} {sy:.1f} {cx + sw:.1f} {sy + 4 * scale:.1f} V{sy + sh:.1f} Z" fill="{fill}" {O}/>\n'
            f'  <circle cx="{cx}" cy="{hy:.1f}" r="{hr:.1f}" fill="{SKIN}" {O}/>\n')


def arrow_loop(cx, cy, r):
    # A circular "again" arrow: three quarters of a circle, clockwise, with a head.
    a0, a1 = math.radians(-160), math.radians(110)
    x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
    x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
    tx, ty = -math.sin(a1), math.cos(a1)
    nx, ny = math.cos(a1), math.sin(a1)
    head = [(x1 + nx * 3.5, y1 + ny * 3.5), (x1 - nx * 3.5, y1 - ny * 3.5), (x1 + tx * 4, y1 + ty * 4)]
    return (f'  <path d="M{x0:.1f} {y0:.1f} A{r} {r} 0 1 1 {x1:.1f} {y1:.1f}" fill="none" '
            f'stroke="{BLUE}" stroke-width="2.5" stroke-linecap="round"/>\n'
            f'  <path d="{pts(head)}" fill="{BLUE}" stroke="{BLUE}" stroke-width="1" stroke-linejoin="round"/>\n')


icons = {}

# 0 normal call: a pager receiving a call.
icons[0] = pager(2, 13) + waves(24, 13, (4, 8))

# 1 edit call: a pager and a pencil writing on it.
icons[1] = pager(2, 13) + (
    f'  <g transform="translate(23 10) rotate(135)">\n'
    f'    <path d="M-9 -3 H4 L9 0 L4 3 H-9 Z" fill="{YELLOW}" {O}/>\n'
    f'    <path d="M4 -3 V3" fill="none" stroke="{INK}" stroke-width="1.5"/>\n'
    f'    <path d="M-9 -3 H-6 V3 H-9 Z" fill="{RED}" {O}/>\n'
    f'  </g>\n')

# 2 continuous call: a pager and an "again" arrow: several messages in a row.
icons[2] = pager(2, 15, 22, 15) + arrow_loop(23.5, 8.5, 5.5)

# 3 broadcast call: a radio mast sending to every side.
icons[3] = (
    f'  <path d="M16 10 L10 30 M16 10 L22 30 M12.5 22 H19.5 M11.3 26 H20.7" fill="none" '
    f'stroke="{INK}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>\n'
    f'  <circle cx="16" cy="8" r="3" fill="{RED}" {O}/>\n'
    + waves(16, 8, (7, 12), -40, 40) + waves(16, 8, (7, 12), 140, 220))

# 4 timed call: an alarm clock.
icons[4] = (
    f'  <path d="M3 10 A6 6 0 0 1 11 2 Z" fill="{YELLOW}" {O}/>\n'
    f'  <path d="M29 10 A6 6 0 0 0 21 2 Z" fill="{YELLOW}" {O}/>\n'
    f'  <path d="M9 29 L11 26 M23 29 L21 26" fill="none" stroke="{INK}" stroke-width="2" stroke-linecap="round"/>\n'
    + clock_face(16, 17, 11, PAPER, 120, 0) +
    f'  <circle cx="16" cy="17" r="1.5" fill="{RED}"/>\n')

# 5 handset.
handset = 'M8 5 C3 9 3 16 9 23 C14 29 21 30 26 26'
icons[5] = (
    f'  <path d="{handset}" fill="none" stroke="{INK}" stroke-width="9" stroke-linecap="round"/>\n'
    f'  <path d="{handset}" fill="none" stroke="{BODY}" stroke-width="5" stroke-linecap="round"/>\n'
    f'  <path d="M4 7 L10 3 L14 10 L9 13 Z" fill="{BODY}" {O}/>\n'
    f'  <path d="M19 26 L22 21 L29 25 L25 30 Z" fill="{BODY}" {O}/>\n')

# 6 bell.
icons[6] = (
    f'  <path d="M16 3 V5" stroke="{INK}" stroke-width="2" stroke-linecap="round"/>\n'
    f'  <circle cx="16" cy="27" r="3" fill="{GREY}" {O}/>\n'
    f'  <path d="M16 5 C10 5 8 10 8 15 V20 L4 25 H28 L24 20 V15 C24 10 22 5 16 5 Z" fill="{YELLOW}" {O}/>\n')

# 7 timed-call list file: a page with a clock.
icons[7] = document(4, 2, 20, 28) + (
    f'  <path d="M8 10 H15 M8 14 H18 M8 18 H12" stroke="{GREY}" stroke-width="2" stroke-linecap="round"/>\n'
    + clock_face(21, 22, 8, YELLOW, 90, 0))

# 8 group of people.
icons[8] = person(9, 5, 0.8, PALE) + person(23, 5, 0.8, PALE) + person(16, 10, 1.0, BLUE)

# 9 backup file: two pages and a floppy disk.
icons[9] = document(10, 2, 17, 21, 6) + document(4, 6, 17, 22, 6) + (
    f'  <path d="M8 13 H13 M8 17 H15" stroke="{GREY}" stroke-width="2" stroke-linecap="round"/>\n'
    f'  <path d="M16 17 H28 L31 20 V31 H16 Z" fill="{BLUE}" {O}/>\n'
    f'  <rect x="19" y="17" width="7" height="5" fill="{PAPER}" {O}/>\n'
    f'  <rect x="19" y="25" width="9" height="6" fill="{PALE}" stroke="{INK}" stroke-width="1.5"/>\n')

# 10 pager settings: a pager and a gear.
icons[10] = pager(1, 5) + gear(23, 23, 8.5, 6, 8, 2.5)

# 11 modem: a box with its lights and a telephone line.
icons[11] = (
    f'  <path d="M7 16 C7 8 12 4 18 5 C24 6 27 3 29 2" fill="none" stroke="{INK}" stroke-width="2" stroke-linecap="round"/>\n'
    f'  <path d="M3 16 H29 V26 H3 Z" fill="{GREY}" {O}/>\n'
    f'  <path d="M3 26 V28 H29 V26" fill="{BODY}" {O}/>\n'
    f'  <circle cx="8" cy="21" r="1.8" fill="{GREEN}"/>\n'
    f'  <circle cx="13" cy="21" r="1.8" fill="{GREEN}"/>\n'
    f'  <circle cx="18" cy="21" r="1.8" fill="{RED}"/>\n'
    f'  <path d="M22 21 H26" stroke="{INK}" stroke-width="2" stroke-linecap="round"/>\n')

# 12 users: an address card and a person.
icons[12] = (
    f'  <rect x="11" y="3" width="19" height="15" rx="1" fill="{PAPER}" {O}/>\n'
    f'  <path d="M21 8 H27 M21 12 H26" stroke="{GREY}" stroke-width="2" stroke-linecap="round"/>\n'
    + person(11, 10, 1.0, BLUE))

# 13 book.
icons[13] = (
    f'  <path d="M7 3 H26 V29 H9 A3 3 0 0 1 6 26 V5 Z" fill="{BLUE}" {O}/>\n'
    f'  <path d="M9 24 H26 V29 H9 A2.5 2.5 0 0 1 9 24 Z" fill="{PAPER}" {O}/>\n'
    f'  <rect x="11" y="8" width="11" height="6" fill="{PAPER}" {O}/>\n')

# 14 messages: an envelope.
icons[14] = (
    f'  <rect x="3" y="7" width="26" height="19" rx="1" fill="{PAPER}" {O}/>\n'
    f'  <path d="M3 8 L16 18 L29 8" fill="none" {O}/>\n'
    f'  <path d="M3 26 L12 16 M29 26 L20 16" fill="none" {O}/>\n')

# 15 options: a gear.
icons[15] = gear(16, 16, 13, 9.5, 8, 4)

# 16 note: a pinned memo.
icons[16] = (
    f'  <path d="M5 5 H27 V21 L21 27 H5 Z" fill="{YELLOW}" {O}/>\n'
    f'  <path d="M21 27 V21 H27" fill="none" {O}/>\n'
    f'  <path d="M9 12 H23 M9 16 H23 M9 20 H16" stroke="{INK}" stroke-width="1.5" stroke-linecap="round"/>\n'
    f'  <circle cx="16" cy="5" r="2.5" fill="{RED}" {O}/>\n')

# 17 star.
icons[17] = f'  <path d="{star_path(16, 17, 14, 6)}" fill="{YELLOW}" {O}/>\n'

# 18 megaphone: an announcement.
icons[18] = (
    f'  <path d="M9 20 L11 28 H15 L13 20" fill="{BODY}" {O}/>\n'
    f'  <path d="M4 12 H9 V20 H4 Z" fill="{GREY}" {O}/>\n'
    f'  <path d="M9 12 L21 5 V27 L9 20 Z" fill="{RED}" {O}/>\n'
    f'  <path d="M25 11 L29 9 M25 16 H30 M25 21 L29 23" stroke="{BLUE}" stroke-width="2" stroke-linecap="round"/>\n')

os.makedirs(OUT, exist_ok=True)
for i, body in icons.items():
    with open(os.path.join(OUT, 'icon%02d.svg' % i), 'w') as f:
        f.write(svg(body))

# Tray icon: the pager alone, larger and bolder, no background so it suits dark panels.
tray = (f'  <rect x="2" y="6" width="28" height="20" rx="4" fill="{BODY}" {O}/>\n'
        f'  <rect x="5" y="9" width="17" height="14" rx="1" fill="{LCD}" {O}/>\n'
        f'  <path d="M8 14 H19 M8 18 H15" stroke="{LCDINK}" stroke-width="2"/>\n'
        f'  <circle cx="26" cy="12" r="2" fill="{RED}"/>\n'
        f'  <circle cx="26" cy="20" r="2" fill="{GREY}"/>\n')
with open(os.path.join(OUT, 'tray.svg'), 'w') as f:
    f.write(svg(tray, background=False))

# Application icon: picture 0 without the white square.
with open(os.path.join(OUT, 'zelqa.svg'), 'w') as f:
    f.write(svg(icons[0], background=False))

# File-type icons for the desktop (no background).
data_doc = document(4, 2, 22, 28) + (
    f'  <rect x="8" y="10" width="14" height="15" fill="{PALE}" {O}/>\n'
    f'  <path d="M8 15 H22 M8 20 H22 M13 10 V25" fill="none" stroke="{INK}" stroke-width="1.5"/>\n')
for name, body in (('mime-data', data_doc), ('mime-timecall', icons[7]), ('mime-backup', icons[9])):
    with open(os.path.join(OUT, name + '.svg'), 'w') as f:
        f.write(svg(body, background=False))

# Version window picture: the pager with the name on its display, in
# dot-matrix letters drawn as paths so no font is needed.
GLYPHS = {
    'Z': ['11111', '00001', '00010', '00100', '01000', '10000', '11111'],
    'E': ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
    'L': ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
    'Q': ['01110', '10001', '10001', '10001', '10101', '10010', '01101'],
    'A': ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
}


def dot_text(word, x, y, cell, dot):
    d = []
    for k, ch in enumerate(word):
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == '1':
                    px = x + (k * 6 + col) * cell
                    py = y + row * cell
                    d.append(f'M{px:.1f} {py:.1f}h{dot}v{dot}h-{dot}z')
    return f'  <path d="{"".join(d)}" fill="{LCDINK}"/>\n'


about = (
    f'  <rect x="4" y="38" width="80" height="48" rx="8" fill="{BODY}" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>\n'
    f'  <rect x="11" y="46" width="56" height="32" rx="3" fill="{LCD}" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>\n'
    + dot_text('ZELQA', 15.2, 56.2, 1.65, 1.4) +
    f'  <circle cx="75" cy="52" r="4" fill="{RED}" stroke="{INK}" stroke-width="2"/>\n'
    f'  <circle cx="75" cy="72" r="4" fill="{GREY}" stroke="{INK}" stroke-width="2"/>\n')
for r in (10, 19, 28):
    a0, a1 = math.radians(-80), math.radians(-10)
    cx, cy = 64, 36
    about += (f'  <path d="M{cx + r * math.cos(a0):.1f} {cy + r * math.sin(a0):.1f} A{r} {r} 0 0 1 '
              f'{cx + r * math.cos(a1):.1f} {cy + r * math.sin(a1):.1f}" fill="none" stroke="{BLUE}" '
              f'stroke-width="4" stroke-linecap="round"/>\n')
with open(os.path.join(OUT, 'about.svg'), 'w') as f:
    f.write(svg(about, 96))
