// String, memory, number and matrix helpers. String walks step over double-byte characters whole;
// conversions to integers are defined for every input (NaN gives 0, out-of-range values saturate).
#include "engine/system/helpers.h"
#include "engine/platform/text_codec.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <climits>

// One setting for the whole process: the string walks below and the one-argument lead test read
// it.
static int32_t g_CharSetKind = CHARSET_SHIFTJIS;

int32_t GetCharSetKind() { return g_CharSetKind; }
void SetCharSetKind(int32_t kind) { g_CharSetKind = kind; }

// For the three listed kinds any byte from 0x80 up is a lead; every other kind uses the CP932
// ranges. So 0xB1, a single-byte katakana in CP932, counts as a lead under Big5.
int TestDoubleByteLead(uint8_t byte, int32_t kind) {
    if (kind == CHARSET_HANGUL || kind == CHARSET_BIG5 || kind == CHARSET_GB2312) return byte >= 0x80;
    return IsCp932Lead(byte);
}

int TestDoubleByteLead(uint8_t byte) { return TestDoubleByteLead(byte, g_CharSetKind); }

// ScreenAspect asks this hook for the drawing size. While it is null, 1280 by 720 is used.
void (*g_GetDrawScreenSizeHook)(int* width, int* height) = nullptr;

// ---- strings and memory ----

void StrCopy(char* dest, const char* src) { strcpy(dest, src); }

// The limit n leaves out the terminator, so dest needs n + 1 bytes: "abcdef" with n = 3 writes
// "abc" and a zero. An n below 1 still writes the terminator.
void StrCopyN(char* dest, const char* src, int n) {
    if (n < 1) {
        dest[0] = 0;
        return;
    }
    int i = 0;
    for (; i < n && src[i]; i++) dest[i] = src[i];
    dest[i] = 0;
}

// Double-byte characters are skipped whole because a trail byte can equal an ASCII one: in
// Shift-JIS 0x83 0x5C ends in the code of a backslash. Searching for 0 returns null, since the
// loop stops at the terminator.
char* StrFindChar(const char* s, int byte) {
    int kind = g_CharSetKind;
    for (const char* p = s; *p; p++) {
        if (TestDoubleByteLead((uint8_t)*p, kind)) {
            if (!p[1]) return nullptr;   // a lone lead byte ends the string
            p++;
            continue;
        }
        if ((uint8_t)*p == (uint8_t)byte) return (char*)p;
    }
    return nullptr;
}

// Converts in place and returns the address of the terminator, not the start of the string. Trail
// bytes are stepped over, as changing one in the a to z range would turn it into another
// character.
char* StrUpper(char* s) {
    int kind = g_CharSetKind;
    char* p = s;
    while (*p) {
        if (TestDoubleByteLead((uint8_t)*p, kind)) {
            // After a lone lead byte, p + 1 is the terminator; stepping by 2 would pass it.
            if (!p[1]) return p + 1;
            p += 2;
            continue;
        }
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
        p++;
    }
    return p;
}

// The result only tells equal (0) from different (1); it gives no order for sorting.
int StrCompare(const char* a, const char* b) { return strcmp(a, b) == 0 ? 0 : 1; }

int StrCompareN(const char* a, const char* b, int n) {
    // A negative length counts as different, and 0 as equal. The comparison does not stop at a
    // terminator, so both sides need n readable bytes.
    if (n < 0) return 1;
    return memcmp(a, b, (size_t)n) == 0 ? 0 : 1;
}

// Returns the fill byte, unlike memset, which returns the destination.
int MemFill(void* dest, int byte, int64_t size) {
    if (size > 0) memset(dest, byte, (size_t)size);
    return byte;
}

int MemCompare(const void* a, const void* b, int64_t size) {
    if (size <= 0) return 0;
    return memcmp(a, b, (size_t)size) == 0 ? 0 : 1;
}

void MemCopy(void* dest, const void* src, int64_t size) {
    // memmove lets the two ranges overlap, even under the name of a copy.
    if (size > 0) memmove(dest, src, (size_t)size);
}

void MemMove(void* dest, const void* src, int64_t size) {
    if (size > 0 && dest != src) memmove(dest, src, (size_t)size);
}

