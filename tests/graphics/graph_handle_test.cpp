// Graph handles and their life: the handle rule, the table's end index, derived graphs sharing pixels
// and file names, deletion of one and all graphs, the lost flag, and selections dropped with a graph.
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {
// Checks graph handles from both sides: tests call the public functions, then look into the record
// behind the handle and into the global draw settings. A handle packs type bits, an 11-bit check
// value and a 16-bit slot number, and several tests forge bad handles by changing those bits in a
// live one. Graphs cut from another share its pixel data and file name through reference counts,
// so the order of deletions matters. The base fixture compares allocation counts after shutdown,
// which turns a reference that is never released into a failure.
class GraphHandles : public EngineTest {};

// The low 16 bits are the slot, so 0x08030002 gives 2; the handle itself is not validated.
int SlotOf(int handle) { return handle & 0xFFFF; }
}  // namespace

TEST_F(GraphHandles, HandleCarriesTypeCheckAndSlot) {
    int a = CreateEmptyGraph(4, 4);
    ASSERT_NE(a, -1);
    GraphRecord* record = GetGraphRecord(a);
    ASSERT_NE(record, nullptr);
    // The mask covers bits 27 to 30, and a graph has just bit 27 set among them.
    EXPECT_EQ(a & 0x78000000, 0x08000000);
    EXPECT_EQ((uint32_t)(a >> 16) & 0x7FF, record->check);
    EXPECT_EQ(record->handle, a);
    EXPECT_EQ(record->movie, -1);

    // Every way a value can fail the rule.
    struct Case { int handle; const char* why; } cases[] = {
        {-1, "negative"},
        {a & ~0x08000000, "no graph type bits"},
        {(a & ~0x78000000) | 0x10000000, "another handle type"},
        {(int)(((unsigned)a & 0xFFFF0000u) | 0x8000u), "slot past the table"},
        {(int)(((unsigned)a & 0xFFFF0000u) | (unsigned)(SlotOf(a) + 1)), "empty slot"},
        {a ^ 0x00010000, "stale check value"},
    };
    // The graph stays alive through the loop, so these refusals come from the altered bits. The
    // successful delete afterwards also shows that no forged handle removed it.
    for (const Case& c : cases) {
        EXPECT_EQ(GetGraphRecord(c.handle), nullptr) << c.why;
        EXPECT_EQ(IsGraphHandleValid(c.handle), 0) << c.why;
        EXPECT_EQ(QueryGraphSize(c.handle, nullptr, nullptr), -1) << c.why;
        EXPECT_EQ(DrawGraphAt(0, 0, c.handle, 0), -1) << c.why;
        EXPECT_EQ(DeleteGraphHandle(c.handle), -1) << c.why;
    }
    EXPECT_EQ(DeleteGraphHandle(a), 0);
    EXPECT_EQ(IsGraphHandleValid(a), 0);   // deleted
    EXPECT_EQ(DrawGraphAt(0, 0, a, 0), -1);
    EXPECT_EQ(DrawGraphRotated(5, 5, 1.0, 0.5, a, 1, 0), -1);
    EXPECT_EQ(DrawGraphPart(0, 0, 0, 0, 2, 2, a, 0, 1), -1);
}

// Each creation in the reused slot raises the check value by one, modulo 2048. Starting from 5,
// round 2042 gives 2047, round 2043 gives 0 and round 2048 gives 5 again.
TEST_F(GraphHandles, CheckValueWrapsAfter2048AndStaleHandlesAreRefused) {
    int first = CreateEmptyGraph(1, 1);
    int startCheck = (first >> 16) & 0x7FF;
    // Freeing the slot first lets the loop land in the same one each time.
    ASSERT_EQ(DeleteGraphHandle(first), 0);
    int reused = -1;
    for (int i = 1; i <= 2048; i++) {
        int g = CreateEmptyGraph(1, 1);
        ASSERT_NE(g, -1);
        EXPECT_EQ((g >> 16) & 0x7FF, (startCheck + i) % 2048);
        // The last graph is left alive so that the old handle can be tested against an occupied
        // slot.
        if (i == 2048) reused = g;
        else DeleteGraphHandle(g);
    }
    // The slot and the check value are the first graph's again, and the old handle now passes: it is
    // the same bits. A handle one check value older is stale.
    EXPECT_EQ(reused, first);
    EXPECT_EQ(IsGraphHandleValid(first), 1);
    // The mask keeps type and slot and clears the 11 check bits. Adding 2047 modulo 2048 steps
    // back by one without going negative: 0 becomes 2047.
    EXPECT_EQ(IsGraphHandleValid((first & 0xF800FFFF) | (((startCheck + 2047) % 2048) << 16)), 0);
    DeleteGraphHandle(reused);
}

