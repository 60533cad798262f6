/*
 * Backs the text conversions with iconv. Each call opens a converter for the pair of encodings and
 * converts the whole input in one call into an output sized ahead. It then trims the output to the
 * bytes written. The console setting does nothing here.
 */
#include <iconv.h>

#include "textcodec/text_codec.h"

namespace textcodec {

namespace {

bool Convert(const char* to, const char* from, const std::string& in, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Three UTF-8 bytes at most per Shift-JIS byte, two Shift-JIS bytes per UTF-8 character.
    out->assign(in.size() * 3 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out->data();
    size_t dstLeft = out->size();
    // Success also needs every input byte to have been consumed.
    bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0;
    iconv_close(cd);
    if (ok) out->resize(out->size() - dstLeft);
    return ok;
}

}  // namespace

bool Utf8ToCp932(const std::string& in, std::string* out) { return Convert("CP932", "UTF-8", in, out); }
bool Cp932ToUtf8(const std::string& in, std::string* out) { return Convert("UTF-8", "CP932", in, out); }

void UseUtf8Console() {}

}  // namespace textcodec
