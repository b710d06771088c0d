// Generates the game's demo content: every image family, sound and data table the game loads, as
// placeholder art, synthesised music and effects, and seven playable areas with their inner parts.
// Writes <out>/loose/{img,sound} and the same set packed as <out>/packed/{img,sound}.vrk with the
// game's archive key. The output is the same bytes on every run.
//   make_demo_content <out-dir>
#include "picture.h"
#include "tones.h"
#include "japanese_text.h"
#include "engine/file/archive_writer.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::map<std::string, std::vector<uint8_t>> g_Files;   // path under the content root -> bytes

std::map<std::string, std::string> g_DirectorySpelling;   // upper-cased directory -> its first spelling

// The game names some folders with two spellings ("img/Block" and "img/block"); they are one folder, so
// every directory keeps the spelling it was first given.
std::string OneSpelling(const std::string& path) {
    std::string out;
    size_t start = 0;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        std::string dir = out + path.substr(start, slash - start);
        std::string upper = dir;
        for (auto& c : upper) c = (char)toupper((unsigned char)c);
        auto it = g_DirectorySpelling.emplace(upper, dir).first;
        out = it->second + "/";
    }
    return out + path.substr(start);
}

void Add(const std::string& path, std::vector<uint8_t> bytes) { g_Files[OneSpelling(path)] = std::move(bytes); }
void AddText(const std::string& path, const std::string& text) { Add(path, std::vector<uint8_t>(text.begin(), text.end())); }

std::string Fmt(const char* format, int a, int b = 0, int c = 0) {
    char buffer[128];
    snprintf(buffer, sizeof(buffer), format, a, b, c);
    return buffer;
}

Colour Rgb(int r, int g, int b) { return {(uint8_t)r, (uint8_t)g, (uint8_t)b, 255}; }
const Colour kWhite = Rgb(255, 255, 255), kBlack = Rgb(0, 0, 0), kDark = Rgb(24, 28, 40);

// A label in the picture: Japanese text with the game's Japanese face, other text in the pixel font.
void Write(Picture& p, const std::string& label, Colour ink) {
    bool japanese = false;
    for (unsigned char c : label) japanese = japanese || c >= 0x80;
    if (japanese)
        for (int height = std::min(40, p.height * 3 / 5); height >= 10; height -= 2)
            if (JapaneseLabel(p, label, height, ink)) return;
    p.Label(label, ink);
}

// A framed panel with a label: menu entries, headers, help boxes, pictures.
Picture Panel(int w, int h, Colour fill, const std::string& label, Colour ink = kWhite) {
    Picture p(w, h, fill);
    int t = std::max(1, std::min(w, h) / 20);
    p.Frame(0, 0, w, h, t, Rgb(fill.r / 2 + 100, fill.g / 2 + 100, fill.b / 2 + 100));
    Write(p, label, ink);
    return p;
}

// Text on the transparent colour, for pictures drawn over others.
Picture Caption(int w, int h, const std::string& label, Colour ink = kWhite) {
    Picture p(w, h, kKeyGreen);
    Write(p, label, ink);
    return p;
}

// A frame on the transparent colour: cursors and choice marks drawn around other pictures.
Picture Outline(int w, int h, int thickness, Colour c) {
    Picture p(w, h, kKeyGreen);
    p.Frame(0, 0, w, h, thickness, c);
    return p;
}

void Png(const std::string& path, const Picture& p) { Add(path, EncodePng(p, false)); }
void Bmp(const std::string& path, const Picture& p) { Add(path, EncodeBmp(p)); }

// ---- data tables ----

struct AnimeRow {
    int w, h, speedX, speedY, hp, hurts, hittable;
    double gravity;
    int collide;
};

std::string AnimeLine(int frame, const AnimeRow& r) {
    char line[256];
    snprintf(line, sizeof(line), "%d,0,8,0,0,%d,%d,%d,%d,%d,%d,%d,%.2f,%d,0,0,0,0,0\n", frame, r.w, r.h, r.speedX, r.speedY,
             r.hp, r.hurts, r.hittable, r.gravity, r.collide);
    return line;
}

