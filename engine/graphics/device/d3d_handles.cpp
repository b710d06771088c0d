// Shader, vertex buffer and index buffer handles with their device objects (released before a device
// rebuild and made again after it from the code and data kept in memory), drawing with them, the two
// shader-constant sets (the engine's, mirrored, and the caller's with the ranges it filled), the vertex
// declarations and the luminance volume. States go through d3d_state.cpp's cache; the device is
// engine/platform/gl_device*.h's.
#include "engine/graphics/device/d3d_handles.h"
#include "engine/graphics/device/d3d_internal.h"
#include "engine/system/handle.h"
#include "engine/system/log.h"
#include "engine/system/memory.h"
#include "engine/system/system.h"
#include "engine/system/system_state.h"
#include <cstring>
#include <initializer_list>

namespace {
// ---- Constant sets ------------------------------------------------------------------------------

enum : int { VERTEX_FLOATS = 256, PIXEL_FLOATS = 32, SMALL_REGISTERS = 16 };

// Counted in registers, not in floats or bytes. When count is 0 the start has no meaning and Widen
// overwrites it.
struct Range {
    int32_t start, count;   // count 0: empty
};

// One kind's registers of one set: floats (4 each), ints (4 each), bools (1 each).
struct ConstantSet {
    // Register n begins at floats[n * 4]. The array has room for the 256 vertex registers in both
    // kinds of shader; for pixel shaders the range checks stop at 32, so the rest stays unused.
    float floats[VERTEX_FLOATS * 4];
    int32_t ints[SMALL_REGISTERS * 4];
    int32_t bools[SMALL_REGISTERS];
    // Index 0 is floats, 1 ints, 2 bools, the same numbers as the kind argument of
    // SetUserShaderConstants. The engine's sets leave it at zero because they are sent whole.
    Range used[3];          // the caller's set: what it filled, by kind
};

// Both arrays are indexed by the vertex flag used throughout, 0 for pixel and 1 for vertex, so
// callers' flags are reduced to 0 or 1 before they index here.
struct ConstantSets {
    ConstantSet engine[2];  // pixel, vertex
    ConstantSet user[2];
    // A third value, -1, means neither set is on the device; ResetShaderConstantSets stores it.
    int32_t current;        // 0 the engine's set is on the device, 1 the caller's
};
ConstantSets g_Sets;

int FloatRegisters(int vertex) { return vertex ? VERTEX_FLOATS : PIXEL_FLOATS; }

// The count is compared with the registers left after start, so start + count is never formed and
// cannot overflow. With 256 registers, start 250 takes a count of 6 but not 7; a count of 0 passes
// even at start 256.
bool InRange(int start, int count, int registers) {
    return start >= 0 && count >= 0 && start <= registers && count <= registers - start;
}

// Grows the range to the smallest one that covers both the old and the new registers. {4, 2}
// widened by start 10, count 3 becomes {4, 9}: registers 6 to 9 now count as filled too and are
// sent with whatever the set holds for them.
void Widen(Range* r, int start, int count) {
    if (count == 0) return;
    if (r->count == 0) {
        *r = Range{start, count};
        return;
    }
    // The end is worked out before start is moved, since it needs the old start.
    int end = r->start + r->count > start + count ? r->start + r->count : start + count;
    r->start = r->start < start ? r->start : start;
    r->count = end - r->start;
}

bool DeviceReady() { return DevIsCreated() != 0; }
}  // namespace

int GetCurrentShaderConstantSet() { return g_Sets.current; }

// A new device holds no constants: the next switch to either set sends all of it.
void ResetShaderConstantSets() { g_Sets.current = -1; }

// Points into the live mirror, four floats to a register, so later engine updates show through it.
// It may be ahead of the device while shaders are unusable or the caller's set is current.
const float* GetEngineShaderConstants(int vertex) { return g_Sets.engine[vertex ? 1 : 0].floats; }

// Returns 0 whether it switched or not. A switch that is refused leaves the current set as it was,
// so the same call can succeed later once the device and shaders are ready.
int SwitchShaderConstantSet(int set) {
    if (!AreShadersUsable() || !DeviceReady() || set == g_Sets.current || (set != 0 && set != 1)) return 0;
    // Queued vertices were submitted under the old constants, so they are drawn before any
    // register changes.
    FlushVertexBatch();
    for (int vertex = 0; vertex < 2; vertex++) {
        if (set == 1) {
            const ConstantSet& u = g_Sets.user[vertex];
            const Range* r = u.used;
            // Just the filled range goes out; registers outside it keep what the device already
            // held. A range {4, 9} sends nine registers starting at floats + 16.
            if (r[0].count) DevSetShaderConstantF(vertex, r[0].start, u.floats + r[0].start * 4, r[0].count);
            if (r[1].count) DevSetShaderConstantI(vertex, r[1].start, u.ints + r[1].start * 4, r[1].count);
            if (r[2].count) DevSetShaderConstantB(vertex, r[2].start, u.bools + r[2].start, r[2].count);
        } else {
            const ConstantSet& e = g_Sets.engine[vertex];
            // The engine's set is sent in full because the caller's set may have overwritten any
            // of its registers.
            DevSetShaderConstantF(vertex, 0, e.floats, FloatRegisters(vertex));
            DevSetShaderConstantI(vertex, 0, e.ints, SMALL_REGISTERS);
            DevSetShaderConstantB(vertex, 0, e.bools, SMALL_REGISTERS);
        }
    }
    g_Sets.current = set;
    return 0;
}

