// Light handles and ApplyLights against a recording device: device index order, what is sent again and
// what is disabled, the default light's survival, handle errors and the full table.
#include "engine/graphics/draw_settings.h"
#include "engine/image/light.h"
#include "engine/system/memory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct SentLight {
    int index, enable, type;
};
std::vector<SentLight> g_Sent;
int g_LightingCalls = 0;

const LightDeviceOps RecordingDevice = {
    [](int) { return ++g_LightingCalls, 0; },
    [](int index, int enable, const LightDescription* light) {
        g_Sent.push_back({index, enable, light ? light->type : -1});
        return 0;
    },
};

class Lights : public ::testing::Test {
protected:
    int allocationsBefore = 0;
    void SetUp() override {
        allocationsBefore = GetAllocationCount();
        g_LightDevice = &RecordingDevice;
        g_DrawSettings.defaultLight = -1;
        g_DrawSettings.lightsDirty = 0;
        ApplyLights();   // whatever an earlier test left on the device goes away
        g_Sent.clear();
    }
    void TearDown() override {
        EndLightSystem();
        ApplyLights();
        g_LightDevice = nullptr;
        EXPECT_EQ(GetLightCount(), 0);
        EXPECT_EQ(GetAllocationCount(), allocationsBefore);
    }
    int MakeLight(int type) {
        int light = CreateLightHandle();
        const_cast<LightRecord*>(GetLightRecord(light))->light.type = type;
        return light;
    }
};

TEST_F(Lights, NewLightDefaultsAndDirectionalNormalising) {
    int light = CreateLightHandle();
    ASSERT_GE(light, 0);
    EXPECT_EQ(light & 0x78000000, LIGHT_HANDLE_BITS);
    const LightRecord* r = GetLightRecord(light);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->handle, light);
    EXPECT_EQ(r->light.type, 0);
    EXPECT_EQ(r->light.diffuse[3], 1.0f);
    EXPECT_EQ(r->light.ambient[0], 0.33f);
    EXPECT_EQ(r->light.range, 2000.0f);
    EXPECT_EQ(r->light.attenuation0, 0.1f);
    EXPECT_EQ(r->light.phi, 2.0f);
    EXPECT_EQ(r->deviceIndex, -1);
    EXPECT_EQ(r->enabled, 1);
    EXPECT_EQ(r->changed, 1);

    int directional = CreateDirectionalLight(3.0f, 0.0f, -4.0f);
    const LightRecord* d = GetLightRecord(directional);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->light.type, LIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(d->light.direction[0], 0.6f);
    EXPECT_FLOAT_EQ(d->light.direction[1], 0.0f);
    EXPECT_FLOAT_EQ(d->light.direction[2], -0.8f);
    // A direction of no length has nothing to normalise: refused, no light made.
    int count = GetLightCount();
    EXPECT_EQ(CreateDirectionalLight(0.0f, 0.0f, 0.0f), -1);
    EXPECT_EQ(CreateDirectionalLight(NAN, 1.0f, 0.0f), -1);
    EXPECT_EQ(GetLightCount(), count);
}

