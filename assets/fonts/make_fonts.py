#!/usr/bin/python3
"""Places the launcher's fonts in OUT_DIR from what the system has installed:
the Latin font kept in the repository, a Japanese subset cut from Noto Sans
CJK JP (kana, punctuation, full-width forms and the JIS X 0208 kanji), Noto
Sans Symbols 2 and Symbola for the symbols and emoji the Latin font lacks.
A font that is not installed gets one warning naming it and its package; the
launcher then draws without it.

usage: make_fonts.py SOURCE_FONTS_DIR OUT_DIR
"""
import os
import shutil
import subprocess
import sys

# (file the launcher loads, Debian paths, fontconfig pattern, Debian package)
FONTS = [
    ("NotoSansJP-Subset.ttf", ["/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"],
     "Noto Sans CJK JP:style=Regular", "fonts-noto-cjk"),
    ("NotoSansSymbols2-Regular.ttf", ["/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf"],
     "Noto Sans Symbols2:style=Regular", "fonts-noto-core"),
    ("Symbola.ttf", ["/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"], "Symbola", "fonts-symbola"),
]


def warn(text):
    sys.stderr.write("fonts: warning: %s\n" % text)


def find(paths, pattern):
    for p in paths:
        if os.path.isfile(p):
            return p
    try:
        out = subprocess.run(["fc-match", "-f", "%{family}\n%{file}", pattern], capture_output=True, text=True,
                             timeout=30)
    except (OSError, subprocess.SubprocessError):
        return None
    lines = out.stdout.split("\n", 1)
    if len(lines) != 2:
        return None
    # fc-match always answers with some font; only the asked family will do.
    families = [f.strip().lower() for f in lines[0].split(",")]
    found = lines[1].strip()
    if pattern.split(":")[0].lower() in families and os.path.isfile(found):
        return found
    return None


def japanese_code_points():
    cps = set(range(0x3000, 0x3100)) | set(range(0x31F0, 0x3200)) | set(range(0xFF00, 0xFFF0))
    for row in range(0xA1, 0xFF):  # every JIS X 0208 cell, through EUC-JP
        for col in range(0xA1, 0xFF):
            try:
                cps.update(ord(ch) for ch in bytes((row, col)).decode("euc_jp"))
            except UnicodeDecodeError:
                pass
    return sorted(cp for cp in cps if cp >= 0x80)


def cut_japanese(source, dest):
    from fontTools import subset
    from fontTools.ttLib import TTCollection, TTFont

    if source.endswith(".ttc"):
        coll = TTCollection(source, lazy=True)
        index = 0
        for i, f in enumerate(coll.fonts):
            if "JP" in str(f["name"].getDebugName(4)) and "Mono" not in str(f["name"].getDebugName(4)):
                index = i
                break
        font = TTFont(source, fontNumber=index)
    else:
        font = TTFont(source)
    options = subset.Options()
    options.layout_features = []
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.hinting = False
    sub = subset.Subsetter(options=options)
    sub.populate(unicodes=japanese_code_points())
    sub.subset(font)
    font.save(dest)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    src, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    shutil.copyfile(os.path.join(src, "LatoLatin-Regular.ttf"), os.path.join(out, "LatoLatin-Regular.ttf"))
    for name, paths, pattern, package in FONTS:
        dest = os.path.join(out, name)
        source = find(paths, pattern)
        if not source:
            warn("%s not made: no %s installed (Debian package %s)" % (name, pattern.split(":")[0], package))
            if os.path.exists(dest):
                os.remove(dest)
            continue
        if name == "NotoSansJP-Subset.ttf":
            try:
                cut_japanese(source, dest)
            except ImportError:
                warn("%s not made: python3-fonttools is not installed" % name)
        else:
            shutil.copyfile(source, dest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