namespace {
// The mirror always takes the values; the device only while shaders are usable (a later switch to the
// engine's set sends the whole mirror).
int SetEngineFloats(int vertex, int start, const float* data, int count) {
    if (!DeviceReady() || !data || !InRange(start, count, FloatRegisters(vertex))) return -1;
    memcpy(g_Sets.engine[vertex].floats + start * 4, data, sizeof(float) * 4 * (size_t)count);
    if (!AreShadersUsable()) return 0;
    // Makes the engine's set current before writing, otherwise these values would land among the
    // caller's. If a switch happens it sends the mirror, new values included; if the engine's set
    // was already current it does nothing, and the send below is what updates the device.
    SwitchShaderConstantSet(0);
    FlushVertexBatch();
    DevSetShaderConstantF(vertex, start, data, count);
    return 0;
}
}  // namespace

// Unlike SetEngineFloats this leaves the current set in place, so it can update engine values
// while the caller's constants are on the device.
int RefreshEngineShaderConstants(int vertex, int start, const float* data, int count) {
    vertex = vertex ? 1 : 0;
    if (!DeviceReady() || !data || !InRange(start, count, FloatRegisters(vertex))) return -1;
    memcpy(g_Sets.engine[vertex].floats + start * 4, data, sizeof(float) * 4 * (size_t)count);
    // A new device gets the whole mirror at its first switch; with the caller's set on the device, the
    // registers the caller filled keep the caller's values and the others are the engine's.
    if (!AreShadersUsable() || g_Sets.current < 0) return 0;
    const Range& caller = g_Sets.user[vertex].used[0];
    FlushVertexBatch();
    // One register is sent at a time so that the caller's can be skipped. For start 0, count 4 and
    // a caller range {1, 2}, registers 0 and 3 are sent. With an empty caller range the two
    // comparisons exclude nothing and all four go.
    for (int i = start; i < start + count; i++)
        if (g_Sets.current == 0 || i < caller.start || i >= caller.start + caller.count)
            DevSetShaderConstantF(vertex, i, data + (size_t)(i - start) * 4, 1);
    return 0;
}

int SetD3DVertexShaderConstants(int start, const float* data, int count) { return SetEngineFloats(1, start, data, count); }
int SetD3DPixelShaderConstants(int start, const float* data, int count) { return SetEngineFloats(0, start, data, count); }

// Follows the same order as SetEngineFloats: mirror, switch, flush, send. A bool register is one
// int32_t, so start is used without the factor of four.
int SetEngineShaderConstantsB(int vertex, int start, const int32_t* data, int count) {
    vertex = vertex ? 1 : 0;
    if (!DeviceReady() || !data || !InRange(start, count, SMALL_REGISTERS)) return -1;
    memcpy(g_Sets.engine[vertex].bools + start, data, sizeof(int32_t) * (size_t)count);
    if (!AreShadersUsable()) return 0;
    SwitchShaderConstantSet(0);
    FlushVertexBatch();
    DevSetShaderConstantB(vertex, start, data, count);
    return 0;
}

// Stores the caller's values even without a device. They reach it at once if the caller's set is
// current, otherwise at the next switch to set 1.
int SetUserShaderConstants(int vertex, int kind, int start, const void* data, int count) {
    vertex = vertex ? 1 : 0;
    // An unknown kind gets the small register count here and is turned away on the next line,
    // before it can index the used ranges.
    int registers = kind == 0 ? FloatRegisters(vertex) : SMALL_REGISTERS;
    if (kind < 0 || kind > 2 || !data || !InRange(start, count, registers)) return -1;
    ConstantSet& u = g_Sets.user[vertex];
    // Width is the number of 4-byte values in a register: two float or int registers copy 32
    // bytes, two bool registers copy 8.
    size_t width = kind == 2 ? 1 : 4;
    void* into = kind == 0 ? (void*)(u.floats + start * 4) : kind == 1 ? (void*)(u.ints + start * 4) : (void*)(u.bools + start);
    memcpy(into, data, 4 * width * (size_t)count);
    // The range must grow along with the copy, since a later switch sends nothing outside it.
    Widen(&u.used[kind], start, count);
    if (g_Sets.current == 1 && DeviceReady() && count > 0) {
        FlushVertexBatch();
        if (kind == 0) DevSetShaderConstantF(vertex, start, (const float*)data, count);
        if (kind == 1) DevSetShaderConstantI(vertex, start, (const int32_t*)data, count);
        if (kind == 2) DevSetShaderConstantB(vertex, start, (const int32_t*)data, count);
    }
    return 0;
}

// ---- Handle tables ------------------------------------------------------------------------------