// A radix outside 2 to 36 falls back to 10. The minus sign is used in every radix, so -255 in
// radix 16 is "-ff". Radix 2 can need 34 bytes in dest: sign, 32 digits and terminator.
char* IntToString(int32_t value, char* dest, int radix) {
    if (radix < 2 || radix > 36) radix = 10;
    char digits[40];
    int n = 0;
    // Work on the magnitude as unsigned so INT_MIN has one.
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    // Digits come out lowest first and are reversed when copied to dest. The body runs once even
    // for zero, which gives "0".
    do {
        uint32_t d = magnitude % (uint32_t)radix;
        digits[n++] = (char)(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= (uint32_t)radix;
    } while (magnitude);
    char* p = dest;
    if (value < 0) *p++ = '-';
    while (n) *p++ = digits[--n];
    *p = 0;
    return dest;
}

int VFormatStringN(char* dest, int destSize, const char* format, va_list args) {
    if (destSize < 1) return 0;
    int n = vsnprintf(dest, (size_t)destSize, format, args);
    if (n < 0) {
        dest[0] = 0;
        return 0;
    }
    // vsnprintf reports the length the full text would have had. The cap turns that into what was
    // stored: "hello" into 4 bytes stores "hel" and returns 3.
    return n < destSize ? n : destSize - 1;
}

int VFormatString(char* dest, const char* format, va_list args) {
    // No size is passed in, so the text is cut at FORMAT_BUFFER_SIZE; dest must be able to hold
    // the text up to that length.
    return VFormatStringN(dest, FORMAT_BUFFER_SIZE, format, args);
}

int FormatString(char* dest, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VFormatString(dest, format, args);
    va_end(args);
    // The length is dropped: this form returns 0 whatever was written.
    return 0;
}

// ---- numbers ----

void SinCos(float angle, float* sine, float* cosine) {
    double s = sin((double)angle), c = cos((double)angle);
    *sine = (float)s;
    *cosine = (float)c;
}

int32_t AbsInt(int32_t v) {
    // INT_MIN has no positive counterpart in 32 bits and negating it is undefined, so it saturates
    // to INT_MAX.
    if (v == INT_MIN) return INT_MAX;
    return v < 0 ? -v : v;
}

float AbsFloat(float v) { return fabsf(v); }

void RectDoubleToInt(const double in[4], int32_t out[4]) {
    for (int i = 0; i < 4; i++) out[i] = DoubleToInt(in[i]);
}

// Cuts the segment to the box in place, or returns false with the ends untouched when no part is
// inside. For (0,0) to (10,0) and a box from x 2 to 8 around y 0, t0 becomes 0.2 and t1 0.8, so
// the ends move to x 2 and 8.
bool ClipSegmentToBox(double* x1, double* y1, double* x2, double* y2, double left, double top, double right,
                      double bottom) {
    const double dx = *x2 - *x1, dy = *y2 - *y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x1 - left, right - *x1, *y1 - top, bottom - *y1};
    double t0 = 0, t1 = 1;   // Liang-Barsky: the part of the segment inside each edge's half-plane
    for (int i = 0; i < 4; i++) {
        // The segment is parallel to this edge, so no crossing exists: a negative distance puts it
        // wholly outside, anything else leaves the range alone.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
        } else {
            const double t = q[i] / p[i];
            // A negative p means the segment enters across this edge and can only raise t0; a
            // positive one means it leaves and can only lower t1.
            if (p[i] < 0) t0 = t > t0 ? t : t0;
            else t1 = t < t1 ? t : t1;
        }
    }
    if (t0 > t1) return false;
    // The start is saved because the first line below overwrites it while the second still needs
    // it. An end already inside is not recomputed and keeps its exact value.
    const double sx = *x1, sy = *y1;
    if (t0 > 0) *x1 = sx + t0 * dx, *y1 = sy + t0 * dy;
    if (t1 < 1) *x2 = sx + t1 * dx, *y2 = sy + t1 * dy;
    return true;
}

float SqrtFloat(float v) { return sqrtf(v); }

double PowFloat(float base, float exponent) { return pow((double)base, (double)exponent); }

// The product of two 64-bit values always fits in 128 bits. It is stored lowest byte first, the
// order Divide128By64 reads.
void Multiply64To128(const uint64_t* a, const uint64_t* b, uint8_t out[16]) {
    unsigned __int128 p = (unsigned __int128)*a * (unsigned __int128)*b;
    for (int i = 0; i < 16; i++) out[i] = (uint8_t)(p >> (8 * i));
}

