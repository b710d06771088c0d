// The pictures of the scenes: the company logo, the title and its menu pages, the area select, the
// pause menu, the HUD pieces, the result screens and the ending. Japanese texts are drawn with the
// game's Japanese face; the rest is drawn procedurally.
#include "content.h"
#include "japanese_text.h"
#include <algorithm>

namespace {
const Colour kWhite = Rgb(255, 255, 255), kBlack = Rgb(0, 0, 0), kDark = Rgb(24, 28, 40);

// A label in the picture: Japanese text with the game's Japanese face, other text in the pixel font.
void Write(Picture& p, const std::string& label, Colour ink) {
    // UTF-8 encodes a non-ASCII character entirely in bytes of 0x80 and above, so a single such
    // byte is enough to choose the Japanese face. The loop variable must be unsigned: where plain
    // char is signed those bytes are negative and the comparison would fail.
    bool japanese = false;
    for (unsigned char c : label) japanese = japanese || c >= 0x80;
    // The largest height that JapaneseLabel accepts wins. The search starts at three fifths of the
    // picture, capped at 40, and goes down by two to 10: a picture 60 high tries 36, 34 and so on,
    // one 20 high tries 12 and 10. When none is accepted, or the picture is lower than 17, control
    // falls through to the pixel font.
    if (japanese)
        for (int height = std::min(40, p.height * 3 / 5); height >= 10; height -= 2)
            if (JapaneseLabel(p, label, height, ink)) return;
    p.Label(label, ink);
}

// A framed panel with a label: menu entries, headers, help boxes, pictures.
Picture Panel(int w, int h, Colour fill, const std::string& label, Colour ink = kWhite) {
    Picture p(w, h, fill);
    // A fill equal to the key green asks for a hollow panel. Shading it would give greens that no
    // longer match the key, so the gradient is skipped and the frame and label alone are drawn.
    const bool clear = fill.r == kKeyGreen.r && fill.g == kKeyGreen.g && fill.b == kKeyGreen.b;
    // The frame is a twentieth of the shorter side and at least one pixel: 320 x 200 gives 10,
    // while 55 x 8 would round down to 0 and gets 1.
    int t = std::max(1, std::min(w, h) / 20);
    if (!clear) {   // lit from above: lighter at the top, a bright line under the frame
        p.GradientRect(0, 0, w, h, Shade(fill, 1.3), Shade(fill, 0.7));
        p.FillRect(t, t, w - t, t + std::max(1, t / 2), Shade(fill, 1.7));
    }
    // Half the fill plus 100 keeps each channel between 100 and 227, so the frame stands out from
    // a dark fill and cannot overflow on a white one.
    p.Frame(0, 0, w, h, t, Rgb(fill.r / 2 + 100, fill.g / 2 + 100, fill.b / 2 + 100));
    // The dark edge replaces the outermost pixel of the frame. On a frame one pixel thick it would
    // hide the frame colour altogether, hence the test.
    if (t > 1) p.Frame(0, 0, w, h, 1, Rgb(20, 16, 24));
    Write(p, label, ink);
    return p;
}

// A banner with swallow-tailed ribbon ends and its text: the result screens' headings.
Picture Banner(int w, int h, Colour c, const std::string& label) {
    Picture p(w, h, kKeyGreen);
    // The ribbon ends reach 1.4 tails inwards but the middle panel starts after one tail, so it
    // covers their inner ends and must be pasted last. For 740 x 100 the tail is 50: the ribbons
    // span 0 to 70 and 670 to 740, the panel 50 to 690.
    const double tail = h * 0.5;
    p.FillPolygon({0, h * 0.15, tail * 1.4, h * 0.15, tail * 1.4, h * 0.95, 0, h * 0.95, tail * 0.6, h * 0.55}, Shade(c, 0.6));
    p.FillPolygon({(double)w, h * 0.15, w - tail * 1.4, h * 0.15, w - tail * 1.4, h * 0.95, (double)w, h * 0.95, w - tail * 0.6, h * 0.55},
                  Shade(c, 0.6));
    Picture middle = Panel(w - (int)(tail * 2), h - 8, c, label);
    p.Paste(middle, (int)tail, 0);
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


}  // namespace


void MakePictures() {
    // Below, the position of a text in its array is also the number in the file name, so inserting
    // an entry shifts the pictures after it, and the loop bounds must match the array lengths.
    const Colour menu = Rgb(30, 50, 90), help = Rgb(20, 30, 50), gold = Rgb(200, 160, 40);
    Bmp("img/title/CPLG/CampanyLogoBar.bmp", Panel(55, 8, gold, ""));
    Png("img/title/atogaki.png", Panel(700, 500, help, "THANK YOU FOR PLAYING"));
    Png("img/title/EreaDecide/EreaDecide00.png", Caption(320, 60, "キャラクター選択", Rgb(250, 230, 160)));
    for (int i = 1; i <= 6; i++) Png(Fmt("img/title/EreaDecide/EreaDecide%02d.png", i), Panel(320, 200, menu, "AREA " + std::to_string(i)));
    Png("img/slotsetting/EreaSelectTresBar.png", Panel(300, 40, help, "TREASURES"));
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
    Png("img/title/TitleGraph02.png", Banner(740, 100, Rgb(120, 50, 70), "七つの国の物語"));
    Png("img/title/TitleGraph03.png", Panel(520, 110, help, "HELP"));
    Png("img/title/TitleGraph04.png", Outline(500, 64, 4, gold));
    const char* rows[5] = {"決定・購入", "ジャンプ", "攻撃", "ポーズ", "戻る"};
    Png("img/title/button/00.png", Caption(400, 60, "BUTTONS"));
    Png("img/title/button/01.png", Caption(180, 40, "PAD"));
    Png("img/title/button/02.png", Caption(180, 40, "KEY"));
    for (int i = 0; i < 5; i++) Png(Fmt("img/title/button/%02d.png", 3 + i), Panel(340, 60, menu, rows[i]));
    // The numbering continues without gaps: the rows above end at 07, the plain numbers take 08 to
    // 17, the ones with a B take 18 to 27, and the prompt below follows as 28.
    for (int n = 1; n <= 10; n++) {
        Png(Fmt("img/title/button/%02d.png", 7 + n), Caption(180, 60, std::to_string(n)));
        Png(Fmt("img/title/button/%02d.png", 17 + n), Caption(180, 60, "B" + std::to_string(n)));
    }
    Png("img/title/button/28.png", Panel(520, 110, help, "割り当てるボタンを押してください"));
    const char* system[15] = {"オプション", "画面", "音楽", "効果音", "戻る", "ウインドウ", "ウインドウ", "フルスクリーン",
                              "フルスクリーン", "", "", "", "画面モードを選びます", "音楽の音量", "効果音の音量"};
    for (int i = 0; i < 15; i++) {
        // The order of the tests matters. Entries 9, 10 and 11 are picked out first because the
        // later range tests would also catch them; their empty texts just keep the array in step.
        // Entries 5 to 8 are two pairs with the same text in two fills, odd numbers in the menu
        // colour and even ones in olive; 1 to 4 fall to the last choice.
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
        // Each test relies on the ones before it having taken the lower numbers: 0 is the
        // backdrop, 1 to 4 the entries, 5 and 6 the short answers, 7 to 10 the help lines, and 11
        // to 13 the questions.
        Picture p = i == 0 ? Panel(300, 330, Rgb(20, 20, 30), "") : i <= 4 ? Panel(260, 50, menu, pause[i])
                  : i <= 6 ? Panel(120, 50, menu, pause[i]) : i <= 10 ? Panel(400, 60, help, pause[i]) : Panel(260, 50, help, pause[i]);
        Png(Fmt("img/pause/%02d.png", i), p);
    }
    Png("img/end/StageEnd/02.png", Banner(630, 80, Rgb(200, 150, 50), "エリアクリア"));
    Png("img/end/StageEnd/03.png", Banner(538, 83, Rgb(120, 40, 50), "ゲームオーバー"));
    Png("img/end/StageEnd/04.png", Caption(200, 40, "レベル"));
    Png("img/end/StageEnd/05.png", Caption(200, 40, "獲得ポイント"));
    // The key green makes this bar a hollow frame, the same size as the two filled bars that
    // follow.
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
            // Thirty glyphs fill ten columns and three rows of 64 pixel cells, letters first and
            // then the four signs. The full stop is number 26, so it goes in column 6 of row 2, at
            // x 401 and y 139. Whatever reads the sheet has to use the same order and cell size.
            std::string s(1, i < 26 ? (char)('A' + i) : ".-?/"[i - 26]);
            letters.Text((i % 10) * 64 + 17, (i / 10) * 64 + 11, s, 6, kWhite);
        }
        Png("img/end/AtoZ.png", letters);
    }
    for (int set = 0; set < 2; set++)
        for (int i = 0; i <= (set ? 16 : 8); i++)
            Png(Fmt("img/end/Ending/text/%02d/%02d.png", set, i), Caption(487, 70, "エピローグ　その" + std::to_string(i + 1)));
    Bmp("img/DamageEffect.bmp", Panel(64, 64, Rgb(200, 40, 40), ""));
    // The HUD draws the lives sign and digit opaque.
    Bmp("img/etc/EreaClear0.bmp", Panel(400, 100, Rgb(40, 80, 40), "CLEAR"));
    Bmp("img/etc/EreaClear1.bmp", Panel(400, 100, Rgb(80, 80, 40), "CLEAR"));
    Bmp("img/etc/StageSelect.bmp", Panel(352, 250, help, ""));
    for (int set = 0; set < 2; set++)
        for (int i = 0; i < (set ? 9 : 7); i++)
            Png(Fmt("img/etc/TalkImg/%02d_%02d.png", set, i), Panel(300, 80, Rgb(240, 240, 240), "...", kBlack));
    MakeIllustrations();
}

void MakeSlots() {
    // Two lines come before the data: the column names and a line of plain text. The loops then
    // add sixteen rows for each of the eight groups, 128 in total.
    std::string text = "group,sub,index,value,name,unused\ndemo content\n";
    struct Group { int group, sub, base; const char* name; } groups[] = {
        {0, 0, 30, "Run Speed"}, {1, 0, 40, "Glide"}, {1, 1, 40, "Dash"}, {2, 0, 50, "Shot Count"},
        {3, 0, 50, "Shot Power"}, {4, 0, 80, "Special"}, {5, 0, 100, "Shield"}, {5, 1, 100, "Shield"},
    };
    for (auto& g : groups)
        for (int i = 0; i < 16; i++)
            text += Fmt("%d,%d,", g.group, g.sub) + Fmt("%d,%d,", i, g.base + 5 * i) + g.name + ",0\n";
    AddText("img/slotsetting/Slot/Slot.csv", text);
}