namespace {
// Owns both the code and the device object; FreeShaderRecord gives up both with the record.
struct ShaderRecord {
    // Must stay the first member here and in BufferRecord: DeleteAll reads it through a plain
    // int32_t pointer without knowing the record type.
    int32_t check;
    int32_t handle;
    int32_t vertex;          // 1 vertex shader, 0 pixel shader
    char* code;              // kept to make the shader again after a rebuild; zero-terminated
    // Null between ReleaseDeviceHandleObjects and RecreateDeviceHandleObjects, and afterwards too
    // if the shader could not be made again.
    DevShader* object;
};

// A vertex or an index buffer.
struct BufferRecord {
    // First member for the same reason as in ShaderRecord.
    int32_t check;
    int32_t handle;
    int32_t flag;            // vertex buffers: no FVF code (drawn through a declaration); index buffers: 32-bit
    int32_t elementSize;     // bytes of a vertex or an index
    int32_t count;
    uint32_t fvf;
    // An index for GetVertexDeclaration, or -1 for index buffers and for vertex buffers with an
    // FVF code.
    int32_t layout;          // declaration of a buffer without FVF code
    // Owned by the record and count * elementSize bytes long. It is the source from which the
    // device object is refilled, so it has to match what the device was last given.
    uint8_t* system;         // the data, kept in memory
    // Null while the device is being rebuilt or after a failed rebuild; drawing with such a buffer
    // returns -1.
    DevBuffer* object;
};

void* g_ShaderSlots[SHADER_TABLE_SIZE];
void* g_VertexSlots[BUFFER_TABLE_SIZE];
void* g_IndexSlots[BUFFER_TABLE_SIZE];
HandleTable g_Shaders{HANDLETYPE_SHADER, SHADER_TABLE_SIZE, g_ShaderSlots, 0, 0, 0};
HandleTable g_VertexBuffers{HANDLETYPE_VERTEXBUFFER, BUFFER_TABLE_SIZE, g_VertexSlots, 0, 0, 0};
HandleTable g_IndexBuffers{HANDLETYPE_INDEXBUFFER, BUFFER_TABLE_SIZE, g_IndexSlots, 0, 0, 0};

// Holds handles rather than record pointers, so each draw looks them up again and no pointer to a
// deleted shader is kept.
struct Selection {
    int32_t vertexShader, pixelShader;
};
Selection g_Use{-1, -1};

bool DeviceDraws() { return g_Screen.direct3DInUse && DeviceReady(); }

// Logs a failure and returns null. LoadShader then gives up, while a rebuild keeps the record with
// a null object.
DevShader* MakeShader(int vertex, const char* code) {
    DevShader* s = DevCreateShader(vertex, code);
    if (!s) LogAppend(vertex ? "頂点シェーダーの作成に失敗しました\n" : "ピクセルシェーダーの作成に失敗しました\n");
    return s;
}

// Builds the kept copy, the device object, the record and the table entry in that order, each step
// running only if the one before it succeeded. A single failure branch then undoes whatever
// exists.
int LoadShader(int vertex, const void* code, int size) {
    if (!code || size < 1 || !DeviceDraws() || !AreShadersUsable()) return -1;
    // The extra byte holds the terminating zero: 100 bytes of code take 101, with the zero at
    // index 100.
    char* kept = (char*)DZ_ALLOC((size_t)size + 1);
    if (!kept) return -1;
    memcpy(kept, code, (size_t)size);
    kept[size] = 0;
    DevShader* object = MakeShader(vertex, kept);
    ShaderRecord* r = object ? (ShaderRecord*)DZ_CALLOC(sizeof(ShaderRecord)) : nullptr;
    int handle = r ? HandleTableAdd(&g_Shaders, r) : -1;
    if (handle < 0) {
        // Logged only if the record exists, since a failed device object has already been reported
        // by MakeShader.
        if (r) LogAppend("シェーダーハンドルが一杯です\n");
        DevReleaseShader(object);
        DZ_FREE(r);
        DZ_FREE(kept);
        return -1;
    }
    r->handle = handle;
    r->vertex = vertex;
    // From here the record owns the copy, and it is freed in FreeShaderRecord.
    r->code = kept;
    r->object = object;
    return handle;
}

void FreeShaderRecord(ShaderRecord* r) {
    // Unbinds the shaders before the release if the state cache names this one, so that the cache
    // is not left comparing against a released object.
    if (g_D3DCache.vertexShader == r->object || g_D3DCache.pixelShader == r->object) SetD3DShaders(nullptr, nullptr);
    DevReleaseShader(r->object);
    DZ_FREE(r->code);
    DZ_FREE(r);
}

}  // namespace

// Usage, FVF code and pool are checked but do not reach the device layer, which gets the length
// alone. An FVF size of zero passes here, and buffers drawn through a declaration come in with an
// FVF code of 0.
DevBuffer* CreateD3DVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, int32_t pool) {
    if (!DeviceReady() || length == 0 || (usage & ~DEVUSAGE_DYNAMIC) || DevFvfVertexSize(fvf) < 0 ||
        pool < DEVPOOL_DEFAULT || pool > DEVPOOL_SYSTEMMEM)
        return nullptr;
    return DevCreateBuffer(length);
}