TEST_F(GraphHandles, EndIndexFollowsTheHighestLiveSlot) {
    int g[4];
    for (int& h : g) h = CreateEmptyGraph(2, 2);
    // The end is one past the highest live slot. With slots 0 to 3 it is 4, stays 4 while 1 and 2
    // are emptied, and falls straight to 1 once 3 goes.
    EXPECT_EQ(GetGraphTableEnd(), SlotOf(g[3]) + 1);
    DeleteGraphHandle(g[1]);
    DeleteGraphHandle(g[2]);
    EXPECT_EQ(GetGraphTableEnd(), SlotOf(g[3]) + 1);   // holes below the end stay
    DeleteGraphHandle(g[3]);
    EXPECT_EQ(GetGraphTableEnd(), SlotOf(g[0]) + 1);   // walks down past every empty slot
    int next = CreateEmptyGraph(2, 2);
    EXPECT_EQ(SlotOf(next), SlotOf(g[0]) + 1);         // new graphs fill from the end
    DeleteGraphHandle(next);
    DeleteGraphHandle(g[0]);
    EXPECT_EQ(GetGraphTableEnd(), 0);
    EXPECT_EQ(GetGraphCount(), 0);
}

TEST_F(GraphHandles, SizeQueriesAndBadSizes) {
    int g = CreateEmptyGraph(7, 3);
    struct Case { int handle; int result, w, h; } cases[] = {
        {g, 0, 7, 3},
        {ScreenBack, 0, 64, 48},
        {ScreenFront, 0, 64, 48},
        {ScreenBackSurface, -1, 0, 0},    // draw targets only: no size of their own
        {ScreenFrontSurface, -1, 0, 0},
        {-1, -1, 0, 0},
        {-6, -1, 0, 0},
    };
    for (const Case& c : cases) {
        // Both start at 0, so a refused query that wrote a real size would be caught.
        int w = 0, h = 0;
        EXPECT_EQ(QueryGraphSize(c.handle, &w, &h), c.result) << c.handle;
        EXPECT_EQ(w, c.w) << c.handle;
        EXPECT_EQ(h, c.h) << c.handle;
    }
    // Selected as draw targets they still take the screen's size.
    for (int target : {ScreenBackSurface, ScreenFrontSurface}) {
        SetDrawAreaRect(1, 1, 2, 2);
        // Going through the 7 by 3 graph makes the next selection a change of size, which is what
        // resets the draw area to the full 64 by 48.
        ASSERT_EQ(SelectDrawTarget(g), 0);
        ASSERT_EQ(SelectDrawTarget(target), 0) << target;
        EXPECT_EQ(g_DrawSettings.targetWidth, 64) << target;
        EXPECT_EQ(g_DrawSettings.targetHeight, 48) << target;
        EXPECT_EQ(g_DrawSettings.drawArea.right, 64) << target;
        EXPECT_EQ(SetDrawAreaRect(0, 0, 10, 10), 0) << target;
    }
    SelectDrawTarget(ScreenBack);
    // Sizes that cannot make a picture are refused before anything is allocated.
    int before = GetAllocationCount();
    EXPECT_EQ(CreateEmptyGraph(0, 5), -1);
    EXPECT_EQ(CreateEmptyGraph(5, -1), -1);
    EXPECT_EQ(CreateEmptyGraph(-5, -5), -1);
    EXPECT_EQ(GetAllocationCount(), before);
    DeleteGraphHandle(g);
}

TEST_F(GraphHandles, PartsShareThePictureAndAreCutAtTheEdges) {
    int source = CreateEmptyGraph(10, 8);
    // No such file exists in the fresh directory, yet the call succeeds: it records a name and
    // does not need the picture.
    ASSERT_EQ(SetGraphSourceFile(source, "pic.png", -1), 0);
    GraphRecord* s = GetGraphRecord(source);
    // A part must start inside the source and is then shortened to what is left: x 8 with width 5
    // in a 10-wide graph gives 2, and y 6 with height 5 in 8 rows also gives 2.
    struct Case { int x, y, w, h; int ok, wantW, wantH; } cases[] = {
        {2, 3, 4, 4, 1, 4, 4},
        {8, 6, 5, 5, 1, 2, 2},    // cut at the right and bottom edges
        {0, 0, 10, 8, 1, 10, 8},
        {10, 0, 1, 1, 0, 0, 0},   // starts outside
        {0, 8, 1, 1, 0, 0, 0},
        {-1, 0, 1, 1, 0, 0, 0},
        {1, 1, 0, 3, 0, 0, 0},    // nothing to show
    };
    for (const Case& c : cases) {
        int part = CreateGraphFromPart(c.x, c.y, c.w, c.h, source);
        if (!c.ok) {
            EXPECT_EQ(part, -1) << c.x << "," << c.y;
            continue;
        }
        ASSERT_NE(part, -1);
        GraphRecord* p = GetGraphRecord(part);
        EXPECT_EQ(p->width, c.wantW);
        EXPECT_EQ(p->height, c.wantH);
        EXPECT_EQ(p->data, s->data);
        EXPECT_EQ(p->fileName, s->fileName);
        EXPECT_EQ(p->dataX, c.x);
        EXPECT_EQ(p->sourceY, c.y);
        // The part's pixels point into the source's buffer, y rows down and 4 bytes per pixel
        // across; for (2, 3) that is three pitches plus 8 bytes.
        EXPECT_EQ(p->image.pixels, s->image.pixels + c.y * s->image.base->pitch + c.x * 4);
        DeleteGraphHandle(part);
    }
    EXPECT_EQ(CreateGraphFromPart(0, 0, 1, 1, -1), -1);
    DeleteGraphHandle(source);
}