// An animation file: variants separated by comment lines, frames per variant given.
std::string AnimeFile(const std::vector<int>& framesPerVariant, const AnimeRow& row) {
    std::string text = "frame,unused,duration,offsetX,offsetY,hitW,hitH,speedX,speedY,hp,hurts,hittable,gravity,collide,,,,,\n"
                       "demo content\n";
    for (size_t v = 0; v < framesPerVariant.size(); v++) {
        if (v > 0) text += "/ variant " + std::to_string(v) + "\n";
        for (int f = 0; f < framesPerVariant[v]; f++) text += AnimeLine(f, row);
    }
    return text;
}

// Sprites: one image per animation frame, the size of the hit box, on the transparent colour.
void Sprites(const char* pattern, int type, const std::vector<int>& framesPerVariant, const AnimeRow& row, Colour body,
             const std::string& name) {
    for (size_t v = 0; v < framesPerVariant.size(); v++)
        for (int f = 0; f < framesPerVariant[v]; f++) {
            int w = std::max(16, row.w), h = std::max(16, row.h);
            Picture p(w, h, kKeyGreen);
            Colour c = Rgb(std::min(255, body.r + 20 * f), std::max(0, body.g - 12 * (int)v), body.b);
            p.FillEllipse(1, 1, w - 1, h - 1, Rgb(c.r / 2, c.g / 2, c.b / 2));
            p.FillEllipse(3, 3, w - 3, h - 3, c);
            // An eye on the left: the images face left.
            p.FillRect(w / 5, h / 4, w / 5 + std::max(2, w / 8), h / 4 + std::max(2, h / 8), kWhite);
            p.Label(name, kBlack, 3);
            Bmp(Fmt(pattern, type, (int)v, f), p);
        }
}

void MakeAnimations() {
    AnimeRow player = {40, 64, 6, 10, 3, 0, 0, 1.0, 1};
    for (int t = 0; t < 2; t++) {
        std::vector<int> frames(7, 2);
        AddText(Fmt("img/chara/player/Player%dAnime.csv", t), AnimeFile(frames, player));
        Sprites("img/chara/player/player%02d_%02d_%02d.bmp", t, frames, player, t ? Rgb(170, 60, 200) : Rgb(40, 110, 230),
                t ? "O" : "T");
    }
    const int flying[] = {7, 11, 13, 16, 21, 42, 49, 27, 28};
    for (int t = 1; t <= 81; t++) {
        AnimeRow e = {32, 32, 1, 0, 2, 1, 1, 1.0, 1};
        if (std::find(std::begin(flying), std::end(flying), t) != std::end(flying)) e.gravity = 0, e.collide = 0;
        if (t == 65) e.hp = 30;
        std::vector<int> frames(3, 1);
        AddText(Fmt("img/chara/enemy/Enemy%02dAnime.csv", t), AnimeFile(frames, e));
        Sprites("img/chara/enemy/enemy%02d_%02d_%02d.bmp", t, frames, e, Rgb(220, 60, 50), std::to_string(t));
    }
    for (int t = 1; t <= 8; t++) {
        // 6 hit points: with the starting shot (1 damage, then 80 frames of invincibility) a fight lasts
        // about ten seconds, so a person can beat each boss by hand with the three starting lives.
        AnimeRow b = {96, 128, 2, 0, 6, 1, 1, 1.0, 1};
        std::vector<int> frames(7, 1);
        AddText(Fmt("img/chara/Boss/Boss%02dAnime.csv", t), AnimeFile(frames, b));
        Sprites("img/chara/boss/boss%02d_%02d_%02d.bmp", t, frames, b, Rgb(150, 40, 160), "B" + std::to_string(t));
    }
    for (int t = 0; t <= 81; t++) {
        AnimeRow fx = {16, 16, 8, 0, 1, 0, 0, 0.0, 0};
        if (t == 11) fx.hp = 10;
        if (t == 12) fx.w = 64, fx.h = 640;
        if (t == 14 || t == 48) fx.w = 64, fx.h = 64;
        if (t == 12 || t == 14 || t == 48) fx.speedX = 0;   // the goal, the shield and the gathering point stand still
        if (t == 22) fx.collide = 1, fx.gravity = 1.0;
        if (t == 50) fx.speedX = 20;
        std::vector<int> frames = {2, 1, 1, 1, 1, 1};
        std::string text = AnimeFile(frames, fx);
        if (t == 11) {   // variant 1: items scattered by a hit fall a little
            AnimeRow scattered = fx;
            scattered.gravity = 0.2;
            text = AnimeFile({2}, fx) + "/ variant 1\n" + AnimeLine(0, scattered);
            for (int v = 2; v < 6; v++) text += "/\n" + AnimeLine(0, fx);
        }
        AddText(Fmt("img/effect/Effect%02dAnime.csv", t), text);
        Sprites("img/effect/effect%02d_%02d_%02d.bmp", t, frames, fx, t == 12 ? Rgb(250, 250, 120) : Rgb(250, 170, 40),
                std::to_string(t));
    }
    for (int t = 0; t <= 2; t++) {
        AnimeRow it = {32, 32, 0, 0, 1, 0, 0, 1.0, 1};
        std::vector<int> frames = {t == 1 ? 3 : 1};
        AddText(Fmt("img/item/Item%02dAnime.csv", t), AnimeFile(frames, it));
        Sprites("img/item/item%02d_%02d_%02d.bmp", t, frames, it, Rgb(240, 200, 60), t == 0 ? "BOX" : t == 1 ? "T" : "KEY");
    }
    const int sysVariants[4] = {3, 1, 3, 2};
    for (int t = 0; t <= 3; t++) {
        AnimeRow s = {64, 64, 0, 0, 1, 0, 0, 0.0, 0};
        std::vector<int> frames(sysVariants[t], 1);
        AddText(Fmt("img/systemeffect/systemeffect%02dAnime.csv", t), AnimeFile(frames, s));
        Sprites("img/systemeffect/systemeffect%02d_%02d_%02d.bmp", t, frames, s, Rgb(60, 200, 220), "S" + std::to_string(t));
    }
}