DevBuffer* CreateD3DIndexBuffer(uint32_t length, uint32_t usage, int32_t format, int32_t pool) {
    if (!DeviceReady() || length == 0 || (usage & ~DEVUSAGE_DYNAMIC) ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) || pool < DEVPOOL_DEFAULT || pool > DEVPOOL_SYSTEMMEM)
        return nullptr;
    // Whole indices only.
    if (length % (format == D3DFMT_INDEX32 ? 4u : 2u)) return nullptr;
    return DevCreateBuffer(length);
}

namespace {
// Makes a buffer's device object and sends its data; false when the device refuses it.
bool MakeBufferObject(BufferRecord* r, bool vertices) {
    // The product fits because CreateBuffer refuses sizes above 0x7FFFFFFF.
    uint32_t length = (uint32_t)r->count * (uint32_t)r->elementSize;
    r->object = vertices ? CreateD3DVertexBuffer(length, 0, r->fvf, DEVPOOL_MANAGED)
                         : CreateD3DIndexBuffer(length, 0, r->flag ? D3DFMT_INDEX32 : D3DFMT_INDEX16, DEVPOOL_MANAGED);
    void* at = nullptr;
    if (!r->object || DevLockBuffer(r->object, 0, length, &at) != 0) {
        DevReleaseBuffer(r->object);
        // A record either has an object that was filled or has none, so a failed lock drops the
        // new object and later code can tell by the null.
        r->object = nullptr;
        return false;
    }
    memcpy(at, r->system, length);
    DevUnlockBuffer(r->object);
    return true;
}

// The size is checked in 64 bits: 100,000,000 vertices of 32 bytes make 3,200,000,000, above the
// limit of 2,147,483,647, and are refused. A new buffer starts as zeros both in memory and on the
// device.
int CreateBuffer(HandleTable* table, int count, int elementSize, int flag, uint32_t fvf, int layout) {
    if (count < 1 || elementSize < 1 || (int64_t)count * elementSize > 0x7FFFFFFF || !DeviceDraws()) return -1;
    BufferRecord* r = (BufferRecord*)DZ_CALLOC(sizeof(BufferRecord));
    uint8_t* system = (uint8_t*)DZ_CALLOC((size_t)count * (size_t)elementSize);
    if (!r || !system) {
        DZ_FREE(r);
        DZ_FREE(system);
        return -1;
    }
    r->flag = flag;
    r->elementSize = elementSize;
    r->count = count;
    r->fvf = fvf;
    r->layout = layout;
    r->system = system;
    // The table's address tells which kind of buffer is being made; the same test is used in
    // SetBufferData and in the rebuild.
    bool vertices = table == &g_VertexBuffers;
    int handle = MakeBufferObject(r, vertices) ? HandleTableAdd(table, r) : -1;
    if (handle < 0) {
        LogAppend(vertices ? "頂点バッファの作成に失敗しました\n" : "インデックスバッファの作成に失敗しました\n");
        // The object exists here if the table refused the record, and is null if making it was
        // what failed.
        DevReleaseBuffer(r->object);
        DZ_FREE(system);
        DZ_FREE(r);
        return -1;
    }
    r->handle = handle;
    return handle;
}

// Start and count are in elements. With 32-byte vertices, start 2 and count 3 write 96 bytes at
// offset 64. Without a device object the memory copy alone changes, and the next rebuild sends it.
int SetBufferData(HandleTable* table, int start, const void* data, int count, int handle) {
    BufferRecord* r = (BufferRecord*)HandleTableLookup(table, handle);
    if (!r || start < 0 || count < 0 || (int64_t)start + count > r->count || (count > 0 && !data)) return -1;
    if (count == 0) return 0;
    size_t offset = (size_t)start * (size_t)r->elementSize, size = (size_t)count * (size_t)r->elementSize;
    if (r->object) {
        // Vertices in the batch may be drawn from the buffer's old data: they go first.
        FlushVertexBatch();
        void* at = nullptr;
        if (DevLockBuffer(r->object, (uint32_t)offset, (uint32_t)size, &at) != 0)
            return LogAppend(table == &g_VertexBuffers ? "頂点バッファのロックに失敗しました\n"
                                                       : "インデックスバッファのロックに失敗しました\n");
        memcpy(at, data, size);
        DevUnlockBuffer(r->object);
    }
    // The memory copy is changed last, so a failed lock leaves it equal to what the device still
    // holds.
    memcpy(r->system + offset, data, size);
    return 0;
}

// Takes the record out of the table first, so the handle stops resolving before its memory goes.
int DeleteBuffer(HandleTable* table, int handle) {
    BufferRecord* r = (BufferRecord*)HandleTableRemove(table, handle);
    if (!r) return -1;
    // The batch may still refer to this buffer, so it is drawn while the object exists.
    if (r->object) FlushVertexBatch();
    DevReleaseBuffer(r->object);
    DZ_FREE(r->system);
    DZ_FREE(r);
    return 0;
}

// Deletes every handle of a table through the handle its slot rebuilds.
int DeleteAll(HandleTable* table, int (*remove)(int)) {
    if (!g_Screen.initialised) return 0;
    // Walks down from the highest slot, reading end once, so a removal that lowers end does not
    // cut the walk short.
    for (int32_t slot = table->end - 1; slot >= 0; slot--) {
        void* record = table->records[slot];
        // The check value at the start of the record, the table's type and the slot are what a
        // handle is made of.
        if (record) remove(MakeHandle(table->type, *(const int32_t*)record, slot));
    }
    return 0;
}

}  // namespace

