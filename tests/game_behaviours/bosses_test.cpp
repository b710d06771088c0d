// Boss behaviours: the attack choice of every boss, each attack's schedule from its choice frame to its
// end (what it spawns, when it ends, the age it leaves and when the next choice comes), and the
// attacks with state of their own: the laser, the teleport, the summons and stages, the dash and cloak.
#include "behaviour_fixture.h"

namespace {

void (*const kBossRoutine[9])() = {nullptr,     UpdateBoss1, UpdateBoss2, UpdateBoss3, UpdateBoss4,
                                   UpdateBoss5, UpdateBoss6, UpdateBoss7, UpdateBoss8};

class BossTest : public BehaviourTest {
protected:
    GameObject& Boss(int32_t type, int32_t hp, int32_t prevAction) {
        GameObject& b = Put(8, KIND_BOSS, type, 900, 300, hp);
        b.prevAction = prevAction;
        b.age = 118;   // the next frame is a choice
        return b;
    }
    void Run() { Frame(8, kBossRoutine[ObjectTable[8].type]); }
};

TEST_F(BossTest, BandBossesChooseByHitPointsAndThePreviousAttack) {
    struct Case { int32_t hp, prev, attack; };
    const Case cases[] = {
        {50, 2, 1}, {50, 0, 2}, {36, 3, 2}, {35, 2, 3}, {30, 3, 1}, {21, 4, 2}, {20, 2, 3},
        {10, 3, 4}, {10, 4, 1}, {1, 1, 2},  {0, 2, 0},  {-5, 3, 0},
    };
    for (int32_t type : {1, 3, 4, 7, 8}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "boss " << type << " hp " << k.hp << " prev " << k.prev);
            GameObject& b = Boss(type, k.hp, k.prev);
            Run();
            Harvest(0, {8});
            EXPECT_EQ(b.action, k.attack);
            if (k.attack == 0) {
                EXPECT_EQ(b.age, 0);
            }
            int32_t variant = k.attack == 0 ? 0 : type == 4 || k.attack != 4 ? 2 : 0;
            if (k.attack == 3 && (type == 1 || type == 7 || type == 8)) variant = type == 1 ? 4 : 3;
            if (k.attack == 2 && (type == 7 || type == 8)) variant = 3;
            if (k.attack == 4 && (type == 3 || type == 8)) variant = 3;
            EXPECT_EQ(b.variant, variant);
        }
    }
}

TEST_F(BossTest, OtherBossesChooseInTheirOwnWays) {
    // Boss 2 chooses at age 0 or 1 and attacks at 119 only with hit points left.
    GameObject& b2 = Boss(2, 30, 3);
    b2.age = -1;
    for (int i = 0; i < 120; i++) Run();
    EXPECT_EQ(BossNextAttack, 1);
    EXPECT_EQ(b2.action, 1);
    GameObject& dead = Boss(2, 0, 3);
    BossNextAttack = 4;
    Run();
    EXPECT_EQ(dead.action, 0);
    EXPECT_EQ(dead.age, 0);

    // Boss 5 alternates and records the choice at once.
    for (int32_t prev : {2, 1}) {
        GameObject& b5 = Boss(5, 50, prev);
        Run();
        EXPECT_EQ(b5.action, prev == 2 ? 1 : 2);
        EXPECT_EQ(b5.prevAction, b5.action);
        EXPECT_EQ(b5.variant, prev == 2 ? 0 : 2);
        Harvest(0, {8});
    }

    // Boss 6 by its stage.
    struct Case { int32_t stage, hp, prev, attack; };
    const Case cases[] = {{0, 90, 0, 1}, {1, 39, 2, 4}, {1, 55, 2, 3}, {1, 55, 3, 2}, {1, 70, 2, 2},
                          {2, 10, 2, 3}, {2, 10, 1, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << k.stage << " hp " << k.hp << " prev " << k.prev);
        Boss6Stage = k.stage;
        GameObject& b6 = Boss(6, k.hp, k.prev);
        Run();
        EXPECT_EQ(b6.action, k.attack);
        Harvest(0, {8});
    }
}

struct Schedule {
    int32_t boss, hp, prev, stage, attack;
    int32_t kind, type, count, first, last;   // the attack's main spawns, by frame from the choice
    int32_t endFrame, ageAfter, nextChoice;
};