void Divide128By64(const uint8_t dividend[16], const uint64_t* divisor, uint64_t* quotient) {
    unsigned __int128 n = 0;
    // Starting at the highest byte rebuilds the little-endian number by shifting.
    for (int i = 15; i >= 0; i--) n = (n << 8) | dividend[i];
    // A zero divisor yields all ones instead of a processor trap. A quotient wider than 64 bits
    // keeps only its low half.
    if (*divisor == 0) {
        *quotient = ~0ull;
        return;
    }
    *quotient = (uint64_t)(n / *divisor);
}

// ---- matrices and vectors: computed in double, each element rounded to float once ----

static void StoreMatrix(Matrix4* out, const double m[16]) {
    // Callers fill a local array of doubles and store it last, so out may be the same matrix as an
    // input.
    for (int i = 0; i < 16; i++) out->m[i] = (float)m[i];
}

static void ScreenAspect(float* aspect) {
    // A negative aspect asks for the screen's own, as height over width: 720 / 1280 = 0.5625. Zero
    // and positive values are kept as given.
    if (*aspect >= 0) return;
    int w = 1280, h = 720;
    if (g_GetDrawScreenSizeHook) g_GetDrawScreenSizeHook(&w, &h);
    *aspect = w > 0 ? (float)h / (float)w : 1.0f;
}

int BuildIdentityMatrix(Matrix4* out) {
    memset(out, 0, sizeof(*out));
    out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
    return 0;
}

// Vectors are rows here, as in TransformVector, so the product applies a first and then b. A null
// out is accepted and nothing is stored.
int MultiplyMatrices(Matrix4* out, const Matrix4* a, const Matrix4* b) {
    double r[16];
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++) {
            double s = 0;
            for (int k = 0; k < 4; k++) s += (double)a->m[row * 4 + k] * (double)b->m[k * 4 + col];
            r[row * 4 + col] = s;
        }
    if (out) StoreMatrix(out, r);
    return 0;
}

int TransposeMatrix(Matrix4* out, const Matrix4* in) {
    // The temporary makes transposing a matrix onto itself work.
    Matrix4 t;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) t.m[c * 4 + r] = in->m[r * 4 + c];
    *out = t;
    return 0;
}

// Inverts by cofactors: inv first receives the transposed cofactor matrix, which is then divided
// by the determinant. It holds for any 4 by 4 matrix, not only rotations with translation.
int InvertMatrix(Matrix4* out, const Matrix4* in) {
    double m[16], inv[16];
    for (int i = 0; i < 16; i++) m[i] = in->m[i];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first row of the input times the first column of the cofactors gives the determinant, so
    // no separate expansion is needed.
    double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    float detf = (float)det;
    // A determinant this near zero counts as singular, and out stays unwritten. The test is
    // absolute: a uniform scale of 0.004 has determinant 6.4e-8 and is refused.
    if (detf > -1e-7f && detf < 1e-7f) return -1;
    for (int i = 0; i < 16; i++) inv[i] /= (double)detf;
    StoreMatrix(out, inv);
    return 0;
}

int BuildPerspectiveMatrix(Matrix4* out, float fov, float nearZ, float farZ, float aspect) {
    ScreenAspect(&aspect);
    double s = sin((double)fov / 2), c = cos((double)fov / 2);
    // Equal depth planes or a view angle near zero would divide by zero below, so out is left
    // unwritten.
    if (fabs((double)farZ - nearZ) < 0.0001 || fabs(s) < 0.0001) return -1;
    double cot = c / s;
    double m[16] = {0};
    // fov is the vertical angle in radians. Multiplying by height over width narrows x so that
    // pixels stay square.
    m[0] = aspect * cot;
    m[5] = cot;
    // Depth maps to 0 at nearZ and 1 at farZ after the divide by w. With 1 and 101, the terms are
    // 1.01 and -1.01: z = 1 gives 0, and z = 101 gives 101 / 101.
    m[10] = farZ / ((double)farZ - nearZ);
    // Copies view z into w, which makes distant points shrink.
    m[11] = 1;
    m[14] = -(double)nearZ * farZ / ((double)farZ - nearZ);
    m[15] = 0;
    StoreMatrix(out, m);
    return 0;
}