int LoadVertexShaderFromMemory(const void* code, int size) { return LoadShader(1, code, size); }
int LoadPixelShaderFromMemory(const void* code, int size) { return LoadShader(0, code, size); }

// Clears the deleted shader's half of the selection. DrawBufferPrimitives needs both halves, so
// losing one makes it draw without shaders until a new pair is chosen.
int DeleteShader(int handle) {
    ShaderRecord* r = (ShaderRecord*)HandleTableRemove(&g_Shaders, handle);
    if (!r) return -1;
    if (g_Use.vertexShader == handle) g_Use.vertexShader = -1;
    if (g_Use.pixelShader == handle) g_Use.pixelShader = -1;
    FreeShaderRecord(r);
    return 0;
}

int DeleteAllShaders() {
    // The caller's constants belong to the caller's shaders: they go with the last of them.
    if (g_Screen.initialised) memset(g_Sets.user, 0, sizeof(g_Sets.user));
    return DeleteAll(&g_Shaders, DeleteShader);
}

// Shaders are chosen as a pair: two valid handles of the right kinds, or -1 twice to turn them
// off. Any other combination returns -1 and keeps the earlier choice.
int SetUseShaders(int vertexShader, int pixelShader) {
    ShaderRecord* vs = (ShaderRecord*)HandleTableLookup(&g_Shaders, vertexShader);
    ShaderRecord* ps = (ShaderRecord*)HandleTableLookup(&g_Shaders, pixelShader);
    if (vertexShader == -1 && pixelShader == -1) {
        g_Use = Selection{-1, -1};
        return 0;
    }
    if (!vs || !ps || !vs->vertex || ps->vertex) return -1;
    g_Use = Selection{vertexShader, pixelShader};
    return 0;
}

int CreateVertexBuffer(int vertexCount, uint32_t fvf) {
    int size = DevFvfVertexSize(fvf);
    if (size <= 0) return -1;
    return CreateBuffer(&g_VertexBuffers, vertexCount, size, 0, fvf, -1);
}

// The layout number is base * 9 + the count of extra texture coordinate sets, as
// CreateVertexDeclarations numbers them. Fails while the declaration has not been made.
int CreateVertexBufferOfLayout(int vertexCount, int layout) {
    DevDeclaration* d = GetVertexDeclaration(layout);
    if (!d) return -1;
    // These must equal the size fields of kBaseLayouts, in the same order, or the stride would
    // disagree with the declaration.
    static const int32_t kBase[6] = {32, 52, 72, 56, 76, 96};
    // Each extra set is four floats, 16 bytes. Layout 20 is base 2 with two sets: 72 + 32 = 104
    // bytes. Layout 54 is a 32-byte base with two 8-byte sets, 48 bytes.
    int size = layout == 54 ? 48 : kBase[layout / 9] + 16 * (layout % 9);
    return CreateBuffer(&g_VertexBuffers, vertexCount, size, 1, 0, layout);
}

int CreateIndexBuffer(int indexCount, int indexSize) {
    if (indexSize != 2 && indexSize != 4) return -1;
    return CreateBuffer(&g_IndexBuffers, indexCount, indexSize, indexSize == 4 ? 1 : 0, 0, -1);
}

int SetVertexBufferData(int start, const void* data, int count, int handle) {
    return SetBufferData(&g_VertexBuffers, start, data, count, handle);
}
int SetIndexBufferData(int start, const void* data, int count, int handle) {
    return SetBufferData(&g_IndexBuffers, start, data, count, handle);
}
int DeleteVertexBuffer(int handle) { return DeleteBuffer(&g_VertexBuffers, handle); }
int DeleteIndexBuffer(int handle) { return DeleteBuffer(&g_IndexBuffers, handle); }
int DeleteAllVertexBuffers() { return DeleteAll(&g_VertexBuffers, DeleteVertexBuffer); }
int DeleteAllIndexBuffers() { return DeleteAll(&g_IndexBuffers, DeleteIndexBuffer); }

// The end is the bound of the slot loops here, not a count of live handles, as slots below it may
// be empty. An unknown kind gives -1.
int GetHandleTableEnd(int kind) {
    return kind == HANDLETYPE_SHADER ? g_Shaders.end
         : kind == HANDLETYPE_VERTEXBUFFER ? g_VertexBuffers.end
         : kind == HANDLETYPE_INDEXBUFFER ? g_IndexBuffers.end : -1;
}

