// String, memory and math helpers shared by the whole engine. String walks step over double-byte
// characters as one unit through TestDoubleByteLead; no helper keeps state.
#pragma once
#include <cstdint>
#include <cstdarg>
#include "engine/system/engine_names.h"

// Character sets of multi-byte text; kinds 2, 3 and 4 treat every byte of 0x80 or more as a lead byte,
// the others use the Shift-JIS lead ranges 0x81-0x9F and 0xE0-0xFC. The values are the public ones.
enum CharSetKind : int32_t {
    CHARSET_DEFAULT = DZ_CHARSET_DEFAULT,
    CHARSET_SHIFTJIS = DZ_CHARSET_SHIFTJIS,
    CHARSET_HANGUL = DZ_CHARSET_HANGUL,
    CHARSET_BIG5 = DZ_CHARSET_BIG5,
    CHARSET_GB2312 = DZ_CHARSET_GB2312,
};
int32_t GetCharSetKind();                   // the engine's current kind (Shift-JIS until start-up picks one)
void SetCharSetKind(int32_t kind);
int TestDoubleByteLead(uint8_t byte, int32_t kind);   // 1 when the byte starts a double-byte character
int TestDoubleByteLead(uint8_t byte);                 // with the current kind

// The rectangle type is the public one (dazar_types.h); the engine calls it Rect.
typedef DzRect Rect;
struct Matrix4 { float m[16]; };   // row-major, row vectors, translation in elements 12..14
struct Vector3 { float x, y, z; };

// Strings and memory.
void StrCopy(char* dest, const char* src);
void StrCopyN(char* dest, const char* src, int n);          // at most n bytes then NUL; n < 1 -> ""
char* StrFindChar(const char* s, int byte);                 // skips double-byte characters whole
char* StrUpper(char* s);                                    // returns the position of the NUL
int StrCompare(const char* a, const char* b);               // 0 equal, 1 different
int StrCompareN(const char* a, const char* b, int n);       // n = 0 -> 0, n < 0 -> 1
int MemFill(void* dest, int byte, int64_t size);
int MemCompare(const void* a, const void* b, int64_t size);  // 0 equal, 1 different
void MemCopy(void* dest, const void* src, int64_t size);
void MemMove(void* dest, const void* src, int64_t size);
char* IntToString(int32_t value, char* dest, int radix);     // radix 2..36
int VFormatString(char* dest, const char* format, va_list args);  // vsprintf into 1,024 bytes at most
int FormatString(char* dest, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Bounded form for buffers of other sizes; always terminates, returns the length written.
int VFormatStringN(char* dest, int destSize, const char* format, va_list args);
enum { FORMAT_BUFFER_SIZE = 1024 };

// Numbers.
void SinCos(float angle, float* sine, float* cosine);
int32_t AbsInt(int32_t v);          // INT_MIN stays INT_MIN's magnitude clamped to INT_MAX
float AbsFloat(float v);
// Truncate toward zero; NaN gives 0, out-of-range values saturate. Inline: the game's collision tests
// and the drawing front end convert in their inner loops.
inline int32_t DoubleToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return (int32_t)v;
}
inline int32_t FloatToInt(float v) { return DoubleToInt((double)v); }
// A result of 64-bit arithmetic held to the 32-bit range (coordinates: a place beyond it is as far outside
// every area as the range's end).
inline int32_t SaturateToInt32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}
void RectDoubleToInt(const double in[4], int32_t out[4]);
// Cuts the segment (x1, y1)-(x2, y2) to the rectangle left..right x top..bottom, edges in; false when it
// misses the rectangle (the ends are then left as they were).
bool ClipSegmentToBox(double* x1, double* y1, double* x2, double* y2, double left, double top, double right,
                      double bottom);
float SqrtFloat(float v);
double PowFloat(float base, float exponent);
void Multiply64To128(const uint64_t* a, const uint64_t* b, uint8_t out[16]);
void Divide128By64(const uint8_t dividend[16], const uint64_t* divisor, uint64_t* quotient);

// Matrices and vectors (0 unless stated).
int BuildIdentityMatrix(Matrix4* out);
int MultiplyMatrices(Matrix4* out, const Matrix4* a, const Matrix4* b);
int TransposeMatrix(Matrix4* out, const Matrix4* in);
int InvertMatrix(Matrix4* out, const Matrix4* in);           // -1 for a near-singular matrix
int BuildPerspectiveMatrix(Matrix4* out, float fov, float nearZ, float farZ, float aspect);
int BuildOrthoMatrix(Matrix4* out, float height, float nearZ, float farZ, float aspect);
int BuildViewportMatrix(Matrix4* out, float cx, float cy, float width, float height);
int BuildLookAtMatrix(Matrix4* out, const Vector3* eye, const Vector3* target, const Vector3* up);
float DotVectors(const Vector3* a, const Vector3* b);
int TransformVector(Vector3* out, const Vector3* v, const Matrix4* m);
Vector3* NormalizeVector(Vector3* out, float x, float y, float z);
int NormalizeVector3(Vector3* out, const Vector3* in);
int ClipRect(Rect* rect, const Rect* clip);

// Screen size used by the perspective helpers when aspect < 0; graphics installs the real query.
extern void (*g_GetDrawScreenSizeHook)(int* width, int* height);
