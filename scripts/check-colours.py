#!/usr/bin/env python3
"""Checks that no product source spells a colour outside look/palette.h and look/palette.cpp.

A colour literal is, in a string: a "#rgb", "#rrggbb" or "#aarrggbb" name, or an rgb(), rgba(),
hsv() or hsl() value of a style sheet; in code: a QColor made of numbers, qRgb() or qRgba(),
QColor::fromRgb() and its kin given numbers, one of Qt's named colours (Qt::white and the like;
Qt::transparent is no colour) and, in a widget layer, a six- or eight-digit hex number. Comments
are not read. The colours a user picks and the settings keep (the widget-free market layer's
defaults) keep their stored form, so those files are not read either. Prints one line per literal
(file:line) and exits 1 when there is any.

--self-test copies the tree's sources, plants a literal of each kind and expects the check to
find exactly those."""
import os
import re
import runpy
import shutil
import sys
import tempfile

SOURCE_EXT = ('.h', '.cpp')
PALETTE = ('look/palette.h', 'look/palette.cpp')
# Colours in the form the chart settings and the drawings are stored in.
STORED_FORMS = ('market/chartsettings.cpp', 'market/drawingrecord.cpp', 'market/drawingrecord.h')

STRING_RES = (
    re.compile(r'#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3})(?![0-9a-zA-Z_])'),
    re.compile(r'\b(?:rgba?|hs[vl]a?)\s*\('),
)
NAMED = ('white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|'
         'darkMagenta|yellow|darkYellow|gray|darkGray|lightGray')
CODE_RES = (
    re.compile(r'\bQColor\s*(?:\w+\s*)?[({]\s*(?:0[xX]|\d)'),
    re.compile(r'\bqRgba?\s*\('),
    re.compile(r'\bQColor::from(?:Rgb|Rgba|RgbF|Rgba64|Hsv|HsvF|Hsl|HslF|Cmyk|CmykF)\s*\(\s*'
               r'(?:0[xX]|\d)'),
    re.compile(r'\bQt::(?:' + NAMED + r')\b'),
)
HEX_RE = re.compile(r'\b0[xX](?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6})\b')


def read_layers(root):
    """{folder: whether it is a widget layer}, as check-layers.py reads the declarations."""
    layers = runpy.run_path(
        os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check-layers.py'))
    return {name: widgets for name, (_uses, widgets) in layers['read_declarations'](root).items()}


def tokens(text):
    """Yields (line, kind, text) for the code between comments and for each string literal."""
    i, line, n = 0, 1, len(text)
    code_start, code_line = 0, 1
    while i < n:
        c = text[i]
        if text.startswith('//', i) or text.startswith('/*', i):
            yield code_line, 'code', text[code_start:i]
            end = text.find('\n', i) if c == '/' and text[i + 1] == '/' else text.find('*/', i)
            end = n if end < 0 else (end if text[i + 1] == '/' else end + 2)
            line += text.count('\n', i, end)
            i = code_start = end
            code_line = line
        elif c == 'R' and text.startswith('R"', i) and not (text[i - 1:i].isalnum()):
            yield code_line, 'code', text[code_start:i]
            delim = text[i + 2:text.index('(', i)]
            end = text.index(')' + delim + '"', i) + len(delim) + 2
            yield line, 'string', text[i:end]
            line += text.count('\n', i, end)
            i = code_start = end
            code_line = line
        elif c in '"\'':
            word = re.search(r'[0-9A-Za-z_.]*$', text[max(0, i - 64):i]).group(0)
            if c == '\'' and word[:1].isdigit():
                i += 1  # a digit separator, as in 1'000
                continue
            yield code_line, 'code', text[code_start:i]
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            yield line, 'string' if c == '"' else 'char', text[i:j + 1]
            line += text.count('\n', i, j + 1)
            i = code_start = j + 1
            code_line = line
        else:
            if c == '\n':
                line += 1
            i += 1
    yield code_line, 'code', text[code_start:]


def literals(text, widgets):
    for start, kind, chunk in tokens(text):
        if kind == 'string':
            regexes = STRING_RES
        elif kind == 'code':
            chunk = re.sub(r'^[ \t]*#[ \t]*include[^\n]*', '', chunk, flags=re.M)
            regexes = CODE_RES + ((HEX_RE,) if widgets else ())
        else:
            continue
        for regex in regexes:
            for m in regex.finditer(chunk):
                yield start + chunk.count('\n', 0, m.start()), m.group(0)


def check(root):
    layers = read_layers(root)
    if not layers:
        return [f'{root}: no layers declared']
    problems = []
    for layer, widgets in layers.items():
        for base, _dirs, files in os.walk(os.path.join(root, layer)):
            for name in sorted(files):
                if not name.endswith(SOURCE_EXT):
                    continue
                path = os.path.join(base, name)
                rel = os.path.relpath(path, root).replace(os.sep, '/')
                if rel in PALETTE or rel in STORED_FORMS:
                    continue
                text = open(path, encoding='utf-8').read()
                for line, literal in sorted(set(literals(text, widgets))):
                    problems.append(f'{rel}:{line}: colour literal {literal.strip()} '
                                    f'(name it in look/palette.h)')
    return problems


PLANTED = {
    'panes/planted_string.cpp': ('const char *a = "color:#3ba7ff;";\n', 1),
    'panes/planted_rgba.cpp': ('const char *b = "background:rgba(1, 2, 3, 4)";\n', 1),
    'chart/planted_qcolor.cpp': ('// QColor(1, 2, 3) in a comment is no literal\n'
                                 'const QColor c(0x12, 0x34, 0x56);\n'
                                 'QColor d{10, 20, 30};\n', 2),
    'orders/planted_named.cpp': ('void f(QPainter &p) { p.setPen(Qt::white); }\n', 1),
    # A character literal is no digit separator: what follows it is still read.
    'look/planted_after_char.cpp': ("QChar a(u' '), b(u'0');\nconst int c = 1'000;\n"
                                    'const QColor d(1, 2, 3);\n', 1),
    'ui/planted_qrgb.cpp': ('constexpr QRgb e = 0xff2b2b2b;\nQRgb f = qRgb(1, 2, 3);\n', 2),
    # A hex number in a widget-free layer is no colour; a code point in a string is none either.
    'net/planted_number.cpp': ('const int g = 0x10FFFF;\nconst char *h = "#1";\n', 0),
}


def self_test(root):
    with tempfile.TemporaryDirectory() as tmp:
        for entry in os.listdir(root):
            src = os.path.join(root, entry)
            if os.path.isdir(src) and os.path.isfile(os.path.join(src, 'CMakeLists.txt')):
                shutil.copytree(src, os.path.join(tmp, entry))
        clean = check(tmp)
        if clean:
            print('the tree itself has colour literals:\n' + '\n'.join(clean))
            return 1
        for path, (text, _count) in PLANTED.items():
            with open(os.path.join(tmp, path), 'w', encoding='utf-8') as f:
                f.write(text)
        found = check(tmp)
        failed = False
        for path, (_text, count) in PLANTED.items():
            hits = [p for p in found if p.startswith(path + ':')]
            if len(hits) != count:
                print(f'{path}: expected {count} literals, found {hits}')
                failed = True
        if len(found) != sum(count for _text, count in PLANTED.values()):
            print('unexpected findings:\n' + '\n'.join(found))
            failed = True
        if failed:
            return 1
    print('the check finds every planted colour literal')
    return 0


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if '--self-test' in sys.argv[1:]:
        return self_test(root)
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        return 1
    print('no product source spells a colour outside the palette')
    return 0


if __name__ == '__main__':
    sys.exit(main())