// Keeps handles, records, shader code and buffer data, so the caller's handles stay valid across
// the rebuild. The batch is drawn and the shaders unbound first, while the objects they use still
// exist.
int ReleaseDeviceHandleObjects() {
    FlushVertexBatch();
    SetD3DShaders(nullptr, nullptr);
    for (HandleTable* t : {&g_VertexBuffers, &g_IndexBuffers})
        for (int32_t slot = 0; slot < t->end; slot++) {
            BufferRecord* r = (BufferRecord*)t->records[slot];
            if (!r) continue;
            DevReleaseBuffer(r->object);
            r->object = nullptr;
        }
    for (int32_t slot = 0; slot < g_Shaders.end; slot++) {
        ShaderRecord* r = (ShaderRecord*)g_Shaders.records[slot];
        if (!r) continue;
        DevReleaseShader(r->object);
        r->object = nullptr;
    }
    return 0;
}

// Fills in the records whose object is null, so a repeated call leaves working objects alone. One
// failure is logged and the others are still tried; the return value is 0 either way.
int RecreateDeviceHandleObjects() {
    if (!DeviceReady()) return 0;
    for (HandleTable* t : {&g_VertexBuffers, &g_IndexBuffers})
        for (int32_t slot = 0; slot < t->end; slot++) {
            BufferRecord* r = (BufferRecord*)t->records[slot];
            if (r && !r->object && !MakeBufferObject(r, t == &g_VertexBuffers))
                LogAppend(t == &g_VertexBuffers ? "頂点バッファの作成に失敗しました\n" : "インデックスバッファの作成に失敗しました\n");
        }
    for (int32_t slot = 0; slot < g_Shaders.end; slot++) {
        ShaderRecord* r = (ShaderRecord*)g_Shaders.records[slot];
        if (r && !r->object) r->object = MakeShader(r->vertex, r->code);
    }
    return 0;
}

// Draws a whole buffer in one call, with -1 standing for no index buffer or no graph. The checks
// that can return early come before MaskDrawBegin, so a begun mask is always ended.
int DrawBufferPrimitives(int type, int vertexBuffer, int indexBuffer, int graph, int trans) {
    if (!DeviceDraws()) return -1;
    BufferRecord* vb = (BufferRecord*)HandleTableLookup(&g_VertexBuffers, vertexBuffer);
    BufferRecord* ib = indexBuffer == -1 ? nullptr : (BufferRecord*)HandleTableLookup(&g_IndexBuffers, indexBuffer);
    GraphRecord* record = graph == -1 ? nullptr : GetGraphRecord(graph);
    if (!vb || (indexBuffer != -1 && !ib) || (graph != -1 && !record)) return -1;
    // An index buffer, when given, decides how much is drawn; otherwise the vertex count does.
    int primitives = D3DPrimitiveCount(type, ib ? ib->count : vb->count);
    if (primitives < 1) return -1;
    if (g_DrawSettings.areaEmpty) return 0;
    if (IsLibraryStarted()) WaitWhileInactive();
    ShaderRecord* vs = (ShaderRecord*)HandleTableLookup(&g_Shaders, g_Use.vertexShader);
    ShaderRecord* ps = (ShaderRecord*)HandleTableLookup(&g_Shaders, g_Use.pixelShader);
    // Both records and both device objects are needed. If one is absent the draw goes on without
    // shaders rather than failing.
    bool shaders = vs && ps && vs->object && ps->object;
    const D3DGraphTexture* texture = record ? GetGraphDeviceTexture(record) : nullptr;
    if (record && !texture) return -1;
    if (!vb->object || (ib && !ib->object)) return -1;
    // World drawing may reach any pixel of the draw area: the mask works over all of it.
    const Rect affected = g_DrawSettings.drawArea;
    int maskActive = g_GraphicsNeighbours.IsMaskActive();
    if (maskActive) g_GraphicsNeighbours.MaskDrawBegin(&affected);
    FlushVertexBatch();
    BeginD3DScene();
    // Lit, specular, Z and fog of world-space drawing, smooth shading, the settings' address modes; the
    // texture (if any) modulated by the lit colour.
    uint32_t flags = 0x200 | 0x400 | 0x800 | 0x80 | 0x8 | 0x1000 | 0x20 | 0x40 | (trans ? 0x1u : 0u);
    // The word is 0x1EE8 at its plainest, 0x1EE9 with trans, and 0x3EE9 with trans and shaders.
    if (shaders) flags |= 0x2000;
    ApplyDrawState(texture, texture ? texture->pieces[0].texture : nullptr, flags);
    if (vb->flag)
        SetD3DVertexDeclaration(GetVertexDeclaration(vb->layout));
    else
        SetD3DFVF(vb->fvf);
    if (shaders) {
        SetD3DShaders(vs->object, ps->object);
        // The caller's constants stay on the device after the draw; the engine's return when
        // SetEngineFloats or SetEngineShaderConstantsB next switches back.
        SwitchShaderConstantSet(1);
    }
    DevSetStreamSource(vb->object, vb->elementSize);
    DevSetIndices(ib ? ib->object : nullptr, ib ? ib->elementSize : 2);
    int result = ib ? DevDrawIndexedPrimitive(type, 0, 0, primitives) : DevDrawPrimitive(type, 0, primitives);
    // The buffers are unbound right after the draw, so deleting or releasing one later does not
    // leave it bound on the device.
    DevSetStreamSource(nullptr, 0);
    DevSetIndices(nullptr, 2);
    if (maskActive) g_GraphicsNeighbours.MaskDrawEnd(&affected);
    return result == 0 ? 0 : -1;
}