TEST_F(BossTest, EveryAttackRunsItsScheduleFromTheChoiceToTheNextChoice) {
    const Schedule cases[] = {
        {1, 50, 2, 0, 1, KIND_EFFECT, 18, 4, 1, 76, 120, 0, 119},
        {1, 50, 0, 0, 2, KIND_EFFECT, 18, 4, 1, 76, 120, 0, 119},
        {1, 30, 2, 0, 3, KIND_ENEMY, 9, 79, 81, 159, 160, 0, 119},
        {1, 10, 3, 0, 4, KIND_EFFECT, 6, 0, -1, -1, 320, 0, 119},
        {2, 50, 2, 0, 1, KIND_EFFECT, 23, 5, 36, 60, 60, 0, 119},
        {2, 50, 0, 0, 2, KIND_EFFECT, 24, 15, 40, 180, 180, 0, 119},
        {2, 30, 2, 0, 3, KIND_EFFECT, 25, 29, 61, 89, 230, 0, 119},
        {2, 10, 3, 0, 4, KIND_EFFECT, 26, 60, 0, 118, 160, 0, 119},
        {3, 50, 2, 0, 1, KIND_ENEMY, 29, 26, 0, 50, 50, 0, 119},
        {3, 50, 0, 0, 2, KIND_EFFECT, 38, 9, 0, 96, 97, 0, 119},
        {3, 30, 2, 0, 3, KIND_EFFECT, 31, 1, 2, 2, 30, 100, 19},
        {3, 10, 3, 0, 4, KIND_EFFECT, 33, 17, 0, 628, 629, 0, 119},
        {4, 50, 2, 0, 1, KIND_EFFECT, 39, 20, 1, 231, 240, 0, 119},
        {4, 50, 0, 0, 2, KIND_EFFECT, 41, 4, 0, 120, 120, 0, 119},
        {4, 30, 2, 0, 3, KIND_EFFECT, 42, 3, 0, 0, 5, 0, 119},
        {4, 10, 3, 0, 4, KIND_ENEMY, 46, 1, 0, 0, 1, 0, 119},
        {5, 50, 2, 0, 1, KIND_EFFECT, 75, 9, 100, 180, 250, 0, 119},
        {5, 50, 1, 0, 2, KIND_EFFECT, 77, 30, 0, 227, 239, 0, 119},
        {6, 90, 0, 0, 1, KIND_ENEMY, 81, 4, 0, 0, 60, 0, 119},
        {6, 90, 1, 2, 2, KIND_ENEMY, 79, 36, 0, 260, 300, 0, 119},
        {6, 90, 2, 2, 3, KIND_ENEMY, 80, 15, 19, 299, 300, 0, 119},
        {6, 39, 2, 1, 4, KIND_ENEMY, 57, 4, 9, 39, 100, 0, 119},
        {7, 50, 0, 0, 2, KIND_EFFECT, 63, 9, 0, 40, 40, 0, 119},
        {7, 30, 2, 0, 3, KIND_EFFECT, 64, 41, 0, 160, 160, 58, 61},
        {7, 10, 3, 0, 4, KIND_EFFECT, 6, 0, -1, -1, 1, 0, 119},
        {8, 50, 2, 0, 1, KIND_EFFECT, 71, 7, 0, 0, 300, 0, 119},
        {8, 50, 0, 0, 2, KIND_EFFECT, 73, 61, 0, 300, 300, 0, 119},
        {8, 30, 2, 0, 3, KIND_ENEMY, 78, 1, 0, 0, 40, 40, 79},
        {8, 10, 3, 0, 4, KIND_ENEMY, 73, 9, 65, 105, 230, 0, 119},
    };
    for (const Schedule& k : cases) {
        SCOPED_TRACE(testing::Message() << "boss " << k.boss << " attack " << k.attack);
        Boss6Stage = k.stage;
        BossNextAttack = k.attack;   // boss 2 chose it at the start of its idle cycle
        Put(0, KIND_PLAYER, 0, 640, 400, 3);   // the laser may have hit the player of the case before
        GameObject& b = Boss(k.boss, k.hp, k.prev);
        std::vector<int32_t> frames;
        int32_t end = -1;
        for (int f = 0; f < 1000 && end < 0; f++) {
            Run();
            if (f == 0) {
                ASSERT_EQ(b.action, k.attack);
            }
            for (const Spawned& s : Harvest(f, {8}))
                if (s.kind == k.kind && s.type == k.type) frames.push_back(f);
            if (b.action == 0) end = f;
        }
        EXPECT_EQ(end, k.endFrame);
        EXPECT_EQ(b.age, k.ageAfter);
        EXPECT_EQ((int32_t)frames.size(), k.count);
        if (!frames.empty()) {
            EXPECT_EQ(frames.front(), k.first);
            EXPECT_EQ(frames.back(), k.last);
        }
        int32_t wait = 0;
        while (b.action == 0 && wait < 400) {
            Run();
            Harvest(0, {8});
            wait++;
        }
        EXPECT_EQ(wait, k.nextChoice);
    }
}