void MakeBlocks() {
    std::string text = "frame,unused,duration,offsetX,offsetY,unused,solid,kind\ndemo content\n";
    for (int t = 0; t <= 101; t++) {
        if (t > 0) text += "/ type " + std::to_string(t) + "\n";
        int solid = (t == 98 || t == 100) ? 0 : 1;
        int kind = t == 1 ? 1 : 0;
        text += "0,0,8,0,0,0," + std::to_string(solid) + "," + std::to_string(kind) + "\n";
        Picture p(64, 64, t == 55 ? Rgb(60, 60, 70) : Rgb(120 + (t * 37) % 100, 90 + (t * 53) % 80, 60 + (t * 29) % 60));
        p.Frame(0, 0, 64, 64, 3, Rgb(50, 35, 20));
        p.FillRect(6, 6, 58, 10, Rgb(200, 190, 150));
        p.Label(std::to_string(t), kBlack, 3);
        Bmp(Fmt("img/block/Block%02d_%02d.bmp", t, 0), p);
    }
    AddText("img/Block/BlockAnime.csv", text);
}

void MakeSlots() {
    std::string text = "group,sub,index,value,name,unused\ndemo content\n";
    struct Group { int group, sub, base; const char* name; } groups[] = {
        {0, 0, 30, "Run Speed"}, {1, 0, 40, "Glide"}, {1, 1, 40, "Dash"}, {2, 0, 50, "Shot Count"},
        {3, 0, 50, "Shot Power"}, {4, 0, 80, "Special"}, {5, 0, 100, "Shield"}, {5, 1, 100, "Shield"},
    };
    for (auto& g : groups)
        for (int i = 0; i < 16; i++)
            text += Fmt("%d,%d,", g.group, g.sub) + Fmt("%d,%d,", i, g.base + 5 * i) + g.name + ",0\n";
    AddText("img/slotsetting/Slot/Slot.csv", text);
    for (auto& g : groups) {
        Bmp(Fmt("img/slotsetting/Slot/Slot%02d_%02d_00.bmp", g.group, g.sub), Panel(48, 14, Rgb(50, 50, 60), g.name));
        Bmp(Fmt("img/slotsetting/Slot/Slot%02d_%02d_01.bmp", g.group, g.sub), Panel(48, 14, Rgb(200, 160, 40), g.name, kBlack));
    }
}