int BuildOrthoMatrix(Matrix4* out, float height, float nearZ, float farZ, float aspect) {
    ScreenAspect(&aspect);
    if (fabs((double)farZ - nearZ) < 0.0001) return -1;
    // The aspect is height over width, so dividing gives the width: 720 / 0.5625 = 1280.
    double width = (double)height / aspect;
    double m[16] = {0};
    m[0] = 2 / width;
    m[5] = 2 / (double)height;
    // Depth is linear here, 0 at nearZ and 1 at farZ, with w left at 1.
    m[10] = 1 / ((double)farZ - nearZ);
    m[14] = (double)nearZ / ((double)nearZ - farZ);
    m[15] = 1;
    StoreMatrix(out, m);
    return 0;
}

int BuildViewportMatrix(Matrix4* out, float cx, float cy, float width, float height) {
    double m[16] = {0};
    m[0] = (double)width / 2;
    // Clip space has y upward and the screen downward, hence the minus. With size 640 by 480
    // centred on (320, 240), the point (-1, 1) lands on (0, 0).
    m[5] = -(double)height / 2;
    m[10] = 1;
    m[15] = 1;
    m[12] = cx;
    m[13] = cy;
    StoreMatrix(out, m);
    return 0;
}

static void Normalize(double v[3]) {
    double len = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero, which avoids dividing by zero.
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

// out must not be a or b, because each component is written before the later ones are computed.
static void Cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

int BuildLookAtMatrix(Matrix4* out, const Vector3* eye, const Vector3* target, const Vector3* up) {
    // The view looks along positive z, from eye to target. up only fixes the roll, and must not be
    // parallel to that direction, as their cross product would be zero.
    double z[3] = {(double)target->x - eye->x, (double)target->y - eye->y, (double)target->z - eye->z};
    Normalize(z);
    double u[3] = {up->x, up->y, up->z}, x[3], y[3];
    Cross(u, z, x);
    Normalize(x);
    // z and x are already perpendicular, so this gives the true up axis even when the given up is
    // tilted.
    Cross(z, x, y);
    Normalize(y);
    double e[3] = {eye->x, eye->y, eye->z};
    // The axes stand in columns, which is the inverse of the camera's rotation. The last row holds
    // negated dot products with the eye, so the eye itself maps to the origin.
    double m[16] = {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0,
                    -(x[0] * e[0] + x[1] * e[1] + x[2] * e[2]), -(y[0] * e[0] + y[1] * e[1] + y[2] * e[2]),
                    -(z[0] * e[0] + z[1] * e[1] + z[2] * e[2]), 1};
    StoreMatrix(out, m);
    return 0;
}

float DotVectors(const Vector3* a, const Vector3* b) {
    return (float)((double)a->x * b->x + (double)a->y * b->y + (double)a->z * b->z);
}

// Treats v as a point with w = 1, so the translation in elements 12 to 14 applies. The fourth
// column is not used and there is no divide by w, so a perspective matrix needs more than this.
int TransformVector(Vector3* out, const Vector3* v, const Matrix4* m) {
    const float* e = m->m;
    double x = (double)v->x * e[0] + (double)v->y * e[4] + (double)v->z * e[8] + e[12];
    double y = (double)v->x * e[1] + (double)v->y * e[5] + (double)v->z * e[9] + e[13];
    double z = (double)v->x * e[2] + (double)v->y * e[6] + (double)v->z * e[10] + e[14];
    // All three sums are finished before the first store, so out may be v.
    out->x = (float)x;
    out->y = (float)y;
    out->z = (float)z;
    return 0;
}

Vector3* NormalizeVector(Vector3* out, float x, float y, float z) {
    double v[3] = {x, y, z};
    Normalize(v);
    out->x = (float)v[0];
    out->y = (float)v[1];
    out->z = (float)v[2];
    return out;
}

int NormalizeVector3(Vector3* out, const Vector3* in) {
    NormalizeVector(out, in->x, in->y, in->z);
    return 0;
}

int ClipRect(Rect* r, const Rect* clip) {
    // A reversed rectangle becomes empty at its left or top edge; the edges are not swapped.
    if (r->right < r->left) r->right = r->left;
    if (r->bottom < r->top) r->bottom = r->top;
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) {
        if (v > hi) v = hi;
        if (v < lo) v = lo;
        return v;
    };
    // Each edge is clamped on its own, so a rectangle wholly outside collapses to zero size on the
    // nearest clip edge: 20 to 30 against 0 to 10 becomes 10 to 10.
    r->bottom = clamp(r->bottom, clip->top, clip->bottom);
    r->top = clamp(r->top, clip->top, clip->bottom);
    r->right = clamp(r->right, clip->left, clip->right);
    r->left = clamp(r->left, clip->left, clip->right);
    return 0;
}