TEST_F(BossTest, TrailsFollowEachBossesOwnConditions) {
    struct Case { int32_t boss, hp, prev, trails; };
    // The trail step comes before the choice, so the choice frame has none: boss 1 trails during
    // attack 1 at ages 10..120, none during its laser; boss 5 only in attack 2 (its attack 1 spawns
    // its own nine); boss 4 always.
    const Case cases[] = {{1, 50, 2, 12}, {1, 10, 3, 0}, {5, 50, 2, 9}, {5, 50, 1, 23}, {4, 50, 0, 12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "boss " << k.boss << " prev " << k.prev);
        GameObject& b = Boss(k.boss, k.hp, k.prev);
        int32_t trails = 0;
        for (int f = 0; f < 400; f++) {
            Run();
            for (const Spawned& s : Harvest(f, {8})) trails += s.kind == KIND_EFFECT && s.type == 6 && s.alpha == 256;
            if (b.action == 0) break;
        }
        EXPECT_EQ(trails, k.trails);
    }
}

TEST_F(BossTest, TheLaserHurtsOnlyOnItsLineFromAge201To320AndNeverAnInvinciblePlayer) {
    GameObject& p = Put(0, KIND_PLAYER, 0, 400, 300);
    p.valueA = 5;
    p.hitPoints = 1000;
    struct Case { int32_t offset; size_t hits; };
    // Off the line by d pixels at 1590 pixels' length gives a cross product of 1590 x d.
    for (const Case& k : {Case{0, 120}, Case{30, 120}, Case{40, 0}}) {
        const int32_t offset = k.offset;
        SCOPED_TRACE(offset);
        SetBox(p, 384, 284 + offset, 32, 32);
        GameObject& b = Boss(1, 10, 3);
        std::vector<int32_t> hits;
        for (int f = 0; f <= 320; f++) {
            int32_t before = Save.hitsTaken;
            p.invincible = 0;
            p.valueA = 5;
            SetBox(p, 384, 284 + (f <= 159 ? 0 : offset), 32, 32);
            Run();
            Harvest(f, {8});
            if (Save.hitsTaken != before) hits.push_back(f);
        }
        EXPECT_EQ(b.action, 0);
        ASSERT_EQ(hits.size(), k.hits);
        if (!hits.empty()) {
            EXPECT_EQ(hits.front(), 201);
            EXPECT_EQ(hits.back(), 320);
        }
    }
    // An invincible player is never hurt.
    SetBox(p, 384, 284, 32, 32);
    GameObject& b = Boss(1, 10, 3);
    int32_t before = Save.hitsTaken;
    for (int f = 0; f <= 320; f++) {
        p.invincible = 1;
        Run();
        Harvest(f, {8});
    }
    EXPECT_EQ(b.action, 0);
    EXPECT_EQ(Save.hitsTaken, before);
    // The end point lies 1590 pixels from the boss toward the player (straight left here).
    EXPECT_EQ(LaserEndX, 900 - 1590);
    EXPECT_EQ(LaserEndY, 300);
}

TEST_F(BossTest, TheTeleportVisitsTheFourCornersInOrder) {
    AnimeTable[KIND_BOSS][3][3][0].hitWidth = 40;
    AnimeTable[KIND_BOSS][3][3][0].hitHeight = 60;
    GameObject& b = Boss(3, 10, 3);
    std::vector<std::pair<float, float>> places;
    for (int f = 0; f <= 629; f++) {
        Run();
        float x = b.x1[0], y = b.y1[0];
        if (places.empty() || places.back() != std::make_pair(x, y)) places.push_back({x, y});
        Harvest(f, {8});
        if (f == 0) {
            EXPECT_EQ(b.gravity, 0.0f);
        }
    }
    ASSERT_EQ(places.size(), 17u);
    const std::pair<float, float> corners[4] = {{240, 200}, {240, 612}, {1040, 200}, {1040, 612}};
    for (int k = 0; k < 16; k++) EXPECT_EQ(places[k + 1], corners[k % 4]) << k;
    EXPECT_EQ(b.x2[0] - b.x1[0], 40.0f);
    EXPECT_EQ(b.y2[0] - b.y1[0], 60.0f);
    EXPECT_EQ(b.gravity, 1.0f);
    EXPECT_EQ(b.action, 0);
}

