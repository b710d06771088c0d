// iconv-backed code page 932 <-> UTF-8 conversion, restarting after every byte it cannot convert.
#include "engine/platform/text_codec.h"
#include <iconv.h>
#include <cerrno>
#include <cstring>

static std::string Convert(const char* text, const char* to, const char* from, const char* bad) {
    std::string out;
    if (!text) return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return text;
    size_t inLeft = strlen(text);
    char* in = const_cast<char*>(text);
    char buffer[512];
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof(buffer);
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, sizeof(buffer) - oLeft);
        if (r == (size_t)-1) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one byte and mark it.
            out.append(bad);
            in++;
            inLeft--;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

std::string Cp932ToUtf8(const char* text) { return Convert(text, "UTF-8", "CP932", "\xEF\xBF\xBD"); }

std::string Utf8ToCp932(const char* text) {
    std::string out;
    if (!text) return out;
    // Convert character by character so an unmappable character becomes one '?'.
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1) return text;
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        int len = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 1;
        for (int i = 1; i < len; i++)
            if ((p[i] & 0xC0) != 0x80) len = 1;
        char* in = (char*)p;
        size_t inLeft = (size_t)len;
        char buffer[8];
        char* o = buffer;
        size_t oLeft = sizeof(buffer);
        if (iconv(cd, &in, &inLeft, &o, &oLeft) == (size_t)-1) {
            out.push_back('?');
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(buffer, sizeof(buffer) - oLeft);
        }
        p += len;
    }
    iconv_close(cd);
    return out;
}