TEST_F(GraphHandles, DerivedGraphKeepsDataAndFileAfterItsSourceIsDeleted) {
    int source = CreateEmptyGraph(6, 6);
    SetGraphSourceFile(source, "sheet.bmp", -1);
    int part = CreateGraphFromPart(2, 2, 2, 2, source);
    // These pointers are fetched while the source still has a record. They stay usable after its
    // deletion because the part holds a reference to each.
    GraphImageData* data = GetGraphRecord(source)->data;
    GraphFileName* name = GetGraphRecord(source)->fileName;
    EXPECT_EQ(data->refCount, 2);
    EXPECT_EQ(name->count, 2u);
    ASSERT_EQ(DeleteGraphHandle(source), 0);
    EXPECT_EQ(data->refCount, 1);
    EXPECT_EQ(name->count, 1u);
    EXPECT_NE(strstr(GetGraphRecord(part)->fileName->path, "sheet.bmp"), nullptr);
    // Writing through the part shows the shared pixels are still allocated after the source has
    // gone.
    EXPECT_EQ(FillGraphWithColour(part, 255, 0, 0, 255), 0);
    EXPECT_EQ(Pixel(&GetGraphRecord(part)->image, 1, 1), 0xFF0000u);
    DeleteGraphHandle(part);   // the last holder frees both; the fixture checks for leaks
}

TEST_F(GraphHandles, SourceFileIsKeptSharedOrDropped) {
    int a = CreateEmptyGraph(2, 2), b = CreateEmptyGraph(2, 2);
    EXPECT_EQ(SetGraphSourceFile(a, "one.png", -1), 0);
    // A null path with a valid graph shares that graph's name object, so both records hold the
    // same pointer; a null path with -1 drops the name.
    EXPECT_EQ(SetGraphSourceFile(b, nullptr, a), 0);
    EXPECT_EQ(GetGraphRecord(b)->fileName, GetGraphRecord(a)->fileName);
    EXPECT_EQ(SetGraphSourceFile(a, nullptr, -1), 0);   // a forgets; b's copy stays alive
    EXPECT_EQ(GetGraphRecord(a)->fileName, nullptr);
    ASSERT_NE(GetGraphRecord(b)->fileName, nullptr);
    EXPECT_EQ(GetGraphRecord(b)->fileName->count, 1u);
    // 12345 has no graph type bits, so it cannot be a graph handle.
    EXPECT_EQ(SetGraphSourceFile(a, nullptr, 12345), -1);   // invalid source
    EXPECT_EQ(SetGraphSourceFile(-1, "x", -1), -1);
    char cwd[4096];
    // The expected path is built from getcwd rather than the fixture's dir, which could reach the
    // same place through a link.
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(GetGraphRecord(b)->fileName->path), std::string(cwd) + "/one.png");   // kept as a full path
    DeleteGraphHandle(a);
    DeleteGraphHandle(b);
}