TEST_F(BossTest, TheSixthBossSummonsTheRingAndKeepsThePreviousAttackThroughItsStages) {
    GameObject& b = Boss(6, 90, 3);
    Run();
    ASSERT_EQ(b.action, 1);
    std::vector<int32_t> params;
    for (int s = 256; s < 260; s++) {
        EXPECT_EQ(ObjectTable[s].type, 81);
        params.push_back(ObjectTable[s].param);
    }
    EXPECT_EQ(params, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(std::vector<int32_t>(OrbitAngle, OrbitAngle + 4), (std::vector<int32_t>{0, 90, 180, 270}));
    Harvest(0, {8});
    for (int f = 1; f <= 60; f++) Run();
    EXPECT_EQ(b.action, 0);
    EXPECT_EQ(Boss6Stage, 1);
    EXPECT_EQ(b.prevAction, 3);

    // The quadrant drops: the y draw first, one quadrant after another.
    Harvest(0, {8});
    Boss6Stage = 2;
    QuadrantCounter = 0;
    GameObject& c = Boss(6, 90, 2);
    Run();
    ASSERT_EQ(c.action, 3);
    for (int q = 0; q < 4; q++) {
        c.age = 18 + 20 * q;
        SeedRandom(40 + q);
        int32_t ry = GetRandom(290);
        int32_t rx = GetRandom(580);
        SeedRandom(40 + q);
        Run();
        auto drops = Harvest(c.age, {8});
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].x, (float)(rx + (q % 2) * 580 + 60)) << q;
        EXPECT_EQ(drops[0].y, (float)(ry + (q / 2) * 290 + 60)) << q;
        EXPECT_EQ(drops[0].alpha, 15);
    }
    EXPECT_EQ(QuadrantCounter, 0);
}

TEST_F(BossTest, TheDashStopsFortyPixelsPastThePlayerAndTheCloakWearsOff) {
    AnimeTable[KIND_BOSS][7][0][0].hitWidth = 0;
    Put(0, KIND_PLAYER, 0, 600, 300);
    GameObject& b = Boss(7, 50, 0);
    b.prevAction = 3;   // hit points 50 after 3 choose 2; use the table's band 21..35 after 3 for a dash
    b.hitPoints = 30;
    Run();
    ASSERT_EQ(b.action, 1);
    EXPECT_EQ(b.vx[0], 12.0f);   // facing left, toward the player 300 pixels away
    EXPECT_EQ(DashDistance, 300 - 12);
    int32_t stopFrame = -1;
    for (int f = 1; f < 60 && stopFrame < 0; f++) {
        Run();
        if (b.variant == 3) stopFrame = f;
    }
    // 300 - 12 x (n + 1) < -40 first at n = 28: the boss has run 29 frames of 12 pixels, 348 in all.
    EXPECT_EQ(stopFrame, 28);
    EXPECT_EQ(b.vx[0], 0.0f);
    EXPECT_EQ(b.age, 0);
    auto made = Harvest(0, {8});
    int32_t impacts = 0;
    for (const Spawned& s : made) impacts += s.type == 62;
    EXPECT_EQ(impacts, 1);
    int32_t f = 0;
    while (b.action != 0 && f < 100) {
        Run();
        f++;
    }
    EXPECT_EQ(f, 31);

    // The cloak: 600 frames of alpha 15, then 255 again.
    GameObject& c = Boss(7, 10, 3);
    Run();
    ASSERT_EQ(c.action, 4);
    EXPECT_EQ(c.alpha, 15);
    EXPECT_EQ(CloakTimer, 600);
    c.hitPoints = 0;   // no further attack while the cloak wears off
    for (int i = 0; i < 599; i++) {
        Run();
        Harvest(0, {8});
    }
    EXPECT_EQ(c.alpha, 15);
    Run();
    EXPECT_EQ(CloakTimer, 0);
    EXPECT_EQ(c.alpha, 255);
}

TEST_F(BossTest, TheEighthBossFansSevenSplittingBullets) {
    Put(0, KIND_PLAYER, 0, 400, 300);
    GameObject& b = Boss(8, 50, 2);
    Run();
    ASSERT_EQ(b.action, 1);
    auto made = Harvest(0, {8});
    std::vector<int32_t> degrees;
    for (const Spawned& s : made)
        if (s.type == 71) degrees.push_back((int32_t)lround(s.angle / 0.017453293005625408));
    // Straight left: d is a hair above 0, so the negative turns truncate toward zero.
    EXPECT_EQ(degrees, (std::vector<int32_t>{0, 30, 331, 60, 301, 90, 271}));
}

}  // namespace