// ---- areas ----

struct AreaInfo { int scroll[3], goalX, goalY; };
const AreaInfo kAreas[7] = {
    {{753, 12351, 0}, 24576, 192},   {{549, 12703, 0}, 23520, 192},  {{767, 12431, 0}, 24000, 160},
    {{767, 12911, 0}, 24320, 544},   {{767, 11967, 0}, 24672, 256},  {{767, 11487, 0}, 23872, 96},
    {{767, 11295, 20223}, 30112, 128},
};

struct BlockRow { int x, y, type; };

std::string BlockFile(std::vector<BlockRow> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const BlockRow& a, const BlockRow& b) { return a.x < b.x; });
    std::string text = "x,y,type,width,height,c5,c6,c7,speed,c9\ndemo content\nsorted by x\n";
    for (auto& r : rows) text += Fmt("%d,%d,%d,8,8,0,0,0,0,0\n", r.x, r.y, r.type);
    return text;
}

const char* kPositionHeader[2] = {"x,y,type,facing,valueA,group,respawn,param\ndemo content\nsorted by x\n",
                                  "x,y,type,facing,content,unused,unused\ndemo content\nitems\n"};

void MakeAreas() {
    static const int enemyTypes[] = {3, 5, 7, 16, 23, 33, 58};
    for (int a = 0; a < 7; a++) {
        const AreaInfo& info = kAreas[a];
        std::vector<BlockRow> blocks;
        int pit = 9024;
        for (int x = 0; x <= info.goalX + 320; x += 64) {
            if (x >= pit && x < pit + 128) continue;   // one pit to jump over
            blocks.push_back({x, 600, 2});
        }
        for (int x = 5120; x < 5120 + 256; x += 64) blocks.push_back({x, 440, 3});   // a platform
        blocks.push_back({15040, 536, 1});   // a breakable block
        AddText(Fmt("img/block/BlockPosition%02d.csv", a), BlockFile(blocks));

        std::string enemies = kPositionHeader[0];
        int n = 0;
        for (int x = 4000; x < info.goalX - 1500; x += 1700, n++) {
            int type = enemyTypes[(n + a) % 7];
            enemies += Fmt("%d,%d,%d,", x, 520, type) + "0,1,0,0,0\n";
        }
        AddText(Fmt("img/chara/enemy/EnemyPosition%02d.csv", a), enemies);

        int entry = info.scroll[0] + 562;
        std::string items = kPositionHeader[1];
        items += Fmt("%d,%d,2,", entry + 900, 500) + "0,15,0,0\n";                 // a key
        items += Fmt("%d,%d,0,", entry + 1800, 500) + Fmt("0,%d,0,0\n", a * 2);   // a treasure box
        AddText(Fmt("img/item/ItemPosition%02d.csv", a), items);
    }
    for (int a = 10; a <= 16; a++) {
        std::vector<BlockRow> blocks;
        for (int x = 703; x <= 2111; x += 64) blocks.push_back({x, 640, 2});
        for (int y = 0; y < 640; y += 64) {
            blocks.push_back({703, y, 4});
            blocks.push_back({2047, y, 4});
        }
        AddText(Fmt("img/block/BlockPosition%02d.csv", a), BlockFile(blocks));
        AddText(Fmt("img/chara/enemy/EnemyPosition%02d.csv", a), kPositionHeader[0]);
        AddText(Fmt("img/item/ItemPosition%02d.csv", a), kPositionHeader[1]);
    }
}

// ---- pictures of the scenes ----