TEST_F(Lights, DeviceIndicesGoDirectionalThenSpotThenPoint) {
    int point = MakeLight(LIGHT_POINT);
    int directional = MakeLight(LIGHT_DIRECTIONAL);
    int spot = MakeLight(LIGHT_SPOT);
    ASSERT_EQ(ApplyLights(), 0);
    EXPECT_GE(g_LightingCalls, 1);
    EXPECT_EQ(GetLightRecord(point)->deviceIndex, 2);
    EXPECT_EQ(GetLightRecord(directional)->deviceIndex, 0);
    EXPECT_EQ(GetLightRecord(spot)->deviceIndex, 1);
    ASSERT_EQ(g_Sent.size(), 3u);
    EXPECT_EQ(g_Sent[0].type, LIGHT_DIRECTIONAL);
    EXPECT_EQ(g_Sent[1].type, LIGHT_SPOT);
    EXPECT_EQ(g_Sent[2].type, LIGHT_POINT);

    // Nothing changed: nothing sent.
    g_Sent.clear();
    ApplyLights();
    EXPECT_TRUE(g_Sent.empty());

    // The light at the highest index goes: its index is switched off, the others stay as they are.
    DeleteLightHandle(point);
    ApplyLights();
    ASSERT_EQ(g_Sent.size(), 1u);
    EXPECT_EQ(g_Sent[0].index, 2);
    EXPECT_EQ(g_Sent[0].enable, 0);

    // The directional light goes: the spot light moves down to index 0 and is sent there; index 1 is off.
    g_Sent.clear();
    DeleteLightHandle(directional);
    ApplyLights();
    ASSERT_EQ(g_Sent.size(), 2u);
    EXPECT_EQ(g_Sent[0].index, 0);
    EXPECT_EQ(g_Sent[0].enable, 1);
    EXPECT_EQ(g_Sent[0].type, LIGHT_SPOT);
    EXPECT_EQ(g_Sent[1].index, 1);
    EXPECT_EQ(g_Sent[1].enable, 0);

    // Re-sending (after a device rebuild) sends every light again though none changed.
    g_Sent.clear();
    g_DrawSettings.lightsDirty = 1;
    ApplyLights();
    ASSERT_EQ(g_Sent.size(), 1u);
    EXPECT_EQ(g_DrawSettings.lightsDirty, 0);
}

TEST_F(Lights, SoftwarePathKeepsRecordsOnly) {
    g_LightDevice = nullptr;
    int spot = MakeLight(LIGHT_SPOT);
    int directional = MakeLight(LIGHT_DIRECTIONAL);
    ASSERT_EQ(ApplyLights(), 0);
    EXPECT_EQ(GetLightRecord(directional)->deviceIndex, 0);
    EXPECT_EQ(GetLightRecord(spot)->deviceIndex, 1);
    EXPECT_EQ(GetLightRecord(spot)->changed, 0);
    g_LightDevice = &RecordingDevice;
}

TEST_F(Lights, DeleteAllKeepsTheDefaultLight) {
    g_DrawSettings.defaultLight = CreateDirectionalLight(1.0f, -1.0f, 1.0f);
    for (int i = 0; i < 5; i++) CreateLightHandle();
    ASSERT_EQ(DeleteAllLightHandles(), 0);
    EXPECT_EQ(GetLightCount(), 1);
    EXPECT_NE(GetLightRecord(g_DrawSettings.defaultLight), nullptr);
    ASSERT_EQ(EndLightSystem(), 0);
    EXPECT_EQ(GetLightCount(), 0);
    EXPECT_EQ(g_DrawSettings.defaultLight, -1);
}

TEST_F(Lights, BadHandlesAndTheFullTable) {
    int light = CreateLightHandle();
    const int bad[] = {-1, 0, light & ~0x78000000, (light & ~0x78000000) | 0x28000000, light ^ 0x00010000,
                       (light & ~0xFFFF) | 5000};
    for (int b : bad) {
        EXPECT_EQ(DeleteLightHandle(b), -1) << b;
        EXPECT_EQ(GetLightRecord(b), nullptr) << b;
    }
    EXPECT_EQ(DeleteLightHandle(light), 0);
    EXPECT_EQ(DeleteLightHandle(light), -1);

    std::vector<int> handles;
    for (int i = 0; i < LIGHT_TABLE_SIZE; i++) handles.push_back(CreateLightHandle());
    EXPECT_GE(handles.back(), 0);
    EXPECT_EQ(CreateLightHandle(), -1);
    // With the end of the table reached a freed slot is found again from the start.
    DeleteLightHandle(handles[100]);
    int again = CreateLightHandle();
    ASSERT_GE(again, 0);
    EXPECT_EQ(again & 0xFFFF, 100);
    EXPECT_NE(again, handles[100]);
}

}  // namespace
