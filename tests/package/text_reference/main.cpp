// The engine's own drawing of a text, for comparing with what a program drew: a 640x360 window titled
// "DaZar text reference" with the text in white on a background of the given colour, in the default font.
// The text comes in UTF-8 on the command line and is converted to code page 932 here, so it is right
// whatever the program's literals are. Prints "ready" once the text is on the screen and runs until the
// window is closed.
// usage: text_reference <x> <y> <font size> <background r> <g> <b> <text in UTF-8>
#include "dazar.h"
#include <iconv.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 8) {
        fprintf(stderr, "usage: text_reference <x> <y> <font size> <background r> <g> <b> <text in UTF-8>\n");
        return 2;
    }
    char text[512] = {0};
    iconv_t convert = iconv_open("CP932", "UTF-8");
    char* in = argv[7];
    size_t inLeft = strlen(in);
    char* out = text;
    size_t outLeft = sizeof text - 1;
    const bool converted = convert != (iconv_t)-1 && iconv(convert, &in, &inLeft, &out, &outLeft) != (size_t)-1;
    if (convert != (iconv_t)-1) iconv_close(convert);
    if (!converted) {
        fprintf(stderr, "text_reference: the text has no code page 932 form\n");
        return 2;
    }

    ChangeWindowMode(1);
    SetWindowTitle("DaZar text reference");
    SetScreenMode(640, 360, 32);
    SetAlwaysRun(1);
    SetLogEnabled(0);
    if (StartLibrary() == -1) return 1;
    SelectDrawTarget(DZ_SCREEN_BACK);
    SetDefaultFontSize(atoi(argv[3]));
    const uint32_t white = MakeColourCode(255, 255, 255);
    for (int frame = 0; PollMessages() == 0; frame++) {
        DrawFilledRectangle(0, 0, 640, 360, MakeColourCode(atoi(argv[4]), atoi(argv[5]), atoi(argv[6])));
        DrawDefaultFontString(atoi(argv[1]), atoi(argv[2]), text, white, 0);
        PresentScreen();
        if (frame == 5) {
            printf("ready\n");
            fflush(stdout);
        }
    }
    EndLibrary();
    return 0;
}
