// iconv-backed code page 932 <-> UTF-8 conversion, restarting after every byte it cannot convert, and
// the lossless form of it for file names.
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

namespace {

bool IsAscii(const char* text) {
    for (const unsigned char* p = (const unsigned char*)text; *p; p++)
        if (*p >= 0x80) return false;
    return true;
}

// A byte the engine's name cannot carry as a character: lead 0xF0 + high bit pair, trail 0x80 + low six bits.
void AppendEscape(std::string* out, unsigned char byte) {
    unsigned index = byte - 0x80u;
    out->push_back((char)(0xF0 + (index >> 6)));
    out->push_back((char)(0x80 + (index & 0x3F)));
}

bool IsEscape(unsigned char lead, unsigned char trail) {
    return (lead == 0xF0 || lead == 0xF1) && trail >= 0x80 && trail <= 0xBF;
}

// The characters of code page 932 with a second Unicode form: the JIS form (most UTF-8 text), the form
// code page 932 converts to, and the code page 932 bytes, each UTF-8 as it stands.
struct TwoForms {
    const char* jis;
    const char* cp932Form;
    const char* cp932;
};
const TwoForms kTwoForms[] = {
    {"\xE3\x80\x9C", "\xEF\xBD\x9E", "\x81\x60"},   // wave dash U+301C, fullwidth tilde U+FF5E
    {"\xE2\x80\x96", "\xE2\x88\xA5", "\x81\x61"},   // double vertical line U+2016, parallel to U+2225
    {"\xE2\x88\x92", "\xEF\xBC\x8D", "\x81\x7C"},   // minus sign U+2212, fullwidth hyphen-minus U+FF0D
    {"\xC2\xA2", "\xEF\xBF\xA0", "\x81\x91"},         // cent sign U+00A2, fullwidth U+FFE0
    {"\xC2\xA3", "\xEF\xBF\xA1", "\x81\x92"},         // pound sign U+00A3, fullwidth U+FFE1
    {"\xC2\xAC", "\xEF\xBF\xA2", "\x81\xCA"},         // not sign U+00AC, fullwidth U+FFE2
    {"\xE2\x80\x94", "\xE2\x80\x95", "\x81\x5C"},   // em dash U+2014, horizontal bar U+2015
};

// The entry whose JIS form starts at p, or null.
const TwoForms* JisFormAt(const unsigned char* p) {
    for (const TwoForms& f : kTwoForms)
        if (strncmp((const char*)p, f.jis, strlen(f.jis)) == 0) return &f;
    return nullptr;
}

// One conversion of a whole piece through iconv; false when any of it does not convert.
bool ConvertPiece(iconv_t cd, const char* piece, size_t length, std::string* out) {
    char buffer[16];
    char* in = const_cast<char*>(piece);
    size_t inLeft = length;
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &o, &oLeft) == (size_t)-1 || inLeft != 0) return false;
    out->assign(buffer, sizeof buffer - oLeft);
    return true;
}

struct Codecs {
    iconv_t toCp932 = iconv_open("CP932", "UTF-8");
    iconv_t toUtf8 = iconv_open("UTF-8", "CP932");
    Codecs() = default;
    Codecs(const Codecs&) = delete;
    Codecs& operator=(const Codecs&) = delete;
    ~Codecs() {
        if (toCp932 != (iconv_t)-1) iconv_close(toCp932);
        if (toUtf8 != (iconv_t)-1) iconv_close(toUtf8);
    }
    bool Ready() const { return toCp932 != (iconv_t)-1 && toUtf8 != (iconv_t)-1; }
};

// The walk both directions share: ASCII bytes pass as they are, and each other character is handed to
// convert(p, codecs, out), which appends its converted form and returns how many bytes it took.
template <typename Convert>
std::string ConvertPath(const char* text, Convert convert) {
    if (!text) return std::string();
    if (IsAscii(text)) return text;
    Codecs codecs;
    std::string out;
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        if (*p < 0x80) out.push_back((char)*p++);
        else p += convert(p, codecs, &out);
    }
    return out;
}

}  // namespace

std::string PathFromSystem(const char* name, bool exact) {
    return ConvertPath(name, [exact](const unsigned char* p, const Codecs& codecs, std::string* out) {
        int length = (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 1;
        for (int i = 1; i < length; i++)
            if ((p[i] & 0xC0) != 0x80) length = 1;
        // A character is taken in code page 932 only where it comes back as the very same bytes.
        std::string cp932, back;
        bool ok = length > 1 && codecs.Ready() && ConvertPiece(codecs.toCp932, (const char*)p, (size_t)length, &cp932) &&
                  !cp932.empty() && (unsigned char)cp932[0] >= 0x80 &&
                  !(cp932.size() == 2 && IsEscape((unsigned char)cp932[0], (unsigned char)cp932[1])) &&
                  ConvertPiece(codecs.toUtf8, cp932.data(), cp932.size(), &back) &&
                  back == std::string((const char*)p, (size_t)length);
        const TwoForms* jis = ok || exact ? nullptr : JisFormAt(p);
        if (ok) *out += cp932;
        else if (jis) *out += jis->cp932;
        else
            for (int i = 0; i < length; i++) AppendEscape(out, p[i]);
        return length;
    });
}

std::string PathToSystem(const char* path) {
    return ConvertPath(path, [](const unsigned char* p, const Codecs& codecs, std::string* out) {
        const int length = IsCp932Lead(*p) && p[1] != 0 && p[1] != '/' ? 2 : 1;
        std::string utf8;
        if (length == 2 && IsEscape(p[0], p[1])) {
            out->push_back((char)(0x80 + ((p[0] - 0xF0) << 6) + (p[1] - 0x80)));
        } else if (codecs.Ready() && ConvertPiece(codecs.toUtf8, (const char*)p, (size_t)length, &utf8)) {
            *out += utf8;
        } else {
            out->append((const char*)p, (size_t)length);   // not code page 932: the bytes as they stand
        }
        return length;
    });
}

std::string FoldSystemName(const char* name) {
    std::string out;
    for (const unsigned char* p = (const unsigned char*)name; *p;) {
        const TwoForms* jis = *p >= 0xC2 ? JisFormAt(p) : nullptr;
        if (jis) {
            out += jis->cp932Form;
            p += strlen(jis->jis);
        } else {
            out.push_back((char)*p++);
        }
    }
    return out;
}
