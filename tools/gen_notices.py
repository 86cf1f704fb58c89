#!/usr/bin/env python3
"""Writes resources/THIRD-PARTY-NOTICES.txt, the notices text the plug-in embeds and shows.

The licence texts are copied from where this machine keeps them: Debian's common licences and
the copyright files of the packages we build against or link, JUCE's module sources, and the
DM Sans package from npm (its LICENSE_FONT; pass the unpacked package folder). Run it again
after adding or removing a library, and commit its output.

    python3 tools/gen_notices.py /path/to/unpacked/dm-sans/package
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "resources" / "THIRD-PARTY-NOTICES.txt"
COMMON = pathlib.Path("/usr/share/common-licenses")
DOC = pathlib.Path("/usr/share/doc")
JUCE = pathlib.Path("/usr/share/juce/modules")
RULE = "=" * 78
FIRST_SYSTEM = 5  # number of the first system library in the list


def read(path):
    return pathlib.Path(path).read_text(encoding="utf-8").replace("\r\n", "\n").strip("\n")


def dep5_licence(package, name):
    """Body of the stand-alone 'License: name' paragraph (or the first one with a body)."""
    lines = read(DOC / package / "copyright").split("\n")
    for i, line in enumerate(lines):
        if line.strip() != "License: " + name:
            continue
        body = []
        for follow in lines[i + 1:]:
            if not follow.startswith(" "):
                break
            body.append("" if follow.strip() == "." else follow[1:])
        if body:
            return "\n".join(body).strip("\n")
    raise SystemExit(f"no text for licence {name} in {package}")


def copyright_file(package):
    return read(DOC / package / "copyright")


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    dm_sans = pathlib.Path(sys.argv[1])

    gpl3 = read(COMMON / "GPL-3")
    lgpl21 = read(COMMON / "LGPL-2.1")
    apache2 = read(COMMON / "Apache-2.0")
    stdcxx = copyright_file("libstdc++6")
    exception = stdcxx[stdcxx.index("GCC RUNTIME LIBRARY EXCEPTION"):]
    exception = exception[:exception.index("\n\n\n")] if "\n\n\n" in exception else exception

    sections = [
        ("JUCE framework 7.0.5",
         "Copyright (c) Raw Material Software Limited.\n\n"
         "JUCE is used under its open-source terms: the GNU General Public License,\n"
         "version 3 (below). Its juce_core, juce_events, juce_audio_basics and\n"
         "juce_audio_devices modules are also licensed under the ISC licence:\n\n"
         + dep5_licence("juce-modules-source", "ISC")
         + "\n\n--- GNU General Public License, version 3 ---\n\n" + gpl3),
        ("VST3 SDK (Steinberg Media Technologies GmbH), as included with JUCE",
         "The VST3 plug-in interface is used under the GNU General Public License,\n"
         "version 3 (its text is in the JUCE section). Its licence file reads:\n\n"
         + read(JUCE / "juce_audio_processors/format_types/VST3_SDK/LICENSE.txt")
         + "\n\nThe files of its \"base\" folder are licensed as follows:\n\n"
         + dep5_licence("juce-modules-source", "BSD-3-clause")),
        ("DM Sans typeface (Regular and Bold)", read(dm_sans / "LICENSE_FONT")),
        ("Roboto Condensed typeface (Regular and Bold)",
         "Copyright 2015 Google Inc.\n\n" + apache2),
        # System libraries from here on.
        ("libcurl (HTTPS requests)", dep5_licence("libcurl4", "curl")),
        ("libsodium (Ed25519 signature check of update manifests)",
         "Copyright (c) 2013-2017 Frank Denis <j at pureftpd dot org>\n\n"
         + dep5_licence("libsodium23", "ISC")),
        ("FreeType (font rendering)",
         "Portions of this software are copyright (c) The FreeType Project\n"
         "(www.freetype.org). All rights reserved. FreeType is used under the\n"
         "FreeType License:\n\n" + dep5_licence("libfreetype6", "FTL")),
        ("libpng (PNG images)", dep5_licence("libpng16-16", "libpng")),
        ("libjpeg-turbo (JPEG images)",
         "This software is based in part on the work of the Independent JPEG Group.\n\n"
         + dep5_licence("libjpeg62-turbo", "BSD-BY-LC-NE")
         + "\n\n" + dep5_licence("libjpeg62-turbo", "BSD-3-clause")
         + "\n\n" + dep5_licence("libjpeg62-turbo", "Zlib")),
        ("zlib (compression)", dep5_licence("zlib1g", "Zlib")),
        ("ALSA library (Linux audio devices)",
         "Copyright 1998-2022 Jaroslav Kysela and others. Used under the GNU Lesser\n"
         "General Public License, version 2.1 or later:\n\n" + lgpl21),
        ("X Window System client libraries (opened at run time)",
         "libX11, libXext, libXrender, libXcursor, libXinerama and libXrandr.\n\n"
         + "\n\n".join(f"--- {name} ---\n\n" + copyright_file(pkg) for name, pkg in [
             ("libX11", "libx11-6"), ("libXext", "libxext6"), ("libXrender", "libxrender1"),
             ("libXcursor", "libxcursor1"), ("libXinerama", "libxinerama1"), ("libXrandr", "libxrandr2")])),
        ("GNU C Library (glibc)",
         "The GNU C Library is used under the GNU Lesser General Public License,\n"
         "version 2.1 or later; its text is in the ALSA library section."),
        ("MinGW-w64 runtime (the Windows build's C run-time start-up and winpthreads)",
         "Linked into the Windows build of the plug-in.\n\n"
         "--- mingw-w64 ---\n\nCopyright 2009-2016 the mingw-w64 project\n\n"
         + dep5_licence("mingw-w64-x86-64-dev", "ZPL-2.1")
         + "\n\n--- winpthreads ---\n\nCopyright 2011-2016 mingw-w64 project\n\n"
         + dep5_licence("mingw-w64-x86-64-dev", "expat")
         + "\n\nIts pthread.h and pthread_compat.h: Copyright 2010 Lockless Inc.\n\n"
         + dep5_licence("mingw-w64-x86-64-dev", "BSD-3-clause-Lockless")),
        ("GNU C++ standard library and GCC runtime (libstdc++, libgcc)",
         "Copyright (C) Free Software Foundation, Inc. Used under the GNU General\n"
         "Public License, version 3 (its text is in the JUCE section), with the GCC\n"
         "Runtime Library Exception:\n\n" + exception),
    ]

    assert sections[FIRST_SYSTEM - 1][0].startswith("libcurl")
    titles = [t for t, _ in sections]
    out = [
        "TF-RK Bus Comp by Tallowfen - third-party notices",
        "",
        "TF-RK Bus Comp is built with the software and typefaces listed below. Each is",
        "the work of its authors and is used under the licence reproduced in its",
        f"section. Items {FIRST_SYSTEM} to {len(sections)} are system libraries, linked from (or opened at",
        "run time on) the operating system the plug-in runs on; the Windows build",
        "carries the ones it needs inside the plug-in.",
        "",
        "TF-RK Bus Comp uses JUCE under JUCE's open-source terms and is itself",
        "distributed under the GNU General Public License, version 3 (the text in",
        "section 1).",
        "",
        "Contents",
        "",
    ]
    out += [f"{i}. {t}" for i, t in enumerate(titles, 1)]
    for i, (title, text) in enumerate(sections, 1):
        out += ["", "", RULE, f"{i}. {title}", RULE, "", text.rstrip()]
    OUT.write_text("\n".join(out) + "\n", encoding="utf-8")
    print(f"{OUT}: {OUT.stat().st_size} bytes")


if __name__ == "__main__":
    main()
