// The notice of the libraries linked into the engine, shown by "/info". The texts are taken
// from each library's own notice for the version that tools/build-mingw-deps.sh builds (zlib
// from the MinGW system package); revise them together with the versions.
#include "engine/base/errors.h"

#ifdef _WIN32
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

// Only the Windows build sees these checks. Each compares a version macro from the library's own
// header with the value the notice was written for, so linking a different release stops the build
// until the text below is revised alongside it.
static_assert(ZLIB_VERNUM == 0x12d0, "zlib changed: revise the licence notice");
static_assert(PNG_LIBPNG_VER == 10639, "libpng changed: revise the licence notice");
static_assert(LIBJPEG_TURBO_VERSION_NUMBER == 2001005, "libjpeg-turbo changed: revise the licence notice");
#endif

namespace {

const char kLicenceNotice[] =
    "ライセンス表示\n"
    "\n"
    "本ソフトウェアは以下のライブラリを組み込んでいます。各ライブラリの著作権表示と使用許諾条件を示します。\n"
    "\n"
    "■Ogg Vorbis\n"
    "\n"
    "Ogg および Vorbis の名称とロゴは Xiph.Org Foundation の商標です。\n"
    "本ソフトウェアは Ogg Vorbis 形式の音声の再生に libvorbis 1.3.7 (vorbisfile を含む) と libogg 1.3.5 を使用しています。\n"
    "\n"
    "libogg: Copyright (c) 2002, Xiph.org Foundation\n"
    "libvorbis: Copyright (c) 2002-2020 Xiph.org Foundation\n"
    "\n"
    "Redistribution and use in source and binary forms, with or without modification, are permitted "
    "provided that the following conditions are met:\n"
    "\n"
    "- Redistributions of source code must retain the above copyright notice, this list of conditions "
    "and the following disclaimer.\n"
    "\n"
    "- Redistributions in binary form must reproduce the above copyright notice, this list of "
    "conditions and the following disclaimer in the documentation and/or other materials provided "
    "with the distribution.\n"
    "\n"
    "- Neither the name of the Xiph.org Foundation nor the names of its contributors may be used to "
    "endorse or promote products derived from this software without specific prior written "
    "permission.\n"
    "\n"
    "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS ``AS IS'' AND ANY EXPRESS OR "
    "IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND "
    "FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED.  IN NO EVENT SHALL THE FOUNDATION OR "
    "CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL "
    "DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, "
    "DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER "
    "IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT "
    "OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.\n"
    "\n"
    "https://xiph.org/\n"
    "\n"
    "■libpng\n"
    "\n"
    "本ソフトウェアは PNG 画像の読み書きに libpng 1.6.39 を使用しています。\n"
    "\n"
    "Copyright (c) 1995-2022 The PNG Reference Library Authors.\n"
    "Copyright (c) 2018-2022 Cosmin Truta.\n"
    "Copyright (c) 2000-2002, 2004, 2006-2018 Glenn Randers-Pehrson.\n"
    "Copyright (c) 1996-1997 Andreas Dilger.\n"
    "Copyright (c) 1995-1996 Guy Eric Schalnat, Group 42, Inc.\n"
    "\n"
    "http://www.libpng.org/pub/png/libpng.html\n"
    "\n"
    "■zlib\n"
    "\n"
    "zlib 1.2.13 は汎用のデータ圧縮ライブラリです (a general purpose data compression library)。\n"
    "\n"
    "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler\n"
    "\n"
    "https://zlib.net/\n"
    "\n"
    "■libjpeg-turbo\n"
    "\n"
    "本ソフトウェアは JPEG 画像の読み書きに libjpeg-turbo 2.1.5 を使用しています。\n"
    "This software is based in part on the work of the Independent JPEG Group.\n"
    "\n"
    "Copyright (C) 1991-2020, Thomas G. Lane, Guido Vollbeding.\n"
    "Copyright (C) 2009-2023 D. R. Commander.\n"
    "\n"
    "https://libjpeg-turbo.org/\n";

}  // namespace

// Returns the address of a static array that lives as long as the program. The pointer is never
// NULL and is the same on every call, so callers may keep it, but must not free or modify it.
const char* GetLicenceNotice() { return kLicenceNotice; }
