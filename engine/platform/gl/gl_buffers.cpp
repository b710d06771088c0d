// Vertex input of the drawing device: vertex and index buffers as GL buffer objects, the vertex layouts
// (an FVF code or a declaration of elements) turned into attribute slots, and drawing from buffers. The
// attribute slots are the ones every program of gl_shaders.cpp binds its inputs to.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/platform/gl/gl_device_3d.h"
#include "engine/platform/gl/gl_internal.h"
#include <cstddef>
#include <cstring>
#include <vector>

struct DevBuffer {
    uint32_t generation;     // the device that made it
    GLuint name;
    std::vector<uint8_t> data;
    uint32_t lockedOffset, lockedSize;
    bool locked;
};

struct DevDeclaration {
    std::vector<DevVertexElement> elements;
    uint32_t end;            // one past the last byte an element reads
};

namespace {
struct InputState {
    DevBuffer* stream;
    int32_t stride;
    DevBuffer* indices;
    int32_t indexSize;
    DevDeclaration* declaration;
    GlVertexInput input;
    // The attribute slots as last set: from this buffer, layout, stride and start (valid only when set).
    struct {
        bool valid;
        GLuint buffer;
        uint32_t fvf;
        const DevDeclaration* declaration;
        int32_t stride;
        uintptr_t base;
        int result;
    } set;
};
InputState g_Input;

// Attribute slots: what each program names aPosition, aDiffuse, aSpecular, aTex0, aTex1, aNormal, ...
enum : GLuint {
    SLOT_POSITION = 0, SLOT_DIFFUSE = 1, SLOT_SPECULAR = 2, SLOT_TEX0 = 3, SLOT_TEX1 = 4, SLOT_NORMAL = 5,
    SLOT_NORMAL1 = 6, SLOT_NORMAL2 = 7, SLOT_BLENDWEIGHT = 8, SLOT_BLENDWEIGHT1 = 9, SLOT_BLENDINDICES = 10,
    SLOT_BLENDINDICES1 = 11, SLOT_TEX2 = 12, SLOTS = 16, NO_SLOT = 99,
};
enum : uint8_t { USAGE_POSITIONT = 9 };

bool Live(const DevBuffer* b) { return b && DevIsCreated() && b->generation == GlGeneration(); }

void DefaultAttributes() {
    for (GLuint i = 0; i < SLOTS; i++) glDisableVertexAttribArray(i);
    glVertexAttrib4f(SLOT_DIFFUSE, 1, 1, 1, 1);
    glVertexAttrib4f(SLOT_SPECULAR, 0, 0, 0, 0);
    for (GLuint i = SLOT_TEX0; i < SLOTS; i++) glVertexAttrib4f(i, 0, 0, 0, 0);
    for (int set = 0; set < 8; set++) glVertexAttrib4f(GlTextureSetSlot(set), 0, 0, 0, 1);
}

void Attribute(GLuint slot, GLint size, GLenum type, bool normalised, int32_t stride, uintptr_t offset) {
    glEnableVertexAttribArray(slot);
    glVertexAttribPointer(slot, size, type, normalised ? GL_TRUE : GL_FALSE, stride, (const void*)offset);
}

// A vertex of an FVF code, part by part in the order the parts lie in it.
struct FvfLayout {
    int position;            // floats of the position: 3 (x, y, z) or 4 (with rhw, or w)
    bool screen;             // the fourth float is rhw: screen-space vertices
    int weights;             // blend weights (floats) after the position
    int indices;             // the last of them is four bytes of blend indices: 1 bytes, 2 a colour
    int sets;                // texture coordinate sets
    uint8_t setSize[8];      // floats of each
    uint32_t size;           // bytes of a vertex
};

// Position kinds: x, y, z with 1..5 blend weights (the last may hold the indices), with w, or with rhw.
enum : uint32_t {
    FVF_POSITION_MASK = 0x400E, FVF_XYZ = 0x2, FVF_XYZRHW = 0x4, FVF_XYZB1 = 0x6, FVF_XYZB5 = 0xE, FVF_XYZW = 0x4002,
    FVF_NORMAL = 0x10, FVF_PSIZE = 0x20, FVF_DIFFUSE = 0x40, FVF_SPECULAR = 0x80, FVF_LASTBETA_UBYTE4 = 0x1000,
    FVF_LASTBETA_D3DCOLOR = 0x8000, FVF_RESERVED = 0x2001,
};

// Reads an FVF code; false for one that describes no vertex (reserved bits, an unknown position, more
// than eight texture sets, sizes given for sets it lacks, blend indices without blend weights).
bool DecodeFvf(uint32_t fvf, FvfLayout* out) {
    FvfLayout l = {};
    uint32_t position = fvf & FVF_POSITION_MASK;
    if (fvf & FVF_RESERVED) return false;
    if (position == FVF_XYZRHW || position == FVF_XYZW) {
        l.position = 4;
        l.screen = position == FVF_XYZRHW;
    } else if (position == FVF_XYZ || (position >= FVF_XYZB1 && position <= FVF_XYZB5)) {
        l.position = 3;
        l.weights = position == FVF_XYZ ? 0 : (int)(position - FVF_XYZRHW) / 2;
    } else {
        return false;
    }
    uint32_t lastBeta = fvf & (FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR);
    if (lastBeta) {
        if (lastBeta == (FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR) || l.weights == 0) return false;
        l.weights--;
        l.indices = lastBeta == FVF_LASTBETA_UBYTE4 ? 1 : 2;
    }
    l.sets = (int)((fvf >> 8) & 0xF);
    if (l.sets > 8 || (l.sets < 8 && (fvf >> (16 + 2 * l.sets)) != 0)) return false;
    uint32_t floats = (uint32_t)(l.position + l.weights) + (l.indices ? 1 : 0) + (fvf & FVF_NORMAL ? 3 : 0) +
                      (fvf & FVF_PSIZE ? 1 : 0) + (fvf & FVF_DIFFUSE ? 1 : 0) + (fvf & FVF_SPECULAR ? 1 : 0);
    for (int i = 0; i < l.sets; i++) {
        static const uint8_t kSizes[4] = {2, 3, 4, 1};   // by the two size bits of the set
        l.setSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        floats += l.setSize[i];
    }
    l.size = floats * 4;
    *out = l;
    return true;
}

// The attribute slots of an FVF code's vertices.
int AttributesOfFVF(uint32_t fvf, int32_t stride, uintptr_t base) {
    GlVertexInput& in = g_Input.input;
    FvfLayout l;
    if (!DecodeFvf(fvf, &l) || l.size > (uint32_t)stride) return -1;
    uintptr_t offset = base;
    Attribute(SLOT_POSITION, l.position, GL_FLOAT, false, stride, offset);
    offset += 4 * (uintptr_t)l.position;
    in.worldSpace = l.screen ? 0 : 1;
    if (l.weights) Attribute(SLOT_BLENDWEIGHT, l.weights < 4 ? l.weights : 4, GL_FLOAT, false, stride, offset);
    offset += 4 * (uintptr_t)l.weights;
    if (l.indices == 1) Attribute(SLOT_BLENDINDICES, 4, GL_UNSIGNED_BYTE, false, stride, offset);
    if (l.indices == 2) Attribute(SLOT_BLENDINDICES, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, offset);
    if (l.indices) offset += 4;
    if (fvf & FVF_NORMAL) {
        Attribute(SLOT_NORMAL, 3, GL_FLOAT, false, stride, offset);
        offset += 12;
        in.hasNormal = 1;
    }
    if (fvf & FVF_PSIZE) offset += 4;   // point size: not drawn with
    if (fvf & FVF_DIFFUSE) {
        Attribute(SLOT_DIFFUSE, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, offset);
        offset += 4;
        in.hasDiffuse = 1;
    }
    if (fvf & FVF_SPECULAR) {
        Attribute(SLOT_SPECULAR, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, offset);
        offset += 4;
        in.hasSpecular = 1;
    }
    for (int i = 0; i < l.sets; i++) {
        Attribute(GlTextureSetSlot(i), l.setSize[i], GL_FLOAT, false, stride, offset);
        offset += 4 * (uintptr_t)l.setSize[i];
        in.setSize[i] = l.setSize[i];
    }
    in.textureSets = l.sets;
    return 0;
}

GLuint SlotOf(const DevVertexElement& e) {
    switch (e.usage) {
    case DEVDECLUSAGE_POSITION: case USAGE_POSITIONT: return e.usageIndex == 0 ? SLOT_POSITION : NO_SLOT;
    case DEVDECLUSAGE_NORMAL: return e.usageIndex < 3 ? (e.usageIndex == 0 ? SLOT_NORMAL : SLOT_NORMAL1 + e.usageIndex - 1) : NO_SLOT;
    case DEVDECLUSAGE_COLOR: return e.usageIndex < 2 ? SLOT_DIFFUSE + e.usageIndex : NO_SLOT;
    case DEVDECLUSAGE_BLENDWEIGHT: return e.usageIndex < 2 ? SLOT_BLENDWEIGHT + e.usageIndex : NO_SLOT;
    case DEVDECLUSAGE_BLENDINDICES: return e.usageIndex < 2 ? SLOT_BLENDINDICES + e.usageIndex : NO_SLOT;
    case DEVDECLUSAGE_TEXCOORD: return e.usageIndex < 8 ? GlTextureSetSlot(e.usageIndex) : NO_SLOT;
    default: return NO_SLOT;
    }
}

uint32_t ElementSize(uint8_t type) { return type <= DEVDECLTYPE_FLOAT4 ? 4u * (type + 1u) : 4u; }

int AttributesOfDeclaration(const DevDeclaration* d, int32_t stride, uintptr_t base) {
    if (d->end > (uint32_t)stride) return -1;
    GlVertexInput& in = g_Input.input;
    // The seventh and eighth texture sets share their slots with the second and third normals: a program
    // has sixteen inputs. A layout that has those normals keeps them there.
    bool normalSlot[2] = {false, false};
    for (const DevVertexElement& e : d->elements)
        if (e.usage == DEVDECLUSAGE_NORMAL && (e.usageIndex == 1 || e.usageIndex == 2)) normalSlot[e.usageIndex - 1] = true;
    for (const DevVertexElement& e : d->elements) {
        GLuint slot = SlotOf(e);
        if (slot == NO_SLOT) continue;
        bool set = e.usage == DEVDECLUSAGE_TEXCOORD;
        if (set && e.usageIndex >= 6 && normalSlot[e.usageIndex - 6]) continue;
        uintptr_t at = base + e.offset;
        if (e.type <= DEVDECLTYPE_FLOAT4)
            Attribute(slot, e.type + 1, GL_FLOAT, false, stride, at);
        else if (e.type == DEVDECLTYPE_COLOR)
            Attribute(slot, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, at);
        else
            Attribute(slot, 4, GL_UNSIGNED_BYTE, false, stride, at);
        if (slot == SLOT_POSITION) in.worldSpace = e.usage == DEVDECLUSAGE_POSITION ? 1 : 0;
        if (slot == SLOT_NORMAL) in.hasNormal = 1;
        if (slot == SLOT_DIFFUSE) in.hasDiffuse = 1;
        if (slot == SLOT_SPECULAR) in.hasSpecular = 1;
        if (set) {
            if (e.usageIndex + 1 > in.textureSets) in.textureSets = e.usageIndex + 1;
            in.setSize[e.usageIndex] = e.type <= DEVDECLTYPE_FLOAT4 ? (uint8_t)(e.type + 1) : 4;
        }
    }
    return 0;
}
}  // namespace