TEST_F(GraphHandles, LostFlagIsSetByDeletion) {
    int g = CreateEmptyGraph(2, 2);
    // 7 is neither flag value, so reading 0 afterwards shows that registering the flag writes to
    // it.
    int lost = 7;
    EXPECT_EQ(SetGraphLostFlag(g, &lost), 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(SetGraphLostFlag(-1, &lost), -1);
    // Deletion writes through the registered pointer, so the variable must outlive the graph.
    DeleteGraphHandle(g);
    EXPECT_EQ(lost, 1);
}

TEST_F(GraphHandles, DeleteAllGraphsEmptiesTheTable) {
    int lost = 0;
    int a = CreateEmptyGraph(3, 3);
    // The part's handle is dropped, leaving DeleteAllGraphs to find it through the table and to
    // release pixels shared by two records.
    CreateGraphFromPart(1, 1, 1, 1, a);
    SetGraphLostFlag(CreateEmptyGraph(5, 5), &lost);
    EXPECT_EQ(DeleteAllGraphs(), 0);
    EXPECT_EQ(GetGraphCount(), 0);
    EXPECT_EQ(GetGraphTableEnd(), 0);
    EXPECT_EQ(lost, 1);
}

TEST_F(GraphHandles, DeletingTheSelectedBlendGraphOrTargetLeavesNothingDangling) {
    int blend = CreateEmptyGraph(16, 16);
    int target = CreateEmptyGraph(16, 16);
    ASSERT_EQ(SelectBlendGraph(blend, 128, 64), 0);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    // The target pointer leads into the graph's own record, so deleting that graph has to move it
    // back to the screen.
    EXPECT_EQ(g_SoftTarget, &GetGraphRecord(target)->image);
    DeleteGraphHandle(blend);
    DeleteGraphHandle(target);
    EXPECT_EQ(g_DrawSettings.blendGraph, -1);
    EXPECT_EQ(g_BlendImage, nullptr);
    EXPECT_EQ(GetDrawScreenHandle(), ScreenBack);
    EXPECT_EQ(g_SoftTarget, &g_PrimaryImage);
    // Primitives and graphs draw into the screen again (under ASan a stale pointer would show here).
    uint32_t white = MakeColourCode(255, 255, 255);
    EXPECT_EQ(DrawTriangle(0, 0, 10, 0, 0, 10, white, 1), 0);
    // Pixel (1, 1) lies well inside the triangle, since 1 + 1 is less than 10, and so does not
    // depend on how edges are drawn.
    EXPECT_EQ(Pixel(&g_PrimaryImage, 1, 1), 0xFFFFFFu);
}

TEST_F(GraphHandles, SelectingANonTargetOrUnknownHandleChangesNothing) {
    int g = CreateEmptyGraph(8, 8);
    SetDrawAreaRect(1, 2, 30, 40);
    // The third value has the graph type but names a slot nobody filled; the fourth has the right
    // slot and a wrong check value.
    struct Case { int handle; } cases[] = {{-1}, {-6}, {0x08000000 | 4000}, {g ^ 0x00010000}};
    for (const Case& c : cases) {
        EXPECT_EQ(SelectDrawTarget(c.handle), -1);
        EXPECT_EQ(GetDrawScreenHandle(), ScreenBack);
        // An area of 30 by 40 differs from the full 64 by 48, so a failed selection that reset it
        // would show.
        EXPECT_EQ(g_DrawSettings.drawArea.right, 30);
        EXPECT_EQ(g_DrawSettings.drawArea.bottom, 40);
    }
    DeleteGraphHandle(g);
}

TEST_F(GraphHandles, SelectingATargetKeepsTheAreaOnlyForTheSameSize) {
    int same = CreateEmptyGraph(64, 48), other = CreateEmptyGraph(20, 10);
    SetDrawAreaRect(5, 5, 25, 25);
    ASSERT_EQ(SelectDrawTarget(same), 0);
    EXPECT_EQ(g_DrawSettings.drawArea.left, 5);
    EXPECT_EQ(g_DrawSettings.drawArea.right, 25);
    // The 20 by 10 target differs in size from the previous one, so the area up to 25 is replaced
    // by the whole new target.
    ASSERT_EQ(SelectDrawTarget(other), 0);
    EXPECT_EQ(g_DrawSettings.drawArea.left, 0);
    EXPECT_EQ(g_DrawSettings.drawArea.right, 20);
    EXPECT_EQ(g_DrawSettings.drawArea.bottom, 10);
    EXPECT_EQ(g_DrawSettings.targetWidth, 20);
    SelectDrawTarget(ScreenBack);
    DeleteGraphHandle(same);
    DeleteGraphHandle(other);
}

TEST_F(GraphHandles, NothingWorksBeforeStartUp) {
    // The fixture's TearDown calls EndLibrary again, so a second call must be harmless.
    EndLibrary();
    EXPECT_EQ(CreateEmptyGraph(4, 4), -1);
    // This handle is well formed, with graph type, check value 0 and slot 0, so its bits alone do
    // not explain the refusal.
    EXPECT_EQ(DrawGraphAt(0, 0, 0x08000000, 0), -1);
    EXPECT_EQ(SelectDrawTarget(ScreenBack), -1);
    EXPECT_EQ(LoadGraphFile("nothing.png"), -1);
    EXPECT_EQ(PresentScreen(), -1);
    EXPECT_EQ(DrawRectangle(0, 0, 4, 4, 0xFFFFFF, 1), 0);   // nothing to draw into: no crash
}