void MakePictures() {
    const Colour menu = Rgb(30, 50, 90), help = Rgb(20, 30, 50), gold = Rgb(200, 160, 40);
    Png("img/etc/Blocking.png", Caption(384, 96, "GUARD", Rgb(120, 220, 255)));
    const char* logo = "MIREVALEGAME";
    for (int i = 0; i < 12; i++) Png(Fmt("img/title/CPLG/CampanyLogo_%02d.png", i + 1), Panel(55, 80, Rgb(20, 20, 30), std::string(1, logo[i])));
    Bmp("img/title/CPLG/CampanyLogoBar.bmp", Panel(55, 8, gold, ""));
    Png("img/title/atogaki.png", Panel(700, 500, help, "THANK YOU FOR PLAYING"));
    for (int i = 0; i <= 6; i++) Png(Fmt("img/title/EreaDecide/EreaDecide%02d.png", i), Panel(320, 200, menu, "AREA " + std::to_string(i)));
    Png("img/slotsetting/EreaSelectTresBar.png", Panel(300, 40, help, "TREASURES"));
    Png("img/slotsetting/CharaLevel0.png", Panel(400, 500, Rgb(40, 110, 230), "TAMSIN"));
    Png("img/slotsetting/CharaLevel1.png", Panel(400, 500, Rgb(170, 60, 200), "ODALYS"));
    for (int d = 0; d <= 9; d++) Png(Fmt("img/etc/Num/%d.png", d), Caption(24, 32, std::to_string(d)));
    Png("img/etc/Trophy/00.png", Panel(400, 60, Rgb(60, 50, 20), ""));
    {
        Picture emblem(54, 54, kKeyGreen);
        emblem.FillEllipse(2, 2, 52, 52, gold);
        emblem.Label("T", kBlack, 4);
        Png("img/etc/Trophy/01.png", emblem);
    }
    Png("img/etc/Trophy/02.png", Caption(330, 50, "TROPHY"));
    const char* trophyNames[7] = {"全トロフィー制覇", "タムシンでクリア", "オダリスでクリア", "十回受け流し", "アイテム節約",
                                  "ほぼ無傷", "宝物コンプリート"};
    for (int t = 0; t <= 6; t++) Png(Fmt("img/etc/Trophy/text/%02d.png", t), Caption(330, 50, trophyNames[t]));
    {
        Picture bg(1280, 720, kDark);
        bg.Gradient(Rgb(20, 30, 70), Rgb(90, 40, 60));
        Png("img/title/TitleGraph00.png", bg);
    }
    Png("img/title/TitleGraph01.png", Caption(700, 150, "MIREVALE", Rgb(250, 230, 160)));
    Png("img/title/TitleGraph02.png", Panel(740, 100, Rgb(60, 30, 30), "PRESS A BUTTON"));
    Png("img/title/TitleGraph03.png", Panel(520, 110, help, "HELP"));
    Png("img/title/TitleGraph04.png", Outline(500, 64, 4, gold));
    const char* rows[5] = {"決定・購入", "ジャンプ", "攻撃", "ポーズ", "戻る"};
    Png("img/title/button/00.png", Caption(400, 60, "BUTTONS"));
    Png("img/title/button/01.png", Caption(180, 40, "PAD"));
    Png("img/title/button/02.png", Caption(180, 40, "KEY"));
    for (int i = 0; i < 5; i++) Png(Fmt("img/title/button/%02d.png", 3 + i), Panel(340, 60, menu, rows[i]));
    for (int n = 1; n <= 10; n++) {
        Png(Fmt("img/title/button/%02d.png", 7 + n), Caption(180, 60, std::to_string(n)));
        Png(Fmt("img/title/button/%02d.png", 17 + n), Caption(180, 60, "B" + std::to_string(n)));
    }
    Png("img/title/button/28.png", Panel(520, 110, help, "割り当てるボタンを押してください"));
    const char* system[15] = {"オプション", "画面", "音楽", "効果音", "戻る", "ウインドウ", "ウインドウ", "フルスクリーン",
                              "フルスクリーン", "", "", "", "画面モードを選びます", "音楽の音量", "効果音の音量"};
    for (int i = 0; i < 15; i++) {
        Picture p = i == 9 ? Outline(300, 70, 4, gold) : i == 10 ? Panel(540, 20, help, "") : i == 11 ? Panel(24, 40, gold, "")
                  : i == 0 ? Caption(400, 60, system[i]) : i >= 12 ? Panel(520, 110, help, system[i])
                  : i >= 5 ? Panel(280, 60, i % 2 ? menu : Rgb(90, 90, 40), system[i]) : Panel(340, 60, menu, system[i]);
        Png(Fmt("img/title/system/%02d.png", i), p);
    }
    for (int i = 0; i <= 14; i++) Png(Fmt("img/title/Music/%02d.png", i), Panel(360, 72, menu, "MUSIC " + std::to_string(i)));
    Png("img/title/Music/15.png", Caption(400, 60, "MUSIC"));
    Png("img/title/Music/16.png", Panel(360, 72, Rgb(10, 10, 10), "LOCKED"));
    for (int i = 0; i <= 6; i++) Png(Fmt("img/title/Trophy/%02d.png", i), Panel(340, 53, menu, "TROPHY " + std::to_string(i)));
    Png("img/title/Trophy/07.png", Panel(340, 53, menu, "BACK"));
    Png("img/title/Trophy/08.png", Caption(400, 60, "TROPHIES"));
    for (int i = 9; i <= 16; i++) Png(Fmt("img/title/Trophy/%02d.png", i), Panel(520, 110, help, "TROPHY " + std::to_string(i - 9)));
    for (int i = 0; i <= 13; i++) Bmp(Fmt("img/title/Demo/%02d.bmp", i), Panel(320, 240, Rgb(40 + 10 * i, 60, 90), "SCENE " + std::to_string(i)));
    for (int i = 0; i <= 26; i++) Png(Fmt("img/title/Demo/text%02d.png", i), Caption(600, 64, "ミレヴェイルの物語　第" + std::to_string(i + 1) + "節"));
    Bmp("img/title/ContinueArrow0.bmp", Caption(48, 48, ">"));
    const char* entries[7] = {"ニューゲーム", "コンティニュー", "ボタン設定", "オプション", "ミュージック", "トロフィー", "ゲーム終了"};
    const char* entryHelp[7] = {"新しくゲームを始めます", "続きから遊びます", "ボタンの割り当てを変えます", "画面と音量を設定します",
                                "ゲームの音楽を聴きます", "獲得したトロフィーを見ます", "ゲームを終了します"};
    for (int i = 0; i < 7; i++) {
        Png(Fmt("img/title/%02d.png", i), Panel(500, 64, menu, entries[i]));
        Png(Fmt("img/title/text%02d.png", i), Panel(520, 110, help, entryHelp[i]));
    }
    for (int i = 0; i < 6; i++) {
        Png(Fmt("img/slotsetting/SlotImg/r%02d.png", i), Panel(64, 64, menu, "R" + std::to_string(i)));
        Png(Fmt("img/slotsetting/SlotImg/f%02d.png", i), Panel(64, 64, menu, "F" + std::to_string(i)));
    }
    for (int a = 0; a <= 6; a++) Bmp(Fmt("img/title/Erea/erea%dface.bmp", a), Panel(280, 200, Rgb(30 + 30 * a, 80, 120), "AREA " + std::to_string(a)));
    Bmp("img/title/Erea/EreaSelect00.bmp", Panel(300, 220, kKeyGreen, ""));
    Bmp("img/title/Erea/EreaSelect01.bmp", Panel(300, 220, kKeyGreen, "", gold));
    {
        Picture back(1280, 720, kDark);
        back.Gradient(Rgb(10, 20, 40), Rgb(30, 60, 60));
        Png("img/title/Erea/EreaBack0.png", back);
    }
    Png("img/title/Erea/EreaBack1.png", Panel(32, 32, Rgb(20, 40, 60), ""));
    Png("img/title/FadeGraph0.png", Panel(600, 80, kBlack, ""));
    Png("img/title/FadeGraph1.png", Panel(600, 80, kWhite, ""));
    Bmp("img/title/Erea/EreaSelectTextBG.bmp", Panel(420, 200, help, ""));
    const char* slotSetting[7] = {"SoltSettingText00", "Cursol00", "Cursol01", "OK00", "OK01", "Cursol02", "SoltSettingText01"};
    for (auto name : slotSetting) Png(std::string("img/slotsetting/") + name + ".png", Panel(200, 40, menu, name));
    const char* pause[14] = {"", "ゲームに戻る", "エリア選択へ", "タイトルへ", "ゲーム終了", "いいえ", "はい", "プレイを続けます",
                             "エリア選択に戻ります", "タイトルに戻ります", "ゲームを終了します", "よろしいですか？", "よろしいですか？",
                             "よろしいですか？"};
    for (int i = 0; i < 14; i++) {
        Picture p = i == 0 ? Panel(300, 330, Rgb(20, 20, 30), "") : i <= 4 ? Panel(260, 50, menu, pause[i])
                  : i <= 6 ? Panel(120, 50, menu, pause[i]) : i <= 10 ? Panel(400, 60, help, pause[i]) : Panel(260, 50, help, pause[i]);
        Png(Fmt("img/pause/%02d.png", i), p);
    }
    for (int i = 0; i < 3; i++) Bmp(Fmt("img/etc/WingGauge%d.bmp", i), Panel(30, 20, Rgb(60, 160, 220), ""));
    Png("img/end/StageEnd/00.png", Panel(1280, 720, Rgb(20, 40, 30), ""));
    Png("img/end/StageEnd/01.png", Panel(1280, 720, Rgb(40, 20, 20), ""));
    Png("img/end/StageEnd/02.png", Panel(630, 80, Rgb(40, 80, 40), "エリアクリア"));
    Png("img/end/StageEnd/03.png", Panel(538, 83, Rgb(80, 30, 30), "ゲームオーバー"));
    Png("img/end/StageEnd/04.png", Caption(200, 40, "レベル"));
    Png("img/end/StageEnd/05.png", Caption(200, 40, "獲得ポイント"));
    Png("img/end/StageEnd/06.png", Panel(767, 40, kKeyGreen, ""));
    Png("img/end/StageEnd/07.png", Panel(767, 40, Rgb(80, 200, 90), ""));
    Png("img/end/StageEnd/08.png", Panel(767, 40, Rgb(30, 30, 30), ""));
    const char* stats[4] = {"残機", "体力", "攻撃力", "パワー"};
    for (int i = 0; i < 4; i++) {
        // Drawn opaque, left of the icons at x 710: a dark label 240 wide.
        Png(Fmt("img/end/StageEnd/%02d.png", 9 + i), Panel(240, 50, Rgb(24, 28, 40), stats[i]));
        Png(Fmt("img/end/StageEnd/%02d.png", 13 + i), Panel(64, 64, gold, stats[i]));
    }
    Png("img/end/StageEnd/17.png", Caption(300, 30, "ボタンを押してください"));
    Png("img/end/StageEnd/18.png", Caption(200, 40, "MAX"));
    {
        Picture letters(640, 192, kKeyGreen);
        for (int i = 0; i < 30; i++) {
            std::string s(1, i < 26 ? (char)('A' + i) : ".-?/"[i - 26]);
            letters.Text((i % 10) * 64 + 17, (i / 10) * 64 + 11, s, 6, kWhite);
        }
        Png("img/end/AtoZ.png", letters);
    }
    for (int set = 0; set < 2; set++)
        for (int i = 0; i <= (set ? 16 : 8); i++)
            Png(Fmt("img/end/Ending/text/%02d/%02d.png", set, i), Caption(487, 70, "エピローグ　その" + std::to_string(i + 1)));
    for (int i = 0; i <= 3; i++) Bmp(Fmt("img/end/Ending/img/%02d.bmp", i), Panel(320, 240, Rgb(60, 40 + 20 * i, 80), "MEMORY " + std::to_string(i)));
    Bmp("img/end/Ending/img/04.bmp", Panel(1280, 720, Rgb(10, 10, 30), ""));
    for (int a = 0; a < 7; a++) {
        Picture bg(1600, 720, kDark);
        bg.Gradient(Rgb(40 + 20 * a, 80, 160 - 15 * a), Rgb(20, 40 + 10 * a, 40));
        for (int i = 0; i < 8; i++) bg.FillEllipse(i * 210 + 20, 420 - (i % 3) * 60, i * 210 + 260, 760, Rgb(30 + 10 * a, 60, 50));
        Png(Fmt("img/bg/EreaBG%d.png", a), bg);
    }
    Bmp("img/DamageEffect.bmp", Panel(64, 64, Rgb(200, 40, 40), ""));
    {
        Picture tri(32, 32, Rgb(0, 0, 0));
        for (auto& c : tri.pixels) c.a = 0;
        for (int y = 4; y < 28; y++)
            for (int x = 16 - (y - 4) / 2; x < 16 + (y - 4) / 2 + 1; x++) tri.Set(x, y, Rgb(240, 60, 80));
        Add("img/Tri.tga", EncodeTga(tri));
    }
    // The HUD draws the lives sign and digit opaque.
    Bmp("img/etc/NumberPeriod.bmp", Panel(48, 40, kDark, "X"));
    for (int d = 0; d <= 9; d++) Bmp(Fmt("img/etc/Number%d.bmp", d), Panel(40, 40, kDark, std::to_string(d)));
    Bmp("img/etc/EreaClear0.bmp", Panel(400, 100, Rgb(40, 80, 40), "CLEAR"));
    Bmp("img/etc/EreaClear1.bmp", Panel(400, 100, Rgb(80, 80, 40), "CLEAR"));
    Bmp("img/etc/StageSelect.bmp", Panel(352, 250, help, ""));
    for (int set = 0; set < 2; set++)
        for (int i = 0; i < (set ? 9 : 7); i++)
            Png(Fmt("img/etc/TalkImg/%02d_%02d.png", set, i), Panel(300, 80, Rgb(240, 240, 240), "...", kBlack));
    {
        Picture aura(256, 256, kKeyGreen);
        aura.FillEllipse(0, 0, 256, 256, Rgb(120, 80, 220));
        aura.FillEllipse(40, 40, 216, 216, Rgb(170, 140, 240));
        Png("img/etc/ExtraAura.png", aura);
    }
}