// ---- Vertex declarations ------------------------------------------------------------------------

namespace {
// Slots 0 to 53 are base * 9 + extra sets, and slot 54 is kExtraLayout. Null until
// CreateVertexDeclarations has run.
DevDeclaration* g_Declarations[VERTEX_LAYOUT_COUNT];

// The base layouts by set and vertex kind: elements in order, ending with the size.
struct BaseLayout {
    int count;
    DevVertexElement elements[10];
    // Bytes of the base vertex, and so the offset at which its texture coordinates begin.
    uint16_t size;
};
// Bases 1 and 2 add one and two groups of blend indices and weights to base 0, 20 bytes a group:
// 32, 52, 72. Bases 3 to 5 repeat them with two more normal elements, 24 bytes: 56, 76, 96.
const BaseLayout kBaseLayouts[6] = {
    {4, {{0, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_POSITION, 0}, {12, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 0},
         {24, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 0}, {28, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 1}}, 32},
    {6, {{0, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_POSITION, 0}, {12, DEVDECLTYPE_UBYTE4, DEVDECLUSAGE_BLENDINDICES, 0},
         {16, DEVDECLTYPE_FLOAT4, DEVDECLUSAGE_BLENDWEIGHT, 0}, {32, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 0},
         {44, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 0}, {48, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 1}}, 52},
    {8, {{0, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_POSITION, 0}, {12, DEVDECLTYPE_UBYTE4, DEVDECLUSAGE_BLENDINDICES, 0},
         {16, DEVDECLTYPE_UBYTE4, DEVDECLUSAGE_BLENDINDICES, 1}, {20, DEVDECLTYPE_FLOAT4, DEVDECLUSAGE_BLENDWEIGHT, 0},
         {36, DEVDECLTYPE_FLOAT4, DEVDECLUSAGE_BLENDWEIGHT, 1}, {52, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 0},
         {64, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 0}, {68, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 1}}, 72},
    {6, {{0, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_POSITION, 0}, {12, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 0},
         {24, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 1}, {36, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 2},
         {48, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 0}, {52, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 1}}, 56},
    {8, {{0, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_POSITION, 0}, {12, DEVDECLTYPE_UBYTE4, DEVDECLUSAGE_BLENDINDICES, 0},
         {16, DEVDECLTYPE_FLOAT4, DEVDECLUSAGE_BLENDWEIGHT, 0}, {32, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 0},
         {44, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 1}, {56, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 2},
         {68, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 0}, {72, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 1}}, 76},
    {10, {{0, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_POSITION, 0}, {12, DEVDECLTYPE_UBYTE4, DEVDECLUSAGE_BLENDINDICES, 0},
          {16, DEVDECLTYPE_UBYTE4, DEVDECLUSAGE_BLENDINDICES, 1}, {20, DEVDECLTYPE_FLOAT4, DEVDECLUSAGE_BLENDWEIGHT, 0},
          {36, DEVDECLTYPE_FLOAT4, DEVDECLUSAGE_BLENDWEIGHT, 1}, {52, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 0},
          {64, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 1}, {76, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 2},
          {88, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 0}, {92, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 1}}, 96},
};

// The one declaration beside the table: its second texture set follows the first (eight bytes on).
const DevVertexElement kExtraLayout[6] = {
    {0, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_POSITION, 0}, {12, DEVDECLTYPE_FLOAT3, DEVDECLUSAGE_NORMAL, 0},
    {24, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 0},    {28, DEVDECLTYPE_COLOR, DEVDECLUSAGE_COLOR, 1},
    {32, DEVDECLTYPE_FLOAT2, DEVDECLUSAGE_TEXCOORD, 0}, {40, DEVDECLTYPE_FLOAT2, DEVDECLUSAGE_TEXCOORD, 1},
};
}  // namespace

// Starts by releasing the old declarations, so it can be called again for a new device. If one
// cannot be made it returns -1 but leaves the others in the table for ReleaseVertexDeclarations to
// free.
int CreateVertexDeclarations() {
    ReleaseVertexDeclarations();
    for (int base = 0; base < 6; base++)
        for (int extra = 0; extra < 9; extra++) {
            const BaseLayout& b = kBaseLayouts[base];
            // The longest list is ten base elements and eight texture coordinate sets, 18 in all.
            DevVertexElement elements[20];
            memcpy(elements, b.elements, sizeof(DevVertexElement) * (size_t)b.count);
            // Sets are appended 16 bytes apart after the base. Base 1 with two sets puts them at
            // 52 and 68, for a vertex of 84 bytes.
            for (int i = 0; i < extra; i++)
                elements[b.count + i] = DevVertexElement{(uint16_t)(b.size + 16 * i), DEVDECLTYPE_FLOAT4,
                                                         DEVDECLUSAGE_TEXCOORD, (uint8_t)i};
            g_Declarations[base * 9 + extra] = DevCreateVertexDeclaration(elements, b.count + extra);
        }
    g_Declarations[54] = DevCreateVertexDeclaration(kExtraLayout, 6);
    for (DevDeclaration* d : g_Declarations)
        if (!d) return -1;
    return 0;
}