int DevFvfVertexSize(uint32_t fvf) {
    FvfLayout l;
    if (fvf == 0) return 0;
    return DecodeFvf(fvf, &l) ? (int)l.size : -1;
}

int GlSetVertexAttributes(uint32_t fvf, int32_t stride, uintptr_t base, GLuint buffer) {
    auto& set = g_Input.set;
    const DevDeclaration* declaration = fvf == 0 ? g_Input.declaration : nullptr;
    // The same vertices as the last draw: the slots are as they were.
    if (set.valid && set.buffer == buffer && set.fvf == fvf && set.declaration == declaration &&
        set.stride == stride && set.base == base)
        return set.result;
    g_Input.input = GlVertexInput{};
    if (stride <= 0) return -1;
    DefaultAttributes();
    int result = declaration ? AttributesOfDeclaration(declaration, stride, base) : AttributesOfFVF(fvf, stride, base);
    set = {true, buffer, fvf, declaration, stride, base, result};
    return result;
}

const GlVertexInput* GlCurrentVertexInput() { return &g_Input.input; }

void GlForgetVertexInput() { g_Input = InputState{}; }

DevBuffer* DevCreateBuffer(uint32_t length) {
    if (!DevIsCreated() || length == 0) return nullptr;
    DevBuffer* b = new DevBuffer();
    b->generation = GlGeneration();
    b->data.assign(length, 0);
    glGenBuffers(1, &b->name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
    glBufferData(GL_COPY_WRITE_BUFFER, (GLsizeiptr)length, b->data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return b;
}

int DevLockBuffer(DevBuffer* buffer, uint32_t offset, uint32_t size, void** out) {
    if (!Live(buffer) || buffer->locked || !out || (uint64_t)offset + size > buffer->data.size()) return -1;
    buffer->locked = true;
    buffer->lockedOffset = offset;
    buffer->lockedSize = size;
    *out = buffer->data.data() + offset;
    return 0;
}

int DevUnlockBuffer(DevBuffer* buffer) {
    if (!Live(buffer) || !buffer->locked) return -1;
    buffer->locked = false;
    if (buffer->lockedSize == 0) return 0;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, buffer->lockedOffset, buffer->lockedSize,
                    buffer->data.data() + buffer->lockedOffset);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return 0;
}

void DevReleaseBuffer(DevBuffer* buffer) {
    if (!buffer) return;
    if (g_Input.set.buffer == buffer->name) g_Input.set.valid = false;   // the name may come back
    if (g_Input.stream == buffer) g_Input.stream = nullptr;
    if (g_Input.indices == buffer) g_Input.indices = nullptr;
    if (Live(buffer)) glDeleteBuffers(1, &buffer->name);
    delete buffer;
}

uint32_t DevBufferLength(const DevBuffer* buffer) { return buffer ? (uint32_t)buffer->data.size() : 0; }

int DevSetStreamSource(DevBuffer* vertices, int32_t stride) {
    if (!DevIsCreated() || (vertices && (!Live(vertices) || stride <= 0))) return -1;
    g_Input.stream = vertices;
    g_Input.stride = stride;
    return 0;
}

int DevSetIndices(DevBuffer* indices, int32_t indexSize) {
    if (!DevIsCreated() || (indices && (!Live(indices) || (indexSize != 2 && indexSize != 4)))) return -1;
    g_Input.indices = indices;
    g_Input.indexSize = indexSize;
    return 0;
}

int DevDrawPrimitive(int32_t type, int32_t startVertex, int32_t primitives) {
    DevBuffer* s = g_Input.stream;
    int count = GlVertexCount(type, primitives);
    if (!Live(s) || count < 1 || startVertex < 0 ||
        ((uint64_t)startVertex + (uint64_t)count) * (uint64_t)g_Input.stride > s->data.size())
        return -1;
    glBindBuffer(GL_ARRAY_BUFFER, s->name);
    if (GlSetVertexAttributes(GlCurrentFVF(), g_Input.stride, (uintptr_t)startVertex * (uintptr_t)g_Input.stride,
                              s->name) != 0)
        return -1;
    return GlDraw(type, count, 0, 0);
}

int DevDrawIndexedPrimitive(int32_t type, int32_t baseVertex, int32_t startIndex, int32_t primitives) {
    DevBuffer *s = g_Input.stream, *ix = g_Input.indices;
    int count = GlVertexCount(type, primitives);
    int32_t size = g_Input.indexSize;
    if (!Live(s) || !Live(ix) || count < 1 || baseVertex < 0 || startIndex < 0 ||
        ((uint64_t)startIndex + (uint64_t)count) * (uint64_t)size > ix->data.size())
        return -1;
    // Every index must name a vertex inside the buffer.
    uint64_t highest = 0;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* at = ix->data.data() + ((size_t)startIndex + (size_t)i) * (size_t)size;
        uint32_t v = 0;
        if (size == 2) {
            uint16_t w;
            memcpy(&w, at, 2);
            v = w;
        } else {
            memcpy(&v, at, 4);
        }
        if (v > highest) highest = v;
    }
    if (((uint64_t)baseVertex + highest + 1) * (uint64_t)g_Input.stride > s->data.size()) return -1;
    glBindBuffer(GL_ARRAY_BUFFER, s->name);
    if (GlSetVertexAttributes(GlCurrentFVF(), g_Input.stride, (uintptr_t)baseVertex * (uintptr_t)g_Input.stride,
                              s->name) != 0)
        return -1;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ix->name);
    return GlDraw(type, count, size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                  (uintptr_t)startIndex * (uintptr_t)size);
}

DevDeclaration* DevCreateVertexDeclaration(const DevVertexElement* elements, int32_t count) {
    if (!elements || count < 1 || count > 64) return nullptr;
    DevDeclaration* d = new DevDeclaration();
    d->end = 0;
    for (int32_t i = 0; i < count; i++) {
        const DevVertexElement& e = elements[i];
        if (e.type > DEVDECLTYPE_UBYTE4) {
            delete d;
            return nullptr;
        }
        uint32_t end = e.offset + ElementSize(e.type);
        if (end > d->end) d->end = end;
        d->elements.push_back(e);
    }
    return d;
}

void DevReleaseVertexDeclaration(DevDeclaration* declaration) {
    if (g_Input.declaration == declaration) g_Input.declaration = nullptr;
    if (g_Input.set.declaration == declaration) g_Input.set.valid = false;   // its address may come back
    delete declaration;
}

int DevSetVertexDeclaration(DevDeclaration* declaration) {
    if (!DevIsCreated()) return -1;
    DevSetFVF(0);
    g_Input.declaration = declaration;
    return 0;
}