// ---- sounds ----

void MakeSounds() {
    const int rate = 22050;
    for (int i = 0; i <= 18; i++) Add(Fmt("sound/bgm%02d.mp3", i), EncodeMp3(MakeTune(i, 4.0, rate), rate));
    for (int i = 0; i <= 21; i++) Add(Fmt("sound/se%02d.mp3", i), EncodeMp3(MakeBlip(i, 0.15 + 0.01 * i, rate), rate));
    Add("img/title/CPLG/Sound.mp3", EncodeMp3(MakeBlip(3, 0.1, rate), rate));
}

// ---- output ----

bool MakeDirs(const std::string& path) {
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    MakeDirs(path);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

bool Pack(const std::string& out, const std::string& folder) {
    std::vector<ArchiveWriterEntry> entries;
    std::string prefix = folder + "/";
    for (auto& kv : g_Files) {
        if (kv.first.compare(0, prefix.size(), prefix) != 0) continue;
        ArchiveWriterEntry e;
        e.path = kv.first.substr(prefix.size());
        e.data = kv.second;
        entries.push_back(std::move(e));
    }
    ArchiveWriteOptions options;
    options.key = "KRAVN";
    std::vector<uint8_t> image;
    std::string error;
    if (WriteArchiveImage(entries, options, &image, &error) != 0) {
        fprintf(stderr, "make_demo_content: packing %s: %s\n", folder.c_str(), error.c_str());
        return false;
    }
    return WriteFile(out + "/packed/" + folder + ".vrk", image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_demo_content <out-dir>\n");
        return 2;
    }
    std::string out = argv[1];
    std::error_code ignored;
    std::filesystem::remove_all(out + "/loose", ignored);   // nothing stale from an earlier set
    std::filesystem::remove_all(out + "/packed", ignored);
    MakeAnimations();
    MakeBlocks();
    MakeSlots();
    MakeAreas();
    MakePictures();
    MakeSounds();
    ReleaseJapaneseFonts();
    for (auto& kv : g_Files)
        if (!WriteFile(out + "/loose/" + kv.first, kv.second)) {
            fprintf(stderr, "make_demo_content: cannot write %s\n", kv.first.c_str());
            return 1;
        }
    if (!Pack(out, "img") || !Pack(out, "sound")) return 1;
    printf("demo content: %zu files in %s/loose, archives in %s/packed\n", g_Files.size(), out.c_str(), out.c_str());
    return 0;
}