// With a device, the batch is drawn and the shaders and declaration are unbound before anything is
// released.
int ReleaseVertexDeclarations() {
    if (DeviceReady()) {
        FlushVertexBatch();
        SetD3DShaders(nullptr, nullptr);
        SetD3DVertexDeclaration(nullptr);
    }
    // Done without a device as well, so the cache cannot match a released declaration and skip
    // setting the next one.
    g_D3DCache.declaration = nullptr;
    g_D3DCache.fvf = 0;
    // Taken by reference so that the table slot itself becomes null, which makes a repeated call
    // find nothing left to release.
    for (DevDeclaration*& d : g_Declarations) {
        DevReleaseVertexDeclaration(d);
        d = nullptr;
    }
    return 0;
}

// Null means either an index outside the table or a declaration not made yet;
// CreateVertexBufferOfLayout treats both as failure.
DevDeclaration* GetVertexDeclaration(int index) {
    return index >= 0 && index < VERTEX_LAYOUT_COUNT ? g_Declarations[index] : nullptr;
}

// ---- Luminance volume ---------------------------------------------------------------------------

namespace {
DevVolume* g_Luminance = nullptr;
// With 128 steps a side, each coordinate stands for two levels of an 8-bit channel, 0 to 254.
enum : int { LUMINANCE_SIDE = 128 };
}  // namespace

uint32_t LuminanceVolumeTexel(int x, int y, int z) {
    // The colour (2x, 2y, 2z) brightened until its largest channel is 255; the darkest corner (every
    // coordinate below 8) is white.
    uint32_t r = 2u * (uint32_t)x, g = 2u * (uint32_t)y, b = 2u * (uint32_t)z;
    uint32_t top = r > g ? (r > b ? r : b) : (g > b ? g : b);
    // The zero test keeps the divisions below from dividing by zero.
    if (top == 0 || (x < 8 && y < 8 && z < 8)) return 0xFFFFFFFF;
    // Texel (64, 32, 0) is the colour (128, 64, 0) with top 128. It becomes 255, 127 and 0, as 64
    // * 255 / 128 is rounded down, giving 0xFFFF7F00.
    return 0xFF000000u | (r * 255 / top) << 16 | (g * 255 / top) << 8 | (b * 255 / top);
}

// Fills a second volume through a lock and has the device copy it into the one that is kept. The
// old volume is released first, so after a failure GetLuminanceVolumeTexture returns null.
int CreateLuminanceVolumeTexture() {
    ReleaseLuminanceVolumeTexture();
    if (!DeviceReady()) return -1;
    DevVolume* volume = DevCreateVolumeTexture(LUMINANCE_SIDE, LUMINANCE_SIDE, LUMINANCE_SIDE, DEVFMT_X8R8G8B8, 0);
    if (!volume)
        return LogAppend("RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
    DevVolume* source = DevCreateVolumeTexture(LUMINANCE_SIDE, LUMINANCE_SIDE, LUMINANCE_SIDE, DEVFMT_X8R8G8B8, 1);
    if (!source) {
        DevReleaseVolume(volume);
        return LogAppend(
            "RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました\n");
    }
    DevLockedBox box;
    if (DevLockBox(source, &box) != 0) {
        DevReleaseVolume(source);
        DevReleaseVolume(volume);
        return LogAppend(
            "RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました\n");
    }
    for (int z = 0; z < LUMINANCE_SIDE; z++)
        for (int y = 0; y < LUMINANCE_SIDE; y++) {
            // Pitches are in bytes and may include padding, so the row is found by byte address
            // before being treated as texels. Unpadded, a row is 512 bytes and a slice 65,536,
            // which puts row 1 of slice 1 at 66,048.
            uint32_t* row = (uint32_t*)((uint8_t*)box.bits + (size_t)z * box.slicePitch + (size_t)y * box.rowPitch);
            for (int x = 0; x < LUMINANCE_SIDE; x++) row[x] = LuminanceVolumeTexel(x, y, z);
        }
    DevUnlockBox(source);
    int result = DevUpdateVolumeTexture(source, volume);
    // The source has served its purpose once the copy was attempted, so it goes whether or not
    // that worked.
    DevReleaseVolume(source);
    if (result != 0) {
        DevReleaseVolume(volume);
        return -1;
    }
    // Stored only after the copy succeeded, so the getter does not hand out an unfilled volume.
    g_Luminance = volume;
    return 0;
}

void ReleaseLuminanceVolumeTexture() {
    DevReleaseVolume(g_Luminance);
    g_Luminance = nullptr;
}

// Ownership stays here: the pointer is good until the next create or release call, and null when
// there is no volume.
DevVolume* GetLuminanceVolumeTexture() { return g_Luminance; }
